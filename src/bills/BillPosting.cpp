/*
 * Stores, approves, withdraws, deletes and loads sales delivery bills: BUSBILL holds the header,
 * BUSBILL_2 the lines and SKFKBILL the receipts; the file also reads earlier prices for the form.
 * Each write passes a body to posting(). The body opens a TransactionGuard and commits only as its
 * last step, so a throw anywhere before that skips the commit. creditPosting also turns a
 * CreditOver from the credit check into a refusal and hands its figures back on the PostResult.
 * Guarded UPDATEs on ISSH both test the stored state and take the row; when they hit no row, the
 * state is read again to choose the refusal text.
 */
#include "BillPosting.h"
#include "BillCredit.h"
#include "db/Posting.h"
#include <functional>
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"

using namespace posting_detail;

namespace {
// One row for each line of the bill. SH carries the line's own sequence number, which LoadBill
// sorts by. INMONEY does not come from the form: it is derived here from cost and quantity.
const QString kLineSql = QStringLiteral(
    "INSERT INTO BUSBILL_2 (BILLCODE, SPCODE, SPNAME, SPKG, SPDW, SPSN, SPPINPAI, SPCOLOR, SPPRICE, SPQTY, JK, "
    "JKPRICE, SPMONEY, SPNOTE, SPINPRICE, SPINMONEY, SH) VALUES (:code, :spcode, :spname, :spkg, :spdw, :spsn, "
    ":pinpai, :color, :price, :qty, :jk, :jkprice, :money, :note, :inprice, :inmoney, :sh)");

// Writes the lines inside the caller's transaction. An empty line list is refused, so a header is
// never committed without lines.
void insertLines(DbConnection &conn, const QString &code, const QVector<BillLine> &lines)
{
    if (lines.isEmpty())
        throw Refused{QStringLiteral("表格中的商品资料填写不完整。如：数量、单价等商品信息")};
    for (const BillLine &l : lines) {
        const DbQuery q = conn.exec(kLineSql, {{QStringLiteral("code"), code},
                                               {QStringLiteral("spcode"), l.code},
                                               {QStringLiteral("spname"), l.name},
                                               {QStringLiteral("spkg"), l.kg},
                                               {QStringLiteral("spdw"), l.unit},
                                               {QStringLiteral("spsn"), l.barcode},
                                               {QStringLiteral("pinpai"), l.brand},
                                               {QStringLiteral("color"), l.color},
                                               {QStringLiteral("price"), m(l.price)},
                                               {QStringLiteral("qty"), m(l.qty)},
                                               {QStringLiteral("jk"), m(l.rate)},
                                               {QStringLiteral("jkprice"), m(l.jkPrice)},
                                               {QStringLiteral("money"), m(l.amount)},
                                               {QStringLiteral("note"), l.note},
                                               {QStringLiteral("inprice"), m(l.cost)},
                                               {QStringLiteral("inmoney"), m(LineCost(l.cost, l.qty))},
                                               {QStringLiteral("sh"), l.sh}});
        // An insert that reports anything other than one row refuses the whole posting. Lines
        // already inserted are left to the caller's transaction, whose commit is then never
        // reached.
        if (q.numRowsAffected() != 1)
            throw Refused{QStringLiteral("单据明细保存失败。")};
    }
}

// A line or total the stored decimals cannot hold ends the posting before anything is written.
void refuseOutOfRange(const Bill &bill)
{
    // CheckRange gives back nothing when every value fits; otherwise its message becomes the
    // refusal text.
    if (const auto trouble = CheckRange(bill))
        throw Refused{trouble->message};
}

// The header columns both saves write.
QVariantMap headerParams(const Bill &bill, const QString &code, const PostingContext &ctx)
{
    const BillHeader &h = bill.head;
    // The total is computed once and used twice. BILLMONEY stores it as it is, and YSMONEY stores
    // it minus the discount: a total of 1000.00 with YHMONEY 50.00 stores YSMONEY 950.00.
    const Money total = bill.totalMoney();
    // An invalid (unset) date is stored as today's date, and the text fields are trimmed. The same
    // map feeds the INSERT and the UPDATE, so both saves write identical header columns.
    return {{QStringLiteral("code"), code},
            {QStringLiteral("ddate"), h.date.isValid() ? h.date : QDate::currentDate()},
            {QStringLiteral("billman"), h.handler.trimmed()},
            {QStringLiteral("cuscode"), h.cusCode.trimmed()},
            {QStringLiteral("cusname"), h.cusName.trimmed()},
            {QStringLiteral("cusaddr"), h.cusAddr.trimmed()},
            {QStringLiteral("cusphone"), h.cusPhone.trimmed()},
            {QStringLiteral("cusman"), h.cusMan.trimmed()},
            {QStringLiteral("dbillcode"), h.orderNo.trimmed()},
            {QStringLiteral("fpcode"), h.invoiceNo.trimmed()},
            {QStringLiteral("mybillcode"), h.myCode.trimmed()},
            {QStringLiteral("moneytype"), h.moneyType.trimmed()},
            {QStringLiteral("shtype"), h.shType.trimmed()},
            {QStringLiteral("carno"), h.carNo.trimmed()},
            {QStringLiteral("billmoney"), m(total)},
            {QStringLiteral("billqty"), m(bill.totalQty())},
            {QStringLiteral("yhmoney"), m(h.yhMoney)},
            {QStringLiteral("ysmoney"), m(total - h.yhMoney)},
            {QStringLiteral("wlmoney"), m(h.wlMoney)},
            {QStringLiteral("getedmoney"), m(h.getedMoney)},
            {QStringLiteral("billnote"), h.note.trimmed()},
            {QStringLiteral("operman"), ctx.operatorName},
            {QStringLiteral("now"), nowText(ctx)}};
}

// Books money received at delivery as an approved receipt bill of the delivery bill. A receipt
// number another workstation took meanwhile makes the whole posting retryable.
void bookReceipt(DbConnection &conn, const PostingContext &ctx, const QString &code, const QDate &date,
                 const DbQuery &head, int manCol, Money money, const QString &note, bool &retryable)
{
    // The receipt number comes from its own sequence, ctx.nextReceiptCode. An empty number is
    // refused rather than stored.
    const QString sk = newNumber(conn, ctx.nextReceiptCode);
    if (sk.isEmpty())
        throw Refused{QStringLiteral("无法取得新的收款单号。")};
    const QString now = nowText(ctx);
    // The flag is true only while the INSERT runs. If the insert throws because another
    // workstation used the same number, posting may retry the whole transaction. A failure after
    // this step is not treated as retryable.
    retryable = true;
    // The receipt is stored already approved, with the operator as both SHMAN and OPERMAN, and it
    // points at the delivery bill through BUSBILLCODE, which WithdrawBill and DeleteBill look up.
    // head.value(manCol), manCol+1 and manCol+2 must be the handler, customer code and customer
    // name, in that order.
    conn.exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, DDATE, SKMAN, UNITCODE, UNITNAME, BILLTYPE, BUSBILLCODE, "
                             "BILLMONEY, INPUTDATE, LASTDATE, ISSH, SHMAN, OPERMAN, BILLNOTE) VALUES (:sk, :ddate, "
                             ":man, :unit, :unitname, '销售收款', :code, :money, :now, :now, TRUE, :op, :op, :note)"),
              {{QStringLiteral("sk"), sk},
               {QStringLiteral("ddate"), date},
               {QStringLiteral("man"), text(head.value(manCol))},
               {QStringLiteral("unit"), text(head.value(manCol + 1))},
               {QStringLiteral("unitname"), text(head.value(manCol + 2))},
               {QStringLiteral("code"), code},
               {QStringLiteral("money"), m(money)},
               {QStringLiteral("now"), now},
               {QStringLiteral("op"), ctx.operatorName},
               {QStringLiteral("note"), note}});
    retryable = false;
}

// Ends the posting (rolled back) when the bill takes its customer over the credit limit.
void checkCredit(DbConnection &conn, const PostingContext &ctx, const QString &cusCode, Money outstanding, bool counted)
{
    // CheckCredit gives back a CreditOver only when the limit is passed. It is thrown as it is, so
    // creditPosting can keep its figures.
    if (const auto over = CheckCredit(conn, cusCode, outstanding, counted, ctx.credit))
        throw *over;
}

// A posting whose credit check may stop it: the result carries the figures.
PostResult creditPosting(DbConnection &conn, const PostingContext &ctx, bool approving,
                         const std::function<QString(bool &retryable)> &body)
{
    // Stays empty unless a credit check threw inside the body.
    std::optional<CreditOver> over;
    // The CreditOver is caught inside the body, so posting only sees a Refused carrying
    // CreditRefusal's text. The approving flag selects the wording for a save or for an approval.
    PostResult r = posting(conn, ctx, [&](bool &retryable) -> QString {
        try {
            return body(retryable);
        } catch (const CreditOver &o) {
            over = o;
            throw Refused{CreditRefusal(o, QStringLiteral("0.00"), approving)};
        }
    });
    // A posting refused for any other reason returns with credit left empty.
    r.credit = over;
    return r;
}
} // namespace

PostResult SaveNewBill(DbConnection &conn, const Bill &bill, const PostingContext &ctx)
{
    return creditPosting(conn, ctx, false, [&](bool &retryable) {
        // Runs before the guard opens, so a bill that cannot be stored takes no number and opens
        // no transaction.
        refuseOutOfRange(bill);
        // Everything after the guard is one transaction. The credit check below is given the
        // receivable minus the money received at delivery: a receivable of 800.00 with 300.00
        // received checks 500.00 against the limit.
        TransactionGuard tx(conn);
        // The customer before the numbering lock, as an approval takes them (customer, then a
        // receipt number): two workstations never wait for each other in a circle, and a bill
        // refused at the limit does not hold up everyone's numbers.
        checkCredit(conn, ctx, bill.head.cusCode, bill.receivable() - bill.head.getedMoney, false);
        // The number is read from ctx.nextBillCode. An empty result means no number could be
        // taken, and the save is refused.
        const QString code = newNumber(conn, ctx.nextBillCode);
        if (code.isEmpty())
            throw Refused{QStringLiteral("无法取得新的单据编号。")};
        retryable = true; // the number may have been taken since it was read
        conn.exec(QStringLiteral(
                      "INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, CUSADDR, CUSPHONE, "
                      "CUSMAN, DBILLCODE, FPCODE, MYBILLCODE, MONEYTYPE, SHTYPE, CARNO, BILLMONEY, BILLQTY, YHMONEY, "
                      "YSMONEY, WLMONEY, GETEDMONEY, BILLNOTE, ISSH, SHMAN, ISPRINT, ISOVER, OPERMAN, INPUTDATE, LASTDATE) "
                      "VALUES (:code, :ddate, 'XS', :billman, :cuscode, :cusname, :cusaddr, :cusphone, :cusman, "
                      ":dbillcode, :fpcode, :mybillcode, :moneytype, :shtype, :carno, :billmoney, :billqty, :yhmoney, "
                      ":ysmoney, :wlmoney, :getedmoney, :billnote, FALSE, '', FALSE, FALSE, :operman, :now, :now)"),
                  headerParams(bill, code, ctx));
        // Reset before the lines are written, so a failure while inserting lines is not taken for
        // a number clash and is not retried.
        retryable = false;
        // An empty line list is refused here, after the header insert, so the commit below is
        // never reached.
        insertLines(conn, code, bill.lines);
        tx.commit();
        return code;
    });
}

PostResult SaveEditedBill(DbConnection &conn, const Bill &bill, const PostingContext &ctx)
{
    // An empty code means the bill was never saved, so the save is refused as gone.
    const QString code = bill.head.billCode.trimmed();
    // The body never sets the retry flag: an edit keeps its code, so no number clash can arise.
    return creditPosting(conn, ctx, false, [&](bool &) {
        refuseOutOfRange(bill);
        if (code.isEmpty())
            throw Refused{BillStateText::Gone};
        TransactionGuard tx(conn);
        QVariantMap params = headerParams(bill, code, ctx);
        // stamp is the CHANGENO that LoadBill read. The UPDATE matches only while CHANGENO still
        // holds that value; a negative stamp skips the comparison. Only unapproved rows match, and
        // ISSH and ISOVER are reset. INPUTDATE and SHMAN are not in the SET list, so they keep
        // their stored values.
        params.insert(QStringLiteral("stamp"), bill.head.stamp);
        const DbQuery q = conn.exec(
            QStringLiteral("UPDATE BUSBILL SET DDATE=:ddate, BILLTYPE='XS', BILLMAN=:billman, CUSCODE=:cuscode, "
                           "CUSNAME=:cusname, CUSADDR=:cusaddr, CUSPHONE=:cusphone, CUSMAN=:cusman, DBILLCODE=:dbillcode, "
                           "FPCODE=:fpcode, MYBILLCODE=:mybillcode, MONEYTYPE=:moneytype, SHTYPE=:shtype, CARNO=:carno, "
                           "BILLMONEY=:billmoney, BILLQTY=:billqty, YHMONEY=:yhmoney, YSMONEY=:ysmoney, WLMONEY=:wlmoney, "
                           "GETEDMONEY=:getedmoney, BILLNOTE=:billnote, ISSH=FALSE, ISOVER=FALSE, OPERMAN=:operman, "
                           "LASTDATE=:now WHERE BILLCODE=:code AND ISSH=FALSE AND (:stamp < 0 OR CHANGENO=:stamp)"),
            params);
        if (q.numRowsAffected() != 1) {
            // Told apart inside the transaction: gone, approved meanwhile, or changed by another user.
            DbQuery now = conn.exec(QStringLiteral("SELECT ISSH FROM BUSBILL WHERE BILLCODE=:code"),
                                    {{QStringLiteral("code"), code}});
            if (!now.next())
                throw Refused{BillStateText::Gone};
            // The row still exists here: if it is approved, the ISSH guard stopped the update;
            // otherwise the stamp no longer matched.
            throw Refused{now.value(0).toBool() ? QStringLiteral("已审核的单据不能修改，请点击去审后再修改。")
                                                : StaleText::Bill};
        }
        // Lines are replaced as a whole: every old row is deleted and the form's lines are
        // inserted afresh.
        conn.exec(QStringLiteral("DELETE FROM BUSBILL_2 WHERE BILLCODE=:code"), {{QStringLiteral("code"), code}});
        insertLines(conn, code, bill.lines);
        // The credit check runs after the rewrite but before the commit. A bill over the limit
        // therefore leaves the header and its lines uncommitted together.
        checkCredit(conn, ctx, bill.head.cusCode, bill.receivable() - bill.head.getedMoney, false);
        tx.commit();
        return code;
    });
}

PostResult ApproveBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx)
{
    const QString code = billCode.trimmed();
    const QVariantMap byCode{{QStringLiteral("code"), code}};
    return creditPosting(conn, ctx, true, [&](bool &retryable) {
        TransactionGuard tx(conn);
        // The bill must have at least one stored line. FIRST 1 1 stops at the first match instead
        // of counting the lines.
        DbQuery lines = conn.exec(QStringLiteral("SELECT FIRST 1 1 FROM BUSBILL_2 WHERE BILLCODE=:code"), byCode);
        if (!lines.next())
            throw Refused{QStringLiteral("单据明细信息保存失败，不能审核，请在单据列表界面删除本单据后重新录入")};
        // Taking the row first holds it against a concurrent edit or approval until the commit.
        const DbQuery taken = conn.exec(QStringLiteral("UPDATE BUSBILL SET ISSH=TRUE, SHMAN=:op WHERE BILLCODE=:code AND ISSH=FALSE"),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("op"), ctx.operatorName}});
        // No row taken means the bill is missing or already approved; both cases give the same
        // refusal.
        if (taken.numRowsAffected() != 1)
            throw Refused{QStringLiteral("单据不存在或已审核，不能再次审核。")};
        DbQuery head = conn.exec(QStringLiteral("SELECT BILLMAN, CUSCODE, CUSNAME, YSMONEY, GETEDMONEY FROM BUSBILL WHERE BILLCODE=:code"), byCode);
        if (!head.next())
            throw Refused{QStringLiteral("单据不存在，原因：没保存或已被删除。")};
        // Receivable (YSMONEY) and received (GETEDMONEY) are read back from the stored row, not
        // from the form.
        const Money received = toMoney(head.value(4)), receivable = toMoney(head.value(3));
        // The check runs after the row is taken. An approval over the limit throws before the
        // commit, so ISSH is never committed.
        checkCredit(conn, ctx, text(head.value(1)), receivable - received, true);
        // A receipt is booked only for a non-zero received amount. It is dated ctx.today when that
        // is valid, else today's date. manCol 0 points at BILLMAN, CUSCODE and CUSNAME at the
        // start of the SELECT.
        if (!received.isZero())
            bookReceipt(conn, ctx, code, ctx.today.isValid() ? ctx.today : QDate::currentDate(), head, 0, received,
                        QStringLiteral("【开送货单时产生的收款】"), retryable);
        // ISOVER marks the bill settled when received equals receivable: 500.00 of 500.00 sets it,
        // while 200.00 of 500.00 leaves it false.
        conn.exec(QStringLiteral("UPDATE BUSBILL SET ISOVER=:over WHERE BILLCODE=:code"),
                  {{QStringLiteral("code"), code}, {QStringLiteral("over"), received == receivable}});
        tx.commit();
        return code;
    });
}

// Returns nothing when no header has the trimmed code. Otherwise the fields are copied as stored,
// and money values go through StoredText so no stored digit is lost.
std::optional<LoadedBill> LoadBill(DbConnection &conn, const QString &billCode, const BillFormats &f)
{
    const QVariantMap byCode{{QStringLiteral("code"), billCode.trimmed()}};
    DbQuery h = conn.exec(QStringLiteral("SELECT * FROM BUSBILL WHERE BILLCODE=:code"), byCode);
    if (!h.next())
        return std::nullopt;
    LoadedBill b;
    BillHeader &head = b.entry.head;
    head.billCode = text(h.value(QStringLiteral("BILLCODE")));
    head.myCode = text(h.value(QStringLiteral("MYBILLCODE")));
    head.date = h.value(QStringLiteral("DDATE")).toDate();
    head.handler = text(h.value(QStringLiteral("BILLMAN")));
    head.cusCode = text(h.value(QStringLiteral("CUSCODE")));
    head.cusName = text(h.value(QStringLiteral("CUSNAME")));
    head.cusAddr = text(h.value(QStringLiteral("CUSADDR")));
    head.cusPhone = text(h.value(QStringLiteral("CUSPHONE")));
    head.cusMan = text(h.value(QStringLiteral("CUSMAN")));
    head.orderNo = text(h.value(QStringLiteral("DBILLCODE")));
    head.invoiceNo = text(h.value(QStringLiteral("FPCODE")));
    head.moneyType = text(h.value(QStringLiteral("MONEYTYPE")));
    head.shType = text(h.value(QStringLiteral("SHTYPE")));
    head.carNo = text(h.value(QStringLiteral("CARNO")));
    head.note = text(h.value(QStringLiteral("BILLNOTE")));
    head.wlMoney = toMoney(h.value(QStringLiteral("WLMONEY")));
    head.yhMoney = toMoney(h.value(QStringLiteral("YHMONEY")));
    head.getedMoney = toMoney(h.value(QStringLiteral("GETEDMONEY")));
    // CHANGENO becomes the stamp that SaveEditedBill compares against.
    head.stamp = h.value(QStringLiteral("CHANGENO")).toInt();
    // The customer text is the code and the name joined by ')'.
    b.entry.customer = head.cusCode + QLatin1Char(')') + head.cusName;
    b.entry.wlMoney = StoredText(head.wlMoney, f.money);
    b.entry.yhMoney = StoredText(head.yhMoney, f.money);
    b.entry.getedMoney = StoredText(head.getedMoney, f.money);
    b.approved = h.value(QStringLiteral("ISSH")).toBool();
    b.qtyText = StoredText(toMoney(h.value(QStringLiteral("BILLQTY"))), f.qty);
    b.moneyText = StoredText(toMoney(h.value(QStringLiteral("BILLMONEY"))), f.money);
    b.ysText = StoredText(toMoney(h.value(QStringLiteral("YSMONEY"))), f.money);

    // The column constants index both the row and this query, so the SELECT order must match ColSh
    // through ColCost: SH, then the text columns, then SPQTY to SPMONEY, SPNOTE and SPINPRICE.
    DbQuery l = conn.exec(QStringLiteral("SELECT SH, SPCODE, SPNAME, SPKG, SPDW, SPSN, SPPINPAI, SPCOLOR, SPQTY, SPPRICE, JK, "
                                         "JKPRICE, SPMONEY, SPNOTE, SPINPRICE FROM BUSBILL_2 WHERE BILLCODE=:code ORDER BY SH"),
                          byCode);
    while (l.next()) {
        BillRow row;
        row[ColSh] = QString::number(l.value(0).toLongLong());
        for (int c = ColCode; c <= ColColor; ++c)
            row[c] = text(l.value(c));
        // The formats for SPQTY, SPPRICE, JK, JKPRICE and SPMONEY, in that order. The rate JK uses
        // the quantity format, and JKPRICE uses the price format.
        const QString patterns[] = {f.qty, f.price, f.qty, f.price, f.money};
        for (int c = ColQty; c <= ColAmount; ++c)
            row[c] = StoredText(toMoney(l.value(c)), patterns[c - ColQty]);
        row[ColNote] = text(l.value(ColNote));
        row[ColCost] = StoredText(toMoney(l.value(ColCost)), f.price);
        b.entry.rows.append(row);
    }
    return b;
}

PriceChoice LinePrice(DbConnection &conn, const QString &cusCode, const GoodsPrices &g, int sxPrice, const BillFormats &f)
{
    // Stays empty when the customer is not found, so ChoosePrice can tell that case apart from a
    // stored empty level.
    std::optional<QString> level;
    DbQuery c = conn.exec(QStringLiteral("SELECT CUSFIELD1 FROM ZLCUSTOM WHERE CUSCODE=:code"),
                          {{QStringLiteral("code"), cusCode.trimmed()}});
    if (c.next())
        level = text(c.value(0));
    std::optional<Money> last;
    const QVariantMap params{{QStringLiteral("sp"), g.code.trimmed()}};
    // Runs one query and keeps its first value. It returns whether last holds a price, so the ||
    // below runs the second query only when the first found nothing.
    auto first = [&](const QString &sql) {
        DbQuery q = conn.exec(sql, params);
        if (q.next())
            last = toMoney(q.value(0));
        return last.has_value();
    };
    if (sxPrice == 2) {
        // A goods item sold lately is found among the newest bills without sorting all its lines;
        // the same order over every bill answers for the others.
        first(QStringLiteral("SELECT FIRST 1 A.JKPRICE FROM (SELECT FIRST 1000 BILLCODE, INPUTDATE FROM BUSBILL "
                             "ORDER BY INPUTDATE DESC) B JOIN BUSBILL_2 A ON A.BILLCODE=B.BILLCODE AND A.SPCODE=:sp "
                             "ORDER BY B.INPUTDATE DESC"))
            || first(QStringLiteral("SELECT FIRST 1 A.JKPRICE FROM BUSBILL B, BUSBILL_2 A WHERE B.BILLCODE=A.BILLCODE "
                                    "AND A.SPCODE=:sp ORDER BY B.INPUTDATE DESC"));
    } else if (sxPrice == 3) {
        // With sxPrice 3, the price is the one this customer last paid, taken from a single row of
        // LastPrices. Any other value besides 2 and 3 gives ChoosePrice no last price.
        const QVector<PastPrice> past = LastPrices(conn, cusCode, g.code, QString(), 1);
        if (!past.isEmpty())
            last = past.first().jkPrice;
    }
    return ChoosePrice(level, g, sxPrice, last, f);
}

QVector<PastPrice> LastPrices(DbConnection &conn, const QString &cusCode, const QString &spCode, const QString &except,
                              int count)
{
    // CUSCODE is fixed by the WHERE clause, so putting it first in ORDER BY leaves the order by
    // INPUTDATE unchanged while following the customer index. The count is written into FIRST as
    // an integer.
    QVector<PastPrice> out;
    // A blank customer or goods code, or a count of zero or less, gives an empty list without a
    // query.
    if (cusCode.trimmed().isEmpty() || spCode.trimmed().isEmpty() || count <= 0)
        return out;
    // The customer's bills newest first (IX_BUSBILL_CUS_INPUT), each probed for the goods
    // (IX_BUSBILL_2_BILL_SP); the walk stops at the count.
    DbQuery q = conn.exec(QStringLiteral("SELECT FIRST %1 B.DDATE, B.BILLCODE, A.SPPRICE, A.JK, A.JKPRICE FROM BUSBILL B "
                                         "JOIN BUSBILL_2 A ON A.BILLCODE=B.BILLCODE AND A.SPCODE=:sp WHERE B.CUSCODE=:cus "
                                         "AND B.BILLCODE<>:ex ORDER BY B.CUSCODE DESC, B.INPUTDATE DESC")
                              .arg(count),
                          {{QStringLiteral("sp"), spCode.trimmed()},
                           {QStringLiteral("cus"), cusCode.trimmed()},
                           {QStringLiteral("ex"), except.trimmed()}});
    // Each row fills date, bill code, price, rate and discounted price, in the SELECT order.
    while (q.next())
        out.append({q.value(0).toDate(), text(q.value(1)), toMoney(q.value(2)), toMoney(q.value(3)), toMoney(q.value(4))});
    return out;
}

namespace {
// Refuses with the text of the bill's stored state after a guarded update hit no row.
[[noreturn]] void refuseByState(DbConnection &conn, const QString &code, const QString &whenApproved,
                                const QString &whenUnapproved)
{
    // The BILLTYPE filter means a row of another type is reported as gone.
    DbQuery q = conn.exec(QStringLiteral("SELECT ISSH FROM BUSBILL WHERE BILLCODE=:code AND BILLTYPE='XS'"),
                          {{QStringLiteral("code"), code}});
    if (!q.next())
        throw Refused{BillStateText::Gone};
    // Callers choose the text for each state. WithdrawBill, for example, reports a still-approved
    // row as gone and an unapproved one as already unapproved.
    throw Refused{q.value(0).toBool() ? whenApproved : whenUnapproved};
}
}

PostResult ApproveListedBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx)
{
    const QString code = billCode.trimmed();
    const QVariantMap byCode{{QStringLiteral("code"), code}};
    return creditPosting(conn, ctx, true, [&](bool &retryable) {
        TransactionGuard tx(conn);
        // Settled exactly when the stored received money equals the stored receivable.
        const DbQuery taken = conn.exec(QStringLiteral("UPDATE BUSBILL SET ISSH=TRUE, SHMAN=:op, ISOVER=(COALESCE(YSMONEY, 0)="
                                                       "COALESCE(GETEDMONEY, 0)) WHERE BILLCODE=:code AND BILLTYPE='XS' "
                                                       "AND ISSH=FALSE"),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("op"), ctx.operatorName}});
        // A missed update on an approved row gives the Approved text; otherwise the bill is
        // reported as gone.
        if (taken.numRowsAffected() != 1)
            refuseByState(conn, code, BillStateText::Approved, BillStateText::Gone);
        // DDATE comes first, so bookReceipt is given manCol 1 for BILLMAN, CUSCODE and CUSNAME.
        // The receipt is dated with the bill's own date, not today's.
        DbQuery head = conn.exec(QStringLiteral("SELECT DDATE, BILLMAN, CUSCODE, CUSNAME, GETEDMONEY, YSMONEY FROM BUSBILL "
                                                "WHERE BILLCODE=:code"),
                                 byCode);
        if (!head.next())
            throw Refused{BillStateText::Gone};
        const Money received = toMoney(head.value(4));
        // The outstanding amount is YSMONEY minus GETEDMONEY, as in ApproveBill. An approval over
        // the limit throws before the commit.
        checkCredit(conn, ctx, text(head.value(2)), toMoney(head.value(5)) - received, true);
        if (!received.isZero())
            bookReceipt(conn, ctx, code, head.value(0).toDate(), head, 1, received,
                        QStringLiteral("【审核送货单时产生的收款】"), retryable);
        tx.commit();
        return code;
    });
}

PostResult WithdrawBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx)
{
    const QString code = billCode.trimmed();
    // Uses posting, not creditPosting: withdrawing runs no credit check, and its result carries no
    // credit figures.
    return posting(conn, ctx, [&](bool &) {
        TransactionGuard tx(conn);
        const DbQuery taken = conn.exec(QStringLiteral("UPDATE BUSBILL SET ISSH=FALSE, ISOVER=FALSE, SHMAN=:op WHERE "
                                                       "BILLCODE=:code AND BILLTYPE='XS' AND ISSH=TRUE"),
                                        {{QStringLiteral("code"), code}, {QStringLiteral("op"), ctx.operatorName}});
        if (taken.numRowsAffected() != 1)
            refuseByState(conn, code, BillStateText::Gone, BillStateText::Unapproved);
        // Every receipt that points at the bill goes with the approval, so approving again books
        // GETEDMONEY as one fresh receipt.
        conn.exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE=:code"), {{QStringLiteral("code"), code}});
        tx.commit();
        return code;
    });
}

PostResult DeleteBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx)
{
    const QString code = billCode.trimmed();
    const QVariantMap byCode{{QStringLiteral("code"), code}};
    return posting(conn, ctx, [&](bool &) {
        TransactionGuard tx(conn);
        // Taking the row holds it against an approval from elsewhere until the commit.
        const DbQuery taken = conn.exec(QStringLiteral("UPDATE BUSBILL SET ISSH=FALSE WHERE BILLCODE=:code AND "
                                                       "BILLTYPE='XS' AND ISSH=FALSE"),
                                        byCode);
        // After a miss, a row that is still approved gets NoDeleteApproved; a missing row is
        // reported as gone.
        if (taken.numRowsAffected() != 1)
            refuseByState(conn, code, BillStateText::NoDeleteApproved, BillStateText::Gone);
        DbQuery receipts = conn.exec(QStringLiteral("SELECT FIRST 1 1 FROM SKFKBILL WHERE BUSBILLCODE=:code"), byCode);
        // An unapproved bill that any receipt points at is still refused; those receipts must be
        // deleted first.
        if (receipts.next())
            throw Refused{BillStateText::HasReceipts};
        // Lines go before the header, and the header delete must remove exactly one row, or the
        // whole deletion is refused.
        conn.exec(QStringLiteral("DELETE FROM BUSBILL_2 WHERE BILLCODE=:code"), byCode);
        const DbQuery gone = conn.exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE=:code"), byCode);
        if (gone.numRowsAffected() != 1)
            throw Refused{BillStateText::Gone};
        tx.commit();
        return code;
    });
}
