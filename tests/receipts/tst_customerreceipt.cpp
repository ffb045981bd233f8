/*
 * Tests paying one customer's outstanding delivery bills in one go. The tests cover listing those
 * bills oldest first and spreading an amount over them, and saving one approved receipt per bill
 * in a single transaction. They also cover refusing bad or stale input, the keyboard-driven dialog
 * opened from the receipt list, and the schema upgrade that adds its rights. init builds a fresh
 * home and data module for every test, with K1's three outstanding bills plus bills that must not
 * be offered. cleanup checks the account set's money rules before tearing it down.
 */
#include "ReceiptsTestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "receipts/ReceiptAllocation.h"
#include "receipts/Unit_SXSK.h"
#include "receipts/Unit_SXSKByCus.h"
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include "TestMain.h"

namespace {
// K1's outstanding approved bills, oldest first: A owes 100000, B 0.0001, C 180 (300, 120 received).
const QString A = QStringLiteral("XS.20240501-00009");
const QString B = QStringLiteral("XS.20240502-00001");
const QString C = QStringLiteral("XS.20240502-00002");
// K1 and K2 share this name, so bills must be told apart by customer code. The apostrophe also
// shows up in the stored receipt text checked later.
const QString Name = QStringLiteral("O'Brien 五金");

// AddDeliveryBill writes one fixed date; this moves the bill to the given date, so the bills can
// be ordered oldest first.
void addBill(const QString &code, const char *date, const QString &cus, const char *ys, const char *geted, bool approved = true)
{
    AddDeliveryBill(code, cus, QLatin1String(ys), QLatin1String(geted), approved);
    dm->fdCon->exec(QStringLiteral("UPDATE BUSBILL SET DDATE = :d WHERE BILLCODE = :c"),
                    {{QStringLiteral("d"), QDate::fromString(QLatin1String(date), Qt::ISODate)}, {QStringLiteral("c"), code}});
}

// This counts every receipt, including those written by the seeding, so tests compare against a
// count taken before the action.
int receipts() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")).toInt(); }

// The payment is always for K1, with a fixed date and handler and a note containing quotes; only
// the amount varies.
CustomerPayment payment(const char *amount)
{
    return {QDate(2024, 6, 1), QStringLiteral("李四"), QStringLiteral("K1"), Name, QStringLiteral("六月'回款'"),
            Money::fromText(QLatin1String(amount))};
}

// Types text into a bill's part as the user does: the first key opens the cell's editor, Enter
// keeps what was typed, as the cell shows it (shown; the text itself when not given).
void typePart(QTableWidget *grid, int row, const QString &text, QString shown = QString())
{
    // Only a null string counts as not given; an empty string stays empty.
    if (shown.isNull())
        shown = text;
    grid->setFocus();
    grid->setCurrentCell(row, TfrmSXSKByCus::colMoney);
    // The first key goes to the grid and opens the cell's editor with that character. The rest is
    // typed into the editor, which then has focus.
    QTest::keyClick(grid, text.at(0).toLatin1());
    QWidget *editor = grid->window()->focusWidget();
    QVERIFY(editor != grid && grid->isAncestorOf(editor));
    QTest::keyClicks(editor, text.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view takes the text after the key has been handled.
    QTRY_VERIFY(!grid->isPersistentEditorOpen(grid->currentIndex()) && grid->item(row, TfrmSXSKByCus::colMoney)->text() == shown);
}

// Four decimals, so a bill with no part reads "0.0000".
QStringList amounts(const QList<BillShare> &bills)
{
    QStringList out;
    for (const BillShare &b : bills)
        out << b.amount.format(4);
    return out;
}
}

class TestCustomerReceipt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void spread_data();
    void spread();
    void savesOneApprovedReceiptPerBill();
    void refused_data();
    void refused();
    void oneTransaction();
    void peerChangesBillBeforeSave();
    void dialogByKeyboard();
    void rightsOfExistingSets();

private:
    // The temporary home outlives the data module: cleanup resets m_dm before m_home.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestCustomerReceipt::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    // This default employee is what the dialog prefills as handler, as checked in
    // dialogByKeyboard.
    dm->vars.DefaultEmp = QStringLiteral("李四");
    AddCustomer(QStringLiteral("K1"), Name);
    AddCustomer(QStringLiteral("K2"), Name);
    // An employee with the same name as the default employee, so a handler can be picked.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE, CLASSID) VALUES ('E1', '李四', TRUE, 0)"));
    // C is inserted before A and B, so the A, B, C order the tests expect does not come from
    // insertion order.
    addBill(C, "2024-05-02", QStringLiteral("K1"), "300", "120");
    addBill(A, "2024-05-01", QStringLiteral("K1"), "100000", "0");
    // B owes 50.0001 − 50 = 0.0001, the smallest unit, which shows how a ten-thousandth travels
    // through the spread.
    addBill(B, "2024-05-02", QStringLiteral("K1"), "50.0001", "50");
    // Not offered: unapproved, settled, overpaid, the namesake's.
    addBill(QStringLiteral("XS.20240401-00001"), "2024-04-01", QStringLiteral("K1"), "70", "0", false);
    addBill(QStringLiteral("XS.20240401-00002"), "2024-04-01", QStringLiteral("K1"), "10", "10");
    // Received 15 on receivable 10: the bill is approved, but it is neither settled nor offered.
    addBill(QStringLiteral("XS.20240401-00003"), "2024-04-01", QStringLiteral("K1"), "10", "15");
    addBill(QStringLiteral("XS.20240401-00004"), "2024-04-01", QStringLiteral("K2"), "40", "0");
}

void TestCustomerReceipt::cleanup()
{
    // Breaches are read while the account set is still open. They are asserted only after
    // teardown, so a failing check still frees the temp files.
    const QStringList breaches = m_dm ? MoneyRuleBreaches() : QStringList();
    m_dm.reset();
    m_home.reset();
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
}

void TestCustomerReceipt::spread_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("expected"); // the three parts, or the refusal
    // Trace: 100179.9901 fills A's 100000 and leaves 179.9901. B takes 0.0001 and leaves 179.99,
    // which goes to C, short of its 180.
    QTest::newRow("0.01 left on the last") << "100179.9901" << QStringList{"100000.0000", "0.0001", "179.9900"};
    QTest::newRow("all") << "100180.0001" << QStringList{"100000.0000", "0.0001", "180.0000"};
    // The smallest amount goes wholly to the oldest bill, A.
    QTest::newRow("a ten-thousandth") << "0.0001" << QStringList{"0.0001", "0.0000", "0.0000"};
    QTest::newRow("first bill and a bit") << "100000.0001" << QStringList{"100000.0000", "0.0001", "0.0000"};
    // This is one unit above the total of 100000 + 0.0001 + 180 = 100180.0001.
    QTest::newRow("beyond all")
        << "100180.0002" << QStringList{"本次收款金额 100180.0002 超过该客户全部未收金额 100180.0001，请核对后重新输入。"};
    QTest::newRow("zero") << "0" << QStringList{"请正确输入本次收款金额，必须大于0。"};
    QTest::newRow("negative") << "-5" << QStringList{"请正确输入本次收款金额，必须大于0。"};
}

void TestCustomerReceipt::spread()
{
    QFETCH(QString, amount);
    QFETCH(QStringList, expected);
    QList<BillShare> bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    QStringList order;
    for (const BillShare &b : bills)
        order << b.billCode;
    // Oldest first, whatever order the bills were inserted in.
    QCOMPARE(order, QStringList({A, B, C}));
    // 300 receivable − 120 received.
    QCOMPARE(bills[2].Outstanding().format(4), QStringLiteral("180.0000"));
    const QString refusal = SpreadOldestFirst(bills, Money::fromText(amount));
    if (expected.size() == 1) {
        QCOMPARE(refusal, expected.first());
        // A refusal leaves every bill's part at zero.
        QCOMPARE(amounts(bills), QStringList({"0.0000", "0.0000", "0.0000"}));
    } else {
        QCOMPARE(refusal, QString());
        QCOMPARE(amounts(bills), expected);
    }
}

// One approved receipt per bill with a part, dated, noted and handled as typed; the bills'
// received money and settled flags follow.
void TestCustomerReceipt::savesOneApprovedReceiptPerBill()
{
    QList<BillShare> bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    // The spread sets each bill's part; SaveCustomerPayment then stores those parts.
    QCOMPARE(SpreadOldestFirst(bills, Money::fromText(QStringLiteral("100179.9901"))), QString());
    const int before = receipts();
    const PaymentResult r = SaveCustomerPayment(*dm->fdCon, payment("100179.9901"), bills, TestPosting());
    QVERIFY2(r.ok, qPrintable(r.message));
    // One receipt for each of the three bills with a non-zero part.
    QCOMPARE(r.receiptCodes.size(), 3);
    QCOMPARE(receipts(), before + 3);
    QCOMPARE(Geted(A), QStringLiteral("100000.0000"));
    QCOMPARE(Geted(B), QStringLiteral("50.0001"));
    // 120 + 179.99, still short of 300, so C is the only one not settled.
    QCOMPARE(Geted(C), QStringLiteral("299.9900"));
    QVERIFY(IsOver(A) && IsOver(B) && !IsOver(C));
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT BUSBILLCODE, BILLMONEY, ISSH, DDATE, SKMAN, UNITCODE, UNITNAME, BILLNOTE "
                                               "FROM SKFKBILL WHERE BILLCODE IN (:a, :b, :c) ORDER BY BILLCODE"),
                                {{QStringLiteral("a"), r.receiptCodes[0]}, {QStringLiteral("b"), r.receiptCodes[1]},
                                 {QStringLiteral("c"), r.receiptCodes[2]}});
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(q.value(0).toString().trimmed(), q.value(1).value<Money>().format(4),
                         q.value(2).toBool() ? QStringLiteral("approved") : QStringLiteral("draft"),
                         q.value(3).toDate().toString(Qt::ISODate), q.value(4).toString(), q.value(5).toString(),
                         q.value(6).toString(), q.value(7).toString());
    const QString tail = QStringLiteral(" approved 2024-06-01 李四 K1 O'Brien 五金 六月'回款'");
    // Sorting by receipt code gives the bills in A, B, C order, and each stored row carries the
    // payment's date, handler, customer and quoted note unchanged.
    QCOMPARE(rows, QStringList({A + QStringLiteral(" 100000.0000") + tail, B + QStringLiteral(" 0.0001") + tail,
                                C + QStringLiteral(" 179.9900") + tail}));
}

// Parts that do not add up, exceed a bill or are negative, and missing inputs: refused with the
// message, nothing written.
void TestCustomerReceipt::refused_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("message");
    // 100 + 0 + 99.99 = 199.99 against 200.
    QTest::newRow("parts short of the amount") << "200" << QStringList{"100", "0", "99.99"} << "李四"
                                               << "分配金额合计 199.99 与本次收款金额 200.00 不一致，请调整后再保存。";
    // The parts add up to the amount, but C's 180.0001 exceeds the 180 it owes.
    QTest::newRow("beyond all bills") << "100180.0002" << QStringList{"100000", "0.0001", "180.0001"} << "李四"
                                      << "送货单 XS.20240502-00002 的分配金额 180.0001 超过其未收金额 180.00。";
    // The parts add up to 200, but B owes only 0.0001.
    QTest::newRow("a bill beyond what it owes") << "200" << QStringList{"0", "0.0002", "199.9998"} << "李四"
                                                << "送货单 XS.20240502-00001 的分配金额 0.0002 超过其未收金额 0.0001。";
    // 20 + 0 − 10 adds up to 10, yet a negative part is still refused.
    QTest::newRow("a negative part") << "10" << QStringList{"20", "0", "-10"} << "李四"
                                     << "送货单 XS.20240502-00002 的分配金额不能小于0。";
    QTest::newRow("no amount") << "0" << QStringList{"0", "0", "0"} << "李四" << "请正确输入本次收款金额，必须大于0。";
    QTest::newRow("no handler") << "10" << QStringList{"10", "0", "0"} << "" << "请选择经手人。";
}

void TestCustomerReceipt::refused()
{
    QFETCH(QString, amount);
    QFETCH(QStringList, parts);
    QFETCH(QString, handler);
    QFETCH(QString, message);
    QList<BillShare> bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    // The parts are set by hand, bypassing the spread, so the save's own checks are what refuse.
    for (int i = 0; i < 3; ++i)
        bills[i].amount = Money::fromText(parts[i]);
    CustomerPayment p = payment(amount.toUtf8().constData());
    p.handler = handler;
    const int before = receipts();
    const PaymentResult r = SaveCustomerPayment(*dm->fdCon, p, bills, TestPosting());
    // These refusals come from the input, not from a bill changed elsewhere, so stale stays false.
    QVERIFY(!r.ok && !r.stale);
    QCOMPARE(r.message, message);
    QCOMPARE(receipts(), before);
    // The three received amounts (0, 50 and 120), joined, are unchanged.
    QCOMPARE(Geted(A) + Geted(B) + Geted(C), QStringLiteral("0.000050.0000120.0000"));
}

// A receipt the database refuses for the last bill undoes the receipts of the bills before it.
void TestCustomerReceipt::oneTransaction()
{
    // The trigger rejects only C's receipt, so the receipts for A and B are inserted first and
    // must then be undone.
    dm->fdCon->exec(QStringLiteral("CREATE EXCEPTION E_TEST '拒绝'"));
    dm->fdCon->exec(QStringLiteral("CREATE TRIGGER T_TEST FOR SKFKBILL BEFORE INSERT AS BEGIN "
                                   "IF (NEW.BUSBILLCODE = 'XS.20240502-00002') THEN EXCEPTION E_TEST; END"));
    QList<BillShare> bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    // 100100 gives A 100000, B 0.0001 and C 99.9999, so all three bills get a receipt.
    QCOMPARE(SpreadOldestFirst(bills, Money::fromText(QStringLiteral("100100"))), QString());
    const int before = receipts();
    const PaymentResult r = SaveCustomerPayment(*dm->fdCon, payment("100100"), bills, TestPosting());
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(QStringLiteral("送货单 XS.20240502-00002：数据库操作失败，请稍后重试；如仍失败，请联系系统管理员。\n详细信息：")), qPrintable(r.message));
    QVERIFY(r.receiptCodes.isEmpty());
    QCOMPARE(receipts(), before);
    QCOMPARE(Geted(A), QStringLiteral("0.0000"));
    // The failed save must not leave a transaction open on the connection.
    QVERIFY(!dm->fdCon->inTransaction());
}

// Another workstation books money on a bill between the preview and the save: the save re-reads
// the bill, refuses as stale and writes nothing; spread again over what is owed now, it stores.
void TestCustomerReceipt::peerChangesBillBeforeSave()
{
    QList<BillShare> bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    QCOMPARE(SpreadOldestFirst(bills, Money::fromText(QStringLiteral("100180.0001"))), QString());

    // A second connection plays the other workstation, so its commits are visible to dm's
    // connection.
    auto peer = PeerConnection(m_dm.get());
    Receipt paid;
    paid.date = QDate(2024, 5, 20);
    paid.handler = QStringLiteral("李四");
    paid.unitCode = QStringLiteral("K1");
    paid.unitName = Name;
    paid.busBillCode = C;
    paid.money = Money::fromText(QStringLiteral("30"));
    const PostResult saved = SaveNewReceipt(*peer, paid, TestPosting());
    QVERIFY2(saved.ok, qPrintable(saved.message));
    // After approval C has received 150 and owes 150, while the list read earlier still says 180.
    QVERIFY(ApproveReceipt(*peer, saved.billCode, TestPosting()).ok);

    const int before = receipts();
    PaymentResult r = SaveCustomerPayment(*dm->fdCon, payment("100180.0001"), bills, TestPosting());
    QVERIFY(!r.ok && r.stale);
    QCOMPARE(r.message, QStringLiteral("送货单 XS.20240502-00002 的金额已被其他用户修改（未收金额现为 150.00），请重新分配后再保存。"));
    QCOMPARE(receipts(), before);
    QCOMPARE(Geted(C), QStringLiteral("150.0000"));

    bills = OutstandingBills(*dm->fdCon, QStringLiteral("K1"));
    // The old total of 100180.0001 now exceeds what is owed, so the spread refuses it.
    QCOMPARE(SpreadOldestFirst(bills, Money::fromText(QStringLiteral("100180.0001"))).isEmpty(), false);
    // 100000 + 0.0001 + 150.
    QCOMPARE(SpreadOldestFirst(bills, Money::fromText(QStringLiteral("100150.0001"))), QString());
    r = SaveCustomerPayment(*dm->fdCon, payment("100150.0001"), bills, TestPosting());
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(IsOver(A) && IsOver(B) && IsOver(C));
}

// From the receipt list: pick the customer, type the amount (Enter spreads it), change the parts
// in the grid, save. A part that no longer adds up is refused and nothing is written.
void TestCustomerReceipt::dialogByKeyboard()
{
    // The prompter is given each expected message just before the action that shows it; p.done()
    // is checked after the dialog closes.
    ScriptedPrompter p;
    TfrmSXSK list;
    list.show();
    QVERIFY(list.btnCusSK->isEnabled());
    const int before = receipts();
    // The handler is registered before btnCusSK is clicked below, and it runs while the dialog is
    // modal.
    WhenModal<TfrmSXSKByCus>([&p, before](TfrmSXSKByCus *f) {
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QCOMPARE(f->edtEmp->text(), QStringLiteral("李四"));
        PickCustomerInto(f->edtCustom, QStringLiteral("K1"));
        // The customer box shows the code, a closing parenthesis and the name.
        QCOMPARE(f->edtCustom->text(), QStringLiteral("K1)") + Name);
        // Only K1's three outstanding bills are listed; the four excluded bills are missing.
        QCOMPARE(f->gridBills->rowCount(), 3);
        QCOMPARE(f->gridBills->item(0, TfrmSXSKByCus::colBill)->text(), A);

        f->edtMoney->setFocus();
        // Typed amounts are kept with the money format's two decimals, visibly.
        QTest::keyClicks(f->edtMoney, QStringLiteral("100,180.005"));
        p.expect(Prompter::Warn, QStringLiteral("本次收款金额 100180.01 超过该客户全部未收金额 100180.0001，请核对后重新输入。"));
        QTest::keyClick(f->edtMoney, Qt::Key_Return);
        QCOMPARE(f->focusWidget(), f->edtMoney);
        QCOMPARE(f->edtMoney->text(), QStringLiteral("100180.01"));
        QCOMPARE(f->gridBills->item(0, TfrmSXSKByCus::colMoney)->text(), QString());

        // Ctrl+A selects the old text, so the typed 200 replaces it.
        QTest::keyClick(f->edtMoney, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f->edtMoney, QStringLiteral("200"));
        QTest::keyClick(f->edtMoney, Qt::Key_Return);
        // All 200 goes to A, which owes 100000, so the later bills stay blank.
        QCOMPARE(f->gridBills->item(0, TfrmSXSKByCus::colMoney)->text(), QStringLiteral("200.00"));
        QCOMPARE(f->gridBills->item(2, TfrmSXSKByCus::colMoney)->text(), QString());

        // 20 on the first bill, 180 on the last: typed into the grid.
        typePart(f->gridBills, 0, QStringLiteral("19.995"), QStringLiteral("20.00"));
        QVERIFY2(f->lbSum->text().contains(QStringLiteral("分配合计 20.00")), qPrintable(f->lbSum->text()));
        // The sum label turns red while the parts differ from the amount.
        QVERIFY(f->lbSum->styleSheet().contains(QStringLiteral("#c00000")));
        p.expect(Prompter::Warn, QStringLiteral("分配金额合计 20.00 与本次收款金额 200.00 不一致，请调整后再保存。"));
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
        QCOMPARE(receipts(), before);

        // Now 20 + 180 = 200, matching the amount.
        typePart(f->gridBills, 2, QStringLiteral("180"));
        // Enter on the last bill's part goes on to "保存".
        f->gridBills->setFocus();
        QTest::keyClick(f->gridBills, Qt::Key_Return);
        QCOMPARE(f->focusWidget(), f->btnSave);
        QVERIFY(f->lbSum->text().contains(QStringLiteral("分配合计 200.00")));
        // The red style is cleared once the sum matches.
        QCOMPARE(f->lbSum->styleSheet(), QString());
        // Two receipts: A and C have parts, while B has none.
        p.expect(Prompter::Info, QStringLiteral("收款成功，已生成并审核2张收款单。"));
        QTest::mouseClick(f->btnSave, Qt::LeftButton);
    });
    QTest::mouseClick(list.btnCusSK, Qt::LeftButton);
    QVERIFY(p.done());
    QCOMPARE(receipts(), before + 2);
    QCOMPARE(Geted(A), QStringLiteral("20.0000"));
    QCOMPARE(Geted(B), QStringLiteral("50.0000"));
    // C: 120 + 180 = 300, fully received; A rose by 20; B is unchanged.
    QCOMPARE(Geted(C), QStringLiteral("300.0000"));
}

// A set of an earlier version gets the new rights in its catalogue, and its operators get them
// as they hold the receivables page (its export and print) and the approval of receipts: a clerk
// who may add receipts but not approve them finds "按客户收款" disabled.
void TestCustomerReceipt::rightsOfExistingSets()
{
    // Removing the newer catalogue entries makes this set look like one from an earlier version.
    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLFUNMODULE WHERE MAINKEY IN (4100, 4101, 4102, 4103, 4200)"));
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES ('clerk', '李四', '', 1)"));
    // The clerk gets every catalogue right, except that 1407 and 2601 are withheld (CANPOP 0).
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                                   "SELECT 'clerk', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, "
                                   "IIF(MAINKEY IN (1407, 2601), 0, 1) FROM ZLFUNMODULE"));
    // Setting the version back to 14 makes Upgrade rerun every step after it.
    const auto fromVersion14 = [] {
        dm->fdCon->exec(QStringLiteral("UPDATE LHSCHEMA SET VERSION = 14"));
        SchemaUpgrade::Upgrade(*dm->fdCon, SchemaUpgrade::AccountSet);
    };
    fromVersion14();
    QCOMPARE(Scalar(QStringLiteral("SELECT VERSION FROM LHSCHEMA")).toInt(), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    // The new entries come back under their parents: btnCusSK sits under 1400, and the others sit
    // under 4100.
    QCOMPARE(Scalar(QStringLiteral("SELECT LIST(MODULEENNAME || '/' || UPKEY, ' ') FROM (SELECT MODULEENNAME, UPKEY FROM ZLFUNMODULE "
                                   "WHERE MAINKEY >= 4100 ORDER BY MAINKEY)")).toString(),
             QStringLiteral("mmYsAge/0 btnExcel/4100 btnPrint/4100 btnAgeSet/4100 btnCusSK/1400"));
    const auto clerkRights = [] {
        return Scalar(QStringLiteral("SELECT LIST(MODULEENNAME || '/' || UPKEY || '/' || CANPOP, ' ') FROM (SELECT MODULEENNAME, "
                                     "UPKEY, CANPOP FROM ZLUSERMODULE WHERE USERCODE = 'clerk' AND MAINKEY >= 4100 "
                                     "ORDER BY MAINKEY)")).toString();
    };
    // The withheld rights carry over to the new ones, so export and btnCusSK stay 0 while the rest
    // are 1.
    QCOMPARE(clerkRights(), QStringLiteral("mmYsAge/0/1 btnExcel/4100/0 btnPrint/4100/1 btnAgeSet/4100/1 btnCusSK/1400/0"));
    // The upgrade also adds reports of type 12.
    QVERIFY(Scalar(QStringLiteral("SELECT COUNT(*) FROM REPORTS WHERE TYPE = 12")).toInt() > 0);
    // Upgrading again adds nothing twice and keeps a right granted since.
    dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP = 1 WHERE USERCODE = 'clerk' AND MAINKEY = 4101"));
    fromVersion14();
    // The manually granted export right (4101) survives the second upgrade, and nothing is
    // duplicated.
    QCOMPARE(clerkRights(), QStringLiteral("mmYsAge/0/1 btnExcel/4100/1 btnPrint/4100/1 btnAgeSet/4100/1 btnCusSK/1400/0"));

    const QString was = G().CurUserCode;
    G().CurUserCode = QStringLiteral("clerk");
    QMenuBar bar;
    // The menu is built for the current user, so the clerk's rights apply to the forms opened
    // afterwards.
    dm->MenuPop(&bar);
    {
        TfrmSXSK list;
        list.show();
        QVERIFY(list.btnAdd->isEnabled());
        QVERIFY(!list.btnCusSK->isEnabled());
    }
    G().CurUserCode = was;
}

LANHE_TEST_CLASS(TestCustomerReceipt)
#include "tst_customerreceipt.moc"
