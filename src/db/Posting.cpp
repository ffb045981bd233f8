#include "Posting.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/WaitScope.h"
#include "DbConnection.h"
#include "UnitDm.h"
#include <optional>

PostingContext DmPosting(Tdm &d)
{
    PostingContext ctx;
    ctx.operatorName = G().CurUserName;
    Tdm *p = &d;
    ctx.nextBillCode = [p] { return p->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")).trimmed(); };
    ctx.nextReceiptCode = [p] { return p->GetBillCode(QStringLiteral("SKFKBILL"), QStringLiteral("BILLCODE"), QStringLiteral("SK.")).trimmed(); };
    ctx.credit = CurrentCreditRule();
    ctx.lockWait = 5;
    ctx.keepWaiting = [](int waited) {
        return WaitScope::keepWaiting(
            QStringLiteral("该单据正被其他用户修改，正在等待（%1秒）……按 Esc 或“取消”放弃").arg(waited));
    };
    return ctx;
}

namespace posting_detail {

QVariant m(Money v) { return QVariant::fromValue(v); }

Money toMoney(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Money();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    return Money::fromInt(v.toLongLong());
}

QString nowText(const PostingContext &ctx) { return ctx.now.isEmpty() ? NowText() : ctx.now; }

QString FailureText(const std::exception &e)
{
    if (auto db = dynamic_cast<const DbError *>(&e); db && db->isLockConflict())
        return StaleText::Busy + QStringLiteral("\n详细信息：") + db->engineText();
    return ErrorText(e);
}

namespace {
// The connection's lock wait for the time of one posting.
class LockWait
{
public:
    LockWait(DbConnection &conn, int seconds) : m_conn(conn), m_old(conn.lockTimeout())
    {
        if (seconds > 0 && !conn.inTransaction())
            conn.setLockTimeout(seconds);
    }
    ~LockWait() { m_conn.setLockTimeout(m_old); }

private:
    DbConnection &m_conn;
    int m_old;
};
}

PostResult posting(DbConnection &conn, const PostingContext &ctx, const std::function<QString(bool &retryable)> &body)
{
    PostResult r;
    // A wait the user may give up is taken a second at a time, the whole posting tried again
    // after each second (it rolled back: nothing is kept of the try).
    const bool stepwise = ctx.keepWaiting && ctx.lockWait > 1 && !conn.inTransaction();
    const LockWait wait(conn, stepwise ? 1 : ctx.lockWait);
    std::optional<WaitScope> waitWindow;
    int waited = 0;
    const int tries = conn.inTransaction() ? 1 : std::max(1, ctx.tries);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        bool retryable = false;
        try {
            r.billCode = body(retryable);
            r.ok = true;
            return r;
        } catch (const Refused &e) {
            r.message = e.message;
            r.refused = true;
            return r;
        } catch (const DbError &e) {
            if (retryable && e.isUniqueViolation() && attempt < tries)
                continue;
            if (stepwise && e.isLockConflict() && ++waited < ctx.lockWait) {
                if (!waitWindow)
                    waitWindow.emplace();
                if (ctx.keepWaiting(waited)) {
                    --attempt;
                    continue;
                }
                r.message = StaleText::GaveUp;
                return r;
            }
            r.message = FailureText(e);
            return r;
        } catch (const std::exception &e) {
            r.message = FailureText(e);
            return r;
        }
    }
    return r;
}

QString newNumber(DbConnection &conn, const std::function<QString()> &next)
{
    Q_ASSERT(conn.inTransaction());
    // Without the lock the slower of two busy workstations kept reading a maximum that the
    // faster one's next, still uncommitted bill had already taken, and failed on every retry.
    conn.exec(QStringLiteral("SELECT ID FROM LHSCHEMA WHERE ID = 1 WITH LOCK"));
    return next ? next().trimmed() : QString();
}

} // namespace posting_detail
