/*
 * Handles the manual backup and restore commands for local sets, and hands the network kind's
 * backup to the server. A manual backup writes the file under a wait window, then checks it the
 * way automatic backups are checked and notes it for the home page; a failed check deletes the
 * file. Restore replaces the current set and tells the user to restart.
 */
#include "BackupCommands.h"
#include "ServerBackupCommands.h"
#include "db/AccountBackup.h"
#include "db/AutoBackup.h"
#include "db/UnitDm.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace BackupCommands {
namespace {
AccountBackup::Progress percent(WaitScope &wait)
{
    // Reports whole percents and redraws only when the percent changes, so done 250 of total 1000
    // gives 25; a zero total counts as finished.
    return [&wait, last = -1](qint64 done, qint64 total) mutable {
        const int p = total > 0 ? int(done * 100 / total) : 100;
        if (p != last)
            wait.progress(QStringLiteral("已完成 %1%").arg(p));
        last = p;
    };
}
}

bool CheckBackup(const QString &file, const QDateTime &at)
{
    try {
        WaitScope wait(QStringLiteral("正在校验备份文件，请稍后......"));
        AutoBackup::Check(file, percent(wait));
    } catch (const std::exception &e) {
        // The unverified file is removed before the message, so no failed backup stays in the
        // folder.
        QFile::remove(file);
        ShowErrorMsg(AutoBackup::ManualCheckFailed + ErrorText(e));
        return false;
    }
    try {
        AutoBackup::Remember(G().CurDBName, file, at);
    } catch (const std::exception &) {
        // only the home page's note of it is lost
    }
    return true;
}

bool BackupAvailable() { return G().DBType == DbLocal || G().DBType == DbNetwork; }

void mmBackupClick(QWidget *)
{
    if (G().DBType == DbNetwork) {
        ServerBackupCommands::NetworkBackup(); // the server backs the set up in its own folder
        return;
    }
    if (!BackupAvailable())
        return;
    const QString current = AccountBackup::CurrentFile();
    if (!QFileInfo::exists(current)) {
        ShowErrorMsg(QStringLiteral("源数据文件已经不存在，备份数据失败"));
        return;
    }
    QDir().mkpath(AccountBackup::BackupDir());
    const QString chosen = Prompter::instance()->saveFileName(QStringLiteral("备份当前帐套"), AccountBackup::BackupDir(),
                                                              QStringLiteral("岚禾软件账套文件 (*.fbz)"));
    if (chosen.trimmed().isEmpty())
        return;
    // The chosen name is turned into the backup's own name; an existing file of that name is
    // refused rather than overwritten.
    const QString target = AccountBackup::BackupName(chosen);
    if (QFileInfo::exists(target)) {
        ShowErrorMsg(QStringLiteral("数据备份失败，可能指定目录下已存在相同文件名的数据文件。"));
        return;
    }
    // The time is taken before the copy starts, and it is the time noted with the backup.
    const QDateTime at = QDateTime::currentDateTime();
    try {
        WaitScope wait(QStringLiteral("正在备份当前账套，请不要执行任何操作......"));
        AccountBackup::BackupCurrent(*dm, target, percent(wait));
    } catch (const std::exception &e) {
        // A failure to close the set is shown only as a warning, every other error as an error.
        if (ErrorText(e) == AccountBackup::CloseFailed)
            ShowWarnMsg(ErrorText(e));
        else
            ShowErrorMsg(ErrorText(e));
        return;
    }
    if (!CheckBackup(target, at))
        return;
    ShowInfoMsg(QStringLiteral("已成功备份当前账套。"));
}

bool mmRestClick(QWidget *)
{
    if (G().DBType != DbLocal) {
        ShowWarnMsg(QStringLiteral("提示：网络版请在服务器端的帐套管理程序中恢复帐套信息。"));
        return false;
    }
    const QString source = Prompter::instance()
                               ->openFileName(QStringLiteral("恢复当前帐套文件"), AccountBackup::BackupDir(),
                                              QStringLiteral("岚禾软件账套文件 (*.fdb *.fbz *.FDB *.FBZ)"))
                               .trimmed();
    if (source.isEmpty())
        return false;
    try {
        WaitScope wait(QStringLiteral("正在恢复账套，请不要执行任何操作......"));
        AccountBackup::RestoreCurrent(*dm, source, percent(wait));
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return false;
    }
    ShowInfoMsg(QStringLiteral("数据恢复成功，请重新启动本软件。"));
    return true;
}
}
