#pragma once

class QWidget;

// "备份当前账套" and "恢复旧的账套" of the system menu.
namespace BackupCommands {
void mmBackupClick(QWidget *parent);
// True when the account set was replaced: the program must end at once, without the exit dialog.
bool mmRestClick(QWidget *parent);
// Whether the connection kind allows the backup command (local sets and the network kind).
bool BackupAvailable();
}
