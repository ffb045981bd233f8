/*
 * Decides whether saving a bill would take a customer over its credit limit. CurrentCreditRule
 * builds the rule from the global dm: whether overruns are refused and whether the user may
 * override. CheckCredit reads the limit, and inside a transaction it reads it again with a row
 * lock. It then adds the bill's outstanding amount to CustomerBalance::Owed unless that amount is
 * already counted, and returns a CreditOver only when the limit is exceeded and the overrun has
 * not been accepted.
 */
#include "CustomerCredit.h"
#include "CustomerBalance.h"
#include "DbConnection.h"
#include "MenuRight.h"
#include "Posting.h"
#include "UnitDm.h"

using posting_detail::toMoney;

std::optional<Money> CustomerCreditLimit(DbConnection &conn, const QString &cusCode)
{
    DbQuery q = conn.exec(QStringLiteral("SELECT CREDITLIMIT FROM ZLCUSTOM WHERE CUSCODE=:c"),
                          {{QStringLiteral("c"), cusCode.trimmed()}});
    // A missing customer and a null limit both give no limit, which the check treats as unlimited.
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return toMoney(q.value(0));
}

CreditRule CurrentCreditRule()
{
    CreditRule r;
    // With no dm, the default-constructed rule is returned unchanged.
    if (!dm)
        return r;
    r.refuse = dm->vars.CreditRefuse == 1;
    // The user may override as admin, or with the mmSXCH OverCreditLimit right; a right that
    // cannot be found counts as false.
    r.mayOverride = dm->IsAdmin() || PageControlRight(QStringLiteral("mmSXCH"), QStringLiteral("OverCreditLimit")).value_or(false);
    return r;
}

std::optional<CreditOver> CheckCredit(DbConnection &conn, const QString &cusCode, Money billOutstanding, bool counted,
                                      const CreditRule &rule)
{
    // Nothing is checked when the rule turns checking off or the bill leaves nothing owing.
    if (!rule.check || billOutstanding <= Money())
        return std::nullopt;
    std::optional<Money> limit = CustomerCreditLimit(conn, cusCode);
    if (!limit)
        return std::nullopt; // customers without a limit are never locked
    if (conn.inTransaction()) {
        // The row is held until the commit: a peer's check of the same customer waits for this
        // one, and reads the limit as it is then.
        DbQuery locked = conn.exec(QStringLiteral("SELECT CREDITLIMIT FROM ZLCUSTOM WHERE CUSCODE=:c WITH LOCK"),
                                   {{QStringLiteral("c"), cusCode.trimmed()}});
        if (!locked.next() || locked.value(0).isNull())
            return std::nullopt;
        limit = toMoney(locked.value(0));
    }
    CreditOver over;
    over.cusCode = cusCode.trimmed();
    over.limit = *limit;
    // `counted` means Owed already includes this bill, so it is not added twice. Example: owed 800
    // and a bill of 300 not counted give 1100, which is over a limit of 1000.
    over.balance = CustomerBalance::Owed(conn, cusCode) + (counted ? Money() : billOutstanding);
    if (over.balance <= over.limit)
        return std::nullopt;
    DbQuery name = conn.exec(QStringLiteral("SELECT CUSNAME FROM ZLCUSTOM WHERE CUSCODE=:c"), {{QStringLiteral("c"), over.cusCode}});
    if (name.next())
        over.cusName = name.value(0).toString().trimmed();
    over.refused = rule.refuse && !rule.mayOverride;
    // An accepted amount lets the overrun through only when it is not refused and the balance is
    // at most the amount accepted.
    if (!over.refused && rule.accepted && over.balance <= *rule.accepted)
        return std::nullopt;
    return over;
}
