#pragma once
#include "ServerConfig.h"

// A consistent backup of a live account set: Firebird's own backup through the server's service
// manager (never a copy of the open file), restored into a fresh database file by the embedded
// engine, then compressed into the backup layout at target (written under a temporary name,
// renamed when complete). Blocks; raises AppError. The work files go to workDir and are removed.
void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir);
