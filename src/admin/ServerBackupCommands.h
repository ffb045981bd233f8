#pragma once
#include "db/FolderClient.h"

// Backups of the server kinds, made through the server's folder service.
namespace ServerBackupCommands {
// "备份当前账套", network kind: the server backs the current set up; its answer is shown.
void NetworkBackup();
// "备份退出", internet kind: the current set's backup is downloaded into the AutoDir folder as
// "DBK_<set>_Dbak<yyyyMMddhhmmss>.fbz" (the backup layout, which the local restore opens).
void InternetExitBackup(const FolderClient::Progress &progress);
}
