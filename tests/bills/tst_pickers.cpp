/*
 * Drives the goods, customer and employee pickers, the price-history form and the class-tree menu
 * through their widgets, and checks what each returns. Each test opens a fresh test data module in
 * a temporary home and seeds tables with direct SQL on dm->fdCon. A WhenModal callback is
 * registered before the picker is opened; it works the open dialog and copies what it sees into
 * outer variables, which are compared after the opening call returns. ScriptedPrompter
 * expectations are queued before the action that should raise each prompt, and p.done() confirms
 * they were all used.
 */
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "app/WorkPages.h"
#include "baseinfo/InputCode.h"
#include "baseinfo/UnitEditSp.h"
#include "bills/UnitQueryPrice.h"
#include "core/AppGlobals.h"
#include "forms/UnitSelectCustom.h"
#include "bills/UnitSelectSp.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitSelectEmp.h"
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// Runs a statement for its side effect only; the tests use it to seed rows and to change rights.
void exec(const QString &sql) { dm->fdCon->exec(sql); }

// Adds a class row under parent (0 makes a top class) and returns the new ID from RETURNING;
// q.next() moves onto that single row before column 0 is read. The name goes between single quotes
// as given, so callers pass names without a quote.
int addClass(const QString &table, const QString &name, int parent)
{
    DbQuery q = dm->fdCon->exec(QStringLiteral("INSERT INTO %1 (PARENTID, CLASSNAME) VALUES (%2, '%3') RETURNING ID")
                                    .arg(table).arg(parent).arg(name));
    q.next();
    return q.value(0).toInt();
}

// Searches the whole tree by substring and returns the first hit or null, so a text that is part
// of another node's text, such as 工具 inside 小工具, can match that node too.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchContains | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Right-clicks a class of the picker's tree (the root for an empty name) and chooses the n-th
// command of its menu with the keyboard.
void classCommand(TfrmSelectBase *s, const QString &cls, int n)
{
    // QVERIFY returns from this helper only, so when no item is found the caller keeps running,
    // although the test is already marked failed.
    QTreeWidgetItem *item = cls.isEmpty() ? s->tvClass->topLevelItem(0) : node(s->tvClass, cls);
    QVERIFY(item);
    // The event is aimed at the item's centre in viewport coordinates, with the matching global
    // point, so the tree resolves the right-click to that item.
    const QPoint at = s->tvClass->visualItemRect(item).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, s->tvClass->viewport()->mapToGlobal(at));
    QApplication::sendEvent(s->tvClass->viewport(), &click);
    // The menu must be the active popup right after the event; comparing it with TreeMenu fails if
    // no popup or a different one opened.
    QWidget *menu = QApplication::activePopupWidget();
    QCOMPARE(menu, static_cast<QWidget *>(s->TreeMenu));
    for (int i = 0; i < n; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Visits every record through setRecNo and sorts the trimmed values, so comparisons ignore row
// order and padding. It leaves the dataset on its last record, which is why tests that then pick a
// row set the grid's current index first.
QStringList column(Dataset *q, const QString &field)
{
    QStringList out;
    for (int r = 0; r < q->recordCount(); ++r) {
        q->setRecNo(r);
        out << q->fieldByName(field).asString().trimmed();
    }
    out.sort();
    return out;
}

}

// Qt Test fixture; each private slot runs as its own test case with its own temporary home and
// data module.
class TestPickers : public QObject
{
    Q_OBJECT
private slots:
    void goodsClassSearchAndTicks();
    void goodsEmptyAddOnTheSpotEsc();
    void goodsScanKeepsCallersCandidates();
    void customerEmptyEscEnter();
    void customerPagesAndPageSize();
    void employeePicksByEnter();
    void priceHistoryReturnsPriceBeforeDiscount();
    void classMenuAddsClassesByRights();
    void pickersMatchEitherInputCode();
};

// Four goods are seeded but F2 is inactive (SPSTATE FALSE). Clicking the top class 工具 is expected
// to also list A2 from its subclass 小工具.
void TestPickers::goodsClassSearchAndTicks()
{
    TempHome home;
    auto d = OpenTestDm();
    const int tools = addClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("工具"), 0);
    const int small = addClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("小工具"), tools);
    const int food = addClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("食品"), 0);
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE, IMCODE) VALUES ('A1', '扳手', %1, TRUE, 'BS')").arg(tools));
    // The doubled quote stores the name O'Brien, so the listing and the search are exercised on
    // data that contains a quote.
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE, IMCODE) VALUES ('A2', 'O''Brien 钳子', %1, TRUE, 'xabq')").arg(small));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE, SPCOLOR) VALUES ('F1', '饼干', %1, TRUE, 'ab色')").arg(food));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPSTATE) VALUES ('F2', '停用ab', %1, FALSE)").arg(food));

    TfrmSelectSp f;
    QStringList all, inTools, found;
    QList<int> ticked;
    WhenModal<TfrmSelectSp>([&](TfrmSelectSp *p) {
        all = column(p->Query, QStringLiteral("SPCODE"));
        // Three, not four: the inactive F2 is left out of the count.
        QCOMPARE(p->lbCount->text(), QStringLiteral("当前3条"));
        // Emits the tree's itemClicked signal directly instead of simulating a mouse click.
        p->tvClass->itemClicked(node(p->tvClass, QStringLiteral("工具")), 0);
        inTools = column(p->Query, QStringLiteral("SPCODE"));
        activateModal();
        QCOMPARE(QApplication::focusWidget(), p->edtSearch); // the picker opens ready for typing
        // Typing "old" while the grid has focus and then focusing the box is expected to clear it,
        // so each return to the search box starts empty.
        p->gdGrid->setFocus();
        p->edtSearch->setText(QStringLiteral("old"));
        p->edtSearch->setFocus();
        QVERIFY(p->edtSearch->text().isEmpty());
        // The search for "ab" is expected to return A2 (IMCODE xabq) and F1 (SPCOLOR ab色). A1
        // matches nothing, and F2 is excluded as inactive even though its name contains ab. F1
        // belongs to 食品, so the search is not limited to the class clicked before it.
        QTest::keyClicks(p->edtSearch, QStringLiteral("ab"));
        keyToFocus(Qt::Key_Return);
        found = column(p->Query, QStringLiteral("SPCODE"));
        // Down in the search box is expected to move focus into the grid.
        keyToFocus(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), p->gdGrid);
        // Select all ticks exactly the two rows the search left.
        p->btnSelectAll->click();
        QCOMPARE(p->SelectedRows().size(), 2);
        p->btnClearAll->click();
        // With every tick cleared, Return on row 1 is expected to make the current row the choice,
        // so SelectedRows() reads {1} and FIsSelect is set.
        p->gdGrid->setCurrentIndex(p->gdGrid->model()->index(1, 0));
        keyToFocus(Qt::Key_Return);
        ticked = p->SelectedRows();
    });
    f.ShowSpInfo(QStringLiteral("XS"));
    QCOMPARE(all, QStringList({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("F1")}));
    QCOMPARE(inTools, QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    QCOMPARE(found, QStringList({QStringLiteral("A2"), QStringLiteral("F1")}));
    QVERIFY(f.FIsSelect);
    QCOMPARE(ticked, QList<int>{1});
}

// Needs an admin user and the registered add forms so that btnAddUnit can open the goods editor
// from inside the picker.
void TestPickers::goodsEmptyAddOnTheSpotEsc()
{
    TempHome home;
    auto d = OpenTestDm();
    G().CurUserCode = QStringLiteral("admin");
    WorkPages::RegisterAddForms();
    const int cls = addClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("工具"), 0);
    ScriptedPrompter p;
    TfrmSelectSp f;
    WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) {
        // With no goods, Select should warn and keep the picker open rather than close it.
        p.expect(Prompter::Warn, QStringLiteral("没有商品信息。"));
        s->btnSelect->click();
        QVERIFY(s->isVisible());
        QVERIFY(s->btnAddUnit->isEnabled());
        // This inner callback is registered before btnAddUnit is clicked, so it drives the editor
        // that the click opens. The class box takes "ID)name" text, built from the ID that
        // addClass returned.
        WhenModal<TfrmEditSp>([&](TfrmEditSp *e) {
            e->edtName->setText(QStringLiteral("新锤子"));
            e->cbbCls->setText(QStringLiteral("%1)工具").arg(cls));
            p.expect(Prompter::Info, QStringLiteral("保存成功，可继续录入下笔记录。"));
            e->btnSave->click();
        });
        s->btnAddUnit->click();
        // The new goods item shows up in the picker's query without reopening it, and fdSpInfo is
        // closed again afterwards.
        QCOMPARE(column(s->Query, QStringLiteral("SPNAME")), QStringList{QStringLiteral("新锤子")});
        QVERIFY(!dm->fdSpInfo->isOpen());
        s->gdGrid->setFocus();
        // Escape from the grid closes the picker without a choice, which is why FIsSelect stays
        // false below.
        keyToFocus(Qt::Key_Escape);
        QVERIFY(!s->isVisible());
    });
    f.ShowSpInfo(QStringLiteral("XS"));
    QVERIFY(!f.FIsSelect);
    QVERIFY(p.done());
}

// With bIsSnScan set, the picker is expected to list the rows the caller already opened in
// fdSelectSP (the two items sharing SPSN 690) instead of running its own query, so A3 is never
// listed.
void TestPickers::goodsScanKeepsCallersCandidates()
{
    TempHome home;
    auto d = OpenTestDm();
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN) VALUES ('A1', '甲', '690')"));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN) VALUES ('A2', '乙', '690')"));
    exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSN) VALUES ('A3', '丙', '691')"));
    dm->fdSelectSP->setSql(QStringLiteral("SELECT * FROM ZLSPINFO WHERE SPSN='690' ORDER BY SPCODE"));
    dm->fdSelectSP->open();
    TfrmSelectSp f;
    f.bIsSnScan = true;
    QStringList listed;
    WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) {
        listed = column(s->Query, QStringLiteral("SPCODE"));
        s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(1, 0));
        s->gdGrid->setFocus();
        keyToFocus(Qt::Key_Return);
    });
    f.ShowSpInfo(QStringLiteral("XS"));
    QCOMPARE(listed, QStringList({QStringLiteral("A1"), QStringLiteral("A2")}));
    QVERIFY(f.FIsSelect);
    // Row 1 of the caller's list is the one returned, and ShowSpInfo records its bill-type
    // argument in FBillType.
    QCOMPARE(f.SelectedRows(), QList<int>{1});
    QCOMPARE(f.FBillType, QStringLiteral("XS"));
}

void TestPickers::customerEmptyEscEnter()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter p;
    TfrmSelectCustom f;
    WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) {
        // A single warning is queued for Return on the empty grid; the test then expects the
        // dialog to still be open after Escape.
        p.expect(Prompter::Warn, QStringLiteral("没有客户信息。"));
        s->gdGrid->setFocus();
        keyToFocus(Qt::Key_Return);
        keyToFocus(Qt::Key_Escape);
        QVERIFY(s->isVisible());
        // Rows are inserted while the dialog is open, so the following search must read the table
        // again to find them.
        exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CUSMAN) VALUES ('K1', '甲公司', TRUE, 'Wang5')"));
        exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE) VALUES ('K2', '乙公司', TRUE)"));
        exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CUSMAN) VALUES ('K3', '王五停用', FALSE, 'Wang5')"));
        activateModal();
        s->edtSearch->setFocus();
        // "ang5" is expected to match only K1, through its CUSMAN value Wang5. K3 has the same
        // CUSMAN but is inactive, and K2 has no CUSMAN.
        QTest::keyClicks(s->edtSearch, QStringLiteral("ang5"));
        keyToFocus(Qt::Key_Return);
        QCOMPARE(column(s->Query, QStringLiteral("CUSCODE")), QStringList{QStringLiteral("K1")});
        s->gdGrid->setFocus();
        keyToFocus(Qt::Key_Return);
    });
    f.exec();
    QVERIFY(f.FIsSelect);
    // After the picker closes, fdSelectCustom is expected to sit on the chosen customer's record.
    QCOMPARE(dm->fdSelectCustom->fieldByName(QStringLiteral("CUSNAME")).asString().trimmed(), QStringLiteral("甲公司"));
    QVERIFY(p.done());
}

void TestPickers::customerPagesAndPageSize()
{
    TempHome home;
    auto d = OpenTestDm();
    for (int n = 1; n <= 3; ++n)
        exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME) VALUES ('K%1', '客户%1')").arg(n));
    ScriptedPrompter p;
    TfrmSelectCustom f;
    QStringList seen;
    WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) {
        // The page-size command asks for a number; answering "2" splits the three customers into
        // pages of two.
        p.expectInput(QStringLiteral("请输入每页显示的行数,视个人电脑网络环境而定\n\r"
                                     "建议取值500以下，大于此数值容易造成加载过慢或死机等"),
                      QStringLiteral("2"));
        s->btnModPage->click();
        QCOMPARE(s->lbTotal->text(), QStringLiteral("每页2条"));
        // page text, codes shown, after each command
        const QList<std::pair<QPushButton *, QString>> steps = {
            {s->btnNextPage, QStringLiteral("第2页:K3")}, {s->btnNextPage, QStringLiteral("第3页:")},
            {s->btnNextPage, QStringLiteral("第3页:")},   {s->btnUpPage, QStringLiteral("第2页:K3")},
            {s->btnUpPage, QStringLiteral("第1页:K1,K2")}, {s->btnUpPage, QStringLiteral("第1页:K1,K2")}};
        // Worked trace with a page size of 2: Next goes to page 2 (K3), then to page 3, which is
        // empty, and a further Next stays on page 3. Up then goes back to page 2 and page 1 (K1,
        // K2), where it stops.
        for (const auto &[button, expected] : steps) {
            button->click();
            // The page label and the listed codes are joined into one string, so a single
            // comparison checks both.
            seen << s->lbPage->text() + QLatin1Char(':') + column(s->Query, QStringLiteral("CUSCODE")).join(QLatin1Char(','));
            QCOMPARE(seen.last(), expected);
        }
    });
    f.exec();
    QCOMPARE(seen.size(), 6);
    // The chosen page size is expected to be saved under SysSet/iPageSize_Select.
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("iPageSize_Select"), 0), 2);
    QVERIFY(p.done());
}

// E1 has class 0 and E2 belongs to 班组, a child of 门店; E3 is inactive and is never listed.
void TestPickers::employeePicksByEnter()
{
    TempHome home;
    auto d = OpenTestDm();
    const int shop = addClass(QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("门店"), 0);
    const int team = addClass(QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("班组"), shop);
    exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE, CLASSID) VALUES ('E1', '张三', TRUE, 0)"));
    exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE, CLASSID) VALUES ('E2', '李四', TRUE, %1)").arg(team));
    exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSTATE, CLASSID) VALUES ('E3', '离职', FALSE, %1)").arg(team));
    TfrmSelectEmp f;
    WhenModal<TfrmSelectEmp>([&](TfrmSelectEmp *s) {
        QCOMPARE(column(s->Query, QStringLiteral("EMPCODE")), QStringList({QStringLiteral("E1"), QStringLiteral("E2")}));
        // Changing the current item alone, with no click signal, is expected to filter the list.
        // Choosing 门店 lists E2 from its subclass, while E1 with class 0 appears only for the root.
        s->tvClass->setCurrentItem(node(s->tvClass, QStringLiteral("门店")));
        QCOMPARE(column(s->Query, QStringLiteral("EMPCODE")), QStringList{QStringLiteral("E2")});
        // Escape at this point is expected to leave the dialog open; only the Return on the grid
        // below ends it with a choice.
        keyToFocus(Qt::Key_Escape);
        QVERIFY(s->isVisible());
        s->gdGrid->setFocus();
        s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(0, 0));
        keyToFocus(Qt::Key_Return);
    });
    f.exec();
    QVERIFY(f.FIsSelect);
    QCOMPARE(dm->fdSelectEmp->fieldByName(QStringLiteral("EMPNAME")).asString().trimmed(), QStringLiteral("李四"));
}

void TestPickers::priceHistoryReturnsPriceBeforeDiscount()
{
    TempHome home;
    auto d = OpenTestDm();
    const QDate day = QDate::currentDate();
    // Inserts a bill header and one line with bound parameters, so a customer code with a quote
    // such as K'1 needs no escaping.
    auto bill = [&](const QString &code, const QString &cus, const QDate &date, const QString &sp, const QString &price) {
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSCODE, BILLMAN, DDATE) VALUES (:b, 'XS', :c, '张三', :d)"),
                        {{QStringLiteral("b"), code}, {QStringLiteral("c"), cus}, {QStringLiteral("d"), date}});
        dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPQTY, SPPRICE, JKPRICE) VALUES (:b, 1, :s, 1, :p, 1)"),
                        {{QStringLiteral("b"), code}, {QStringLiteral("s"), sp}, {QStringLiteral("p"), price}});
    };
    bill(QStringLiteral("B1"), QStringLiteral("K'1"), day, QStringLiteral("S1"), QStringLiteral("8.5"));
    bill(QStringLiteral("B2"), QStringLiteral("K2"), day, QStringLiteral("S1"), QStringLiteral("7"));
    bill(QStringLiteral("B3"), QStringLiteral("K'1"), day, QStringLiteral("S2"), QStringLiteral("6"));
    bill(QStringLiteral("B4"), QStringLiteral("K'1"), day.addMonths(-2), QStringLiteral("S1"), QStringLiteral("5"));

    ScriptedPrompter p;
    TfrmQueryPrice f;
    // The form is used without exec; its methods and buttons are called directly. Only B1 matches
    // goods S1, customer K'1 and the default date range. B2 belongs to another customer, B3 to
    // other goods, and B4 is two months old.
    f.LoadRecent(QStringLiteral("S1"), QStringLiteral("K'1"));
    QCOMPARE(column(dm->fdQueryPrice, QStringLiteral("BILLCODE")), QStringList{QStringLiteral("B1")});
    // Moving the start date back three months brings B4 into the range.
    f.dt1->setDate(day.addMonths(-3));
    f.btnQuery->click();
    QCOMPARE(column(dm->fdQueryPrice, QStringLiteral("BILLCODE")), QStringList({QStringLiteral("B1"), QStringLiteral("B4")}));
    // A range from tomorrow to the day after holds no bills, so Select only shows a message and
    // FstrPrice stays empty.
    f.dt1->setDate(day.addDays(1));
    f.dt2->setDate(day.addDays(2));
    f.btnQuery->click();
    p.expect(Prompter::Info, QStringLiteral("没有数据可选择。"));
    f.btnSelect->click();
    QVERIFY(f.FstrPrice.isEmpty());
    f.LoadRecent(QStringLiteral("S1"), QStringLiteral("K'1"));
    f.gdGrid->setCurrentIndex(f.gdGrid->model()->index(0, 0));
    f.btnSelect->click();
    // Choosing B1 returns its SPPRICE, 8.5, as text, and the query dataset is closed after the
    // choice.
    QCOMPARE(f.FstrPrice.toDouble(), 8.5);
    QVERIFY(!dm->fdQueryPrice->isOpen());
    QVERIFY(p.done());
}

void TestPickers::classMenuAddsClassesByRights()
{
    TempHome home;
    auto d = OpenTestDm();
    exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE) VALUES ('K1', '甲公司', TRUE)"));
    const QString prompt = QStringLiteral("请输入该分类下的不同名称分类：");
    ScriptedPrompter p;
    TfrmSelectCustom f;
    QStringList listed;
    WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) {
        QCOMPARE(s->tvClass->toolTip(), QStringLiteral("右键可进行类别的操作：新增、修改等"));
        p.expectInput(prompt, QStringLiteral("O'Neil 批发"));
        // Command index 2 on the root adds a top class. The name contains a quote, which must
        // reach the table as is; the SQL below matches it with the quote doubled.
        classCommand(s, QString(), 2); // 新增下级分类 on the root: a top class
        p.expectInput(prompt, QStringLiteral("零售"));
        classCommand(s, QStringLiteral("O'Neil 批发"), 2); // on the class clicked
        QTreeWidgetItem *added = node(s->tvClass, QStringLiteral("零售"));
        QVERIFY(added && added->parent());
        QCOMPARE(added->parent()->text(0), QStringLiteral("O'Neil 批发"));
        // After the adds, the current item is back at the root, and the list shows every customer.
        QCOMPARE(s->tvClass->currentItem(), s->tvClass->topLevelItem(0));
        listed = column(s->Query, QStringLiteral("CUSCODE"));
        // The menu key (the platform sends the tree a keyboard context event) opens the menu too.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1));
        QApplication::sendEvent(s->tvClass, &menuKey);
        QCOMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(s->TreeMenu));
        QTest::keyClick(s->TreeMenu, Qt::Key_Escape);
    });
    f.exec();
    QVERIFY(p.done());
    QCOMPARE(listed, QStringList{QStringLiteral("K1")}); // the root again lists every customer
    const int top = Scalar(QStringLiteral("SELECT ID FROM ZLCUSTOMCLASS WHERE PARENTID=0 AND CLASSNAME='O''Neil 批发'")).toInt();
    QVERIFY(top > 0);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOMCLASS WHERE PARENTID=%1 AND CLASSNAME='零售'").arg(top)).toInt(), 1);

    // An operator without the customers' "分类操作" may only reload the tree; goods classes stay open.
    exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USESTATE) VALUES ('E1', '张伟', 1)"));
    // E1 receives every module right, and then the class-operation button under the customer
    // module is turned off.
    exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                        "SELECT 'E1', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, 1 FROM ZLFUNMODULE"));
    exec(QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=0 WHERE USERCODE='E1' AND MODULEENNAME='btnClass' "
                        "AND UPKEY=(SELECT MAINKEY FROM ZLFUNMODULE WHERE MODULEENNAME='mmCustom')"));
    // The forms are built while E1 is current. Restoring the user before the checks shows that the
    // action states were set while E1 was current, not read again on each check.
    const QString before = G().CurUserCode;
    G().CurUserCode = QStringLiteral("E1");
    QMenuBar bar;
    d->MenuPop(&bar);
    TfrmSelectCustom customers;
    TfrmSelectSp goods;
    G().CurUserCode = before;
    // All four class-editing actions are disabled for E1, while reload stays enabled. The goods
    // picker's actions are governed by a different module, so its add command stays enabled.
    for (QAction *a : {customers.mmRootAdd, customers.mmSubAdd, customers.mmEditClass, customers.mmDelClass})
        QVERIFY(!a->isEnabled());
    QVERIFY(customers.mmRefreshClass->isEnabled());
    QVERIFY(goods.mmSubAdd->isEnabled());
}

// Each picker's search box finds a name by its first input code or by the one read phrase by
// phrase: 空调 by KT, 厦门 by XM, the surname 曾 by Z.
void TestPickers::pickersMatchEitherInputCode()
{
    TempHome home;
    auto d = OpenTestDm();
    // Stores both input codes for each name, the first from GetIMCode and the second from
    // IMCode2Value, using bound values. Each row is marked active with TRUE in the third listed
    // column.
    const auto add = [](const QString &table, const QString &columns, const QString &code, const QString &name) {
        const QString im = GetIMCode(name);
        dm->fdCon->exec(QStringLiteral("INSERT INTO %1 (%2, IMCODE, IMCODE2) VALUES (:c, :n, TRUE, :i, :i2)").arg(table, columns),
                        {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("i"), im},
                         {QStringLiteral("i2"), IMCode2Value(name, im)}});
    };
    const QString goods = QStringLiteral("SPCODE, SPNAME, SPSTATE"), customers = QStringLiteral("CUSCODE, CUSNAME, CUSSTATE"),
                  employees = QStringLiteral("EMPCODE, EMPNAME, EMPSTATE");
    add(QStringLiteral("ZLSPINFO"), goods, QStringLiteral("A1"), QStringLiteral("格力空调"));
    add(QStringLiteral("ZLSPINFO"), goods, QStringLiteral("A2"), QStringLiteral("空气滤芯"));
    add(QStringLiteral("ZLCUSTOM"), customers, QStringLiteral("K1"), QStringLiteral("厦门建材行"));
    add(QStringLiteral("ZLCUSTOM"), customers, QStringLiteral("K2"), QStringLiteral("深圳五金"));
    add(QStringLiteral("ZLEMPLOYEE"), employees, QStringLiteral("E1"), QStringLiteral("曾伟"));
    add(QStringLiteral("ZLEMPLOYEE"), employees, QStringLiteral("E2"), QStringLiteral("张伟"));
    add(QStringLiteral("ZLEMPLOYEE"), employees, QStringLiteral("E3"), QStringLiteral("李强"));

    // Types a key into the search box and records the result. It then picks row 0 and presses
    // Return, so the picker closes and the opening call returns.
    const auto search = [](TfrmSelectBase *s, const QString &key, const QString &field) {
        activateModal();
        s->edtSearch->setFocus();
        QTest::keyClicks(s->edtSearch, key);
        keyToFocus(Qt::Key_Return);
        const QStringList found = column(s->Query, field);
        s->gdGrid->setFocus();
        s->gdGrid->setCurrentIndex(s->gdGrid->model()->index(0, 0));
        keyToFocus(Qt::Key_Return);
        return found;
    };
    QStringList found;
    {
        TfrmSelectSp f;
        // The lowercase "kt" is expected to find A1 only, so the match ignores case; 空气滤芯 is not
        // matched.
        WhenModal<TfrmSelectSp>([&](TfrmSelectSp *s) { found = search(s, QStringLiteral("kt"), QStringLiteral("SPCODE")); });
        f.ShowSpInfo(QStringLiteral("XS"));
        QCOMPARE(found, QStringList{QStringLiteral("A1")});
    }
    // A fresh customer picker is opened for each key, and both keys are expected to find only K1.
    for (const QString &key : {QStringLiteral("XM"), QStringLiteral("SM")}) {
        TfrmSelectCustom f;
        WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) { found = search(s, key, QStringLiteral("CUSCODE")); });
        f.exec();
        QCOMPARE(found, QStringList{QStringLiteral("K1")});
    }
    {
        TfrmSelectEmp f;
        WhenModal<TfrmSelectEmp>([&](TfrmSelectEmp *s) { found = search(s, QStringLiteral("ZW"), QStringLiteral("EMPCODE")); });
        f.exec();
        // "ZW" is expected to match both 曾伟 and 张伟, but not 李强.
        QCOMPARE(found, QStringList({QStringLiteral("E1"), QStringLiteral("E2")}));
    }
}

LANHE_TEST_CLASS(TestPickers)
#include "tst_pickers.moc"
