/*
 * Drives the receipt list window TfrmSXSK from its grid with Ctrl key commands: S approves, O
 * withdraws, D deletes and A opens the form for a new receipt. Page shows the window with the grid
 * focused. command makes a receipt's row current and sends the key. shown reads back what the list
 * holds as a number with an approval mark. Receipts are stored through SaveNewReceipt, another
 * workstation is imitated by a peer connection, and every expected message is scripted in a
 * ScriptedPrompter.
 */
#include "ReceiptsTestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "receipts/ReceiptPosting.h"
#include "receipts/Unit_SXSK.h"
#include "receipts/Unit_SXSKBill.h"
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
const QString B1 = QStringLiteral("XS.20240503-00001"); // K1, receivable 300, received 120
const QString B2 = QStringLiteral("XS.20240503-00002"); // K2, receivable 50

// A shown receipt list with the keyboard in its grid.
struct Page
{
    // The window is shown and made active so that the grid can take keyboard focus as in real use.
    Page() : p(new TfrmSXSK)
    {
        p->show();
        QApplication::setActiveWindow(p);
        p->DBGridMain->setFocus();
    }
    // QPointer becomes null if the window was deleted elsewhere, and deleting null does nothing.
    ~Page() { delete p.data(); }
    TfrmSXSK *operator->() const { return p; }
    QPointer<TfrmSXSK> p;
};

// Ctrl + the key in the grid, on the row of the receipt.
void command(Page &page, const QString &code, Qt::Key k)
{
    Dataset *q = page->Query();
    // Moves the list's current row to the receipt; a missing number fails the check before any key
    // is sent.
    QVERIFY(q->locate(QStringLiteral("BILLCODE"), code));
    page->DBGridMain->setFocus();
    QTest::keyClick(page->DBGridMain, k, Qt::ControlModifier);
}

// Each row as its number followed by 审 when approved or 未 otherwise, in the list's row order.
QStringList shown(TfrmSXSK *page)
{
    QStringList out;
    const Dataset *q = page->Query();
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->value(r, q->fieldIndex(QStringLiteral("BILLCODE"))).toString().trimmed() + QLatin1Char(' ')
                   + (q->value(r, q->fieldIndex(QStringLiteral("ISSH"))).toBool() ? QStringLiteral("审") : QStringLiteral("未"));
    return out;
}

// Returns the new number, empty if the save is refused; unlike the setup's May 2024 receipt, it
// shows in the list opened on this month.
QString store(const QString &bill, const QString &cus, const QString &money)
{
    Receipt r;
    r.handler = QStringLiteral("李四");
    r.unitCode = cus;
    // Both customers carry this name, so only the code tells them apart.
    r.unitName = QStringLiteral("五金");
    r.busBillCode = bill;
    r.money = Money::fromText(money);
    const PostResult p = SaveNewReceipt(*dm->fdCon, r, TestPosting());
    return p.billCode;
}
}

class TestReceiptList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsByKeyboard();
    void staleRowsRefused();
    void newReceiptShown();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestReceiptList::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    G().CurUserName = QStringLiteral("admin");
    // With this setting the tests expect each save to be followed by the question whether to
    // approve.
    dm->vars.SaveAndSh = 0;
    dm->vars.DefaultEmp = QStringLiteral("李四");
    AddCustomer(QStringLiteral("K1"), QStringLiteral("五金"));
    AddCustomer(QStringLiteral("K2"), QStringLiteral("五金"));
    AddDeliveryBill(B1, QStringLiteral("K1"), QStringLiteral("300"), QStringLiteral("120"));
    // B1 counts 120 received; B2 counts nothing.
    AddDeliveryBill(B2, QStringLiteral("K2"), QStringLiteral("50"), QStringLiteral("0"));
}

void TestReceiptList::cleanup()
{
    // The rules are read while the database is open, and the check comes after the resets so that
    // a failure still releases them.
    const QStringList breaches = m_dm ? MoneyRuleBreaches() : QStringList();
    m_dm.reset();
    m_home.reset();
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
}

// The list opens on this month (the receipt booked in May 2024 is not in it); approve, withdraw
// and delete act on the stored receipt and the list shows the result.
void TestReceiptList::commandsByKeyboard()
{
    const QString r1 = store(B1, QStringLiteral("K1"), QStringLiteral("180"));
    ScriptedPrompter p;
    Page page;
    QCOMPARE(page->windowTitle(), QStringLiteral("收款单管理"));
    // Only r1: the setup's receipt falls in May 2024, outside the month the list opens on.
    QCOMPARE(shown(page.p), QStringList{r1 + QStringLiteral(" 未")});
    // Unapproved rows are drawn in red.
    QCOMPARE(page->DBGridMain->model()->data(page->DBGridMain->model()->index(0, 0), Qt::ForegroundRole).value<QColor>(),
             QColor(Qt::red));
    QVERIFY(!page->btnPrint->isEnabled());

    p.expect(Prompter::Info, QStringLiteral("审核成功"));
    // Approval books 180 onto B1: 120 + 180 = 300, so B1 is settled.
    command(page, r1, Qt::Key_S);
    QCOMPARE(shown(page.p), QStringList{r1 + QStringLiteral(" 审")});
    QCOMPARE(Geted(B1), QStringLiteral("300.0000"));
    QVERIFY(IsOver(B1));
    p.expect(Prompter::Warn, ReceiptText::AlreadyApproved).expect(Prompter::Warn, ReceiptText::ApprovedNoDelete);
    // Approving again and deleting an approved receipt are both refused with warnings, in that
    // order.
    command(page, r1, Qt::Key_S);
    command(page, r1, Qt::Key_D);

    p.expect(Prompter::Info, QStringLiteral("去核成功"));
    // Withdrawal takes the 180 off again, back to 120, and the bill is no longer settled.
    command(page, r1, Qt::Key_O);
    QCOMPARE(shown(page.p), QStringList{r1 + QStringLiteral(" 未")});
    QCOMPARE(Geted(B1), QStringLiteral("120.0000"));
    QVERIFY(!IsOver(B1));
    p.expect(Prompter::Warn, ReceiptText::AlreadyWithdrawn);
    command(page, r1, Qt::Key_O);

    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的单据？"));
    // Accepting the question deletes r1; only the setup's receipt remains in SKFKBILL.
    command(page, r1, Qt::Key_D);
    QCOMPARE(shown(page.p), QStringList());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")).toInt(), 1);
    p.expect(Prompter::Info, QStringLiteral("当前没有单据。"));
    page->DBGridMain->setFocus();
    // With no row in the list, approving only reports that there is no receipt.
    QTest::keyClick(page->DBGridMain, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(p.done());
}

// Another workstation withdraws the delivery bill (its receipts go) or deletes a bill; the
// unrefreshed list refuses, moves no money and then shows what is stored.
void TestReceiptList::staleRowsRefused()
{
    const QString approved = store(B1, QStringLiteral("K1"), QStringLiteral("180"));
    QVERIFY(ApproveReceipt(*dm->fdCon, approved, TestPosting()).ok);
    const QString open = store(B2, QStringLiteral("K2"), QStringLiteral("50"));
    ScriptedPrompter p;
    Page page;
    QCOMPARE(shown(page.p).size(), 2);

    // The peer's transaction imitates withdrawing B1 elsewhere: its receipts are deleted and the
    // bill unapproved while GETEDMONEY stays at 300; B2 is then deleted outright.
    auto other = PeerConnection(dm);
    other->beginTransaction();
    other->exec(QStringLiteral("DELETE FROM SKFKBILL WHERE BUSBILLCODE=:c"), {{QStringLiteral("c"), B1}});
    other->exec(QStringLiteral("UPDATE BUSBILL SET ISSH=FALSE, ISOVER=FALSE WHERE BILLCODE=:c"), {{QStringLiteral("c"), B1}});
    other->commit();
    other->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE=:c"), {{QStringLiteral("c"), B2}});

    p.expect(Prompter::Warn, Dataset::RowGoneMessage);
    // The row no longer exists: the list warns, refreshes and leaves B1 at 300.
    command(page, approved, Qt::Key_O);
    QCOMPARE(shown(page.p), QStringList{open + QStringLiteral(" 未")});
    QCOMPARE(Geted(B1), QStringLiteral("300.0000"));
    p.expect(Prompter::Info, ReceiptText::BillGoneApprove);
    // The receipt exists but its bill does not: approval is refused, no money moves and the row
    // stays unapproved.
    command(page, open, Qt::Key_S);
    QCOMPARE(shown(page.p), QStringList{open + QStringLiteral(" 未")});
    QVERIFY(p.done());
    // Removes the receipts left behind before cleanup checks the money rules.
    dm->fdCon->exec(QStringLiteral("DELETE FROM SKFKBILL"));
}

// A receipt written from the list appears in it as the current row.
void TestReceiptList::newReceiptShown()
{
    // An older receipt, so that the test can check where the new one is listed.
    const QString old = store(B2, QStringLiteral("K2"), QStringLiteral("5"));
    ScriptedPrompter p;
    Page page;
    QString code;
    WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *f) {
        QCOMPARE(f->windowTitle(), QStringLiteral("新建收款单"));
        // Customer and bill are typed straight into the fields, the customer in the form's
        // code-and-name format.
        f->edtCustom->setText(QStringLiteral("K1)五金"));
        f->edtBusBillCode->setText(B1);
        f->edtMoney->selectAll();
        QTest::keyClicks(f->edtMoney, QStringLiteral("30"));
        p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), false);
        f->btnSave->setFocus();
        QTest::keyClick(f->btnSave, Qt::Key_Return);
        // Read before the form closes, to find the new row in the list.
        code = f->edtCode->text();
    });
    page->DBGridMain->setFocus();
    // Ctrl+A opens the new-receipt form whose steps are registered above.
    QTest::keyClick(page->DBGridMain, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(p.done());
    // The new receipt is listed before the older one and becomes the current row.
    QCOMPARE(shown(page.p), QStringList({code + QStringLiteral(" 未"), old + QStringLiteral(" 未")}));
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("BILLCODE")).asString(), code);
}

LANHE_TEST_CLASS(TestReceiptList)
#include "tst_receiptlist.moc"
