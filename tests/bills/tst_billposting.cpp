/*
 * Tests the delivery-bill postings against a test database: saving new and edited bills, approving
 * from the form and from the list together with the receipt, withdrawing, deleting, numbering,
 * line prices, range limits, and refusing when the stored bill has changed, is gone or is locked
 * by another connection. Bills are built the way a form would hand them over, through RecalcRow
 * and CheckBill in entryBill, and then posted under a PostingContext. Each test opens its own
 * TempHome and data module; openStoredBill also adds a peer connection and a bill that is already
 * stored and reloaded. After a refused posting, the stored header and lines are read back as whole
 * texts and compared with their earlier state.
 */
#include "BillsTestSupport.h"
#include "TestSupport.h"
#include "bills/BillPosting.h"
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include <QRegularExpression>
#include <QTest>
#include "TestMain.h"

namespace {
int count(const QString &sql) { return Scalar(sql).toInt(); }

// A bill as the form would hand it over: rows checked into a Bill.
Bill entryBill(int lines, const QString &getedMoney = QStringLiteral("0"))
{
    BillEntry e;
    e.head.handler = QStringLiteral("张伟");
    e.head.date = QDate(2024, 2, 29);
    e.head.note = QStringLiteral("备注 'x'");
    // One field carries both code and name; CheckBill splits them into CUSCODE K00001 and CUSNAME
    // O'Brien 五金, which saveNewWritesEveryLine reads back.
    e.customer = QStringLiteral("K00001)O'Brien 五金");
    e.yhMoney = QStringLiteral("0.5");
    e.getedMoney = getedMoney;
    for (int i = 0; i < lines; ++i) {
        BillRow r;
        // i = 0, 1, 2 give sh 1, 3, 5, so 201 rows end at sh 401.
        r[ColSh] = QString::number(i * 2 + 1); // gaps stay as numbered
        r[ColCode] = QStringLiteral("S%1").arg(i % 7);
        r[ColName] = QStringLiteral("5\" 螺丝 'A'");
        // Row 0 has quantity 100000 and every other row 2.5; row 1 has price 0.0001 and the others
        // 10.
        r[ColQty] = i == 0 ? QStringLiteral("100000") : QStringLiteral("2.5");
        r[ColPrice] = i == 1 ? QStringLiteral("0.0001") : QStringLiteral("10");
        // With rate 0.8 the row price becomes 8.00, while 0.0001 × 0.8 comes to 0.00 in the money
        // format, so row 1's amount is 0.
        r[ColRate] = QStringLiteral("0.8");
        r[ColCost] = QStringLiteral("6.3333");
        RecalcRow(r, BillFormats());
        e.rows.append(r);
    }
    Bill b;
    const BillCheck c = CheckBill(e, &b);
    // qFatal ends the whole run, since none of the tests can go on without its bill.
    if (!c.ok())
        qFatal("bad test bill: %s", qPrintable(c.message));
    return b;
}

PostingContext context(Tdm *d)
{
    // Takes the data module's own posting context and changes only the operator name.
    PostingContext ctx = DmPosting(*d);
    ctx.operatorName = QStringLiteral("admin");
    return ctx;
}

// A stored two-line bill opened for editing, and a second workstation to hold it.
struct OpenedBill
{
    std::unique_ptr<Tdm> d;
    // A second connection made from d, standing in for another workstation.
    std::unique_ptr<DbConnection> peer;
    QString code;
    // The bill as LoadBill read it back and CheckBill rebuilt it, ready to be saved as an edit.
    Bill mine;
};

OpenedBill openStoredBill()
{
    OpenedBill o;
    o.d = OpenTestDm();
    if (!o.d)
        qFatal("no test account set");
    o.peer = PeerConnection(o.d.get());
    // The stored bill is reloaded and checked again, so mine holds what was read back, not what
    // was written.
    const PostResult r = SaveNewBill(*o.d->fdCon, entryBill(2), context(o.d.get()));
    auto opened = r.ok ? LoadBill(*o.d->fdCon, r.billCode, BillFormats()) : std::nullopt;
    if (!opened || !CheckBill(opened->entry, &o.mine).ok())
        qFatal("test bill not stored: %s", qPrintable(r.message));
    o.code = r.billCode;
    return o;
}

// Every stored column of a bill's lines, in order, as text.
QStringList storedLines(DbConnection &c, const QString &code)
{
    // The columns are taken in database order and joined with '|', one text per row in SH order,
    // so two equal lists mean identical lines.
    DbQuery q = c.exec(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE BILLCODE=:c ORDER BY SH"), {{QStringLiteral("c"), code}});
    QStringList out;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.columnCount(); ++i)
            cols << q.value(i).toString();
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

QString storedHeader(DbConnection &c, const QString &code)
{
    DbQuery q = c.exec(QStringLiteral("SELECT * FROM BUSBILL WHERE BILLCODE=:c"), {{QStringLiteral("c"), code}});
    QStringList cols;
    if (q.next())
        for (int i = 0; i < q.columnCount(); ++i)
            if (q.columnName(i) != QLatin1String("LASTDATE") && q.columnName(i) != QLatin1String("CHANGENO"))
                cols << q.value(i).toString();
    return cols.join(QLatin1Char('|'));
}
}

class TestBillPosting : public QObject
{
    Q_OBJECT
private slots:
    void saveNewWritesEveryLine();
    void loadThenSaveKeepsRows();
    void failedSaveLeavesNothing();
    void approvedBillCannotBeEdited();
    void approval_data();
    void approval();
    void approveTwiceBooksOneReceipt();
    void approveWithoutLinesRefused();
    void twoConnectionsTakeDifferentNumbers();
    void linePrice_data();
    void linePrice();
    void listApproval_data();
    void listApproval();
    void staleStateRefused();
    void deleteBill();
    void outOfRangeRefused_data();
    void outOfRangeRefused();
    void staleEditRefused_data();
    void staleEditRefused();
    void editOfGoneOrApprovedBill();
    void lockedBillGivesUp();
    void lockWaitAsksEachSecond();
};

void TestBillPosting::saveNewWritesEveryLine()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    const Bill bill = entryBill(201);
    const PostResult r = SaveNewBill(*d->fdCon, bill, context(d.get()));
    QVERIFY2(r.ok, qPrintable(r.message));
    // The number uses today's date, not the bill's own date of 2024-02-29, and -00001 as the first
    // of the day.
    QVERIFY(QRegularExpression(QStringLiteral("^XS\\.%1-00001$").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
                .match(r.billCode).hasMatch());
    const QString c = QStringLiteral("'%1'").arg(r.billCode);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE=") + c), 201);
    // The rows keep their odd numbers: 201 rows, the last at sh 401.
    QCOMPARE(count(QStringLiteral("SELECT MAX(SH) FROM BUSBILL_2 WHERE BILLCODE=") + c), 401);
    // 100000 × 8.00 + 0.0001 × 0.8 → 0.00 × 2.5 + 199 × 2.5 × 8.00
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY FROM BUSBILL WHERE BILLCODE=") + c).toString(), QStringLiteral("803980.0000"));
    // Quantity: 100000 + 200 × 2.5 = 100500.
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLQTY FROM BUSBILL WHERE BILLCODE=") + c).toString(), QStringLiteral("100500.0000"));
    // The receivable is the amount less the 0.5 discount: 803980 − 0.5 = 803979.5.
    QCOMPARE(Scalar(QStringLiteral("SELECT YSMONEY FROM BUSBILL WHERE BILLCODE=") + c).toString(), QStringLiteral("803979.5000"));
    // The header totals must equal the sums over its lines, the bill must be stored unapproved,
    // unfinished and unprinted, and the customer, note, date and type must come through with their
    // quotes intact.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL b WHERE BILLCODE=%1 AND BILLMONEY=(SELECT SUM(SPMONEY) FROM "
                                  "BUSBILL_2 WHERE BILLCODE=b.BILLCODE) AND BILLQTY=(SELECT SUM(SPQTY) FROM BUSBILL_2 "
                                  "WHERE BILLCODE=b.BILLCODE) AND ISSH=FALSE AND ISOVER=FALSE AND ISPRINT=FALSE "
                                  "AND CUSCODE='K00001' AND CUSNAME='O''Brien 五金' AND BILLNOTE='备注 ''x''' "
                                  "AND DDATE='2024-02-29' AND BILLTYPE='XS'").arg(c)), 1);
    // Cost of the first line: 6.3333 × 100000.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPINMONEY FROM BUSBILL_2 WHERE SH=1 AND BILLCODE=") + c).toString(), QStringLiteral("633330.0000"));
    // The double and single quotes in the name survive on the last line, sh 401.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM BUSBILL_2 WHERE SH=401 AND BILLCODE=") + c).toString(), QStringLiteral("5\" 螺丝 'A'"));
    // The next bill takes the next number.
    const PostResult second = SaveNewBill(*d->fdCon, entryBill(1), context(d.get()));
    QVERIFY(second.ok);
    // The second bill takes the next sequence number, -00002.
    QVERIFY(second.billCode.endsWith(QStringLiteral("-00002")));
}

// A stored bill loaded with the quantity format "0." reads back every digit: saving it unchanged
// writes identical rows.
void TestBillPosting::loadThenSaveKeepsRows()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    const PostResult r = SaveNewBill(*d->fdCon, entryBill(205, QStringLiteral("12.34")), context(d.get()));
    QVERIFY(r.ok);
    const QStringList lines = storedLines(*d->fdCon, r.billCode);
    const QString header = storedHeader(*d->fdCon, r.billCode);
    BillFormats f;
    f.qty = QStringLiteral("0.");
    f.price = QStringLiteral("0.");
    f.money = QStringLiteral("0.");
    auto loaded = LoadBill(*d->fdCon, r.billCode, f);
    QVERIFY(loaded);
    QCOMPARE(loaded->entry.rows.size(), 205);
    // Row 1 reads back as stored, 2.5 and 0.8, without padding by the format.
    QCOMPARE(loaded->entry.rows[1][ColQty], QStringLiteral("2.5"));
    QCOMPARE(loaded->entry.rows[1][ColRate], QStringLiteral("0.8"));
    QCOMPARE(loaded->entry.head.note, QStringLiteral("备注 'x'"));
    QCOMPARE(loaded->entry.getedMoney, QStringLiteral("12.34"));
    Bill again;
    QVERIFY(CheckBill(loaded->entry, &again).ok());
    const PostResult e = SaveEditedBill(*d->fdCon, again, context(d.get()));
    QVERIFY2(e.ok, qPrintable(e.message));
    // Saving the unchanged reload writes identical lines, and a header that is identical apart
    // from the two columns that storedHeader skips.
    QCOMPARE(storedLines(*d->fdCon, r.billCode), lines);
    QCOMPARE(storedHeader(*d->fdCon, r.billCode), header);
    // A number with no stored bill gives an empty result.
    QVERIFY(!LoadBill(*d->fdCon, QStringLiteral("XS.nope"), f));
}

// A line the engine refuses in the middle of a save leaves no header and no line; a failed edit
// keeps the stored bill as it was.
void TestBillPosting::failedSaveLeavesNothing()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    Bill bad = entryBill(201);
    // The oversized name is on a line deep inside the bill, and the checks below show that no
    // earlier line was left behind.
    bad.lines[150].name = QString(600, QLatin1Char('x')); // longer than SPNAME
    const PostResult r = SaveNewBill(*d->fdCon, bad, context(d.get()));
    QVERIFY(!r.ok);
    // What happened and what to do, the engine's words only on the details line.
    QVERIFY2(r.message.startsWith(QStringLiteral("输入的文字超过了允许的长度，请缩短后重试。\n详细信息：")), qPrintable(r.message));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 0);

    const PostResult ok = SaveNewBill(*d->fdCon, entryBill(3), context(d.get()));
    QVERIFY(ok.ok);
    // The failed save used up no number, so the next bill still takes -00001.
    QVERIFY(ok.billCode.endsWith(QStringLiteral("-00001")));
    const QStringList lines = storedLines(*d->fdCon, ok.billCode);
    const QString header = storedHeader(*d->fdCon, ok.billCode);
    bad.head.billCode = ok.billCode;
    // The same bad lines, sent as an edit of the stored bill, fail too and leave it untouched.
    QVERIFY(!SaveEditedBill(*d->fdCon, bad, context(d.get())).ok);
    QCOMPARE(storedLines(*d->fdCon, ok.billCode), lines);
    QCOMPARE(storedHeader(*d->fdCon, ok.billCode), header);

    Bill empty = entryBill(1);
    empty.lines.clear();
    // A bill without lines is refused, and only the bill stored above exists.
    QVERIFY(!SaveNewBill(*d->fdCon, empty, context(d.get())).ok);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 1);
}

void TestBillPosting::approvedBillCannotBeEdited()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    Bill bill = entryBill(2);
    const PostResult r = SaveNewBill(*d->fdCon, bill, context(d.get()));
    QVERIFY(r.ok);
    QVERIFY(ApproveBill(*d->fdCon, r.billCode, context(d.get())).ok);
    const QStringList lines = storedLines(*d->fdCon, r.billCode);
    bill.head.billCode = r.billCode;
    // Removing a line is a real change, yet the edit is still refused with the approved-bill
    // message and the stored lines stay as they were.
    bill.lines.removeLast();
    const PostResult e = SaveEditedBill(*d->fdCon, bill, context(d.get()));
    QVERIFY(!e.ok);
    QCOMPARE(e.message, QStringLiteral("已审核的单据不能修改，请点击去审后再修改。"));
    QCOMPARE(storedLines(*d->fdCon, r.billCode), lines);
    // A bill that is not there is told apart from an approved one.
    bill.head.billCode = QStringLiteral("XS.none");
    QCOMPARE(SaveEditedBill(*d->fdCon, bill, context(d.get())).message, QStringLiteral("单据不存在，原因：没保存或已被删除。"));
    // No line is written under the missing number either.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='XS.none'")), 0);
}

void TestBillPosting::approval_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<bool>("over");
    // The bill: 100000 × 8.00 + 0.00 = 800000.00, less 0.5
    QTest::newRow("nothing received") << "0" << false << false;
    // 799999.5 equals the receivable and finishes the bill; 800000 above it and 0.0001 below it
    // each book a receipt but leave ISOVER false.
    QTest::newRow("all received") << "799999.5" << true << true;
    QTest::newRow("more received") << "800000" << true << false;
    QTest::newRow("part received") << "0.0001" << true << false;
}

void TestBillPosting::approval()
{
    QFETCH(QString, received);
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    const PostResult r = SaveNewBill(*d->fdCon, entryBill(2, received), context(d.get()));
    QVERIFY(r.ok);
    PostingContext ctx = context(d.get());
    // This name must appear on the approval as SHMAN and on the receipt as SHMAN and OPERMAN.
    ctx.operatorName = QStringLiteral("审核员");
    const PostResult a = ApproveBill(*d->fdCon, r.billCode, ctx);
    QVERIFY2(a.ok, qPrintable(a.message));
    const QString c = QStringLiteral("'%1'").arg(r.billCode);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH AND SHMAN='审核员' AND BILLCODE=") + c), 1);
    QTEST(Scalar(QStringLiteral("SELECT ISOVER FROM BUSBILL WHERE BILLCODE=") + c).toBool(), "over");
    QFETCH(bool, receipt);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), receipt ? 1 : 0);
    if (receipt)
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=%1 AND BILLMONEY=%2 AND ISSH AND "
                                      "SHMAN='审核员' AND OPERMAN='审核员' AND UNITCODE='K00001' AND UNITNAME='O''Brien 五金' "
                                      "AND SKMAN='张伟' AND BILLTYPE='销售收款' AND BILLNOTE='【开送货单时产生的收款】' "
                                      "AND DDATE=CURRENT_DATE AND BILLCODE STARTING WITH 'SK.'").arg(c, received)), 1);
}

// The second approval, from another workstation, finds the bill approved: one receipt only.
void TestBillPosting::approveTwiceBooksOneReceipt()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    const PostResult r = SaveNewBill(*d->fdCon, entryBill(2, QStringLiteral("100")), context(d.get()));
    QVERIFY(r.ok);
    auto other = PeerConnection(d.get());
    QVERIFY(ApproveBill(*d->fdCon, r.billCode, context(d.get())).ok);
    // The peer approves after the first approval has committed, finds the bill approved and is
    // refused; a third try on the first connection fails as well.
    const PostResult again = ApproveBill(*other, r.billCode, context(d.get()));
    QVERIFY(!again.ok);
    QVERIFY(!again.message.isEmpty());
    QVERIFY(!ApproveBill(*d->fdCon, r.billCode, context(d.get())).ok);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), 1);
    // One receipt in all, for the 100 received.
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(BILLMONEY) FROM SKFKBILL")).toString(), QStringLiteral("100.0000"));
}

void TestBillPosting::approveWithoutLinesRefused()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    // A header written by hand, with money received of 5 and no lines.
    d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, GETEDMONEY, YSMONEY) VALUES ('XS.x', 'XS', 5, 5)"));
    const PostResult a = ApproveBill(*d->fdCon, QStringLiteral("XS.x"), context(d.get()));
    QVERIFY(!a.ok);
    // Refused with the missing-lines message: no approval flag is set and no receipt is booked.
    QCOMPARE(a.message, QStringLiteral("单据明细信息保存失败，不能审核，请在单据列表界面删除本单据后重新录入"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), 0);
}

// Numbers are taken under the set's numbering lock, so a workstation saving meanwhile waits for
// this one's commit (two processes: the server tests). A number stored past the lock (a row
// written by hand) while B holds it makes B's insert meet the duplicate: B saves again under the
// next number, with all its lines and nothing of the try.
void TestBillPosting::twoConnectionsTakeDifferentNumbers()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    auto other = PeerConnection(d.get());
    const PostResult first = SaveNewBill(*d->fdCon, entryBill(2), context(d.get()));
    QVERIFY(first.ok);
    int calls = 0;
    QString taken;
    PostingContext ctx = context(d.get());
    // fresh keeps the context's own number source, and the wrapper counts the calls made to it.
    auto fresh = ctx.nextBillCode;
    ctx.nextBillCode = [&] {
        const QString code = fresh();
        // On the first call only, the number is stored as a bare header through the main
        // connection while other's save is under way, so that save meets the duplicate and asks
        // for another number.
        if (++calls == 1) {
            taken = code;
            d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE) VALUES (:c, 'XS')"), {{QStringLiteral("c"), code}});
        }
        return code;
    };
    const PostResult second = SaveNewBill(*other, entryBill(5), ctx);
    QVERIFY2(second.ok, qPrintable(second.message));
    // Two calls: -00002 was taken by hand and the save used -00003.
    QCOMPARE(calls, 2);
    QVERIFY(first.billCode.endsWith(QStringLiteral("-00001")));
    QVERIFY(taken.endsWith(QStringLiteral("-00002")));
    QVERIFY(second.billCode.endsWith(QStringLiteral("-00003")));
    QCOMPARE(storedLines(*d->fdCon, first.billCode).size(), 2);
    QCOMPARE(storedLines(*d->fdCon, second.billCode).size(), 5);

    // A number that stays taken gives up after the tries, with the engine's message.
    ctx.nextBillCode = [&] { ++calls; return first.billCode; };
    calls = 0;
    const PostResult stuck = SaveNewBill(*other, entryBill(1), ctx);
    QVERIFY(!stuck.ok);
    // One call per try, up to ctx.tries, before the engine's duplicate message is returned.
    QCOMPARE(calls, ctx.tries);
    QVERIFY2(stuck.message.startsWith(QStringLiteral("该编号已经存在，不能重复保存，请检查后重试。\n详细信息：")), qPrintable(stuck.message));
    // Still 2 + 5 lines: neither the failed tries nor the hand-written header added any.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 7);
}

void TestBillPosting::linePrice_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("sx");
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("price");
    // K2 is level 2, K3 level 3; S1 was sold to K2 at 8.00 and later to K3 at 7.00; S9 never sold.
    QTest::newRow("level 1, preset") << "K1" << 1 << "S1" << "12.5";
    QTest::newRow("level 2") << "K2" << 1 << "S1" << "11.00";
    QTest::newRow("level 3 empty, preset") << "K3" << 1 << "S1" << "12.5";
    QTest::newRow("unknown customer") << "K'X" << 1 << "S1" << "12.5";
    QTest::newRow("last sale of goods") << "K1" << 2 << "S1" << "7.00";
    QTest::newRow("last sale to customer") << "K2" << 3 << "S1" << "8.00";
    QTest::newRow("never sold to customer") << "K1" << 3 << "S1" << "12.5";
    QTest::newRow("never sold, level 2") << "K2" << 2 << "S9" << "11.00";
}

void TestBillPosting::linePrice()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    // K1's CUSFIELD1 is empty; K2 and K3 carry the texts that the data rows treat as levels 2 and
    // 3.
    for (const char *row : {"'K1', 'a', ''", "'K2', 'b', '送货单价二'", "'K3', 'c', '送货单价三'"})
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSFIELD1) VALUES (%1)").arg(QString::fromUtf8(row)));
    PostingContext ctx = context(d.get());
    int n = 0;
    // n goes to 1 and then 2: S1 is sold to K2 at 8 on 2024-01-01, then to K3 at 7 on 2024-01-02,
    // giving the last sales the data rows expect.
    for (const char *cus : {"K2", "K3"}) {
        Bill b = entryBill(1);
        b.head.cusCode = QString::fromLatin1(cus);
        b.lines[0].code = QStringLiteral("S1");
        b.lines[0].jkPrice = Money::fromInt(8 - n);
        ctx.now = QStringLiteral("2024-01-0%1 10:00:00").arg(++n);
        QVERIFY(SaveNewBill(*d->fdCon, b, ctx).ok);
    }
    QFETCH(QString, customer);
    QFETCH(int, sx);
    QFETCH(QString, goods);
    GoodsPrices g;
    g.code = goods;
    // The preset price 12.50 and field1 11 are what the data rows expect as "12.5" and "11.00"
    // once the fallbacks apply.
    g.outPrice = Money::fromText(QStringLiteral("12.50"));
    g.field1 = QStringLiteral("11");
    // sx selects the rule named by the data rows: 1 the customer's level, 2 the last sale of the
    // goods, 3 the last sale to the customer, each falling back to a preset price when it finds
    // nothing.
    const PriceChoice p = LinePrice(*d->fdCon, customer, g, sx, BillFormats());
    QVERIFY(p.ok());
    QTEST(p.price, "price");
}

void TestBillPosting::listApproval_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("settled");
    QTest::newRow("nothing received") << "0" << false;
    QTest::newRow("part") << "50" << false;
    QTest::newRow("all") << "300" << true;
    // The receivable is 300, so only exactly 300 settles; 300.0001 and the largest decimal are
    // above it and leave ISOVER false.
    QTest::newRow("above receivable") << "300.0001" << false;
    QTest::newRow("largest decimal") << "99999999999999.9999" << false;
}

// Approving from the list books the received money on the bill's date and handler; withdrawing
// removes every receipt of the bill and keeps the received money, so approving again books it
// once more as one receipt.
void TestBillPosting::listApproval()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    QFETCH(QString, received);
    QFETCH(bool, settled);
    const QString code = StoreBill({QDate(2024, 5, 3), QStringLiteral("K00001"), QStringLiteral("O'Brien 五金"),
                                    QStringLiteral("300"), received, false});
    const QString c = QStringLiteral("'%1'").arg(code);
    // One receipt when anything was received, none when the amount is zero.
    const int receipts = Money::fromText(received).isZero() ? 0 : 1;
    // Two rounds: after the withdrawal, the same approval must book the received money again as
    // one receipt.
    for (int round = 0; round < 2; ++round) {
        PostResult r = ApproveListedBill(*d->fdCon, code, TestPosting());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=") + c), receipts);
        if (receipts)
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=%1 AND DDATE='2024-05-03' AND "
                                          "SKMAN='张伟' AND UNITCODE='K00001' AND UNITNAME='O''Brien 五金' AND ISSH=TRUE AND "
                                          "BILLTYPE='销售收款' AND SHMAN='admin' AND BILLNOTE='【审核送货单时产生的收款】' AND "
                                          "BILLMONEY=%2").arg(c, received)), 1);
        QCOMPARE(Scalar(QStringLiteral("SELECT ISOVER FROM BUSBILL WHERE BILLCODE=") + c).toBool(), settled);
        QVERIFY2(MoneyRuleBreaches().isEmpty(), qPrintable(MoneyRuleBreaches().join(QLatin1Char('\n'))));

        r = WithdrawBill(*d->fdCon, code, TestPosting());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=") + c), 0);
        // The withdrawal clears ISSH and ISOVER but keeps GETEDMONEY and the approver's SHMAN.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH=FALSE AND ISOVER=FALSE AND SHMAN='admin' "
                                      "AND GETEDMONEY=%1 AND BILLCODE=%2").arg(received, c)), 1);
    }
}

// Each command re-reads the bill in its own transaction: a list that still shows the state
// from before another workstation's change is refused with the stored state's text, and no
// money moves.
void TestBillPosting::staleStateRefused()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    auto peer = PeerConnection(d.get());
    const QString code = StoreBill({QDate(2024, 5, 3), QStringLiteral("K00001"), QStringLiteral("客户甲"),
                                    QStringLiteral("300"), QStringLiteral("120"), true});
    const QString c = QStringLiteral("'%1'").arg(code);
    // Reads ISSH|ISOVER|GETEDMONEY|receipt count as one text, for example TRUE|FALSE|120.0000|1
    // for an approved bill with its one receipt.
    const auto state = [&] {
        return Scalar(QStringLiteral("SELECT ISSH || '|' || ISOVER || '|' || GETEDMONEY || '|' || (SELECT COUNT(*) FROM "
                                     "SKFKBILL WHERE BUSBILLCODE=%1) FROM BUSBILL WHERE BILLCODE=%1").arg(c)).toString();
    };

    // Withdrawn elsewhere: withdrawing again is refused.
    QVERIFY(WithdrawBill(*peer, code, TestPosting()).ok);
    QCOMPARE(state(), QStringLiteral("FALSE|FALSE|120.0000|0"));
    PostResult r = WithdrawBill(*d->fdCon, code, TestPosting());
    // refused marks a refusal because of the bill's state, with one of BillStateText's texts as
    // its message.
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.message, BillStateText::Unapproved);
    QCOMPARE(state(), QStringLiteral("FALSE|FALSE|120.0000|0"));

    // Approved elsewhere: approving again books nothing twice, deleting is refused.
    QVERIFY(ApproveListedBill(*peer, code, TestPosting()).ok);
    const QString approved = state();
    QCOMPARE(approved, QStringLiteral("TRUE|FALSE|120.0000|1"));
    r = ApproveListedBill(*d->fdCon, code, TestPosting());
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.message, BillStateText::Approved);
    r = DeleteBill(*d->fdCon, code, TestPosting());
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.message, BillStateText::NoDeleteApproved);
    QCOMPARE(state(), approved);
    QVERIFY(MoneyRuleBreaches().isEmpty());

    // Withdrawn and deleted elsewhere: every command finds it gone.
    QVERIFY(WithdrawBill(*peer, code, TestPosting()).ok);
    QVERIFY(DeleteBill(*peer, code, TestPosting()).ok);
    // The three list commands share one signature and are each tried on the gone bill.
    for (auto post : {&ApproveListedBill, &WithdrawBill, &DeleteBill}) {
        r = post(*d->fdCon, code, TestPosting());
        QVERIFY(!r.ok && r.refused);
        QCOMPARE(r.message, BillStateText::Gone);
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), 0);
    // Nothing of a refused command stays open on the connection.
    QVERIFY(!d->fdCon->inTransaction());
}

// A bill is deleted with its lines; one that has a receipt is kept whole.
void TestBillPosting::deleteBill()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    const QString kept = StoreBill({QDate(2024, 5, 3)});
    const QString gone = StoreBill({QDate(2024, 5, 3)});
    // kept gets a receipt of 10 that is not even approved.
    d->fdCon->exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, DDATE, BUSBILLCODE, BILLMONEY, ISSH) VALUES "
                                  "('SK.1', '2024-05-04', :c, 10, FALSE)"),
                   {{QStringLiteral("c"), kept}});
    PostResult r = DeleteBill(*d->fdCon, kept, TestPosting());
    QVERIFY(!r.ok && r.refused);
    // That unapproved receipt still blocks the deletion, and both the header and its one line
    // stay.
    QCOMPARE(r.message, BillStateText::HasReceipts);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='%1'").arg(kept)), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE BILLCODE='%1'").arg(kept)), 1);

    r = DeleteBill(*d->fdCon, gone, TestPosting());
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='%1'").arg(gone)), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE BILLCODE='%1'").arg(gone)), 0);
}

// A line or total the stored decimals cannot hold is refused by the posting itself, whatever the
// caller checked, naming the line; nothing is written, a stored bill stays as it was.
void TestBillPosting::outOfRangeRefused_data()
{
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("message");
    // Row 5 is named because entryBill numbers rows 1, 3, 5: index 2, the first row given the bad
    // values, has sh 5.
    const QString line3 = QStringLiteral("第5行金额超出范围，请修改该行的数量或单价。");
    // 999999999999 × 99999999 is about 10^20; the amount on the line is the one from before.
    QTest::newRow("quantity × price") << "999999999999" << "99999999" << "0" << 3 << line3;
    QTest::newRow("cost × quantity") << "100000000000" << "1" << "100000" << 3 << line3;
    // The row's name calls 922337203685477 the largest quantity; multiplied by 1.0001 the amount
    // goes past it.
    QTest::newRow("largest quantity × 1.0001") << "922337203685477" << "1.0001" << "0" << 3 << line3;
    // Each line 400 trillion: fits, the sum of three does not.
    QTest::newRow("total") << "400000000000000" << "1" << "0" << 5
                           << QStringLiteral("单据合计金额超出范围，请把商品分开录入多张单据。");
}

void TestBillPosting::outOfRangeRefused()
{
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, cost);
    QFETCH(int, lines);
    QFETCH(QString, message);
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    Bill bad = entryBill(lines);
    // Rows from index 2 onward get the test values; rows 0 and 1 keep entryBill's.
    for (int i = 2; i < lines; ++i) {
        BillLine &l = bad.lines[i];
        l.qty = *Money::parse(qty);
        l.price = l.jkPrice = *Money::parse(price);
        l.rate = Money::fromInt(1);
        l.cost = *Money::parse(cost);
        l.amount = Money::fromInt(999999); // what the grid left in the cell
    }
    PostResult r = SaveNewBill(*d->fdCon, bad, context(d.get()));
    // refused marks the posting's own check rather than an error from the engine.
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.message, message);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 0);

    const PostResult ok = SaveNewBill(*d->fdCon, entryBill(2), context(d.get()));
    QVERIFY(ok.ok);
    const QStringList stored = storedLines(*d->fdCon, ok.billCode);
    const QString header = storedHeader(*d->fdCon, ok.billCode);
    bad.head.billCode = ok.billCode;
    r = SaveEditedBill(*d->fdCon, bad, context(d.get()));
    QVERIFY(!r.ok && r.refused);
    QCOMPARE(r.message, message);
    QCOMPARE(storedLines(*d->fdCon, ok.billCode), stored);
    QCOMPARE(storedHeader(*d->fdCon, ok.billCode), header);
    // The refusal leaves no transaction open on the connection.
    QVERIFY(!d->fdCon->inTransaction());
}

// A bill opened for editing, then changed by another workstation (its header, one line alone,
// or through the list's commands), is not saved over: the peer's values stay, nothing of the
// stale screen is written. Marking it printed is no change of its content.
void TestBillPosting::staleEditRefused_data()
{
    QTest::addColumn<QString>("peerSql");
    QTest::addColumn<bool>("refused");
    QTest::newRow("note and transport cost")
        << "UPDATE BUSBILL SET BILLNOTE='同事改了', WLMONEY=15 WHERE BILLCODE=:c" << true;
    QTest::newRow("one line alone") << "UPDATE BUSBILL_2 SET SPNOTE='同事' WHERE BILLCODE=:c AND SH=3" << true;
    QTest::newRow("a line deleted") << "DELETE FROM BUSBILL_2 WHERE BILLCODE=:c AND SH=1" << true;
    QTest::newRow("printed mark only") << "UPDATE BUSBILL SET ISPRINT=TRUE WHERE BILLCODE=:c" << false;
}

void TestBillPosting::staleEditRefused()
{
    QFETCH(QString, peerSql);
    QFETCH(bool, refused);
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    auto peer = PeerConnection(d.get());
    const PostResult r = SaveNewBill(*d->fdCon, entryBill(3), context(d.get()));
    QVERIFY(r.ok);
    auto opened = LoadBill(*d->fdCon, r.billCode, BillFormats());
    QVERIFY(opened);
    // The loaded head must carry a stamp of 0 or more.
    QVERIFY(opened->entry.head.stamp >= 0);

    peer->beginTransaction();
    // The peer's change is committed before the edit, so the lines and header read next are the
    // peer's.
    peer->exec(peerSql, {{QStringLiteral("c"), r.billCode}});
    peer->commit();
    const QStringList lines = storedLines(*d->fdCon, r.billCode);
    const QString header = storedHeader(*d->fdCon, r.billCode);

    // Changing the note makes this a real edit.
    opened->entry.head.note = QStringLiteral("我的修改");
    Bill mine;
    QVERIFY(CheckBill(opened->entry, &mine).ok());
    const PostResult e = SaveEditedBill(*d->fdCon, mine, context(d.get()));
    // For the printed mark alone, the edit goes through.
    if (!refused) {
        QVERIFY2(e.ok, qPrintable(e.message));
        return;
    }
    QVERIFY(!e.ok && e.refused);
    QCOMPARE(e.message, QStringLiteral("该单据已被其他用户修改，请重新打开后再修改。"));
    QCOMPARE(storedLines(*d->fdCon, r.billCode), lines);
    QCOMPARE(storedHeader(*d->fdCon, r.billCode), header);
    // Opened again, the peer's bill saves.
    auto again = LoadBill(*d->fdCon, r.billCode, BillFormats());
    QVERIFY(again);
    Bill fresh;
    QVERIFY(CheckBill(again->entry, &fresh).ok());
    QVERIFY(SaveEditedBill(*d->fdCon, fresh, context(d.get())).ok);
}

// Saving a bill that another workstation deleted or approved meanwhile says which it was.
void TestBillPosting::editOfGoneOrApprovedBill()
{
    TempHome home;
    auto d = OpenTestDm();
    QVERIFY(d);
    auto peer = PeerConnection(d.get());
    // In the first pass the peer deletes the bill; in the second it approves it from the list.
    for (bool deleted : {true, false}) {
        const PostResult r = SaveNewBill(*d->fdCon, entryBill(2), context(d.get()));
        QVERIFY(r.ok);
        auto opened = LoadBill(*d->fdCon, r.billCode, BillFormats());
        QVERIFY(opened);
        QVERIFY(deleted ? DeleteBill(*peer, r.billCode, TestPosting()).ok
                        : ApproveListedBill(*peer, r.billCode, TestPosting()).ok);
        Bill mine;
        QVERIFY(CheckBill(opened->entry, &mine).ok());
        const PostResult e = SaveEditedBill(*d->fdCon, mine, context(d.get()));
        QVERIFY(!e.ok && e.refused);
        QCOMPARE(e.message, deleted ? QStringLiteral("单据不存在，原因：没保存或已被删除。")
                                    : QStringLiteral("已审核的单据不能修改，请点击去审后再修改。"));
        // The deleted bill has no lines left, while the approved one keeps its two.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='%1'").arg(r.billCode)), deleted ? 0 : 2);
    }
}

// A bill another workstation holds in an open transaction: the save at the screen gives up by
// itself after its short wait and says so in Chinese, the engine's words on the details line.
void TestBillPosting::lockedBillGivesUp()
{
    TempHome home;
    // The structured bindings unpack the data module, the peer, the number and the reloaded bill.
    auto [d, peer, code, mine] = openStoredBill();

    peer->beginTransaction();
    // The peer's uncommitted update holds the row for as long as the save waits.
    peer->exec(QStringLiteral("UPDATE BUSBILL SET BILLNOTE='占用' WHERE BILLCODE=:c"), {{QStringLiteral("c"), code}});
    PostingContext ctx = context(d.get());
    QCOMPARE(ctx.lockWait, 5); // the screen's postings
    // One second instead of five keeps the wait short.
    ctx.lockWait = 1;
    const PostResult e = SaveEditedBill(*d->fdCon, mine, ctx);
    // Rolled back only after the save has returned, so the row stayed held through its whole wait.
    peer->rollback();
    QVERIFY(!e.ok);
    QVERIFY2(e.message.startsWith(QStringLiteral("该单据正被其他用户修改，请稍后再试。\n详细信息：")), qPrintable(e.message));
    QVERIFY(!e.message.contains(QStringLiteral("提示：")));
    QCOMPARE(d->fdCon->lockTimeout(), 15); // the connection's own wait again
    // With the peer rolled back, the same bill now saves.
    QVERIFY(SaveEditedBill(*d->fdCon, mine, ctx).ok);
}

// The screen's wait is taken a second at a time, asking between the seconds: given up, nothing is
// written and the message says so; when the peer lets go meanwhile, the save goes through.
void TestBillPosting::lockWaitAsksEachSecond()
{
    TempHome home;
    auto [d, peer, code, mine] = openStoredBill();
    // Trimmed because the stored note is trimmed too before the comparison at the end.
    const QString note = mine.head.note.trimmed();
    mine.head.note = QStringLiteral("我的修改");
    for (bool giveUp : {true, false}) {
        peer->beginTransaction();
        // BILLNOTE=BILLNOTE takes the row lock without changing the value.
        peer->exec(QStringLiteral("UPDATE BUSBILL SET BILLNOTE=BILLNOTE WHERE BILLCODE=:c"), {{QStringLiteral("c"), code}});
        QList<int> asked;
        PostingContext ctx = context(d.get());
        // Called with the seconds waited so far, and true keeps waiting: when giving up, it
        // returns false at second 2; otherwise the peer lets go at second 2 and the wait goes on.
        ctx.keepWaiting = [&](int waited) {
            asked << waited;
            if (!giveUp && waited == 2)
                peer->rollback();
            return !(giveUp && waited == 2);
        };
        const PostResult e = SaveEditedBill(*d->fdCon, mine, ctx);
        // After giving up, the peer still holds its transaction, so it is rolled back before the
        // next pass.
        if (peer->inTransaction())
            peer->rollback();
        QCOMPARE(asked, (QList<int>{1, 2}));
        QCOMPARE(e.ok, !giveUp);
        if (giveUp)
            QCOMPARE(e.message, posting_detail::StaleText::GaveUp);
        QCOMPARE(d->fdCon->lockTimeout(), 15);
        QCOMPARE(d->fdCon->inTransaction(), false);
        // Read through the peer, which holds no transaction now: the old note after giving up, the
        // new one after the save.
        DbQuery stored = peer->exec(QStringLiteral("SELECT BILLNOTE FROM BUSBILL WHERE BILLCODE=:c"), {{QStringLiteral("c"), code}});
        QVERIFY(stored.next());
        QCOMPARE(stored.value(0).toString().trimmed(), giveUp ? note : QStringLiteral("我的修改"));
    }
}

LANHE_TEST_CLASS(TestBillPosting)
#include "tst_billposting.moc"
