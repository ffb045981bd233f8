/*
 * Runs the automatic backup at the first start of a day and at exit. Both go through one helper
 * that turns any thrown error into a shown warning and a false result.
 */
#include "AutoBackupCommands.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/AutoBackup.h"
#include "db/UnitDm.h"

namespace AutoBackupCommands {
namespace {
bool run(const AutoBackup::Settings &s, const QDateTime &at, const AccountBackup::Progress &progress)
{
    try {
        AutoBackup::Run(*dm, s, at, progress);
        return true;
    } catch (const std::exception &e) {
        ShowWarnMsg(ErrorText(e));
        return false;
    }
}
}

bool AtStart(const QDateTime &now)
{
    const AutoBackup::Settings s = AutoBackup::Current();
    // Leftovers are cleared for local sets on every start, even when no backup is due.
    if (dm && G().DBType == DbLocal)
        AutoBackup::RemoveLeftovers(s);
    if (!dm || !AutoBackup::DueAtStart(s, G().CurDBName, now))
        return false;
    WaitScope wait(QStringLiteral("今天第一次启动，正在自动备份当前账套，请稍后......"));
    return run(s, now, [&wait, last = -1](qint64 done, qint64) mutable {
        // done/10 turns the 0-to-1000 scale into a whole percent, so 537 gives 53; the text is
        // redrawn only when that percent changes.
        const int p = int(done / 10);
        if (p != last)
            wait.progress(QStringLiteral("正在自动备份并校验，已完成 %1%").arg(p));
        last = p;
    });
}

bool AtExit(const AccountBackup::Progress &progress)
{
    const AutoBackup::Settings s = AutoBackup::Current();
    if (!dm || !s.atExit)
        return false;
    return run(s, QDateTime::currentDateTime(), progress);
}
}
