/*
 * Carries out the receipt postings, each as one transaction run through posting(). The steps are
 * the checks, SKFKBILL writes guarded by the receipt's current state and, for approval and
 * withdrawal, the matching change of GETEDMONEY and ISOVER on the locked delivery bill. A guarded
 * statement that hits no row is turned into a refusal by re-reading the receipt's ISSH, so the
 * user learns why their view was out of date. Edits also compare CHANGENO with the stamp read when
 * the form was opened, unless that stamp is negative.
 */
#include "ReceiptPosting.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"

using namespace posting_detail;

namespace {
// Every lookup by bill code trims the code, so codes padded by the forms still match.
QVariantMap byCode(const QString &code) { return {{QStringLiteral("c"), code.trimmed()}}; }

// The checks of a receipt to store; the delivery bill must be the customer's.
void checkReceipt(DbConnection &conn, const Receipt &r)
{
    if (r.handler.trimmed().isEmpty())
        throw Refused{QStringLiteral("请选择经手人。")};
    if (r.unitCode.trimmed().isEmpty())
        throw Refused{QStringLiteral("请选择客户。")};
    if (r.busBillCode.trimmed().isEmpty())
        throw Refused{QStringLiteral("请选择需要收款的送货单。")};
    // Only zero is refused here; the sign of the amount is not checked.
    if (r.money.isZero())
        throw Refused{ReceiptText::ZeroMoney};
    // Approval of the delivery bill is not looked at here; book() re-reads the bill under a lock
    // when the receipt is approved.
    DbQuery b = conn.exec(QStringLiteral("SELECT CUSCODE FROM BUSBILL WHERE BILLCODE=:c"), byCode(r.busBillCode));
    if (!b.next())
        throw Refused{ReceiptText::BillMissing};
    // The stored CUSCODE, as text() gives it, must equal the trimmed unit code of the receipt.
    if (text(b.value(0)) != r.unitCode.trimmed())
        throw Refused{ReceiptText::OtherCustomer};
}

QVariantMap receiptParams(const Receipt &r, const QString &code, const PostingContext &ctx)
{
    // An invalid (unset) date is stored as today's date, and every text field is stored trimmed;
    // the same map serves the insert and the update.
    return {{QStringLiteral("c"), code},
            {QStringLiteral("ddate"), r.date.isValid() ? r.date : QDate::currentDate()},
            {QStringLiteral("man"), r.handler.trimmed()},
            {QStringLiteral("unit"), r.unitCode.trimmed()},
            {QStringLiteral("unitname"), r.unitName.trimmed()},
            {QStringLiteral("bill"), r.busBillCode.trimmed()},
            {QStringLiteral("money"), m(r.money)},
            {QStringLiteral("note"), r.note.trimmed()},
            {QStringLiteral("op"), ctx.operatorName},
            {QStringLiteral("now"), nowText(ctx)}};
}

// After a guarded update of the receipt hit no row: the reason, from the row as it is now.
[[noreturn]] void refuseStale(DbConnection &conn, const QString &code, const QString &whenApproved,
                              const QString &whenNotApproved)
{
    // Called only after a guarded write failed, so the row's present ISSH tells the two causes
    // apart; a missing row always gives the row-gone message.
    DbQuery q = conn.exec(QStringLiteral("SELECT ISSH FROM SKFKBILL WHERE BILLCODE=:c"), byCode(code));
    if (!q.next())
        throw Refused{Dataset::RowGoneMessage};
    throw Refused{q.value(0).toBool() ? whenApproved : whenNotApproved};
}

// Adds (approving) or takes out (withdrawing) the receipt's stored amount in its delivery bill,
// whose row is locked first so that no other posting changes its money meanwhile.
void book(DbConnection &conn, const QString &code, bool approve)
{
    const QString billGone = approve ? ReceiptText::BillGoneApprove : ReceiptText::BillGoneWithdraw;
    DbQuery r = conn.exec(QStringLiteral("SELECT BUSBILLCODE, BILLMONEY FROM SKFKBILL WHERE BILLCODE=:c"), byCode(code));
    if (!r.next())
        throw Refused{Dataset::RowGoneMessage};
    const QString bill = text(r.value(0));
    const Money amount = toMoney(r.value(1));
    // FOR UPDATE WITH LOCK holds the bill row until the transaction ends, so two receipts of one
    // bill posted at once cannot both add to the same GETEDMONEY they read.
    DbQuery b = conn.exec(QStringLiteral("SELECT ISSH, YSMONEY, GETEDMONEY FROM BUSBILL WHERE BILLCODE=:c "
                                         "FOR UPDATE WITH LOCK"),
                          byCode(bill));
    if (!b.next())
        throw Refused{billGone};
    // Only approving needs an approved bill; withdrawing takes the amount out whatever the bill's
    // state is.
    if (approve && !b.value(0).toBool())
        throw Refused{ReceiptText::BillNotApproved};
    // Example: YSMONEY 500, GETEDMONEY 300 and a receipt of 200 give 500 with ISOVER true on
    // approval; withdrawing it later gives 300 and ISOVER false. ISOVER needs exact equality, so a
    // total past YSMONEY leaves it false.
    const Money geted = approve ? toMoney(b.value(2)) + amount : toMoney(b.value(2)) - amount;
    const DbQuery u = conn.exec(QStringLiteral("UPDATE BUSBILL SET GETEDMONEY=:g, ISOVER=:o WHERE BILLCODE=:c"),
                                {{QStringLiteral("c"), bill},
                                 {QStringLiteral("g"), m(geted)},
                                 {QStringLiteral("o"), geted == toMoney(b.value(1))}});
    if (u.numRowsAffected() != 1)
        throw Refused{billGone};
}

// Approves or withdraws the receipt if it is in the other state, and books its amount.
PostResult setApproval(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx, bool approve)
{
    const QString code = receiptCode.trimmed();
    return posting(conn, ctx, [&](bool &) {
        TransactionGuard tx(conn);
        // The ISSH=:from condition lets the flip happen at most once: approving an already
        // approved receipt updates nothing and is refused rather than booking the amount twice.
        // SHMAN is overwritten on withdrawal too.
        const DbQuery q = conn.exec(QStringLiteral("UPDATE SKFKBILL SET ISSH=:to, SHMAN=:op WHERE BILLCODE=:c AND ISSH=:from"),
                                    {{QStringLiteral("c"), code},
                                     {QStringLiteral("op"), ctx.operatorName},
                                     {QStringLiteral("to"), approve},
                                     {QStringLiteral("from"), !approve}});
        if (q.numRowsAffected() != 1)
            refuseStale(conn, code, approve ? ReceiptText::AlreadyApproved : Dataset::RowGoneMessage,
                        approve ? Dataset::RowGoneMessage : ReceiptText::AlreadyWithdrawn);
        // Booking follows the flip in the same transaction, so a refusal from book() (bill gone or
        // not approved) throws before tx.commit().
        book(conn, code, approve);
        tx.commit();
        return code;
    });
}
} // namespace

// Checks the receipt, draws a number from ctx.nextReceiptCode and inserts the receipt unapproved,
// with INPUTDATE and LASTDATE both the posting time and SHMAN empty; returns the new code.
PostResult SaveNewReceipt(DbConnection &conn, const Receipt &r, const PostingContext &ctx)
{
    return posting(conn, ctx, [&](bool &retryable) {
        TransactionGuard tx(conn);
        checkReceipt(conn, r);
        const QString code = newNumber(conn, ctx.nextReceiptCode);
        if (code.isEmpty())
            throw Refused{QStringLiteral("无法取得新的收款单号。")};
        // Only the insert is marked retryable, since a failure there may be a number clash
        // answered with the next number; failures in the checks or the number draw are not
        // retried.
        retryable = true; // the number may have been taken since it was read
        conn.exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, DDATE, SKMAN, UNITCODE, UNITNAME, BILLTYPE, BUSBILLCODE, "
                                 "BILLMONEY, INPUTDATE, LASTDATE, ISSH, SHMAN, OPERMAN, BILLNOTE) VALUES (:c, :ddate, :man, "
                                 ":unit, :unitname, '销售收款', :bill, :money, :now, :now, FALSE, '', :op, :note)"),
                  receiptParams(r, code, ctx));
        retryable = false;
        tx.commit();
        return code;
    });
}

PostResult SaveEditedReceipt(DbConnection &conn, const Receipt &r, const PostingContext &ctx)
{
    const QString code = r.billCode.trimmed();
    return posting(conn, ctx, [&](bool &) {
        TransactionGuard tx(conn);
        checkReceipt(conn, r);
        QVariantMap params = receiptParams(r, code, ctx);
        params.insert(QStringLiteral("stamp"), r.stamp);
        // The WHERE keeps an approved receipt from being rewritten and, for a stamp of 0 or more,
        // a receipt whose CHANGENO has moved since it was read; a negative stamp skips that
        // comparison.
        const DbQuery q = conn.exec(QStringLiteral("UPDATE SKFKBILL SET DDATE=:ddate, SKMAN=:man, UNITCODE=:unit, "
                                                   "UNITNAME=:unitname, BILLTYPE='销售收款', BUSBILLCODE=:bill, BILLMONEY=:money, "
                                                   "BILLNOTE=:note, OPERMAN=:op, LASTDATE=:now, ISSH=FALSE "
                                                   "WHERE BILLCODE=:c AND ISSH=FALSE AND (:stamp < 0 OR CHANGENO=:stamp)"),
                                    params);
        if (q.numRowsAffected() != 1)
            refuseStale(conn, code, ReceiptText::ApprovedNoEdit, StaleText::Bill);
        tx.commit();
        return code;
    });
}

PostResult ApproveReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx)
{
    return setApproval(conn, receiptCode, ctx, true);
}

PostResult WithdrawReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx)
{
    return setApproval(conn, receiptCode, ctx, false);
}

// Only an unapproved receipt can be deleted, so an approved amount is never left booked on a
// delivery bill after its receipt is gone.
PostResult DeleteReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx)
{
    const QString code = receiptCode.trimmed();
    return posting(conn, ctx, [&](bool &) {
        TransactionGuard tx(conn);
        const DbQuery q = conn.exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BILLCODE=:c AND ISSH=FALSE"), byCode(code));
        if (q.numRowsAffected() != 1)
            refuseStale(conn, code, ReceiptText::ApprovedNoDelete, Dataset::RowGoneMessage);
        tx.commit();
        return code;
    });
}
