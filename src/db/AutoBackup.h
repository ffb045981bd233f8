#pragma once
#include "AccountBackup.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class Tdm;

// Automatic backups of the local account set, at exit and at the first start of a day. Each is
// written with the backup writer under a provisional name, verified (unpacked into a temporary
// file that the embedded engine attaches and reads), and only then given its final name,
// "自动备份_" + account set + "_" + yyyy-MM-dd_HHmmss + ".fbz"; files of that name are the
// verified backups. After a verified backup the oldest of the account set beyond `keep` are
// deleted; nothing else in the folder is touched. The server kinds have none.
namespace AutoBackup {
struct Settings
{
    bool atExit = false, atStart = false;
    int keep = 7;      // at least 1
    int warnDays = 3;  // the home page warns when the last verified backup is older
    QString folder;    // empty: the program's backup folder
};

inline const QString Failed = QStringLiteral("自动备份失败：");
inline const QString VerifyFailed =
    QStringLiteral("自动备份没有通过校验，这份备份已作废，以前的备份都已保留。请检查备份目录所在的磁盘，或手工备份数据。原因：");

// The settings of the system variables; both switches off for the server kinds.
Settings Current();
QString FolderOf(const Settings &s);
// The name of the verified backup of set made at `at`.
QString FileName(const QString &set, const QDateTime &at);
// When a file name is a verified backup of set: its time; otherwise invalid.
QDateTime StampOf(const QString &fileName, const QString &set);
// The verified backups of set in folder (full paths), oldest first.
QStringList Verified(const QString &folder, const QString &set);
QDateTime LastVerified(const QString &folder, const QString &set);
// Whether a start at `now` makes a backup: switched on and no verified backup of set of that day.
bool DueAtStart(const Settings &s, const QString &set, const QDateTime &now);

// What the home page shows of the last verified backup, and whether it is too old (or missing).
struct HomeLine
{
    QString text;
    bool stale = false;
};
HomeLine LastBackupLine(const Settings &s, const QString &set, const QDateTime &now);

struct Result
{
    QString file;          // the verified backup
    QStringList removed;   // the old ones deleted
};
// Backs the current account set up as made at `at`, verifies it, then deletes the oldest beyond
// `keep`. Raises AppError (Failed or VerifyFailed + the reason); a backup that fails its
// verification is removed and the older ones stay. Progress runs from 0 to 1000.
Result Run(Tdm &dm, const Settings &s, const QDateTime &at, const AccountBackup::Progress &progress = {});

// Removes what a backup that did not finish (killed, power lost) left behind, and nothing else:
// provisional backups in the folder ("自动备份_<set>_<time>.fbz.unverified") and copies being
// unpacked for the verification beside the account set (".<set file>.XXXXXX.part"). Run at start
// and before each automatic backup; the paths removed.
QStringList RemoveLeftovers(const Settings &s);

// A backup made by hand ("备份当前账套", "备份退出"): Checked verifies it the way the automatic
// ones are (AppError with the reason when it fails); Remember notes it in SysSet.ini, and the
// home page counts it while its file is there.
void Check(const QString &fbz, const AccountBackup::Progress &progress = {});
void Remember(const QString &set, const QString &file, const QDateTime &at);
// The last hand-made backup of set that passed its check and still exists; invalid when none.
QDateTime LastManual(const QString &set);
inline const QString ManualCheckFailed =
    QStringLiteral("备份没有通过校验，这份备份已作废。请检查备份目录所在的磁盘后重新备份。原因：");
// Called with the provisional file between writing and verifying (tests damage it here).
inline std::function<void(const QString &written)> AfterWrite;
}
