#include "Posting.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "DbConnection.h"
#include "UnitDm.h"

PostingContext DmPosting(Tdm &d)
{
    PostingContext ctx;
    ctx.operatorName = G().CurUserName;
    Tdm *p = &d;
    ctx.nextBillCode = [p] { return p->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")).trimmed(); };
    ctx.nextReceiptCode = [p] { return p->GetBillCode(QStringLiteral("SKFKBILL"), QStringLiteral("BILLCODE"), QStringLiteral("SK.")).trimmed(); };
    ctx.credit = CurrentCreditRule();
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

namespace {
QString failure(const std::exception &e) { return QStringLiteral("提示：") + ErrorText(e); }
}

PostResult posting(DbConnection &conn, const PostingContext &ctx, const std::function<QString(bool &retryable)> &body)
{
    PostResult r;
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
            r.message = failure(e);
            return r;
        } catch (const std::exception &e) {
            r.message = failure(e);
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
