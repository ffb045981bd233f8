#pragma once
#include "ServerConfig.h"

// A consistent backup of a live account set: the database is put into backup mode (writes go to
// its delta file, the main file holds still), the main file is copied, backup mode ends, and the
// copy is fixed up into a database of its own (nbackup -F) and compressed into the backup layout
// at target (written under a temporary name, renamed when complete). Never a copy of a file in
// use without the lock. Blocks; raises AppError. The work files go to workDir and are removed.
void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir);
