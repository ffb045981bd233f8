#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class QIODevice;
class Tdm;

// Backup and restore of the local account set. A backup file (".fbz") holds the length of the
// database file as a signed 32-bit little-endian number, then the file as one zlib stream.
// Every failure raises AppError with the text to show.
namespace AccountBackup {
// Bytes done of the total, called between chunks (a caller moves its progress bar and paints).
using Progress = std::function<void(qint64 done, qint64 total)>;

inline const QString BackupFailed = QStringLiteral("备份失败。");
inline const QString CloseFailed = QStringLiteral("本次备份不成功，请在系统管理页面手工备份数据。");
inline const QString RestoreFailed = QStringLiteral("恢复失败。");
inline const QString ReplaceFailed = QStringLiteral("数据恢复失败，可能数据文件已经被占用，请稍后再试。");
inline const QString SourceMissing = QStringLiteral("源文件不存在。");
inline const QString SourceIsCurrent = QStringLiteral("不能用当前正在使用的账套文件恢复它自己，请选择备份文件。");

// The current account set's database file and the default backup folder of the program folder.
QString CurrentFile();
QString BackupDir();
// Whether a backup can be written into folder: the program's own backup folder (or an empty
// setting, which means it) is made when missing; a folder of the user's choice that is gone (a
// removed drive) is not made again. folder becomes the one to write into.
bool UsableFolder(QString &folder);
// The backup file for a name chosen in the save dialog: a ".fbz" name stays, ".fdb" becomes
// ".fbz", any other name gets ".fbz" added.
QString BackupName(const QString &chosen);
// folder/"yyyy-MM-dd hh_mm_ss.fbz", the name of an exit backup.
QString StampedName(const QString &folder, const QDateTime &at);

// Writes the database file to target in the backup layout, through a QSaveFile: the target exists
// only once complete. A file of 2 GiB or more does not fit the length field and is refused.
void WriteFbz(const QString &database, const QString &target, const Progress &progress = {}, int level = 9);
// Decompresses a backup file into out: exactly the stored length from one complete stream with
// nothing after it, else AppError.
void ReadFbz(const QString &fbz, QIODevice &out, const Progress &progress = {});
// Attaches to a database file with the embedded engine and reads the tables every account set
// has (ZLCOMPANY, BUSBILL, REPORTS); AppError when it is no account set of this program.
void CheckAccountSet(const QString &path);

// Backs up the current account set: every attachment closed and held closed while the file is
// read, then reopened. CloseFailed when an attachment cannot be ended.
void BackupCurrent(Tdm &dm, const QString &target, const Progress &progress = {}, int level = 9);
// Safety copies made before a restore or an initialisation are compressed at the fastest level:
// the layout is the same, any reader takes them, and the user waits far less.
constexpr int SafetyLevel = 1;
// Restores the current account set from a backup file or a database file. The source is
// unpacked or copied beside the account set and checked; the current file is kept as a backup in
// the backup folder; then the new file takes the current one's name. On any failure the current
// file is untouched and the connection reopened; on success the connection stays held (the
// program ends). Returns the safety backup's name.
QString RestoreCurrent(Tdm &dm, const QString &source, const Progress &progress = {});
}
