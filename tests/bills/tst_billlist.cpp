/*
 * Qt Test suite that drives the delivery bill list page (TfrmSXCH) the way a user does, by keys,
 * clicks and modal-form handlers, against a test database and a temporary home. init gives every
 * test its own home and data module. cleanup checks the money rule against the store before
 * releasing both. Each test stores bills with StoreBill, opens a Page, and queues the prompts it
 * expects on a ScriptedPrompter. It then compares the grid's rows, colours and footers and SQL
 * counts on the stored tables. The helpers below send the keys and read what the list shows.
 */
#include "BillsTestSupport.h"
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "bills/Unit_SXCHBill.h"
#include "bills/Unit_SXCH.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include "forms/UnitSetCol.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// A shown delivery bill list with the keyboard in its master grid.
struct Page
{
    // Showing the page and making it the active window before focusing the grid is what lets the
    // QTest key clicks below reach the page's shortcuts.
    Page() : p(new TfrmSXCH)
    {
        p->resize(1400, 900); // a work page fills the main window
        p->show();
        QApplication::setActiveWindow(p);
        p->DBGridMain->setFocus();
    }
    // QPointer turns null if the page is destroyed elsewhere, and deleting a null pointer does
    // nothing, so the destructor also copes with a page that is already gone.
    ~Page() { delete p.data(); }
    // Lets a test write page->member as if Page were the form itself.
    TfrmSXCH *operator->() const { return p; }
    QPointer<TfrmSXCH> p;
};

// Chooses an item of a period list with the keyboard, as a user does.
void choose(QListWidget *list, const QString &text)
{
    // The text must match exactly one item. Home then one Down per row moves to it, and Return
    // commits the choice. For an item in row 2 that is Home, Down, Down, Return.
    const QList<QListWidgetItem *> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY(items.size() == 1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < list->row(items[0]); ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
}

// Types the text into the control key by key (Chinese too).
void type(QWidget *w, const QString &text)
{
    // Each character goes as the text of a key event with no key code, so characters without a key
    // of their own, such as Chinese ones, still arrive as typed input.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Sends Ctrl+k to the master grid; the tests use S to approve, O to withdraw, D to delete, M to
// change and A to add a bill.
void key(Page &page, Qt::Key k)
{
    QApplication::setActiveWindow(page.p); // a closed dialog leaves no active window behind
    page->DBGridMain->setFocus();
    QTest::keyClick(page->DBGridMain, k, Qt::ControlModifier);
}

// The codes the list shows, in order.
QStringList shownCodes(TfrmSXCH *page)
{
    // Reads BILLCODE from every row of the page's dataset in row order, untrimmed, so the order
    // and count of the visible list can be compared directly.
    QStringList codes;
    const Dataset *q = page->Query();
    for (int r = 0; r < q->recordCount(); ++r)
        codes << q->value(r, q->fieldIndex(QStringLiteral("BILLCODE"))).toString();
    return codes;
}

// Returns the foreground colour of the row's first cell; a row the model leaves uncoloured gives
// an invalid QColor, which the tests compare against QColor().
QColor rowColor(TfrmSXCH *page, int row)
{
    return page->DBGridMain->model()->data(page->DBGridMain->model()->index(row, 0), Qt::ForegroundRole).value<QColor>();
}

int count(const QString &sql) { return Scalar(sql).toInt(); }
// Day 1 of the current month: bills dated here fall into the period the page opens on.
QDate firstOfMonth() { return QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1); }
}

// Each private slot is a test function; Qt runs init before and cleanup after every one of them.
class TestBillList : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempHome> m_home;
    // Released before m_home in cleanup, so the data module goes first and the temporary home
    // after it.
    std::unique_ptr<Tdm> m_dm;

private slots:
    void init();
    void cleanup();
    void opensOnThisMonth();
    void periodLists_data();
    void periodLists();
    void searchColumn_data();
    void searchColumn();
    void approveWithdrawDelete();
    void approveOverCreditLimit();
    void staleListRefused();
    void billFormCommands();
    void picturesOfTheCurrentBill();
    void billFormTakesListCaptions();
    void exportSumsToFooter();
};

void TestBillList::init()
{
    // A fresh temporary home and data module per test; if QVERIFY fails here, Qt skips the test
    // function that would follow.
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    // Every test acts as the user named admin.
    G().CurUserName = QStringLiteral("admin");
}

// After every test each approved bill's received money equals its approved receipts.
void TestBillList::cleanup()
{
    // The breaches are read while the data module still exists, and the check comes only after
    // both members are reset, so a failing check still leaves nothing open for the next test.
    const QStringList breaches = m_dm ? MoneyRuleBreaches() : QStringList();
    m_dm.reset();
    m_home.reset();
    QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
}

void TestBillList::opensOnThisMonth()
{
    const QDate first = firstOfMonth();
    const QString unapproved = StoreBill({first});
    // Approved, 300 due, 120 received: 180 still outstanding, the NOGET value checked below.
    const QString outstanding = StoreBill({first, QStringLiteral("K00002"), QStringLiteral("乙"), QStringLiteral("300"),
                                           QStringLiteral("120"), true});
    const QString settled = StoreBill({LastDayOfMonth(first), QStringLiteral("K00003"), QStringLiteral("丙"),
                                       QStringLiteral("300"), QStringLiteral("300"), true});
    // Dated the day before the month starts, so the default period leaves it out and only three
    // rows show.
    StoreBill({first.addDays(-1)}); // last month
    ScriptedPrompter p;
    Page page;
    QCOMPARE(page->windowTitle(), QStringLiteral("送货单据管理"));
    QCOMPARE(page->dt1->date(), first);
    QCOMPARE(page->dt2->date(), LastDayOfMonth(first));
    // The bill on the month's last day comes first, ahead of the two dated on the first.
    QCOMPARE(shownCodes(page.p), (QStringList{settled, outstanding, unapproved}));
    QCOMPARE(page->lbCount->text(), QStringLiteral("当前3条"));
    // Uncoloured for a fully paid approved bill, orange for an approved bill with money
    // outstanding, red for an unapproved one.
    QCOMPARE(rowColor(page.p, 0), QColor());
    QCOMPARE(rowColor(page.p, 1), QColor(0xFF, 0x80, 0x00));
    QCOMPARE(rowColor(page.p, 2), QColor(Qt::red));
    const Dataset *q = page->Query();
    QCOMPARE(q->displayText(1, q->fieldIndex(QStringLiteral("NOGET"))), QStringLiteral("180.00"));
    // Footers sum the whole column: due 3 × 300 = 900, received 120 + 300 + 0 = 420.
    QCOMPARE(page->DBGridMain->footerText(q->fieldIndex(QStringLiteral("YSMONEY"))), QStringLiteral("900.00"));
    QCOMPARE(page->DBGridMain->footerText(q->fieldIndex(QStringLiteral("GETEDMONEY"))), QStringLiteral("420.00"));

    // The highlighted bill's lines are there after the load; moving to a bill shows its lines;
    // "刷新" keeps the lines with the highlighted bill.
    const auto linesOf = [&page] {
        // Gives the BILLCODE of the detail grid's current line, or an empty string while the
        // detail is closed or empty.
        return page->fdQuery->isOpen() && page->fdQuery->recordCount() > 0
                   ? page->fdQuery->fieldByName(QStringLiteral("BILLCODE")).asString() : QString();
    };
    const auto highlighted = [&page] {
        // Gives the trimmed BILLCODE of the highlighted master row, or an empty string for an
        // empty list.
        return page->Query()->isEmpty() ? QString() : page->Query()->fieldByName(QStringLiteral("BILLCODE")).asString().trimmed();
    };
    // The detail may be filled after the page shows, so QTRY_COMPARE polls until it matches or
    // times out.
    QTRY_COMPARE(linesOf(), settled);
    page->DBGridMain->setFocus();
    QTest::keyClick(page->DBGridMain, Qt::Key_Down);
    // Moving with the arrow fills the detail right away (plain QCOMPARE), with the single line of
    // that bill.
    QCOMPARE(page->fdQuery->recordCount(), 1);
    QCOMPARE(linesOf(), outstanding);
    page->btnRefresh->setFocus();
    QTest::keyClick(page->btnRefresh, Qt::Key_Return);
    QTRY_COMPARE(linesOf(), highlighted());
    QVERIFY(!linesOf().isEmpty());

    // The state filters, the paid ones among the approved bills only.
    const QList<std::pair<QRadioButton *, QStringList>> filters = {{page->btnNotSh, {unapproved}},
                                                                   {page->btnShed, {settled, outstanding}},
                                                                   {page->btnOvered, {settled}},
                                                                   {page->btnNoOver, {outstanding}},
                                                                   {page->btnAll, {settled, outstanding, unapproved}}};
    // Space checks the radio button; after each filter the detail must again belong to the
    // highlighted bill.
    for (const auto &[button, codes] : filters) {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(shownCodes(page.p), codes);
        QTRY_COMPARE(linesOf(), highlighted());
    }
    // Going from the unapproved filter straight to the paid one, the detail has to follow the one
    // remaining settled bill.
    page->btnNotSh->setFocus();
    QTest::keyClick(page->btnNotSh, Qt::Key_Space);
    page->btnOvered->setFocus();
    QTest::keyClick(page->btnOvered, Qt::Key_Space);
    QTRY_COMPARE(linesOf(), settled);

    // The search field box takes the keys of a drop-down: arrows choose, Tab leaves, typing does
    // nothing, Enter leads on to the key box.
    page->cbbField->setFocus();
    page->cbbField->showPopup();
    page->cbbField->hidePopup();
    QVERIFY(page->cbbField->count() > 1);
    page->cbbField->setCurrentIndex(0);
    QTest::keyClick(page->cbbField, Qt::Key_Down);
    QCOMPARE(page->cbbField->currentIndex(), 1);
    // A letter key leaves the choice where it was; only the arrows move it.
    QTest::keyClick(page->cbbField, Qt::Key_Z);
    QCOMPARE(page->cbbField->currentIndex(), 1);
    QTest::keyClick(page->cbbField, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != page->cbbField);
    page->cbbField->setFocus();
    QTest::keyClick(page->cbbField, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), page->edtKey);

    // Without the right to approve, Ctrl+S does nothing (no prompt comes).
    page->btnSh->setEnabled(false);
    key(page, Qt::Key_S);
    QVERIFY(p.seen().isEmpty());
}

void TestBillList::periodLists_data()
{
    // years are chosen in order from the year list, month from the month list when not empty;
    // begin, end and rows are what the page must show afterwards.
    QTest::addColumn<QStringList>("years");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("rows");
    const int t = QDate::currentDate().year();
    // One "上一年" per year between now and 2024: in 2026 the loop adds two, so 今年, 上一年, 上一年 ends on
    // 2024.
    QStringList to2024 = {QStringLiteral("今年")};
    for (int y = t; y > 2024; --y)
        to2024 << QStringLiteral("上一年");
    // Two steps forward from this year reach t + 2, where one bill is stored on 1 January.
    QTest::newRow("下一年 twice") << QStringList{QStringLiteral("今年"), QStringLiteral("下一年"), QStringLiteral("下一年")}
                                 << QString() << QDate(t + 2, 1, 1) << QDate(t + 2, 12, 31) << 1;
    // February 2024 ends on the 29th, where one bill is stored.
    QTest::newRow("February of a leap year") << to2024 << QStringLiteral("2月份") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << 1;
    QTest::newRow("下半年") << to2024 << QStringLiteral("下半年") << QDate(2024, 7, 1) << QDate(2024, 12, 31) << 1;
    // Of the bills stored in periodLists, the ones on 2024-02-29, 03-01 and 06-30 fall in the
    // first half; the one on 07-01 is the only one in the second half; all four are in 2024.
    QTest::newRow("上半年") << to2024 << QStringLiteral("上半年") << QDate(2024, 1, 1) << QDate(2024, 6, 30) << 3;
    QTest::newRow("全年") << to2024 << QStringLiteral("全年") << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 4;
    // December of last year holds none of the stored bills.
    QTest::newRow("去年 then 12月份") << QStringList{QStringLiteral("去年")} << QStringLiteral("12月份") << QDate(t - 1, 12, 1)
                                    << QDate(t - 1, 12, 31) << 0;
    // The year before last holds the four 2024 bills only when that year is 2024.
    QTest::newRow("前年") << QStringList{QStringLiteral("前年")} << QString() << QDate(t - 2, 1, 1) << QDate(t - 2, 12, 31)
                        << (t - 2 == 2024 ? 4 : 0);
}

void TestBillList::periodLists()
{
    // Bills on the edges of February, the half years and the year chosen by 下一年 twice, so each
    // period can be told apart by its row count.
    for (const QDate &d : {QDate(2024, 2, 29), QDate(2024, 3, 1), QDate(2024, 6, 30), QDate(2024, 7, 1),
                           QDate(QDate::currentDate().year() + 2, 1, 1)})
        StoreBill({d});
    QFETCH(QStringList, years);
    QFETCH(QString, month);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(int, rows);
    ScriptedPrompter p;
    Page page;
    for (const QString &y : years)
        choose(page->lsbYear, y);
    if (!month.isEmpty())
        choose(page->lsbMonth, month);
    // The search object keeps the period as yyyy-MM-dd text, and the date boxes must agree with
    // it.
    QCOMPARE(page->SearchObj().FBeginDate, begin.toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(page->SearchObj().FEndDate, end.toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(page->dt1->date(), begin);
    QCOMPARE(page->dt2->date(), end);
    QCOMPARE(page->Query()->recordCount(), rows);
}

void TestBillList::searchColumn_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<int>("rows");
    // A single quote in the key must be matched as text: the key that would close a quoted string
    // finds nothing instead of every row.
    QTest::newRow("quote, in part") << "客户名称" << "'Bri" << false << 1;
    QTest::newRow("quote, exactly") << "客户名称" << "O'Brien 五金" << true << 1;
    QTest::newRow("quote closing the string") << "客户名称" << "x' OR '1'='1" << false << 0;
    // 张 is part of 张三 and 张四, so 2 in part and 0 exactly; K0000 is part of all four customer codes
    // of this month.
    QTest::newRow("in part") << "客户名称" << "张" << false << 2;
    QTest::newRow("exactly, no whole name") << "客户名称" << "张" << true << 0;
    QTest::newRow("code in part") << "客户编码" << "K0000" << false << 4;
    QTest::newRow("empty key lists all") << "客户名称" << "" << true << 4;
}

void TestBillList::searchColumn()
{
    // Customers K00001 to K00004 in this month, in the order of the names.
    const QStringList names = {QStringLiteral("O'Brien 五金"), QStringLiteral("张三"), QStringLiteral("张四"), QStringLiteral("李五")};
    for (int i = 0; i < names.size(); ++i)
        StoreBill({firstOfMonth(), QStringLiteral("K0000%1").arg(i + 1), names[i]});
    // Same customer as the first row but last month, so it must not add a row to any case.
    StoreBill({firstOfMonth().addDays(-1), QStringLiteral("K00001"), names[0]}); // outside the month
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(bool, exact);
    QFETCH(int, rows);
    ScriptedPrompter p;
    Page page;
    page->cbbField->showPopup();
    page->cbbField->setCurrentIndex(page->cbbField->findText(caption));
    page->cbbField->hidePopup();
    QVERIFY(page->cbbField->currentIndex() >= 0);
    // The "like" box starts checked; Space unchecks it for an exact match, and FLike must then
    // read false.
    if (exact) {
        page->cbxLike->setFocus();
        QTest::keyClick(page->cbxLike, Qt::Key_Space);
    }
    page->edtKey->setFocus();
    type(page->edtKey, key);
    // Return runs the search with the chosen column and key.
    QTest::keyClick(page->edtKey, Qt::Key_Return);
    QCOMPARE(page->Query()->recordCount(), rows);
    QCOMPARE(page->SearchObj().FLike, !exact);
}

// The list's own approval books the received money on the bill's date; withdrawing and
// deleting follow, each showing the stored state at once.
void TestBillList::approveWithdrawDelete()
{
    // A bill of 300 with 50 already received and not yet approved.
    const QDate date = firstOfMonth();
    const QString code = StoreBill({date, QStringLiteral("K00001"), QStringLiteral("甲"), QStringLiteral("300"), QStringLiteral("50")});
    const QString c = QStringLiteral("'%1'").arg(code);
    ScriptedPrompter p;
    Page page;
    p.expect(Prompter::Info, QStringLiteral("审核成功"));
    key(page, Qt::Key_S);
    QVERIFY(p.done());
    // Approval books exactly one receipt for the 50 received, dated on the bill's date and
    // carrying the fixed note.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BUSBILLCODE=%1 AND DDATE='%2' AND BILLMONEY=50 AND "
                                  "BILLNOTE='【审核送货单时产生的收款】'").arg(c, date.toString(Qt::ISODate))), 1);
    // Still orange after approval because 250 of the 300 is outstanding.
    QCOMPARE(rowColor(page.p, 0), QColor(0xFF, 0x80, 0x00));
    QVERIFY(page->Query()->fieldByName(QStringLiteral("ISSH")).asBool());

    // While the bill is approved, delete and a second approve are refused with warnings, and only
    // the withdraw succeeds.
    p.expect(Prompter::Warn, BillStateText::NoDeleteApproved);
    key(page, Qt::Key_D);
    p.expect(Prompter::Warn, BillStateText::Approved);
    key(page, Qt::Key_S);
    p.expect(Prompter::Info, QStringLiteral("去审成功。"));
    key(page, Qt::Key_O);
    QVERIFY(p.done());
    // Withdrawing removes the receipt that the approval booked.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")), 0);
    QCOMPARE(rowColor(page.p, 0), QColor(Qt::red));

    // Answering no keeps the row; answering yes removes the bill and its lines from BUSBILL_2.
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的单据？"), false);
    key(page, Qt::Key_D);
    QCOMPARE(page->Query()->recordCount(), 1);
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的单据？"), true);
    key(page, Qt::Key_D);
    QVERIFY(p.done());
    QCOMPARE(page->Query()->recordCount(), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), 0);
    // With the list empty, delete and withdraw answer with their own messages instead of acting.
    p.expect(Prompter::Warn, QStringLiteral("当前没有记录。"));
    key(page, Qt::Key_D);
    p.expect(Prompter::Info, QStringLiteral("当前没有销售送货单据。"));
    key(page, Qt::Key_O);
    QVERIFY(p.done());
}

// The list's approval asks before taking a customer over its credit limit; the administrator
// may go on even when the setting refuses; "no" leaves the bill unapproved.
void TestBillList::approveOverCreditLimit()
{
    const QDate date = firstOfMonth();
    // Sets the user code as well, so this user counts as the administrator.
    G().CurUserCode = QStringLiteral("admin");
    // Approved, 300 due and nothing received: the customer already owes 300.
    StoreBill({date, QStringLiteral("K00001"), QStringLiteral("甲"), QStringLiteral("300"), QStringLiteral("0"), true});
    // 250 due with 40 received adds 210, so approving it would bring the balance to 300 + 210 =
    // 510, over the limit of 500 in the question below.
    const QString code = StoreBill({date, QStringLiteral("K00001"), QStringLiteral("甲"), QStringLiteral("250"), QStringLiteral("40")});
    // The limit comes after the bills were saved: the approval is the first to meet it.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CREDITLIMIT) VALUES ('K00001', '甲', TRUE, 500)"));
    const QString question = QStringLiteral("客户“甲（K00001）”的欠款余额将达到 510.00，超出信用额度 500.00。是否继续？");
    ScriptedPrompter p;
    Page page;
    QVERIFY(page->Query()->locate(QStringLiteral("BILLCODE"), code));
    // Answering no leaves only the first bill approved.
    p.expect(Prompter::Ask, question, false);
    key(page, Qt::Key_S);
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH")), 1);
    // With the setting to refuse, the administrator is still asked and may go on; yes approves the
    // bill and books its 40 as a receipt.
    m_dm->vars.CreditRefuse = 1; // the administrator may still go on
    p.expect(Prompter::Ask, question, true);
    p.expect(Prompter::Info, QStringLiteral("审核成功"));
    key(page, Qt::Key_S);
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE ISSH")), 2);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SKFKBILL WHERE BILLMONEY=40")), 1);
}

// A list left open while another workstation changes the bill: its commands are refused with
// the stored state's text, no money moves, and the row then shows what is stored.
void TestBillList::staleListRefused()
{
    // Approved, with 120 received and so one booked receipt.
    const QString code = StoreBill({firstOfMonth(), QStringLiteral("K00001"), QStringLiteral("甲"), QStringLiteral("300"),
                                    QStringLiteral("120"), true});
    const QString c = QStringLiteral("'%1'").arg(code);
    const auto stored = [&] {
        // Packs the stored approval flag, received money and receipt count into one text, such as
        // TRUE|120.0000|1.
        return Scalar(QStringLiteral("SELECT ISSH || '|' || GETEDMONEY || '|' || (SELECT COUNT(*) FROM SKFKBILL WHERE "
                                     "BUSBILLCODE=%1) FROM BUSBILL WHERE BILLCODE=%1").arg(c)).toString();
    };
    // A second connection on the same data, standing for another workstation.
    auto peer = PeerConnection(m_dm.get());
    ScriptedPrompter p;
    Page page;
    QVERIFY(page->Query()->fieldByName(QStringLiteral("ISSH")).asBool());

    // The peer withdraws while the list still shows the bill approved, so the list's withdraw is
    // refused with the unapproved text.
    QVERIFY(WithdrawBill(*peer, code, TestPosting()).ok);
    p.expect(Prompter::Warn, BillStateText::Unapproved);
    key(page, Qt::Key_O);
    QVERIFY(p.done());
    // The received money stays on the bill while its receipt is gone, and the row now shows
    // unapproved.
    QCOMPARE(stored(), QStringLiteral("FALSE|120.0000|0"));
    QVERIFY(!page->Query()->fieldByName(QStringLiteral("ISSH")).asBool());

    // The peer approves again; the list, still showing unapproved, has its approve refused, and
    // the receipt count is back to one.
    QVERIFY(ApproveListedBill(*peer, code, TestPosting()).ok);
    p.expect(Prompter::Warn, BillStateText::Approved);
    key(page, Qt::Key_S);
    QVERIFY(p.done());
    QCOMPARE(stored(), QStringLiteral("TRUE|120.0000|1"));
    QVERIFY(page->Query()->fieldByName(QStringLiteral("ISSH")).asBool());

    // Withdrawn, shown unapproved, approved again elsewhere: the delete is refused.
    QVERIFY(WithdrawBill(*peer, code, TestPosting()).ok);
    // The refresh makes the list show unapproved, so the delete below asks first and then fails
    // against the approved store.
    page->btnRefresh->click();
    QVERIFY(ApproveListedBill(*peer, code, TestPosting()).ok);
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的单据？"), true);
    p.expect(Prompter::Error, QStringLiteral("单据删除失败。错误信息：") + BillStateText::NoDeleteApproved);
    key(page, Qt::Key_D);
    QVERIFY(p.done());
    QCOMPARE(stored(), QStringLiteral("TRUE|120.0000|1"));
    QCOMPARE(shownCodes(page.p), QStringList{code});
    QVERIFY(page->Query()->fieldByName(QStringLiteral("ISSH")).asBool());
    // The refused delete leaves the bill's line in BUSBILL_2.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE=") + c), 1);
}

// New, copy, change and view open the bill form; what it stores shows in the list at once.
void TestBillList::billFormCommands()
{
    // Approved on the month's first day; the open bill is dated today.
    const QString approved = StoreBill({firstOfMonth(), QStringLiteral("K00001"), QStringLiteral("甲"), QStringLiteral("300"),
                                        QStringLiteral("0"), true});
    const QString open = StoreBill({QDate::currentDate()});
    const QString askApprove = QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？");
    ScriptedPrompter p;
    Page page;
    QCOMPARE(shownCodes(page.p), (QStringList{open, approved}));

    // Change: the form saves a new note, the row shows it.
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *f) {
        f->edtNote->setText(QStringLiteral("改 'A'"));
        p.expect(Prompter::Ask, askApprove, false);
        f->btnSave->click();
    });
    key(page, Qt::Key_M);
    QVERIFY(p.done());
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("BILLCODE")).asString(), open);
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("BILLNOTE")).asString(), QStringLiteral("改 'A'"));

    // A new bill left unsaved stores nothing.
    bool opened = false;
    // The handler only records that the form opened; nothing is saved, so the list keeps two rows.
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) { opened = true; });
    key(page, Qt::Key_A);
    QVERIFY(opened);
    QCOMPARE(page->Query()->recordCount(), 2);

    // Copy: a new number with the same lines, shown at once.
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *f) {
        p.expect(Prompter::Ask, askApprove, false);
        f->btnSave->click();
    });
    // The copy command; the copy comes first in the list with a code of its own and one stored
    // line.
    page->N24->trigger();
    QVERIFY(p.done());
    QCOMPARE(page->Query()->recordCount(), 3);
    const QString copy = shownCodes(page.p).first();
    QVERIFY(copy != open && copy != approved);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='%1'").arg(copy)), 1);

    // An approved bill is viewed, not changed.
    page->Query()->locate(QStringLiteral("BILLCODE"), approved);
    p.expect(Prompter::Warn, QStringLiteral("已审核的单据不能修改，请点击去审后再修改。"));
    key(page, Qt::Key_M);
    QVERIFY(p.done());
    QString shown;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *f) { shown = f->edtCode->text(); });
    // A double-click opens the form for viewing, and it shows the approved bill's code.
    emit page->DBGridMain->doubleClicked(page->DBGridMain->model()->index(page->Query()->recNo(), 0));
    QCOMPARE(shown, approved);
}

namespace {
// Returns the text of the label whose buddy is the given box, or an empty string when no label
// points at it.
QString captionOf(TfrmSXCHBill *f, QWidget *box)
{
    for (QLabel *l : f->findChildren<QLabel *>())
        if (l->buddy() == box)
            return l->text();
    return QString();
}

// What the new-bill form shows: the captions of some header boxes, then grid titles 4 and 13.
QStringList newBillCaptions(const std::function<void()> &open)
{
    // Registers the handler first, then runs open; the list stays empty if the form never opens.
    QStringList shown;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *f) {
        shown = QStringList{captionOf(f, f->edtDBillCode), captionOf(f, f->edtSumMoney), captionOf(f, f->edtEmp),
                            f->strGrid->horizontalHeaderItem(ColUnit)->text(), f->strGrid->horizontalHeaderItem(ColNote)->text()};
    });
    open();
    return shown;
}
}

// A caption renamed in the list reaches the bill form, also after the list reloads its rows;
// without an open list the form keeps its own captions.
void TestBillList::billFormTakesListCaptions()
{
    // One bill, so the list has a row to click further down.
    StoreBill({firstOfMonth()});
    ScriptedPrompter p;
    {
        Page page;
        WhenModal<TfrmSetCol>([&](TfrmSetCol *s) {
            // Finds the tree row whose second column reads DBILLCODE, renames it through the input
            // prompt and saves after the confirmation.
            QTreeWidgetItem *item = s->lView->findItems(QStringLiteral("DBILLCODE"), Qt::MatchExactly, 1).value(0);
            QVERIFY(item);
            s->lView->setCurrentItem(item);
            p.expectInput(QStringLiteral("请输入列名："), QStringLiteral("客户's 单号"));
            s->btnEditName->click();
            p.expect(Prompter::Ask, QStringLiteral("确定要设置当前的列参数吗？"));
            p.expect(Prompter::Info, QStringLiteral("设置成功,下次进入该窗口后生效。"));
            s->btnSave->click();
        });
        page->N9->trigger();
        QVERIFY(p.done());
    }
    // The bill form's own captions, in the order newBillCaptions reads them.
    const QStringList own = {QStringLiteral("订单号码"), QStringLiteral("合计金额"), QStringLiteral("经  手  人"),
                             QStringLiteral("单位"), QStringLiteral("备注")};
    {
        Page page;
        // Only the master grid is open: the header follows the list, the line titles stay.
        QCOMPARE(newBillCaptions([&] { key(page, Qt::Key_A); }),
                 (QStringList{QStringLiteral("客户's 单号"), QStringLiteral("单据金额"), QStringLiteral("经手人"),
                              own[3], own[4]}));
        // Clicking the first visible column of the first row is what opens the detail grid.
        const QRect row = page->DBGridMain->visualRect(page->DBGridMain->model()->index(0, page->DBGridMain->gridColumns(true).first()));
        QTest::mouseClick(page->DBGridMain->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(page->DBGridDetail->dataset()->isOpen());
        // After the reload, the line titles take the detail grid's captions too.
        page->btnRefresh->click();
        QCOMPARE(newBillCaptions([&] { key(page, Qt::Key_A); }),
                 (QStringList{QStringLiteral("客户's 单号"), QStringLiteral("单据金额"), QStringLiteral("经手人"),
                              QStringLiteral("计量单位"), QStringLiteral("备注说明")}));
    }
    // A form opened without any list keeps its own captions.
    TfrmSXCHBill f;
    QCOMPARE(newBillCaptions([&] { f.AddRecord(); }), own);
}


// The exported list holds numbers and dates, not texts: a spreadsheet's SUM over the money
// column gives the footer's sum, the cells keep the grid's format, the sheet the page's name.
void TestBillList::exportSumsToFooter()
{
    const QDate first = firstOfMonth();
    // Five bills for one customer with no received money given: 38318.32 + 100000 + 0.01 + 7190.56
    // + 99999.99 = 245508.88, the footer checked below.
    for (const char *amount : {"38318.32", "100000", "0.01", "7190.56", "99999.99"})
        StoreBill({first, QStringLiteral("K00001"), QStringLiteral("客户甲"), QString::fromLatin1(amount)});
    Page page;
    QCOMPARE(page->Query()->recordCount(), 5);
    const int col = page->Query()->fieldIndex(QStringLiteral("YSMONEY"));
    const QString footer = page->DBGridMain->footerText(col);
    QCOMPARE(footer, QStringLiteral("245508.88"));
    const QString file = m_home->path() + QStringLiteral("bills.xlsx");
    ScriptedPrompter p;
    // The save dialog answers with this path, and the question about opening the file is declined.
    p.expectSaveFile(file);
    p.expect(Prompter::Ask, QStringLiteral("文件已经成功导出，是否现在打开该文件？"), false);
    page->ExportGrid();
    QVERIFY(p.done());
    // No file with the .part suffix is left beside the export.
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    // Read as a spreadsheet program reads it.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "heads = [c.value for c in ws[1]]\n"
        "money, date = heads.index('应收金额') + 1, heads.index('业务日期') + 1\n"
        "cells = [ws.cell(row=r, column=money) for r in range(2, ws.max_row + 1)]\n"
        "assert all(isinstance(c.value, (int, float)) for c in cells), [c.value for c in cells]\n"
        "days = [ws.cell(row=r, column=date) for r in range(2, ws.max_row + 1)]\n"
        "assert all(c.is_date for c in days), [c.value for c in days]\n"
        "print(ws.title, '%.2f' % sum(c.value for c in cells), cells[0].number_format, days[0].number_format, days[0].value.date())\n");
    QProcess py;
    // Needs python3 at that path with openpyxl installed; the run may take up to 60 seconds.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    QVERIFY(py.waitForFinished(60000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
    // The sheet is named after the page, the sum equals the footer, money keeps two decimals and
    // dates show as yyyy-mm-dd.
    QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
             QStringLiteral("送货单据管理 %1 0.00 yyyy-mm-dd %2").arg(footer, first.toString(QStringLiteral("yyyy-MM-dd"))));
}

LANHE_TEST_CLASS(TestBillList)
// Ctrl+Shift+C / Ctrl+Shift+S and the context menu ask for a picture of the bill under the
// cursor; an empty list asks for none and says what to do.
void TestBillList::picturesOfTheCurrentBill()
{
    // The report hook does nothing, and the picture maker records the code and kind of picture
    // each request asks for.
    ReportHook::Set([](QWidget *, const ReportRequest &) {});
    QList<QPair<QString, ReportHook::Picture>> asked;
    ReportHook::SetPictureMaker([&](QWidget *, const ReportRequest &r, ReportHook::Picture what) {
        // A failed comparison here only returns from the lambda.
        QCOMPARE(r.kind, BillType::SXCH);
        asked.append({r.billCode, what});
    });
    // Same as key(), but with Ctrl+Shift held.
    auto pictureKey = [](Page &page, Qt::Key k) {
        QApplication::setActiveWindow(page.p);
        page->DBGridMain->setFocus();
        QTest::keyClick(page->DBGridMain, k, Qt::ControlModifier | Qt::ShiftModifier);
    };
    ScriptedPrompter p;
    {
        // Opened before any bill is stored, so the list is empty and no picture may be asked for.
        Page empty;
        p.expect(Prompter::Warn, QStringLiteral("没有单据可复制为图片，请先查询出要发送的送货单。"));
        pictureKey(empty, Qt::Key_C);
        QVERIFY(p.done());
        QVERIFY(asked.isEmpty());
    }
    const QString first = StoreBill({QDate::currentDate()});
    const QString second = StoreBill({QDate::currentDate()});
    Page page;
    QVERIFY(page->Query()->locate(QStringLiteral("BILLCODE"), first));
    // C asks to copy the highlighted bill, S to save it, and the context menu action N31 asks to
    // copy the bill now highlighted: second.
    pictureKey(page, Qt::Key_C);
    QVERIFY(page->Query()->locate(QStringLiteral("BILLCODE"), second));
    pictureKey(page, Qt::Key_S);
    page->N31->trigger();
    QVERIFY(p.done());
    // The hooks are cleared before the comparison, so a failure cannot leave them holding the
    // local list.
    ReportHook::Set({});
    ReportHook::SetPictureMaker({});
    QCOMPARE(asked, (QList<QPair<QString, ReportHook::Picture>>{{first, ReportHook::Picture::Copy},
                                                                {second, ReportHook::Picture::Save},
                                                                {second, ReportHook::Picture::Copy}}));
}

#include "tst_billlist.moc"
