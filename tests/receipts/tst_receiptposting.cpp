/*
 * Checks the receipt postings directly on database connections, without forms: saving new and
 * edited receipts, approving, withdrawing and deleting, each returning a PostResult with ok, a
 * message and the receipt number. Each test starts from a fresh database where B1 of K1 has
 * receivable 300 with 120 received, and K2, of the same name, has a bill of 50. cleanup fails the
 * test if the money rules are broken. Results are read back as B1's GETEDMONEY and ISOVER and as
 * SKFKBILL rows. PeerConnection imitates another workstation for stale rows, concurrent edits,
 * numbering and lock waits, while ctx supplies the clock and the numbering to every call.
 */
#include "ReceiptsTestSupport.h"
#include "TestSupport.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "bills/DemoData.h"
#include "receipts/DemoReceipts.h"
#include "receipts/ReceiptPosting.h"
#include <QRegularExpression>
#include <QTest>
#include "TestMain.h"

namespace {
const QString B1 = QStringLiteral("XS.20240503-00001");

// Quotes in the customer name and the note check that the text is stored exactly; the date is
// fixed at 2024-05-20.
Receipt receipt(const QString &money, const QString &bill = B1, const QString &cus = QStringLiteral("K1"))
{
    Receipt r;
    r.date = QDate(2024, 5, 20);
    r.handler = QStringLiteral("李四");
    r.unitCode = cus;
    r.unitName = QStringLiteral("O'Brien 五金");
    r.busBillCode = bill;
    r.money = Money::fromText(money);
    r.note = QStringLiteral("第'1'次");
    return r;
}

// The setup's receipt makes this 1 before any test step.
int receiptRows() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")).toInt(); }
}

class TestReceiptPosting : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void receipts_data();
    void receipts();
    void saveChecks_data();
    void saveChecks();
    void editKeepsCreation();
    void staleRowsRefused();
    void staleEditRefused();
    void unapprovedBillRefused();
    void twoConnectionsTakeDifferentNumbers();
    void demoPayments();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
    // Reset to TestPosting() by init for each test, since some tests change its clock or
    // numbering.
    PostingContext ctx;
};

// Receivable 300, received 120 (its receipt approved); customers K1 and K2 share a name.
void TestReceiptPosting::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    ctx = TestPosting();
    AddCustomer(QStringLiteral("K1"), QStringLiteral("O'Brien 五金"));
    AddCustomer(QStringLiteral("K2"), QStringLiteral("O'Brien 五金"));
    AddDeliveryBill(B1, QStringLiteral("K1"), QStringLiteral("300"), QStringLiteral("120"));
    AddDeliveryBill(QStringLiteral("XS.20240503-00002"), QStringLiteral("K2"), QStringLiteral("50"), QStringLiteral("0"));
}

void TestReceiptPosting::cleanup()
{
    const QStringList breaches = m_dm ? MoneyRuleBreaches() : QStringList();
    m_dm.reset();
    m_home.reset();
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
}

// Steps: "+180" stores and approves a receipt of 180, "w1" withdraws the first receipt of the
// case; each followed by the bill's expected GETEDMONEY and ISOVER, or by "!" and the refusal.
void TestReceiptPosting::receipts_data()
{
    QTest::addColumn<QStringList>("steps");
    // 120 + 180 = 300 settles the bill; withdrawing that receipt returns it to 120, unsettled.
    QTest::newRow("paid in full, withdrawn") << QStringList{QStringLiteral("+180 300.0000 1"), QStringLiteral("w1 120.0000 0")};
    QTest::newRow("two parts") << QStringList{QStringLiteral("+100 220.0000 0"), QStringLiteral("+80 300.0000 1")};
    // 120 + 200 = 320 is past the receivable, yet the expected ISOVER is 0.
    QTest::newRow("overpaid") << QStringList{QStringLiteral("+200 320.0000 0")};
    // A negative receipt lowers the received amount: 120 − 50 = 70.
    QTest::newRow("negative") << QStringList{QStringLiteral("+-50 70.0000 0")};
    QTest::newRow("zero") << QStringList{QStringLiteral("+0 !") + ReceiptText::ZeroMoney};
    // Amounts keep four decimals: 299.9999 is one ten-thousandth short and unsettled, and the last
    // 0.0001 settles it; withdrawing receipt 2 and then receipt 1 steps back to 299.9999 and 120.
    QTest::newRow("ten-thousandth short") << QStringList{QStringLiteral("+179.9999 299.9999 0"), QStringLiteral("+0.0001 300.0000 1"),
                                                        QStringLiteral("w2 299.9999 0"), QStringLiteral("w1 120.0000 0")};
    QTest::newRow("large") << QStringList{QStringLiteral("+100000 100120.0000 0")};
    // An amount too large to keep is refused with 金额超出范围 and books nothing.
    QTest::newRow("beyond range") << QStringList{QStringLiteral("+922337203685477.5807 !金额超出范围")};
    QTest::newRow("withdrawn twice") << QStringList{QStringLiteral("+180 300.0000 1"), QStringLiteral("w1 120.0000 0"),
                                                   QStringLiteral("w1 !") + ReceiptText::AlreadyWithdrawn};
}

void TestReceiptPosting::receipts()
{
    QFETCH(QStringList, steps);
    QStringList codes;
    // The last expected received amount, which a refused step must leave unchanged.
    QString geted = QStringLiteral("120.0000");
    for (const QString &step : steps) {
        // Step "+180 300.0000 1" splits into op "+180" and expect "300.0000 1".
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        const QString expect = step.section(QLatin1Char(' '), 1);
        PostResult r;
        if (op.startsWith(QLatin1Char('+'))) {
            // A new receipt is approved only if its save succeeded, and its number is kept for
            // later "w" steps.
            r = SaveNewReceipt(*dm->fdCon, receipt(op.mid(1)), ctx);
            if (r.ok) {
                codes << r.billCode;
                r = ApproveReceipt(*dm->fdCon, r.billCode, ctx);
            }
        } else {
            // "w2" withdraws codes[1], the second receipt stored; an index past the list gives an
            // empty number.
            r = WithdrawReceipt(*dm->fdCon, codes.value(op.mid(1).toInt() - 1), ctx);
        }
        // A refusal must carry the exact message and leave GETEDMONEY at its previous value.
        if (expect.startsWith(QLatin1Char('!'))) {
            QVERIFY2(!r.ok, qPrintable(step));
            QCOMPARE(r.message, expect.mid(1));
            QCOMPARE(Geted(B1), geted);
        } else {
            QVERIFY2(r.ok, qPrintable(step + QLatin1Char(' ') + r.message));
            geted = expect.section(QLatin1Char(' '), 0, 0);
            QCOMPARE(Geted(B1), geted);
            QCOMPARE(IsOver(B1), expect.section(QLatin1Char(' '), 1) == QLatin1String("1"));
        }
    }
}

void TestReceiptPosting::saveChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // A handler of only a space counts as none.
    QTest::newRow("no handler") << "handler" << " " << "请选择经手人。";
    QTest::newRow("no customer") << "customer" << "" << "请选择客户。";
    QTest::newRow("no bill") << "bill" << "" << "请选择需要收款的送货单。";
    QTest::newRow("zero") << "money" << "0.0000" << ReceiptText::ZeroMoney;
    QTest::newRow("bill of the other customer of that name") << "bill" << "XS.20240503-00002" << ReceiptText::OtherCustomer;
    QTest::newRow("bill that is gone") << "bill" << "XS.19990101-00001" << ReceiptText::BillMissing;
    // A quote in the number is looked up as a plain bill number, and no such bill exists.
    QTest::newRow("quote in the bill number") << "bill" << "XS.' OR ''='" << ReceiptText::BillMissing;
}

void TestReceiptPosting::saveChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Receipt r = receipt(QStringLiteral("10"));
    if (field == QLatin1String("handler"))
        r.handler = value;
    else if (field == QLatin1String("customer"))
        r.unitCode = value;
    else if (field == QLatin1String("bill"))
        r.busBillCode = value;
    else
        r.money = Money::fromText(value);
    const PostResult created = SaveNewReceipt(*dm->fdCon, r, ctx);
    QVERIFY(!created.ok);
    QCOMPARE(created.message, message);
    // Still only the setup's receipt: the refused save wrote nothing.
    QCOMPARE(receiptRows(), 1);

    // The same checks guard an edit: the stored receipt keeps its values.
    const PostResult stored = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("10")), ctx);
    QVERIFY(stored.ok);
    // The same invalid values now target the stored receipt's number as an edit.
    r.billCode = stored.billCode;
    const PostResult edited = SaveEditedReceipt(*dm->fdCon, r, ctx);
    QVERIFY(!edited.ok);
    QCOMPARE(edited.message, message);
    // The stored receipt keeps bill B1 and amount 10.
    QCOMPARE(Scalar(QStringLiteral("SELECT BUSBILLCODE || '|' || BILLMONEY FROM SKFKBILL WHERE BILLCODE='%1'").arg(stored.billCode)).toString(),
             B1 + QStringLiteral("|10.0000"));
}

// An edit rewrites the receipt but keeps its number and creation time; approved receipts cannot
// be edited or deleted, unapproved ones can be deleted once.
void TestReceiptPosting::editKeepsCreation()
{
    // Fixes the clock that is written as INPUTDATE.
    ctx.now = QStringLiteral("2024-05-20 09:00:00");
    const PostResult r = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("10")), ctx);
    QVERIFY(r.ok);
    // The number is SK., the current date as yyyyMMdd and -00001 here; the date comes from today,
    // not from ctx.now or the receipt date.
    QVERIFY(QRegularExpression(QStringLiteral("^SK\\.%1-00001$").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))))
                .match(r.billCode).hasMatch());
    const QString where = QStringLiteral(" FROM SKFKBILL WHERE BILLCODE='%1'").arg(r.billCode);
    // BILLTYPE 销售收款, unapproved with no approver, OPERMAN admin and INPUTDATE from ctx.now, with
    // the quotes intact.
    QCOMPARE(Scalar(QStringLiteral("SELECT UNITCODE || '|' || UNITNAME || '|' || BILLTYPE || '|' || BILLNOTE || '|' || DDATE || '|' "
                                   "|| ISSH || '|' || SHMAN || '|' || OPERMAN || '|' || INPUTDATE") + where).toString(),
             QStringLiteral("K1|O'Brien 五金|销售收款|第'1'次|2024-05-20|FALSE||admin|2024-05-20 09:00:00"));

    // A later clock for the edit: INPUTDATE must keep 09:00 while LASTDATE takes 10:00.
    ctx.now = QStringLiteral("2024-05-21 10:00:00");
    Receipt changed = receipt(QStringLiteral("-0.0001"));
    changed.billCode = r.billCode;
    changed.handler = QStringLiteral("王五");
    QVERIFY(SaveEditedReceipt(*dm->fdCon, changed, ctx).ok);
    QCOMPARE(Scalar(QStringLiteral("SELECT SKMAN || '|' || BILLMONEY || '|' || INPUTDATE || '|' || LASTDATE") + where).toString(),
             QStringLiteral("王五|-0.0001|2024-05-20 09:00:00|2024-05-21 10:00:00"));

    // Approving −0.0001 gives 120 − 0.0001 = 119.9999.
    QVERIFY(ApproveReceipt(*dm->fdCon, r.billCode, ctx).ok);
    QCOMPARE(Geted(B1), QStringLiteral("119.9999"));
    // Once the receipt is approved, editing, deleting and a second approval are refused and move
    // no money.
    QCOMPARE(SaveEditedReceipt(*dm->fdCon, changed, ctx).message, ReceiptText::ApprovedNoEdit);
    QCOMPARE(DeleteReceipt(*dm->fdCon, r.billCode, ctx).message, ReceiptText::ApprovedNoDelete);
    QCOMPARE(ApproveReceipt(*dm->fdCon, r.billCode, ctx).message, ReceiptText::AlreadyApproved);
    QCOMPARE(Geted(B1), QStringLiteral("119.9999"));
    // Withdrawal restores 120 and makes the receipt deletable; a second delete finds no row.
    QVERIFY(WithdrawReceipt(*dm->fdCon, r.billCode, ctx).ok);
    QVERIFY(DeleteReceipt(*dm->fdCon, r.billCode, ctx).ok);
    QCOMPARE(receiptRows(), 1);
    QCOMPARE(DeleteReceipt(*dm->fdCon, r.billCode, ctx).message, Dataset::RowGoneMessage);
    QCOMPARE(Geted(B1), QStringLiteral("120.0000"));
}

// Another workstation withdraws the delivery bill (which deletes its receipts) or deletes the
// receipt; whatever this one then does from its unrefreshed rows is refused and moves no money.
void TestReceiptPosting::staleRowsRefused()
{
    auto other = PeerConnection(dm);
    const PostResult approved = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("180")), ctx);
    const PostResult open = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("30")), ctx);
    QVERIFY(approved.ok && open.ok);
    QVERIFY(ApproveReceipt(*dm->fdCon, approved.billCode, ctx).ok);

    // B1 withdrawn elsewhere: its receipts go, GETEDMONEY stays.
    other->beginTransaction();
    other->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE=:c"), {{QStringLiteral("c"), B1}});
    other->exec(QStringLiteral("UPDATE BUSBILL SET ISSH=FALSE, ISOVER=FALSE WHERE BILLCODE=:c"), {{QStringLiteral("c"), B1}});
    other->commit();
    // For both the approved and the open receipt, every action reports the row gone and B1 stays
    // at 300.
    for (const QString &code : {approved.billCode, open.billCode}) {
        QCOMPARE(WithdrawReceipt(*dm->fdCon, code, ctx).message, Dataset::RowGoneMessage);
        QCOMPARE(ApproveReceipt(*dm->fdCon, code, ctx).message, Dataset::RowGoneMessage);
        QCOMPARE(DeleteReceipt(*dm->fdCon, code, ctx).message, Dataset::RowGoneMessage);
        QCOMPARE(Geted(B1), QStringLiteral("300.0000"));
    }

    // The bill itself deleted elsewhere under an approved receipt (data of an older program).
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL SET ISSH=TRUE, GETEDMONEY=0 WHERE BILLCODE=:c"), {{QStringLiteral("c"), B1}});
    const PostResult orphan = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("120")), ctx);
    QVERIFY(orphan.ok);
    QVERIFY(ApproveReceipt(*dm->fdCon, orphan.billCode, ctx).ok);
    const PostResult second = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("5")), ctx);
    QVERIFY(second.ok);
    // The peer deletes B1 while one receipt on it is approved and another is still a draft.
    other->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE=:c"), {{QStringLiteral("c"), B1}});
    QCOMPARE(ApproveReceipt(*dm->fdCon, second.billCode, ctx).message, ReceiptText::BillGoneApprove);
    QCOMPARE(WithdrawReceipt(*dm->fdCon, orphan.billCode, ctx).message, ReceiptText::BillGoneWithdraw);
    // The approved receipt survives the refused withdrawal, and the draft stays unapproved.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE ISSH=TRUE AND BUSBILLCODE='%1'").arg(B1)).toInt(), 1);
    QCOMPARE(Scalar(QStringLiteral("SELECT ISSH FROM SKFKBILL WHERE BILLCODE='%1'").arg(second.billCode)).toBool(), false);
    // Removes the receipts of the deleted bill before cleanup checks the money rules.
    dm->fdCon->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE=:c"), {{QStringLiteral("c"), B1}});
}

// A receipt opened for editing and changed meanwhile by another workstation is not saved over.
void TestReceiptPosting::staleEditRefused()
{
    auto other = PeerConnection(dm);
    const PostResult r = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("10")), ctx);
    QVERIFY(r.ok);
    const QString where = QStringLiteral(" FROM SKFKBILL WHERE BILLCODE='%1'").arg(r.billCode);
    Receipt mine = receipt(QStringLiteral("20"));
    mine.billCode = r.billCode;
    // The change number as a form would have read it on opening the receipt.
    mine.stamp = Scalar(QStringLiteral("SELECT CHANGENO") + where).toInt(); // as the form read it
    // The peer changes the note and the amount after that read.
    other->exec(QStringLiteral("UPDATE SKFKBILL SET BILLNOTE='同事', BILLMONEY=11 WHERE BILLCODE=:c"),
                {{QStringLiteral("c"), r.billCode}});
    const PostResult e = SaveEditedReceipt(*dm->fdCon, mine, ctx);
    // refused is set for the stale stamp, and the peer's values stay.
    QVERIFY(!e.ok && e.refused);
    QCOMPARE(e.message, QStringLiteral("该单据已被其他用户修改，请重新打开后再修改。"));
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLNOTE || '|' || BILLMONEY") + where).toString(), QStringLiteral("同事|11.0000"));
    // With the current change number read again, the same edit is stored.
    mine.stamp = Scalar(QStringLiteral("SELECT CHANGENO") + where).toInt();
    QVERIFY(SaveEditedReceipt(*dm->fdCon, mine, ctx).ok);
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY") + where).toString(), QStringLiteral("20.0000"));
}

// Booking a receipt on an unapproved bill would count it twice once the bill is approved.
void TestReceiptPosting::unapprovedBillRefused()
{
    // Bill 00003 is left unapproved by the final false: receivable 80, with 20 received.
    AddDeliveryBill(QStringLiteral("XS.20240503-00003"), QStringLiteral("K1"), QStringLiteral("80"), QStringLiteral("20"), false);
    const PostResult r = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("60"), QStringLiteral("XS.20240503-00003")), ctx);
    // Saving a draft on the unapproved bill is allowed; only approval is refused.
    QVERIFY(r.ok);
    QCOMPARE(ApproveReceipt(*dm->fdCon, r.billCode, ctx).message, ReceiptText::BillNotApproved);
    QCOMPARE(Geted(QStringLiteral("XS.20240503-00003")), QStringLiteral("20.0000"));
    QCOMPARE(Scalar(QStringLiteral("SELECT ISSH FROM SKFKBILL WHERE BILLCODE='%1'").arg(r.billCode)).toBool(), false);
}

// A number stored past the numbering lock (a row written by hand) between reading and storing
// is replaced by the next.
void TestReceiptPosting::twoConnectionsTakeDifferentNumbers()
{
    auto other = PeerConnection(dm);
    const PostResult first = SaveNewReceipt(*dm->fdCon, receipt(QStringLiteral("1")), ctx);
    QVERIFY(first.ok);
    int calls = 0;
    QString taken;
    PostingContext mine = ctx;
    // Wraps the test numbering: on the first call the returned number is also written through
    // dm->fdCon as a bare row, so the save on the peer finds it taken and asks for the next.
    mine.nextReceiptCode = [&] {
        const QString code = ctx.nextReceiptCode();
        if (++calls == 1) {
            taken = code;
            dm->fdCon->exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, BILLMONEY) VALUES (:c, 0)"), {{QStringLiteral("c"), code}});
        }
        return code;
    };
    // Saved on the peer connection: -00002 is taken by the row inserted above, so the second call
    // yields -00003.
    const PostResult second = SaveNewReceipt(*other, receipt(QStringLiteral("2")), mine);
    QVERIFY2(second.ok, qPrintable(second.message));
    QCOMPARE(calls, 2);
    QVERIFY(first.billCode.endsWith(QStringLiteral("-00001")));
    QVERIFY(second.billCode.endsWith(QStringLiteral("-00003")));
    QVERIFY(taken.endsWith(QStringLiteral("-00002")));
    // Removes the bare row that held -00002.
    dm->fdCon->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BILLCODE = :c"), {{QStringLiteral("c"), taken}});
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY FROM SKFKBILL WHERE BILLCODE='%1'").arg(second.billCode)).toString(),
             QStringLiteral("2.0000"));

    // While the other workstation's approval holds the bill, this one's fails and books nothing;
    // afterwards it books on top of the other's amount.
    dm->fdCon->setLockTimeout(1);
    other->beginTransaction();
    // The peer approves the receipt of 2 inside its open transaction, keeping hold of B1 until it
    // commits.
    QVERIFY(ApproveReceipt(*other, second.billCode, ctx).ok);
    // The blocked approval fails with the busy message followed by details, and books nothing.
    const PostResult blocked = ApproveReceipt(*dm->fdCon, first.billCode, ctx);
    QVERIFY(!blocked.ok);
    QVERIFY2(blocked.message.startsWith(QStringLiteral("该单据正被其他用户修改，请稍后再试。\n详细信息：")), qPrintable(blocked.message));
    other->commit();
    // After the peer commits: 120 + 2 = 122; approving this receipt of 1 then gives 123.
    QCOMPARE(Geted(B1), QStringLiteral("122.0000"));
    QVERIFY(ApproveReceipt(*dm->fdCon, first.billCode, ctx).ok);
    QCOMPARE(Geted(B1), QStringLiteral("123.0000"));
}

// The demo's later payments go through the postings: every outstanding bill gets one, some pay
// the rest and are settled, and the account set stays sound.
void TestReceiptPosting::demoPayments()
{
    // A small demo set: 80 bills over 3 days among 3 customers.
    DemoOptions opt;
    opt.goods = 5;
    opt.customers = 3;
    opt.employees = 2;
    opt.bills = 80;
    opt.days = 3;
    FillDemoData(*dm->fdCon, opt);
    // Approved bills not yet settled, each of which should get one demo payment.
    const QString open = QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH=TRUE AND ISOVER=FALSE");
    const int outstanding = Scalar(open).toInt();
    const int before = receiptRows();
    // FillDemoReceipts returns how many receipts it wrote, which must equal the outstanding bills
    // counted before.
    QCOMPARE(FillDemoReceipts(*dm->fdCon, 100, 7), outstanding);
    QCOMPARE(receiptRows(), before + outstanding);
    const int left = Scalar(open).toInt();
    // Some bills were paid off and settled, but not all of them.
    QVERIFY(left > 0 && left < outstanding);
}

LANHE_TEST_CLASS(TestReceiptPosting)
#include "tst_receiptposting.moc"
