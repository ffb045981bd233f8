/*
 * GUI tests of the goods list page, the goods edit form, the type lists and the menu entries, run
 * against a fresh database per test. Each test queues the messages it expects on a
 * ScriptedPrompter before the click that shows them, and checks p.done() afterwards so that every
 * queued message was used. Edit forms open through exec(), so the WhenModal callback that drives a
 * form must be registered before the button that opens it is clicked. Results are checked both on
 * the widgets and by querying the tables directly.
 */
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "../admin/AdminTestSupport.h"
#include "core/AppGlobals.h"
#include "app/WorkPages.h"
#include "baseinfo/UnitEditSp.h"
#include "baseinfo/UnitEditType.h"
#include "baseinfo/UnitGroup.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitClassSelect.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// Same format as AddManyGoods, so code(8) is "S00008" and matches the SQL literals below.
QString code(int n) { return QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0')); }

// A shown goods list, freed with the fixture.
struct SpPage
{
    // The page is shown at once so that its grid loads and lays out as in use.
    SpPage() : p(new TfrmZlSp) { p->show(); }
    // Deleting through QPointer makes this a no-op when the page was already destroyed, since
    // delete on a null pointer does nothing.
    ~SpPage() { delete p.data(); }
    TfrmZlSp *operator->() const { return p; }
    QPointer<TfrmZlSp> p;
};

// Rows are added to the current selection, never replacing it; callers clear the selection first
// when they need a fresh set.
void selectRows(DbGrid *grid, const QList<int> &rows)
{
    for (int r : rows)
        grid->selectionModel()->select(grid->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QColor textColor(DbGrid *grid, int row)
{
    // Reads the colour of column 0 only; a row without a foreground role gives an invalid QColor.
    return grid->model()->data(grid->model()->index(row, 0), Qt::ForegroundRole).value<QColor>();
}

// Texts compared with what the form passes to the prompter; the first ends with the form staying
// open for the next record, the second with it closing.
const QString Saved = QStringLiteral("保存成功，可继续录入下笔记录。");
const QString SavedClosing = QStringLiteral("保存成功，即将关闭该窗口。");
const QString NewCodePrompt = QStringLiteral("请输入一个新的编码");
}

class TestGoods : public QObject
{
    Q_OBJECT
private slots:
    void consecutiveCodesCarryBoxesOver();
    void refusalsBeforeWriting();
    void editKeepsExactPrices();
    void editDisableAndHide();
    // Qt Test pairs this with priceBoxes by name and runs priceBoxes once per row added here.
    void priceBoxes_data();
    void priceBoxes();
    void codeChangeReachesBillLines();
    void deleteRefusedWhenUsed();
    void batchStateOnThePageOnly();
    void batchOnManyTickedRows();
    void typeListsPickAndMaintain();
    void listReadableAtFirstSight();
    void rightsReachThePages();
    void menuEntries();
    void closingAsksToSave();
};

void TestGoods::consecutiveCodesCarryBoxesOver()
{
    TempHome home;
    auto d = OpenBaseDm();
    // With automatic codes on and seven rows S00001..S00007, the form proposes S00008 and counts
    // up after each save.
    d->vars.AutoSpCode = 1;
    for (int n = 1; n <= 7; ++n)
        AddGoods(code(n), QStringLiteral("旧%1").arg(n));
    const int drinks = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("饮料"));
    ScriptedPrompter p;
    SpPage page;
    QCOMPARE(page->Query()->recordCount(), 7);
    // Runs inside the exec() started by btnAdd below; every check and save here happens while the
    // form is modal.
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        QCOMPARE(f->edtCode->text(), code(8));
        QVERIFY(!f->edtCode->isEnabled());
        QVERIFY(f->btnAutoCode->isChecked());
        QVERIFY(f->btnEditCode->isHidden());
        QCOMPARE(f->cbbState->currentText(), QStringLiteral("启用"));
        f->edtName->setText(QStringLiteral("银行存款"));
        // The IM code box is filled from the name as soon as the name is set, without a save.
        QCOMPARE(f->edtIMCode->text(), QStringLiteral("YHCK"));
        // Class boxes hold "<id>)<name>", so the class id written to CLASSID is the number before
        // the parenthesis.
        f->cbbCls->setText(QStringLiteral("%1)饮料").arg(drinks));
        f->edtKG->setText(QStringLiteral("500ml"));
        f->edtPinPai->setText(QStringLiteral("岚禾"));
        f->edtColor->setText(QStringLiteral("红"));
        f->edtDW->setText(QStringLiteral("箱"));
        f->edtSn->setText(QStringLiteral("6901234"));
        f->edtInPrice->setText(QStringLiteral("1.5"));
        f->edtOutPrice->setText(QStringLiteral("2"));
        // Stored in SPFIELD2 at two decimals, so 3.456 comes back as 3.46 in the check below.
        f->edtOutPrice3->setText(QStringLiteral("3.456"));
        f->edtRemark->setText(QStringLiteral("备注"));
        // Queued before the click because the form reports the save synchronously inside it.
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
        // The next record: a new code; name, barcode, prices and remark empty; the picked boxes kept.
        QCOMPARE(f->edtCode->text(), code(9));
        for (QLineEdit *e : {f->edtName, f->edtSn, f->edtInPrice, f->edtOutPrice, f->edtOutPrice2, f->edtOutPrice3,
                             f->edtRemark, f->edtIMCode})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(f->cbbCls->text(), QStringLiteral("%1)饮料").arg(drinks));
        QCOMPARE(f->edtKG->text(), QStringLiteral("500ml"));
        QCOMPARE(f->edtPinPai->text(), QStringLiteral("岚禾"));
        QCOMPARE(f->edtColor->text(), QStringLiteral("红"));
        QCOMPARE(f->edtDW->text(), QStringLiteral("箱"));
        f->edtName->setText(QStringLiteral("中国"));
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
        QCOMPARE(f->edtCode->text(), code(10));
    });
    page->btnAdd->click();
    QVERIFY(p.done());
    // One string over all columns: SPINPRICE and SPOUTPRICE keep four decimals, SPFIELD1 and
    // SPFIELD2 two, the untouched edtOutPrice2 becomes 0.00, SPLOW and SPHI default to zero, and
    // OPERMAN is the trimmed user name.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME||'/'||IMCODE||'/'||CLASSID||'/'||SPKG||'/'||SPPINPAI||'/'||SPCOLOR||'/'||SPDW||'/'||SPSN"
                                   "||'/'||SPINPRICE||'/'||SPOUTPRICE||'/'||SPFIELD1||'/'||SPFIELD2||'/'||SPNOTE||'/'||SPLOW||'/'||SPHI"
                                   "||'/'||OPERMAN FROM ZLSPINFO WHERE SPCODE='S00008'")).toString(),
             QStringLiteral("银行存款/YHCK/%1/500ml/岚禾/红/箱/6901234/1.5000/2.0000/0.00/3.46/备注/0.0000/0.0000/张会计").arg(drinks));
    // The second record left its prices empty, so every price column is zero while class and unit
    // came over from the first.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME||'/'||CLASSID||'/'||SPDW||'/'||SPINPRICE||'/'||SPOUTPRICE||'/'||SPFIELD1||'/'||SPFIELD2"
                                   " FROM ZLSPINFO WHERE SPCODE='S00009'")).toString(),
             QStringLiteral("中国/%1/箱/0.0000/0.0000/0.00/0.00").arg(drinks));
    // A new row is enabled and has INPUTDATE equal to LASTDATE, held as 19 characters, that is to
    // whole seconds.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE='S00009' AND SPSTATE AND INPUTDATE = LASTDATE AND CHAR_LENGTH(INPUTDATE) = 19")), 1);
    QCOMPARE(page->Query()->recordCount(), 9); // the list shows the new rows at once
}

void TestGoods::refusalsBeforeWriting()
{
    TempHome home;
    auto d = OpenBaseDm();
    // Code box left editable; the next two settings make a duplicate name or a duplicate size a
    // refusal.
    d->vars.AutoSpCode = 0;
    d->vars.SameSpName = 1;
    d->vars.SameSpKg = 1;
    // The existing row A1 / 扳手 / 大号 is what the code, name and size steps collide with.
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPKG) VALUES ('A1', '扳手', '大号')"));
    const int tools = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("工具"));
    ScriptedPrompter p;
    SpPage page;
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        QVERIFY(f->edtCode->isEnabled());
        QVERIFY(!f->btnAutoCode->isChecked());
        struct Step { QString code, name, cls, kg, message; };
        // Each step sets all four boxes, so a value from an earlier step never carries into a
        // later one; the order follows the order of the form's checks.
        const QList<Step> steps = {
            {QString(), QStringLiteral("x"), QStringLiteral("1)c"), QString(), QStringLiteral("商品编码不能为空。")},
            {QStringLiteral("A2"), QStringLiteral("  "), QStringLiteral("1)c"), QString(), QStringLiteral("商品名称不能为空。")},
            {QStringLiteral("A2"), QStringLiteral("钳子"), QString(), QString(), QStringLiteral("该商品所属类别不能为空。")},
            {QStringLiteral("A1"), QStringLiteral("钳子"), QStringLiteral("1)c"), QString(),
             QStringLiteral("注：商品编号具有唯一性，不能重复。系统已存在了相同的商品资料编码，请重新录入。")},
            {QStringLiteral("A2"), QStringLiteral("扳手"), QStringLiteral("1)c"), QString(), QStringLiteral("已存在相同商品名称， 不能录入。")},
            {QStringLiteral("A2"), QStringLiteral("钳子"), QStringLiteral("1)c"), QStringLiteral("大号"), QStringLiteral("已存在相同商品规格， 不能录入。")},
        };
        for (const Step &s : steps) {
            f->edtCode->setText(s.code);
            f->edtName->setText(s.name);
            f->cbbCls->setText(s.cls);
            f->edtKG->setText(s.kg);
            p.expect(Prompter::Warn, s.message);
            f->btnSave->click();
            // Checked per step, so each click produced exactly its one warning and nothing else.
            QVERIFY2(p.done(), qPrintable(s.message));
        }
        // The checks above filled the empty prices with 0 and wrote nothing.
        QCOMPARE(f->edtOutPrice->text(), QStringLiteral("0"));
        QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
        // "停用" answered no keeps the form open and stores nothing.
        f->edtKG->setText(QStringLiteral("小号"));
        // A real class, so that the disable question is the only thing left to stop the save.
        f->cbbCls->setText(QStringLiteral("%1)工具").arg(tools));
        f->cbbState->setCurrentText(QStringLiteral("停用"));
        p.expect(Prompter::Ask, QStringLiteral("是否真的要停用该商品资料？停用后将不能在业务单据中使用本商品资料，继续吗？"), false);
        f->btnSave->click();
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        QCOMPARE(f->edtName->text(), QStringLiteral("钳子"));
        QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
        // Yes stores it disabled.
        p.expect(Prompter::Ask, QStringLiteral("是否真的要停用该商品资料？停用后将不能在业务单据中使用本商品资料，继续吗？"), true);
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
        QVERIFY(p.done());
    });
    page->btnAdd->click();
    // The duplicate-size step wrote nothing, so A2 exists only once, disabled.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE='A2' AND SPSTATE = FALSE")), 1);
}

// Prices the engine holds exactly are shown exactly and survive a save that changes only the name.
void TestGoods::editKeepsExactPrices()
{
    TempHome home;
    auto d = OpenBaseDm();
    AddGoods(code(1), QStringLiteral("大件"), AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("五金")));
    // Values at the far ends of the price columns' precision; the save below touches only the name
    // and must write them back unchanged.
    Exec(QStringLiteral("UPDATE ZLSPINFO SET SPINPRICE=100000, SPOUTPRICE=200000, SPLOW=0.0001, SPHI=922337203685477.5807"));
    ScriptedPrompter p;
    SpPage page;
    // The list shows prices at two decimals whatever the stored scale.
    QCOMPARE(page->Query()->displayText(0, page->Query()->fieldIndex(QStringLiteral("SPINPRICE"))), QStringLiteral("100000.00"));
    QCOMPARE(page->Query()->displayText(0, page->Query()->fieldIndex(QStringLiteral("SPOUTPRICE"))), QStringLiteral("200000.00"));
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        QCOMPARE(f->edtInPrice->text(), QStringLiteral("100000.00"));
        f->edtName->setText(QStringLiteral("大件（改）"));
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    // Edits the current row, the only one here.
    page->btnMod->click();
    QVERIFY(p.done());
    // Four-decimal columns show that nothing was rounded by the round trip through the two-decimal
    // boxes.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME || '|' || SPINPRICE || '|' || SPOUTPRICE || '|' || SPLOW || '|' || SPHI FROM ZLSPINFO")).toString(),
             QStringLiteral("大件（改）|100000.0000|200000.0000|0.0001|922337203685477.5807"));
}

void TestGoods::editDisableAndHide()
{
    TempHome home;
    auto d = OpenBaseDm();
    const int drinks = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("饮料"));
    AddGoods(code(1), QStringLiteral("可乐"), drinks);
    AddGoods(code(2), QStringLiteral("雪碧"), drinks);
    // A stored caption for SPNAME, which both the list column and the form label must show.
    Exec(QStringLiteral("INSERT INTO SYSFIELDINFO VALUES ('ZLSPINFO', 'SPNAME', '品名')"));
    auto d2 = OpenBaseDm(); // stored captions are read at start
    ScriptedPrompter p;
    SpPage page;
    QCOMPARE(page->DBGrid->caption(page->DBGrid->datasetModel()->columnOf(QStringLiteral("SPNAME"))), QStringLiteral("品名"));
    QCOMPARE(page->Query()->displayText(0, page->Query()->fieldIndex(QStringLiteral("SPOUTPRICE"))), QStringLiteral("2.50"));
    // Zero-based, so this selects S00002 for the edit below.
    page->Query()->setRecNo(1);
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        QCOMPARE(f->windowTitle(), QStringLiteral("修改记录"));
        QCOMPARE(f->edtCode->text(), code(2));
        QVERIFY(!f->edtCode->isEnabled());
        // In edit mode the code can only be changed through btnEditCode, so the automatic-code
        // switch is disabled.
        QVERIFY(!f->btnAutoCode->isEnabled());
        QVERIFY(f->btnEditCode->isVisible());
        QCOMPARE(f->cbbCls->text(), QStringLiteral("%1)饮料").arg(drinks));
        QCOMPARE(f->edtInPrice->text(), QStringLiteral("1.50"));
        // edtOutPrice2 shows SPFIELD1, which AddGoods seeds with '3.00'.
        QCOMPARE(f->edtOutPrice2->text(), QStringLiteral("3.00"));
        QCOMPARE(f->cbbState->currentText(), QStringLiteral("启用"));
        // The label follows the list's caption.
        QCOMPARE(f->findChild<QLabel *>(QStringLiteral("lbSPNAME"))->text(), QStringLiteral("品名"));
        f->cbbState->setCurrentText(QStringLiteral("停用"));
        p.expect(Prompter::Ask, QStringLiteral("是否真的要停用该商品资料？停用后将不能在业务单据中使用本商品资料，继续吗？"), true);
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
        // The closing save message means the form is gone once the click returns.
        QVERIFY(!f->isVisible());
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE='S00002' AND SPSTATE = FALSE AND OPERMAN='张会计'")), 1);
    // Disabled rows are drawn grey, enabled rows in some other colour.
    QCOMPARE(textColor(page->DBGrid, 1), QColor(128, 128, 128));
    QVERIFY(textColor(page->DBGrid, 0) != QColor(128, 128, 128));

    // "不显示已停用商品" hides it and is remembered.
    page->btnState->click();
    QCOMPARE(page->Query()->recordCount(), 1);
    QCOMPARE(d2->vars.SpState, 1);
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("SpState"), 0), 1);
    // A refresh keeps the filter, so the hidden row stays hidden.
    page->btnRefresh->click();
    QCOMPARE(page->Query()->recordCount(), 1);
    page->btnState->click();
    QCOMPARE(page->Query()->recordCount(), 2);
    // The default 1 makes this pass only if 0 was actually written.
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("SpState"), 1), 0);
}

void TestGoods::priceBoxes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Minus signs and letters are dropped, a second decimal point is dropped, and so are blanks
    // and commas.
    QTest::newRow("minus and letters") << "-1a2.5" << "12.5";
    QTest::newRow("second point") << "3.4.5" << "3.45";
    QTest::newRow("blank and comma") << " 7,0" << "70";
}

void TestGoods::priceBoxes()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TempHome home;
    auto d = OpenBaseDm();
    TfrmEditSp f;
    // keyClicks types character by character, so the filter sees each keystroke; setText would
    // pass the text through without it.
    for (QLineEdit *e : {f.edtInPrice, f.edtOutPrice, f.edtOutPrice2, f.edtOutPrice3}) {
        QTest::keyClicks(e, typed);
        QCOMPARE(e->text(), shown);
    }
}

void TestGoods::codeChangeReachesBillLines()
{
    TempHome home;
    auto d = OpenBaseDm();
    AddGoods(code(1), QStringLiteral("可乐"));
    AddGoods(code(2), QStringLiteral("雪碧"));
    // Two lines on S00001 across two bills, one on S00002, so the rename must move exactly two
    // lines.
    AddBillLine(QStringLiteral("XS.1"), code(1));
    AddBillLine(QStringLiteral("XS.2"), code(1));
    AddBillLine(QStringLiteral("XS.2"), code(2));
    ScriptedPrompter p;
    SpPage page;
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        // A blank answer and a code that exists change nothing.
        p.expectInput(NewCodePrompt, QStringLiteral("  "));
        f->btnEditCode->click();
        p.expectInput(NewCodePrompt, code(2));
        p.expect(Prompter::Warn, QStringLiteral("系统已存在该编码，请输入另一个。"));
        f->btnEditCode->click();
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        // This unsaved name change must not reach the table: the rename writes only the code, as
        // the SPNAME check below shows.
        f->edtName->setText(QStringLiteral("不保存"));
        p.expectInput(NewCodePrompt, QStringLiteral("A100"));
        p.expect(Prompter::Info, QStringLiteral("编码修改成功，刷新商品资料窗口将会看到已修改的编码。"));
        f->btnEditCode->click();
        // A successful rename closes the form.
        QVERIFY(!f->isVisible());
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("BUSBILL_2 WHERE SPCODE='A100'")), 2);
    QCOMPARE(Count(QStringLiteral("BUSBILL_2 WHERE SPCODE='S00001'")), 0);
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO WHERE SPCODE='A100'")).toString(), QStringLiteral("可乐"));
    // The page's current row already carries the new code.
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), QStringLiteral("A100"));

    // A refusal by the goods table undoes the bill lines already changed.
    Exec(QStringLiteral("CREATE EXCEPTION E_REFUSED 'refused'"));
    // The trigger fails the goods update only for the code BAD, after the bill lines have been
    // moved.
    Exec(QStringLiteral("CREATE TRIGGER T_REFUSE FOR ZLSPINFO BEFORE UPDATE AS BEGIN "
                        "IF (NEW.SPCODE = 'BAD') THEN EXCEPTION E_REFUSED; END"));
    // Zero-based row 1 is S00002 here.
    page->Query()->setRecNo(1);
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        p.expectInput(NewCodePrompt, QStringLiteral("BAD"));
        // Matches only the start of the message, since the rest carries the server's error text.
        p.expectStart(Prompter::Info, QStringLiteral("错误："));
        f->btnEditCode->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    // The bill line and the goods row both still use the old code.
    QCOMPARE(Count(QStringLiteral("BUSBILL_2 WHERE SPCODE='S00002'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE='S00002'")), 1);

    // An item deleted meanwhile (another workstation) is not reported as changed.
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        // Run while the form is open, so the form still holds a code that no longer exists.
        Exec(QStringLiteral("DELETE FROM ZLSPINFO WHERE SPCODE='S00002'"));
        p.expectInput(NewCodePrompt, QStringLiteral("B200"));
        p.expect(Prompter::Info, QStringLiteral("错误：编码为“S00002”的记录已不存在。"));
        f->btnEditCode->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    // The bill line keeps the old code because the missing goods row stops the rename.
    QCOMPARE(Count(QStringLiteral("BUSBILL_2 WHERE SPCODE='S00002'")), 1);
}

void TestGoods::deleteRefusedWhenUsed()
{
    TempHome home;
    auto d = OpenBaseDm();
    for (int n = 1; n <= 4; ++n)
        AddGoods(code(n), QStringLiteral("商品%1").arg(n));
    AddBillLine(QStringLiteral("XS.1"), code(1));
    ScriptedPrompter p;
    SpPage page;
    const QString question = QStringLiteral("是否真的要删除当前选中的商品资料。");
    // Row 0 is S00001, which a bill line uses, so the delete is refused before any question.
    p.expect(Prompter::Warn, QStringLiteral("该商品已经开始使用，不能删除，如不使用请修改为停用状态。"));
    page->btnDel->click();
    page->Query()->setRecNo(1);
    // Answered no: the row stays.
    p.expect(Prompter::Ask, question, false);
    page->btnDel->click();
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 4);
    p.expect(Prompter::Ask, question, true);
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE='S00002'")), 0);
    QCOMPARE(page->Query()->recordCount(), 3);

    // Ticked rows: one used row refuses the whole delete.
    p.expect(Prompter::Info, QStringLiteral("多项选择后可以点击工具条的【更多】按钮执行批量操作菜单或批量删除"));
    page->CheckBox1->click();
    QVERIFY(page->RadioButton1->isVisible());
    // With ticking on, an empty selection is refused before any question.
    p.expect(Prompter::Info, QStringLiteral("请选择需要删除的商品。"));
    page->btnDel->click();
    // Rows are now S00001, S00003, S00004; rows 0 and 2 include the used S00001, so none of the
    // two is deleted.
    selectRows(page->DBGrid, {0, 2});
    p.expect(Prompter::Ask, question, true);
    p.expect(Prompter::Info, QStringLiteral("所选商品已经在单据中录入使用，不能删除"));
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 3);
    page->DBGrid->clearSelection();
    // Rows 1 and 2 are S00003 and S00004, both unused, which leaves only S00001.
    selectRows(page->DBGrid, {1, 2});
    p.expect(Prompter::Ask, question, true);
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
    QCOMPARE(page->Query()->recordCount(), 1);
    // Unticking hides the radio buttons and turns multiple selection off again.
    page->CheckBox1->click();
    QVERIFY(!page->RadioButton1->isVisible());
    QVERIFY(!page->DBGrid->multiSelect());
}

void TestGoods::batchStateOnThePageOnly()
{
    TempHome home;
    auto d = OpenBaseDm();
    // Pages of 5 over 12 goods give pages of 5, 5 and 2 rows.
    d->vars.iPageSize = 5;
    AddManyGoods(12);
    const int tools = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("工具"));
    ScriptedPrompter p;
    SpPage page;
    const QString pageQuestion = QStringLiteral("是否执行批量操作，执行后将对当前表格中的数据进行设置。");
    p.expect(Prompter::Ask, pageQuestion, false);
    // The batch disable acts on the rows of the current grid page; answered no, nothing changes.
    page->N10->trigger();
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = FALSE")), 0);
    page->btnNextPage->click();
    // The current row is moved to show that it does not limit the batch to one row.
    page->Query()->setRecNo(3);
    p.expect(Prompter::Ask, pageQuestion, true);
    p.expect(Prompter::Info, QStringLiteral("已设置成功"));
    page->N10->trigger();
    QVERIFY(p.done());
    // Exactly the five rows of the second page, S00006 to S00010.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = FALSE")), 5);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = FALSE AND SPCODE BETWEEN 'S00006' AND 'S00010'")), 5);
    // iPageIndex is zero-based, so 1 is the second page.
    QCOMPARE(page->iPageIndex, 1); // the same page, reloaded, on its first row
    QCOMPARE(page->Query()->recNo(), 0);
    // Row 4 of the second page is S00010, now disabled.
    QCOMPARE(textColor(page->DBGrid, 4), QColor(128, 128, 128));
    // The state column shows the words of the state box.
    const int state = page->DBGrid->datasetModel()->columnOf(QStringLiteral("SPSTATE"));
    QCOMPARE(page->DBGrid->model()->index(4, state).data().toString(), QStringLiteral("停用"));
    page->btnUpPage->click();
    // On the first page row 4 is S00005, still enabled.
    QCOMPARE(page->DBGrid->model()->index(4, state).data().toString(), QStringLiteral("启用"));
    page->btnNextPage->click();

    // The class of the page's rows, picked in the class dialog.
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *dlg) {
        // The first child of the first top-level node, which the counts below show to be the tools
        // class.
        QTreeWidgetItem *node = dlg->TreeView1->topLevelItem(0)->child(0);
        dlg->TreeView1->setCurrentItem(node);
        dlg->btnYes->click();
    });
    p.expect(Prompter::Ask, QStringLiteral("是否对当前表格中的商品批量设置分类？"), true);
    p.expect(Prompter::Info, QStringLiteral("已设置成功"));
    page->N15->trigger();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE CLASSID = %1").arg(tools)), 5);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE CLASSID = %1 AND SPCODE BETWEEN 'S00006' AND 'S00010'").arg(tools)), 5);
    // Closing the class dialog without a choice does nothing.
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *dlg) { dlg->reject(); });
    page->N15->trigger();

    // Ticked rows only; nothing ticked is refused.
    p.expect(Prompter::Info, QStringLiteral("多项选择后可以点击工具条的【更多】按钮执行批量操作菜单或批量删除"));
    page->CheckBox1->click();
    p.expect(Prompter::Info, QStringLiteral("请选择需要操作的商品。"));
    // The batch enable with ticking on and nothing ticked is refused.
    page->N11->trigger();
    // Rows 1 and 3 of the second page are S00007 and S00009, so the disabled count drops from 5 to
    // 3.
    selectRows(page->DBGrid, {1, 3});
    p.expect(Prompter::Ask, QStringLiteral("是否真的要操作当前选中的商品资料。"), true);
    p.expect(Prompter::Info, QStringLiteral("修改成功"));
    page->N11->trigger();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = FALSE")), 3);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE AND SPCODE IN ('S00007', 'S00009')")), 2);

    // An empty list.
    Exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    page->btnRefresh->click();
    p.expect(Prompter::Warn, QStringLiteral("当前没有商品记录。"));
    page->N10->trigger();
    p.expect(Prompter::Warn, QStringLiteral("当前没有商品记录。"));
    page->btnMod->click();
    QVERIFY(p.done());
}

void TestGoods::batchOnManyTickedRows()
{
    // More ticked rows than one IN list of the server takes.
    TempHome home;
    auto d = OpenBaseDm();
    // One page of 1600 rows over 1601 goods, so the 1601st stays on the next page and survives the
    // delete below.
    d->vars.iPageSize = 1600;
    AddManyGoods(1601);
    ScriptedPrompter p;
    SpPage page;
    QCOMPARE(page->Query()->recordCount(), 1600);
    p.expect(Prompter::Info, QStringLiteral("多项选择后可以点击工具条的【更多】按钮执行批量操作菜单或批量删除"));
    page->CheckBox1->click();
    // RadioButton1 ticks every row of the page.
    page->RadioButton1->click();
    QCOMPARE(page->DBGrid->selectedRows().size(), 1600);
    p.expect(Prompter::Ask, QStringLiteral("是否真的要操作当前选中的商品资料。"), true);
    p.expect(Prompter::Info, QStringLiteral("修改成功"));
    // With rows ticked, the batch disable asks the ticked-rows question and acts on those rows
    // only.
    page->N10->trigger();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = FALSE")), 1600);
    // RadioButton2 clears the ticks, and RadioButton1 ticks all 1600 again before the delete.
    page->RadioButton2->click();
    QVERIFY(page->DBGrid->selectedRows().isEmpty());
    page->RadioButton1->click();
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的商品资料。"), true);
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
}

void TestGoods::listReadableAtFirstSight()
{
    TempHome home;
    auto d = OpenBaseDm();
    AddGoods(code(1), QStringLiteral("不锈钢内六角螺丝"));
    AddGoods(code(2), QStringLiteral("钉"));
    Exec(QStringLiteral("UPDATE ZLSPINFO SET INPUTDATE = '2026-12-13 01:30:00', LASTDATE = '2026-12-13 01:31:00', "
                        "SPKG = 'M6*20', SPDW = '盒'"));
    ScriptedPrompter p;
    SpPage page;
    // Wide enough that the first columns fit; QTRY waits for the resize to reach the viewport.
    page->resize(1600, 900);
    DbGrid *grid = page->DBGrid;
    QTRY_VERIFY(grid->viewport()->width() > 1000);
    const DatasetModel *m = grid->datasetModel();
    // Without a stored layout every column shows its texts whole.
    for (const char *field : {"SPCODE", "SPNAME", "SPKG", "INPUTDATE", "LASTDATE", "SPOUTPRICE"}) {
        const int c = m->columnOf(QLatin1String(field));
        for (int r = 0; r < 2; ++r)
            QVERIFY2(grid->columnWidth(c) > grid->fontMetrics().horizontalAdvance(m->index(r, c).data().toString()), field);
    }
    // Code, name, size (规格型号), unit and the prices come first and are on screen.
    const QStringList first = {"SPCODE", "SPNAME", "SPKG", "SPDW", "SPINPRICE", "SPOUTPRICE", "SPFIELD1", "SPFIELD2"};
    QStringList shown;
    // The first eight visible columns in display order must be exactly these fields.
    for (int c : grid->gridColumns(true).mid(0, first.size()))
        shown << grid->fieldName(c);
    QCOMPARE(shown, first);
    const int lastPrice = m->columnOf(QStringLiteral("SPFIELD2"));
    // The right edge of the last price column lies inside the viewport, so no scrolling is needed
    // to see the prices.
    QVERIFY(grid->columnViewportPosition(lastPrice) + grid->columnWidth(lastPrice) <= grid->viewport()->width());

    // Batch selection: a check box per row and no row numbers; ticking a row ticks its box.
    p.expect(Prompter::Info, QStringLiteral("多项选择后可以点击工具条的【更多】按钮执行批量操作菜单或批量删除"));
    page->CheckBox1->click();
    QVERIFY(p.done());
    QHeaderView *rows = grid->verticalHeader();
    QTRY_VERIFY(rows->isVisible());
    // Grabs the vertical header section of one row as an image.
    auto box = [rows](int row) {
        return rows->viewport()->grab(QRect(0, rows->sectionViewportPosition(row), rows->width(), rows->sectionSize(row))).toImage();
    };
    // Equal images show that the header draws no row numbers.
    QCOMPARE(box(0), box(1)); // "1" and "2" would differ
    selectRows(grid, {0});
    // After selecting row 0 its box is drawn ticked, so the two images differ.
    QVERIFY(box(0) != box(1));
    QCOMPARE(grid->selectedRows(), QList<int>{0});
}

void TestGoods::typeListsPickAndMaintain()
{
    TempHome home;
    auto d = OpenBaseDm();
    ScriptedPrompter p;
    {
        TfrmGroup g;
        // Type 1 is the colour list, as the title shows.
        g.Load(1);
        QCOMPARE(g.windowTitle(), QStringLiteral("商品颜色管理"));
        p.expect(Prompter::Warn, QStringLiteral("当前没有数据。"));
        g.btnMod->click();
        // Names one after another; Enter saves; a blank name is refused.
        WhenModal<TfrmEditType>([&](TfrmEditType *f) {
            // Type entries have no code box, only a name.
            QVERIFY(f->edtCode->isHidden());
            // The blanks are trimmed on save, which the count of names below relies on.
            f->edtName->setText(QStringLiteral(" 红 "));
            p.expect(Prompter::Info, Saved);
            // Return in the name box saves like the button and clears the box for the next name.
            QTest::keyClick(f->edtName, Qt::Key_Return);
            QVERIFY(f->edtName->text().isEmpty());
            f->edtName->setText(QStringLiteral("蓝"));
            p.expect(Prompter::Info, Saved);
            f->btnSave->click();
            p.expect(Prompter::Warn, QStringLiteral("名称不能为空。"));
            f->btnSave->click();
        });
        g.btnAdd->click();
        QVERIFY(p.done());
        QCOMPARE(Count(QStringLiteral("ZLTYPE WHERE TYPE = 1 AND TYPENAME IN ('红', '蓝')")), 2);
        QCOMPARE(g.DBGrid->model()->rowCount(), 2);
        // Row 0 is the first colour, whose name is checked in the form below.
        g.DBGrid->dataset()->setRecNo(0);
        WhenModal<TfrmEditType>([&](TfrmEditType *f) {
            QCOMPARE(f->edtName->text(), QStringLiteral("红"));
            f->edtName->setText(QStringLiteral("深红"));
            p.expect(Prompter::Info, SavedClosing);
            f->btnSave->click();
        });
        g.btnMod->click();
        QVERIFY(p.done());
        QCOMPARE(Count(QStringLiteral("ZLTYPE WHERE TYPENAME = '深红'")), 1);
        // Deletes the current row, leaving one colour.
        p.expect(Prompter::Ask, QStringLiteral("确定要删除选中的项目吗？"), true);
        g.btnDel->click();
        QVERIFY(p.done());
        QCOMPARE(Count(QStringLiteral("ZLTYPE")), 1);
    }
    // The goods form picks a colour; closing the window keeps the box.
    Exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES ('箱', 6)"));
    TfrmEditSp f;
    f.edtColor->setText(QStringLiteral("旧"));
    // The picker is an action inside the colour box, found by object name.
    auto *pick = f.edtColor->findChild<QAction *>(QStringLiteral("edtColorButton"));
    QVERIFY(pick);
    WhenModal<TfrmGroup>([](TfrmGroup *g) {
        QCOMPARE(g->windowTitle(), QStringLiteral("商品颜色管理"));
        QCOMPARE(g->DBGrid->model()->rowCount(), 1); // the colours only
        g->reject();
    });
    pick->trigger();
    QCOMPARE(f.edtColor->text(), QStringLiteral("旧"));
    // Closing the picker without a choice leaves the box as it was and closes the type dataset.
    QVERIFY(!d->fdZlType->isOpen());
    // BitBtn1 takes the current row, here the only remaining colour.
    WhenModal<TfrmGroup>([](TfrmGroup *g) { g->BitBtn1->click(); });
    pick->trigger();
    QCOMPARE(f.edtColor->text(), QStringLiteral("蓝"));
    WhenModal<TfrmGroup>([](TfrmGroup *g) {
        QCOMPARE(g->windowTitle(), QStringLiteral("计量单位管理"));
        // A double-click on a row picks it like BitBtn1.
        emit g->DBGrid->doubleClicked(g->DBGrid->model()->index(0, 0));
    });
    f.edtDW->findChild<QAction *>(QStringLiteral("edtDWButton"))->trigger();
    QCOMPARE(f.edtDW->text(), QStringLiteral("箱"));
}

void TestGoods::rightsReachThePages()
{
    // An operator whose rights rows, copied from the catalogue, allow nothing (or everything).
    for (int allowed : {0, 1}) {
        TempHome home;
        auto d = OpenBaseDm();
        // Every catalogue module becomes a rights row for the clerk, with CANPOP set from allowed.
        Exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                            "SELECT 'clerk', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, :a FROM ZLFUNMODULE"),
             {{QStringLiteral("a"), allowed}});
        // The user is switched before MenuPop so that the clerk's rights are the ones applied.
        G().CurUserCode = QStringLiteral("clerk");
        QMenuBar bar;
        d->MenuPop(&bar);
        const QStringList common = {QStringLiteral("btnClass"), QStringLiteral("btnAdd"), QStringLiteral("btnMod"),
                                    QStringLiteral("btnDel"), QStringLiteral("btnExcel"), QStringLiteral("BitBtn1")};
        const QList<QPair<TfrmBaseBaseInfoLeftManager *, QStringList>> pages = {
            {new TfrmZlSp, common + QStringList{QStringLiteral("CheckBox1")}},
            {new TfrmZlCustom, common},
            {new TfrmZlEmployee, common}};
        for (const auto &[page, names] : pages) {
            page->show();
            for (const QString &name : names) {
                auto *w = page->findChild<QWidget *>(name);
                // Each named control must exist and be enabled exactly when the rights allow it.
                QVERIFY2(w && w->isEnabled() == bool(allowed), qPrintable(page->objectName() + QLatin1Char('.') + name));
            }
            // The import follows its right "导入" like the other commands.
            QCOMPARE(page->btnPrint->isEnabled(), bool(allowed));
            QCOMPARE(page->btnPrint->text(), QStringLiteral("导入"));
            delete page;
        }
        // G() is global and outlives this iteration's database, so the next iteration starts as
        // admin.
        G().CurUserCode = QStringLiteral("admin");
    }
}

void TestGoods::menuEntries()
{
    TempHome home;
    auto d = OpenBaseDm();
    const QList<QPair<QString, QString>> pages = {{QStringLiteral("mmSpInfo"), QStringLiteral("商品资料管理")},
                                                  {QStringLiteral("mmCustom"), QStringLiteral("客户资料管理")},
                                                  {QStringLiteral("mmEmp"), QStringLiteral("员工资料管理")}};
    for (const auto &[entry, title] : pages) {
        // Menu entries are looked up by menu name; page entries carry a factory that builds the
        // page.
        const WorkPages::Entry *e = WorkPages::Find(entry);
        QVERIFY(e && e->page);
        std::unique_ptr<TfrmBase> page(e->page());
        QCOMPARE(page->windowTitle(), title);
    }
    // Each list entry opens a type list whose number matches TfrmGroup::Load, for example 1 for
    // colours and 6 for units.
    const QList<QPair<QString, int>> lists = {{QStringLiteral("mmColor"), 1}, {QStringLiteral("mmPinPai"), 2},
                                              {QStringLiteral("mmSpKG"), 3},  {QStringLiteral("mmDW"), 6},
                                              {QStringLiteral("mmMoneyType"), 7}, {QStringLiteral("mmShType"), 8},
                                              {QStringLiteral("mmCarNO"), 9}};
    for (const auto &[entry, type] : lists) {
        const WorkPages::Entry *e = WorkPages::Find(entry);
        QVERIFY(e && e->command);
        // The type is copied into the lambda because a structured binding cannot itself be
        // captured in C++17.
        WhenModal<TfrmGroup>([type = type](TfrmGroup *g) { QCOMPARE(g->windowTitle(), TfrmGroup::CaptionOf(type)); });
        // The command opens the list modally; the WhenModal callback checks its title and then
        // closes it.
        e->command(nullptr);
    }
}

#include "tst_goods.moc"
// Closing the goods form with changed boxes asks "资料已修改，是否保存？": 取消 (or Escape) stays,
// 保存 closes only once stored, 不保存 closes with nothing stored. Unchanged, it closes at once.
void TestGoods::closingAsksToSave()
{
    TempHome home;
    auto d = OpenBaseDm();
    // Code box editable, so typing a code on a new record counts as a change.
    d->vars.AutoSpCode = 0;
    AddGoods(code(1), QStringLiteral("扳手"), AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("五金")));
    const QString ask = QStringLiteral("资料已修改，是否保存？");
    ScriptedPrompter p;
    SpPage page;
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        // Nothing changed, so Escape closes without a question.
        QTest::keyClick(f->edtName, Qt::Key_Escape);
        QVERIFY(!f->isVisible());
    });
    page->btnMod->click();
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        f->edtName->setFocus();
        f->edtName->selectAll();
        // Clearing the name marks the form as changed.
        QTest::keyClick(f->edtName, Qt::Key_Backspace);
        p.expectChoice(ask, -1); // Escape on the form, then on the question
        QTest::keyClick(f->edtName, Qt::Key_Escape);
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        // Choosing save runs the normal checks, and the empty name keeps the form open.
        p.expectChoice(ask, 0); // 保存, refused by the check
        p.expect(Prompter::Warn, QStringLiteral("商品名称不能为空。"));
        f->btnClose->click();
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        TypeText(f->edtName, QStringLiteral("大扳手"));
        p.expectChoice(ask, 0);
        p.expect(Prompter::Info, SavedClosing);
        f->btnClose->click();
        QVERIFY(p.done());
        QVERIFY(!f->isVisible());
    });
    page->btnMod->click();
    WhenModal<TfrmEditSp>([&](TfrmEditSp *f) {
        f->edtCode->setFocus();
        QTest::keyClicks(f->edtCode, code(2));
        // Choosing not to save closes the form and writes nothing, so S00002 never appears.
        p.expectChoice(ask, 1); // 不保存
        QTest::keyClick(f->edtCode, Qt::Key_Escape);
        QVERIFY(p.done());
        QVERIFY(!f->isVisible());
    });
    page->btnAdd->click();
    QVERIFY(p.done());
    // LIST joins every row, so a single entry proves that only the renamed S00001 exists.
    QCOMPARE(Scalar(QStringLiteral("SELECT LIST(SPCODE || '=' || SPNAME) FROM ZLSPINFO")).toString(), code(1) + QStringLiteral("=大扳手"));
}

LANHE_TEST_CLASS(TestGoods)
