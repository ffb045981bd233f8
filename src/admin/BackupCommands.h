#pragma once

class QDateTime;
class QString;
class QWidget;

// "备份当前账套" and "恢复旧的账套" of the system menu.
namespace BackupCommands {
void mmBackupClick(QWidget *parent);
// True when the account set was replaced: the program must end at once, without the exit dialog.
bool mmRestClick(QWidget *parent);
// Checks a backup just written, made at `at`, the way automatic backups are checked, and notes it
// for the home page; a backup that fails is removed after the message. False then.
bool CheckBackup(const QString &file, const QDateTime &at);
// Whether the connection kind allows the backup command (local sets and the network kind).
bool BackupAvailable();
}
