/*
 * Drives the receipt form TfrmSXSKBill and its bill and handler pickers from the keyboard, as a
 * user would, against a fresh test database for each test. init seeds two customers that share one
 * name, four delivery bills in different states and one handler. cleanup fails the test if the
 * money rules are broken afterwards. Each test registers with WhenModal the steps to run inside a
 * modal form, before the call that opens it, and lists in a ScriptedPrompter the messages and
 * answers it expects. Results are read back from the widgets, from SKFKBILL and from the bill's
 * received amount.
 */
#include "ReceiptsTestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "../admin/AdminTestSupport.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitSelectCustom.h"
#include "forms/UnitSelectEmp.h"
#include "receipts/ReceiptPosting.h"
#include "receipts/UnitSelectBill.h"
#include "receipts/UnitViewSKDetail.h"
#include "receipts/Unit_SXSKBill.h"
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "TestMain.h"

namespace {
// Outstanding is 300 − 120 = 180, the amount the bill picker shows as NOGET and the form proposes
// for this bill.
const QString B1 = QStringLiteral("XS.20240503-00001"); // K1, receivable 300, received 120
// Same name as K1 under another code, so only the code tells the two customers' bills apart.
const QString B2 = QStringLiteral("XS.20240503-00002"); // K2 (same name), receivable 50
// The fully paid B3 and the unapproved B4 are both expected to be left out of the picker and
// refused by NewForBill.
const QString B3 = QStringLiteral("XS.20240503-00003"); // K1, fully paid
const QString B4 = QStringLiteral("XS.20240503-00004"); // K1, not approved
// A quote and non-ASCII text in the shared name; the form shows a customer as code, ')' and name,
// e.g. "K1)O'Brien 五金".
const QString Name = QStringLiteral("O'Brien 五金");

// Enter (or another key) on the control, as the user presses it there.
void press(QWidget *w, Qt::Key key = Qt::Key_Return)
{
    // Focus is moved only when it is elsewhere, so the key reaches a control that holds focus, as
    // it would from a user.
    if (w->window()->focusWidget() != w)
        w->setFocus();
    QTest::keyClick(w, key);
}

// An unapproved receipt for B1 of 2024-05-20 by 李四, stored as the form stores it; its number
// (empty when refused).
QString StoreReceipt(const char *money)
{
    // Stored through SaveNewReceipt rather than the form, so the edit and close tests start from a
    // stored, unapproved receipt.
    Receipt r;
    r.date = QDate(2024, 5, 20);
    r.handler = QStringLiteral("李四");
    r.unitCode = QStringLiteral("K1");
    r.unitName = Name;
    r.busBillCode = B1;
    r.money = Money::fromText(QString::fromLatin1(money));
    const PostResult saved = SaveNewReceipt(*dm->fdCon, r, TestPosting());
    return saved.ok ? saved.billCode : QString();
}

// Enter on the first row of a picker's grid.
void chooseFirst(QAbstractItemView *grid)
{
    // Makes row 0 current so that the Enter that follows picks it; the grid must hold at least one
    // row.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    press(grid);
}

// Bill numbers in the dataset's row order, trimmed so that spaces around a stored value do not
// fail a comparison.
QStringList codes(Dataset *q)
{
    QStringList out;
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->value(r, q->fieldIndex(QStringLiteral("BILLCODE"))).toString().trimmed();
    return out;
}

void pickCustomer(TfrmSXSKBill *f, const QString &code) { PickCustomerInto(f->edtCustom, code); }

// Counts every stored receipt; the setup alone leaves 2, the baseline the tests compare against.
int receipts() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")).toInt(); }
}

class TestReceiptForms : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeAndApproveByKeyboard();
    void refusedInputs_data();
    void refusedInputs();
    void receiptForBill();
    void editLoadsStoredReceipt();
    void approvalAfterBillVanished();
    void receiptsOfBill();
    void closingAsksToSave();

private:
    // Reset after m_dm in cleanup, the reverse of the order of creation.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestReceiptForms::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    // The handler the new-receipt form shows in edtEmp, as checked in writeAndApproveByKeyboard.
    dm->vars.DefaultEmp = QStringLiteral("张伟");
    // With this setting the tests expect each save to be followed by the question whether to
    // approve.
    dm->vars.SaveAndSh = 0;
    AddCustomer(QStringLiteral("K1"), Name);
    AddCustomer(QStringLiteral("K2"), Name);
    AddDeliveryBill(B1, QStringLiteral("K1"), QStringLiteral("300"), QStringLiteral("120"));
    AddDeliveryBill(B2, QStringLiteral("K2"), QStringLiteral("50"), QStringLiteral("0"));
    AddDeliveryBill(B3, QStringLiteral("K1"), QStringLiteral("10"), QStringLiteral("10"));
    // The trailing false leaves B4 unapproved.
    AddDeliveryBill(B4, QStringLiteral("K1"), QStringLiteral("10"), QStringLiteral("0"), false);
    // The only handler, so the first row of the employee picker is 李四.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE, CLASSID) VALUES ('E1', '李四', TRUE, 0)"));
}

void TestReceiptForms::cleanup()
{
    // The money rules are read while the database is still open; the check comes last because a
    // failing QVERIFY2 returns at once and would otherwise skip releasing the database and its
    // home.
    const QStringList breaches = m_dm ? MoneyRuleBreaches() : QStringList();
    m_dm.reset();
    m_home.reset();
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
}

// Customers of the same name: the bill picker offers only the chosen customer's approved bills
// with money outstanding, and a change of customer drops the chosen bill.
void TestReceiptForms::writeAndApproveByKeyboard()
{
    ScriptedPrompter p;
    TfrmSXSKBill f;
    // These steps run inside the form that f.AddRecord() below shows modally.
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        QCOMPARE(s->windowTitle(), QStringLiteral("新建收款单"));
        QCOMPARE(s->edtEmp->text(), QStringLiteral("张伟"));
        pickCustomer(s, QStringLiteral("K2"));
        QCOMPARE(s->edtCustom->text(), QStringLiteral("K2)") + Name);
        WhenModal<TfrmSelectBill>([](TfrmSelectBill *b) {
            QCOMPARE(b->windowTitle(), QStringLiteral("单据选择（双击选择）"));
            // Only B2: K1's bills share the name but not the code.
            QCOMPARE(codes(dm->fdSelectBill), QStringList{B2});
            chooseFirst(b->DBGrid);
        });
        // Enter in the bill field opens the bill picker whose steps are registered just above.
        press(s->edtBusBillCode);
        QCOMPARE(s->edtBusBillCode->text(), B2);

        pickCustomer(s, QStringLiteral("K1"));
        // Changing the customer must clear B2, which belongs to K2.
        QCOMPARE(s->edtBusBillCode->text(), QString());
        WhenModal<TfrmSelectBill>([](TfrmSelectBill *b) {
            // B3 is fully paid and B4 unapproved, so only B1 is offered.
            QCOMPARE(codes(dm->fdSelectBill), QStringList{B1});
            // NOGET is the outstanding amount: 300 − 120 = 180.00.
            QCOMPARE(b->DBGrid->datasetModel()->index(0, b->DBGrid->datasetModel()->columnOf(QStringLiteral("NOGET")))
                         .data().toString(),
                     QStringLiteral("180.00"));
            chooseFirst(b->DBGrid);
        });
        press(s->edtBusBillCode);
        QCOMPARE(s->edtBusBillCode->text(), B1);

        // Text that is no number is refused with the hint, not edited into another number.
        s->edtMoney->selectAll();
        QTest::keyClicks(s->edtMoney, QStringLiteral("1a8 0"));
        p.expect(Prompter::Info, QStringLiteral("本次收款金额不是有效的数字。"));
        // The refusal must keep the typed text as it is and assign no receipt number.
        press(s->btnSave);
        QVERIFY(p.done());
        QCOMPARE(s->edtMoney->text(), QStringLiteral("1a8 0"));
        QCOMPARE(s->edtMoney->toolTip(), TypedNumberHint);
        QVERIFY(s->edtCode->text().trimmed().isEmpty());
        s->edtMoney->selectAll();
        QTest::keyClicks(s->edtMoney, QStringLiteral("180"));
        // Both prompts take their default answer, so the save is followed by approval, which books
        // 180 onto B1.
        p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"))
            .expect(Prompter::Info, QStringLiteral("单据信息已审核入账成功。"));
        press(s->btnSave);
        QVERIFY(s->edtCode->text().startsWith(QStringLiteral("SK.")));
        QVERIFY(!s->btnSave->isEnabled() && !s->btnSH->isEnabled() && s->btnAdd->isEnabled());
        // 120 + 180 = 300 reaches the receivable, so the bill is settled.
        QCOMPARE(Geted(B1), QStringLiteral("300.0000"));
        QVERIFY(IsOver(B1));

        // Add clears the form for the next receipt and makes Save available again.
        press(s->btnAdd);
        QCOMPARE(s->edtCustom->text(), QString());
        QCOMPARE(s->edtCode->text(), QString());
        QCOMPARE(s->edtMoney->text(), QStringLiteral("0.00"));
        QVERIFY(s->btnSave->isEnabled() && !s->btnAdd->isEnabled());
    });
    f.AddRecord();
    QVERIFY(p.done());
    // The setup's 2 plus the one approved here.
    QCOMPARE(receipts(), 3);
}

// Each refused input shows its message, stores nothing and leaves the form as it was; the
// form opened for a bill closes after a save the database refused.
void TestReceiptForms::refusedInputs_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QStringList>("prompts"); // kind letter and text
    QTest::addColumn<bool>("closes");
    const QString k1 = QStringLiteral("K1)") + Name;
    // An empty handler; the test then lets the employee picker close without a choice.
    QTest::newRow("no handler") << B1 << k1 << "" << "5" << QStringList{QStringLiteral("W请选择经手人。")} << false;
    QTest::newRow("zero") << B1 << k1 << "李四" << "0.00" << QStringList{QStringLiteral("I") + ReceiptText::ZeroMoney} << false;
    // "-." holds no digit and is refused as no number.
    QTest::newRow("no digits") << B1 << k1 << "李四" << "-." << QStringList{QStringLiteral("I本次收款金额不是有效的数字。")} << false;
    QTest::newRow("no amount") << B1 << k1 << "李四" << "" << QStringList{QStringLiteral("I请输入本次收款金额。")} << false;
    // B2 belongs to K2, not K1: the form warns, the save fails, and the form, opened for a bill,
    // closes.
    QTest::newRow("bill of the namesake")
        << B2 << k1 << "李四" << "5" << QStringList{QStringLiteral("W") + ReceiptText::OtherCustomer, QStringLiteral("E保存失败")} << true;
}

void TestReceiptForms::refusedInputs()
{
    QFETCH(QString, bill);
    QFETCH(QString, customer);
    QFETCH(QString, handler);
    QFETCH(QString, money);
    QFETCH(QStringList, prompts);
    QFETCH(bool, closes);
    ScriptedPrompter p;
    for (const QString &pr : prompts)
        p.expect(pr[0] == QLatin1Char('W') ? Prompter::Warn : pr[0] == QLatin1Char('I') ? Prompter::Info : Prompter::Error, pr.mid(1));
    bool stillOpen = false;
    TfrmSXSKBill f;
    // Fills the form as opening it for a bill does, with the customer text and amount given by the
    // row.
    f.FillForBill(bill, customer, money);
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        s->edtEmp->setText(handler);
        // The registered employee-picker steps choose nothing, so the handler stays empty.
        if (handler.isEmpty())
            WhenModal<TfrmSelectEmp>([](TfrmSelectEmp *) {});
        press(s->btnSave);
        // Read inside the modal steps, while the result of the save is still on screen.
        stillOpen = s->isVisible();
        // A form still open after the refused save asks on closing; answer 1 closes it without
        // saving.
        if (stillOpen && !handler.isEmpty())
            p.expectChoice(QStringLiteral("单据已修改，是否保存？"), 1); // closed unsaved
    });
    f.AddRecord();
    QVERIFY(p.done());
    QCOMPARE(stillOpen, !closes);
    // Still the setup's 2: no refused case stored a row.
    QCOMPARE(receipts(), 2);
}

// "为当前送货单收款": the outstanding amount is proposed, the handler asked for; the form closes
// after saving. Paid and unapproved bills take no receipt.
void TestReceiptForms::receiptForBill()
{
    ScriptedPrompter p;
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        // NewForBill fills in B1's customer and its outstanding amount but leaves the handler to
        // be chosen.
        QCOMPARE(s->edtCustom->text(), QStringLiteral("K1)") + Name);
        QCOMPARE(s->edtMoney->text(), QStringLiteral("180.00"));
        QCOMPARE(s->edtEmp->text(), QString());
        WhenModal<TfrmSelectEmp>([](TfrmSelectEmp *e) { chooseFirst(e->gdGrid); });
        // Enter in the empty handler field opens the employee picker, whose first row is 李四.
        press(s->edtEmp);
        QCOMPARE(s->edtEmp->text(), QStringLiteral("李四"));
        // The third argument declines approval, so the receipt stays a draft and the form closes.
        p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), false);
        press(s->btnSave);
        QVERIFY(!s->isVisible());
    });
    QVERIFY(TfrmSXSKBill::NewForBill(nullptr, B1));
    // The draft holds the proposed 180 and the chosen handler; B1 still counts 120 received
    // because nothing was approved.
    QCOMPARE(Scalar(QStringLiteral("SELECT BILLMONEY || '|' || ISSH || '|' || SKMAN FROM SKFKBILL WHERE BUSBILLCODE='%1' "
                                   "AND ISSH=FALSE").arg(B1)).toString(),
             QStringLiteral("180.0000|FALSE|李四"));
    QCOMPARE(Geted(B1), QStringLiteral("120.0000"));

    // Expected in call order: B3 is fully paid, then B4 is unapproved, and both calls return
    // false.
    p.expect(Prompter::Warn, QStringLiteral("当前单据已结算完成，不需要作收款处理了。"))
        .expect(Prompter::Warn, QStringLiteral("当前单据未审核，请审核后再做收款。"));
    QVERIFY(!TfrmSXSKBill::NewForBill(nullptr, B3));
    QVERIFY(!TfrmSXSKBill::NewForBill(nullptr, B4));
    QVERIFY(p.done());
}

// Editing shows the stored receipt (not a list row) and writes the change; viewing is read-only.
void TestReceiptForms::editLoadsStoredReceipt()
{
    // A large amount, to check that the form shows 100000.00 read from the stored row.
    const QString code = StoreReceipt("100000");
    QVERIFY(!code.isEmpty());
    ScriptedPrompter p;
    {
        TfrmSXSKBill f;
        WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
            QCOMPARE(s->windowTitle(), QStringLiteral("编辑收款单"));
            QCOMPARE(s->edtMoney->text(), QStringLiteral("100000.00"));
            QCOMPARE(s->dDate->date(), QDate(2024, 5, 20));
            s->edtMoney->selectAll();
            // A negative amount is accepted in an edit.
            QTest::keyClicks(s->edtMoney, QStringLiteral("-0.5"));
            p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"));
            p.expect(Prompter::Info, QStringLiteral("单据信息已审核入账成功。"));
            press(s->btnSave);
        });
        f.EditRecord(code);
    }
    // 120 − 0.5 = 119.5: the approved negative receipt lowers the bill's received amount.
    QCOMPARE(Geted(B1), QStringLiteral("119.5000"));
    {
        TfrmSXSKBill f;
        WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
            // ViewRecord opens the same receipt read-only, with Save and approve disabled.
            QCOMPARE(s->windowTitle(), QStringLiteral("查看收款单"));
            QCOMPARE(s->edtMoney->text(), QStringLiteral("-0.50"));
            QVERIFY(!s->btnSave->isEnabled() && !s->btnSH->isEnabled());
        });
        f.ViewRecord(code);
    }
    QVERIFY(p.done());
}

// The bill deleted by another workstation between saving and approving the receipt.
void TestReceiptForms::approvalAfterBillVanished()
{
    ScriptedPrompter p;
    TfrmSXSKBill f;
    f.FillForBill(B2, QStringLiteral("K2)") + Name, QStringLiteral("50"));
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        s->FisClear = true; // stays open after saving
        s->edtEmp->setText(QStringLiteral("李四"));
        // Approving before the first save is refused with a warning.
        p.expect(Prompter::Warn, QStringLiteral("单据未保存，不能执行审核过程。"));
        press(s->btnSH);
        // Saved as a draft with approval declined, so the form stays open over a stored receipt.
        p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), false);
        press(s->btnSave);
        // A second connection deletes B2, as another workstation would, while the form is open.
        auto other = PeerConnection(dm);
        other->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE=:c"), {{QStringLiteral("c"), B2}});
        // Approving the receipt of the vanished bill shows two messages and closes the form.
        p.expect(Prompter::Info, QStringLiteral("找不到相关联的送货单，本次审核失败。"))
            .expect(Prompter::Error, QStringLiteral("审核失败，请关闭窗口重试。"));
        press(s->btnSH);
        QVERIFY(!s->isVisible());
    });
    f.AddRecord();
    QVERIFY(p.done());
    // The receipt stays unapproved; no money was booked.
    QCOMPARE(Scalar(QStringLiteral("SELECT ISSH FROM SKFKBILL WHERE BUSBILLCODE='%1'").arg(B2)).toBool(), false);
}

void TestReceiptForms::receiptsOfBill()
{
    Receipt r;
    r.handler = QStringLiteral("李四");
    r.unitCode = QStringLiteral("K1");
    r.unitName = Name;
    r.busBillCode = B1;
    // 0.0001 on top of the 120 already received on B1 gives the footer 120.0001.
    r.money = Money::fromText(QStringLiteral("0.0001"));
    QVERIFY(SaveNewReceipt(*dm->fdCon, r, TestPosting()).ok);
    WhenModal<TfrmViewSKDetail>([](TfrmViewSKDetail *v) {
        QCOMPARE(v->windowTitle(), QStringLiteral("查看送货单收款明细"));
        // The setup's receipt for B1 plus the one stored above.
        QCOMPARE(v->DBGrid->dataset()->recordCount(), 2);
        QCOMPARE(v->DBGrid->footerText(v->DBGrid->datasetModel()->columnOf(QStringLiteral("BILLMONEY"))),
                 QStringLiteral("120.0001")); // the money format never hides a stored digit
    });
    TfrmViewSKDetail::ShowFor(nullptr, B1);
    // Once the view has returned, its dataset must be closed.
    QVERIFY(!dm->fdViewSKDetail->isOpen());
    WhenModal<TfrmViewSKDetail>([](TfrmViewSKDetail *v) { QCOMPARE(v->DBGrid->dataset()->recordCount(), 0); });
    // A number holding a quote and SQL text matches no receipt, so the view opens empty.
    TfrmViewSKDetail::ShowFor(nullptr, QStringLiteral("XS.' OR 1=1 --"));
}

// Closing an edited receipt asks "单据已修改，是否保存？": 取消 (or Escape) stays, 不保存 closes with
// nothing stored, 保存 closes only once the receipt is stored. Unchanged, it closes without a word.
void TestReceiptForms::closingAsksToSave()
{
    const QString code = StoreReceipt("50");
    QVERIFY(!code.isEmpty());
    const QString ask = QStringLiteral("单据已修改，是否保存？");
    // BILLMONEY and the note joined into one text, so a single comparison checks both.
    auto stored = [&] {
        return Scalar(QStringLiteral("SELECT BILLMONEY || '|' || COALESCE(BILLNOTE, '') FROM SKFKBILL WHERE BILLCODE='%1'")
                          .arg(code)).toString();
    };
    ScriptedPrompter p;
    TfrmSXSKBill f;
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        // Unchanged, Escape closes the form without asking.
        press(s->edtNote, Qt::Key_Escape);
        QVERIFY(!s->isVisible());
    });
    f.EditRecord(code);
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        s->edtNote->setFocus();
        // One typed character marks the form as changed.
        TypeText(s->edtNote, QStringLiteral("改"));
        p.expectChoice(ask, -1); // Escape on the form, Escape on the question
        press(s->edtNote, Qt::Key_Escape);
        QVERIFY(p.done());
        QVERIFY(s->isVisible());
        p.expectChoice(ask, 1); // 不保存
        press(s->btnClose);
        QVERIFY(p.done());
        QVERIFY(!s->isVisible());
    });
    f.EditRecord(code);
    // 不保存 left the amount and the empty note as they were stored.
    QCOMPARE(stored(), QStringLiteral("50.0000|"));
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *s) {
        s->edtMoney->setFocus();
        s->edtMoney->selectAll();
        // An emptied amount fails the save check, so answering 保存 keeps the form open.
        QTest::keyClick(s->edtMoney, Qt::Key_Backspace);
        p.expectChoice(ask, 0); // 保存, refused by the check: the form stays
        p.expect(Prompter::Info, QStringLiteral("请输入本次收款金额。"));
        press(s->btnClose);
        QVERIFY(p.done());
        QVERIFY(s->isVisible());
        s->edtMoney->selectAll();
        QTest::keyClicks(s->edtMoney, QStringLiteral("60"));
        // This time the save passes; declining approval still lets the form close.
        p.expectChoice(ask, 0);
        p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), false);
        press(s->btnClose);
        QVERIFY(p.done());
        QVERIFY(!s->isVisible());
    });
    f.EditRecord(code);
    QVERIFY(p.done());
    // 60 is stored and the receipt is still a draft.
    QCOMPARE(stored(), QStringLiteral("60.0000|"));
}

LANHE_TEST_CLASS(TestReceiptForms)
#include "tst_receiptforms.moc"
