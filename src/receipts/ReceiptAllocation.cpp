/*
 * Spreads a customer payment over the customer's outstanding approved bills and posts it.
 * OutstandingBills reads the bills oldest first, SpreadOldestFirst fills their shares, and
 * SaveCustomerPayment checks the shares, locks and rechecks each bill that has a share, then saves
 * and approves one receipt per nonzero share in one transaction. The recheck compares against the
 * amounts read with the bills, so the shares must come from a fresh read.
 */
#include "ReceiptAllocation.h"
#include "core/AppError.h"
#include "db/DbConnection.h"
#include <algorithm>

using namespace posting_detail;

// Trailing zeros are dropped down to two decimals: 12.5000 shows as 12.50, and 12.3450 as 12.345.
QString ShareText(Money m)
{
    QString s = m.format(4);
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(QLatin1Char('.')) < s.size() - 3)
        s.chop(1);
    return s;
}

QList<BillShare> OutstandingBills(DbConnection &conn, const QString &cusCode)
{
    QList<BillShare> bills;
    DbQuery q = conn.exec(QStringLiteral("SELECT BILLCODE, DDATE, YSMONEY, GETEDMONEY FROM BUSBILL WHERE CUSCODE = :c "
                                         "AND ISSH = TRUE AND COALESCE(YSMONEY, 0) > COALESCE(GETEDMONEY, 0) ORDER BY CUSCODE, DDATE, BILLCODE"),
                          {{QStringLiteral("c"), cusCode.trimmed()}});
    while (q.next())
        bills.append({text(q.value(0)), q.value(1).toDate(), toMoney(q.value(2)), toMoney(q.value(3)), Money()});
    return bills;
}

// Returns an error text, or an empty one on success; an invalid amount leaves the shares
// untouched. Bills owing 50 and 80 with an amount of 100 get 50 and 50.
QString SpreadOldestFirst(QList<BillShare> &bills, Money amount)
{
    if (amount <= Money())
        return QStringLiteral("请正确输入本次收款金额，必须大于0。");
    Money owed;
    for (const BillShare &b : bills)
        owed += b.Outstanding();
    if (amount > owed)
        return QStringLiteral("本次收款金额 %1 超过该客户全部未收金额 %2，请核对后重新输入。")
            .arg(ShareText(amount), ShareText(owed));
    Money rest = amount;
    for (BillShare &b : bills) {
        b.amount = std::min(rest, b.Outstanding());
        rest -= b.amount;
    }
    return {};
}

namespace {
// The checks of the payment and its shares that need no database.
void checkShares(const CustomerPayment &p, const QList<BillShare> &shares)
{
    if (p.handler.trimmed().isEmpty())
        throw Refused{QStringLiteral("请选择经手人。")};
    if (p.unitCode.trimmed().isEmpty())
        throw Refused{QStringLiteral("请选择客户。")};
    if (p.amount <= Money())
        throw Refused{QStringLiteral("请正确输入本次收款金额，必须大于0。")};
    Money total;
    for (const BillShare &s : shares) {
        if (s.amount < Money())
            throw Refused{QStringLiteral("送货单 %1 的分配金额不能小于0。").arg(s.billCode)};
        if (s.amount > s.Outstanding())
            throw Refused{QStringLiteral("送货单 %1 的分配金额 %2 超过其未收金额 %3。")
                              .arg(s.billCode, ShareText(s.amount), ShareText(s.Outstanding()))};
        total += s.amount;
    }
    // The shares, each between 0 and its bill's outstanding amount, must add up to exactly the
    // payment.
    if (total != p.amount)
        throw Refused{QStringLiteral("分配金额合计 %1 与本次收款金额 %2 不一致，请调整后再保存。")
                          .arg(ShareText(total), ShareText(p.amount))};
}

// Kept apart from Refused so that SaveCustomerPayment can set result.stale.
struct Stale
{
    QString message;
};

// Locks the bill and checks that it is as it was read.
void recheck(DbConnection &conn, const CustomerPayment &p, const BillShare &s)
{
    // The row lock makes another transaction's change to this bill wait until this one ends.
    DbQuery b = conn.exec(QStringLiteral("SELECT CUSCODE, ISSH, YSMONEY, GETEDMONEY FROM BUSBILL WHERE BILLCODE = :c "
                                         "FOR UPDATE WITH LOCK"),
                          {{QStringLiteral("c"), s.billCode}});
    const QString again = QStringLiteral("，请重新分配后再保存。");
    if (!b.next())
        throw Stale{QStringLiteral("送货单 %1 已经不存在").arg(s.billCode) + again};
    if (text(b.value(0)) != p.unitCode.trimmed())
        throw Stale{QStringLiteral("送货单 %1 已不属于当前收款客户").arg(s.billCode) + again};
    if (!b.value(1).toBool())
        throw Stale{QStringLiteral("送货单 %1 已被去审").arg(s.billCode) + again};
    // Both amounts must match, not only their difference: 100 and 30 changed to 120 and 50 still
    // owes 70 but is refused.
    if (toMoney(b.value(2)) != s.receivable || toMoney(b.value(3)) != s.received)
        throw Stale{QStringLiteral("送货单 %1 的金额已被其他用户修改（未收金额现为 %2）")
                        .arg(s.billCode, ShareText(toMoney(b.value(2)) - toMoney(b.value(3))))
                    + again};
}
}

PaymentResult SaveCustomerPayment(DbConnection &conn, const CustomerPayment &p, const QList<BillShare> &shares,
                                  const PostingContext &ctx)
{
    PaymentResult result;
    try {
        checkShares(p, shares);
        TransactionGuard tx(conn);
        // Every bill is checked before the first receipt is written, so a stale bill stops the
        // save before any posting.
        for (const BillShare &s : shares)
            if (!s.amount.isZero())
                recheck(conn, p, s);
        for (const BillShare &s : shares) {
            if (s.amount.isZero())
                continue;
            Receipt r;
            r.date = p.date;
            r.handler = p.handler;
            r.unitCode = p.unitCode;
            r.unitName = p.unitName;
            r.busBillCode = s.billCode;
            r.money = s.amount;
            r.note = p.note;
            PostResult step = SaveNewReceipt(conn, r, ctx);
            if (step.ok)
                step = ApproveReceipt(conn, step.billCode, ctx);
            // A failed step throws before commit, leaving this loop's receipts uncommitted.
            if (!step.ok)
                throw Refused{QStringLiteral("送货单 %1：").arg(s.billCode) + step.message};
            result.receiptCodes << step.billCode;
        }
        tx.commit();
        result.ok = true;
    } catch (const Refused &e) {
        result.message = e.message;
    } catch (const Stale &e) {
        result.message = e.message;
        result.stale = true;
    } catch (const std::exception &e) {
        result.message = FailureText(e);
    }
    // A failed result never lists receipt codes.
    if (!result.ok)
        result.receiptCodes.clear();
    return result;
}
