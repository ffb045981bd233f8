/*
 * Qt Test suite that drives the goods, customer and employee Excel import dialogs end to end, and
 * also calls SheetImport::check, SheetImport::run and ImportPreviewModel directly. Each test
 * builds its own Fixture, writes a workbook with the ImportTestSupport writers, loads it through
 * the load button while the ScriptedPrompter answers the open-file dialog, picks a class through
 * the modal picker, then starts the import and counts rows in the account set. Order matters:
 * prompter expectations and WhenModal handlers must be queued before the click that raises the
 * prompt or opens the modal, and a file must be loaded and checked before the import button is
 * enabled. Direct inserts and deletes go through the global dm connection, so every dialog and
 * check sees the same tables.
 */
#include "ImportTestSupport.h"
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "baseinfo/ImportLayouts.h"
#include "baseinfo/ImportPreviewModel.h"
#include "baseinfo/SpreadsheetReader.h"
#include "baseinfo/UnitExcelToCustom2.h"
#include "baseinfo/UnitExcelToEmp2.h"
#include "baseinfo/UnitExcelToSp2.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "core/AppGlobals.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/UnitClassSelect.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include "TestMain.h"

namespace {
const QString EmptyCode = QStringLiteral("表格中检测到编码列有空值，不能导入。请打开EXCEL文件检查对应编码的列是否有空值，或转换为文本类型后再尝试导入。");
// The completion message; tests pass the number of rows actually stored, e.g. done(2) in
// goodsValuesStored, where only two of the data rows have content.
QString done(int n) { return QStringLiteral("本次导入操作已完成。共计已导入 %1 条记录").arg(n); }
// QString::arg replaces every %1, so `what` fills all four places; writingReliesOnTheCheck appends
// the per-row line after the last blank line.
QString duplicate(const QString &start, const QString &what)
{
    return start + QStringLiteral("\n\n可能原因1：EXCEL文件中的%1列有重复值，请检查并修改\n\n"
                                  "可能原因2：EXCEL文件中的%1列与软件中已存在的%1有重复，请检查并修改\n\n").arg(what);
}

// A program folder, its account set with one class per list, a logged-in operator.
struct Fixture
{
    // Members are built in declaration order before this body runs, so the TempHome already exists
    // when the base data module is opened; the three class ids are kept for comparing CLASSID and
    // the class drop-down text.
    Fixture()
    {
        d = OpenBaseDm();
        spClass = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("文具"));
        cusClass = AddClass(QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("批发"));
        empClass = AddClass(QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("仓库"));
    }
    // Paths live in the QTemporaryDir and go away with the fixture, so each test can reuse names
    // such as g.xlsx.
    QString file(const QString &name) const { return dir.filePath(name); }
    // Declared first, so it is built first and destroyed after d, p and dir.
    TempHome home;
    std::unique_ptr<Tdm> d;
    // Tests queue expected prompts and open-file answers on it before acting, then require done()
    // once the action returns.
    ScriptedPrompter p;
    QTemporaryDir dir;
    int spClass = 0, cusClass = 0, empClass = 0;
};

// The title row of a layout: every column it maps.
QList<XCell> titles(const ImportLayout &l)
{
    // One title cell per layout column, in layout order, so a loaded sheet maps every column by
    // its label.
    QList<XCell> r;
    for (const ImportColumn &c : l.columns)
        r << S(c.label);
    return r;
}

// n goods rows under the goods titles: code 1000 + i as a number, name, price 1.5.
XRows goodsRows(int n)
{
    // Row i is goods i, written as rows[i] and shown as sheet row i + 1; e.g. rows[300] is code
    // 1300 on sheet row 301. Cell 7 is the cost price (成本价), which is why tests put bad prices
    // there.
    XRows rows{titles(GoodsImportLayout())};
    for (int i = 1; i <= n; ++i)
        rows.append({N(1000 + i), S(QStringLiteral("商品%1").arg(i)), E(), E(), E(), E(), S(QStringLiteral("个")), N(1.5), N(2.5)});
    return rows;
}

void load(TfrmBaseExcelImport &dlg, ScriptedPrompter &p, const QString &file)
{
    // The open-file answer must be queued before the click, because the click opens the file
    // dialog at once.
    p.expectOpenFile(file);
    QTest::mouseClick(dlg.btnLoadExcel1, Qt::LeftButton);
}

// Opens the class drop-down by its key and picks the first class of the picker.
void pickClass(QComboBox *box)
{
    // Registered before the key press so that it runs when the picker opens; it chooses the first
    // child of the first top-level item and confirms, which the goods test then reads back as
    // "<spClass>)文具".
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *c) {
        c->TreeView1->setCurrentItem(c->TreeView1->topLevelItem(0)->child(0));
        c->btnYes->click();
    });
    box->setFocus();
    // F4 on the focused class drop-down opens the picker instead of a list.
    QTest::keyClick(box, Qt::Key_F4);
}

// A disabled QPushButton ignores the mouse click, so tests also call this to show that a disabled
// import raises no prompt.
void startImport(TfrmBaseExcelImport &dlg) { QTest::mouseClick(dlg.btnYes, Qt::LeftButton); }

// The dialog shown with n goods rows loaded and the first class chosen.
void openGoods(TfrmExcelToSp2 &dlg, Fixture &f, int rows)
{
    // The rows are loaded before the class is chosen, so the class choice survives the load.
    WriteXlsx(f.file(QStringLiteral("g.xlsx")), goodsRows(rows));
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("g.xlsx")));
    pickClass(dlg.cbbSpClass);
}

// The reasons the preview gives for the rows of the sheet that it marks (sheet row -> reason).
QMap<int, QString> marksOf(const SheetImport::Check &c)
{
    // markedRows holds positions in c.rows, and c.rows holds 0-based indexes into the sheet rows,
    // so + 1 gives the sheet row as a spreadsheet numbers it; e.g. index 2 of the checked rows
    // vector becomes row 3. markOf maps the same position to its entry in marks.
    QMap<int, QString> m;
    for (int e : c.markedRows)
        m.insert(c.rows[e] + 1, c.marks[c.markOf[e]].reason);
    return m;
}
// Reads the check the dialog made on its last load or reload.
QMap<int, QString> marksOf(const TfrmBaseExcelImport &dlg) { return marksOf(dlg.previewCheck()); }

// The import of a layout with every column mapped to the sheet column of its position.
SheetImport importOf(const ImportLayout &l)
{
    // Field n is mapped to sheet column n, matching the order titles() writes, so rows built in
    // layout order line up with the fields.
    SheetImport imp;
    imp.table = l.table;
    int col = 0;
    for (const ImportColumn &c : l.columns)
        imp.fields.append({c.column, c.label, c.kind, col++});
    return imp;
}
}

// Each slot builds its own Fixture, so no state carries over from one test to the next.
class TestExcelImport : public QObject
{
    Q_OBJECT
private slots:
    void goodsValuesStored();
    void checkMarksEveryFailure();
    void checkLooksUpCodesInBatches();
    void badRowsStoreNothing();
    void duplicatesStoreNothing();
    void previewMendAndReload();
    void writingReliesOnTheCheck();
    void employeeDatesAndChoices();
    void customersInTheirOrder();
    void busyDialogHoldsOut();
    void listsOpenTheirImport();
    void templatesNameTheColumns();
    void importOnlyAfterLoading();
    void formulaWithoutResultMarked();
};

// One full row with quotes, a long number and a grouped number; an empty row and a blanks-only row
// that are skipped; and a padded row with a tiny price. Only two rows end up stored.
void TestExcelImport::goodsValuesStored()
{
    Fixture f;
    XRows rows{titles(GoodsImportLayout())};
    // Both quote kinds must reach the database intact; 6901234567890 as a number must be stored as
    // its digits; 12.345 rounds to 12.35 both as a price and as the text field; the text "1,234.5"
    // is read as 1234.5.
    rows.append({N(1001), S(QStringLiteral("O'Neil \"12寸\" 显示器")), S(QStringLiteral("岚牌")), S(QStringLiteral("黑")), S(QStringLiteral("A-1")),
                 N(6901234567890.0), S(QStringLiteral("台")), N(12.345), S(QStringLiteral("1,234.5")), N(12.345), E(), S(QStringLiteral("备注"))});
    rows.append(QList<XCell>());
    rows.append({S(QStringLiteral("  ")), E(), S(QStringLiteral(" "))}); // blanks only
    // The code carries an apostrophe; the name's padding is trimmed away; 0.0001 shown as "0.0000"
    // must come out as 0 once the two-place price format is applied.
    rows.append({S(QStringLiteral("A'02")), S(QStringLiteral("  长城铅笔  ")), E(), E(), E(), E(), E(), F(0.0001, QStringLiteral("0.0000"))});
    rows.append(QList<XCell>());
    WriteXlsx(f.file(QStringLiteral("g.xlsx")), rows);

    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("g.xlsx")));
    QCOMPARE(dlg.cbbSheet->currentText(), QStringLiteral("Sheet1"));
    // Mapped by itself, because the title cell equals that column's label.
    QCOMPARE(dlg.ColumnBox(QStringLiteral("SPINPRICE"))->currentText(), QStringLiteral("成本价"));
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 4); // the trailing empty row has no cells in the file
    QAbstractItemModelTester tester(dlg.DBGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    pickClass(dlg.cbbSpClass);
    // The class drop-down shows the picked class as "<id>)<name>".
    QCOMPARE(dlg.cbbSpClass->currentText(), QStringLiteral("%1)文具").arg(f.spClass));
    dlg.cbbSpState->setFocus();
    // Down moves the state from its first entry to the second, 停用, which is stored as SPSTATE =
    // FALSE.
    QTest::keyClick(dlg.cbbSpState, Qt::Key_Down);
    QCOMPARE(dlg.cbbSpState->currentText(), QStringLiteral("停用"));

    // Tab runs through the drop-downs in the order shown, then to the buttons.
    dlg.activateWindow();
    // Focus and Tab handling only work once the dialog is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.ColumnBox(QStringLiteral("SPNOTE"))->setFocus();
    // From the last column box (SPNOTE), Tab goes to the class box, then the state box, then the
    // import button.
    for (QWidget *next : {static_cast<QWidget *>(dlg.cbbSpClass), static_cast<QWidget *>(dlg.cbbSpState),
                          static_cast<QWidget *>(dlg.btnYes)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // The dialog closes itself after a successful import, as the next check shows.
    f.p.expect(Prompter::Info, done(2));
    startImport(dlg);
    QVERIFY(f.p.done());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 2);
    // Beyond the mapped columns, the operator, zero low/high limits, a filled IMCODE and equal
    // input and last dates must be set.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = '1001' AND SPNAME = 'O''Neil \"12寸\" 显示器' AND SPPINPAI = '岚牌' "
                                  "AND SPCOLOR = '黑' AND SPKG = 'A-1' AND SPSN = '6901234567890' AND SPDW = '台' "
                                  "AND SPINPRICE = 12.35 AND SPOUTPRICE = 1234.5 AND SPFIELD1 = '12.35' AND SPFIELD2 = '0' "
                                  "AND SPNOTE = '备注' AND SPSTATE = FALSE AND CLASSID = %1 AND OPERMAN = '张会计' "
                                  "AND SPLOW = 0 AND SPHI = 0 AND IMCODE > '' AND IMCODE2 IS NULL AND INPUTDATE = LASTDATE")
                   .arg(f.spClass)),
             1);
    // Trimmed, an empty price 0; 0.0001 goes through the price format (two places) to 0.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = 'A''02' AND SPNAME = '长城铅笔' AND IMCODE = 'ZCQB' AND IMCODE2 = 'CCQB' AND SPINPRICE = 0 "
                                  "AND SPOUTPRICE = 0 AND SPFIELD1 = '0' AND SPPINPAI = ''")),
             1);
}

// A blank code at row 400 of 500, a blank name, a price that is no number, a code too long: each
// is marked in the preview, the import button stays off and nothing is stored.
void TestExcelImport::badRowsStoreNothing()
{
    // Each case changes one cell of 500 goods rows; the expected mark sits on sheet row row + 1,
    // e.g. rows[400] on row 401.
    Fixture f;
    struct Case { const char *name; int row; XCell cell; int col; QString reason; };
    const QList<Case> cases{
        {"blank code", 400, S(QStringLiteral("   ")), 0, QStringLiteral("商品编码为空")},
        {"no code", 400, E(), 0, QStringLiteral("商品编码为空")},
        {"blank name", 499, S(QStringLiteral(" ")), 1, QStringLiteral("商品名称为空")},
        {"price abc", 250, S(QStringLiteral("abc")), 7, QStringLiteral("成本价“abc”不是有效的数字")},
        {"code too long", 500, S(QString(51, QLatin1Char('9'))), 0, QStringLiteral("商品编码超过 50 个字")},
    };
    TfrmExcelToSp2 dlg;
    dlg.show();
    // The class is picked once; every later load in the loop and after it reuses the same dialog
    // and choice.
    pickClass(dlg.cbbSpClass);
    for (const Case &c : cases) {
        XRows rows = goodsRows(500);
        rows[c.row][c.col] = c.cell;
        const QString file = f.file(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        WriteXlsx(file, rows);
        load(dlg, f.p, file);
        // Exactly one marked row per case: the changed cell is the only fault in the file.
        QCOMPARE(marksOf(dlg), (QMap<int, QString>{{c.row + 1, c.reason}}));
        QVERIFY2(!dlg.btnYes->isEnabled(), c.name);
        // The import button is disabled, so the click raises no prompt and stores nothing.
        startImport(dlg); // off: no prompt, nothing stored
        QVERIFY2(f.p.done(), c.name);
        QVERIFY2(Count(QStringLiteral("ZLSPINFO")) == 0, c.name);
        QVERIFY(dlg.isVisible());
    }
    // Mended, and as a 97-2003 file.
    WriteXls(f.file(QStringLiteral("ok.xls")), {{QStringLiteral("Sheet1"), goodsRows(500)}});
    // The same 500 rows as an .xls file go through the BIFF8 reader; the state was never changed,
    // so every row is stored as SPSTATE TRUE with the class picked before the loop.
    load(dlg, f.p, f.file(QStringLiteral("ok.xls")));
    QVERIFY(dlg.btnYes->isEnabled());
    f.p.expect(Prompter::Info, done(500));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = TRUE AND CLASSID = %1 AND SPINPRICE = 1.5").arg(f.spClass)), 500);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = '1500' AND SPNAME = '商品500'")), 1);
}

void TestExcelImport::duplicatesStoreNothing()
{
    Fixture f;
    // Twice in the file, the second time as text.
    XRows rows = goodsRows(500);
    // Code 1010 is already on rows[10] (sheet row 11) as a number; as text on sheet row 301 it
    // must still be found as the same code.
    rows[300][0] = S(QStringLiteral("1010"));
    WriteXlsx(f.file(QStringLiteral("inside.xlsx")), rows);
    WriteXlsx(f.file(QStringLiteral("stored.xlsx")), goodsRows(500));

    TfrmExcelToSp2 dlg;
    dlg.show();
    pickClass(dlg.cbbSpClass);
    load(dlg, f.p, f.file(QStringLiteral("inside.xlsx")));
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{301, QStringLiteral("商品编码与第 11 行重复")}}));
    QVERIFY(!dlg.btnYes->isEnabled());
    // Once in the file, once in the database.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('1250', '已有')"));
    load(dlg, f.p, f.file(QStringLiteral("stored.xlsx")));
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{251, QStringLiteral("商品编码在账套中已存在")}}));
    QVERIFY(!dlg.btnYes->isEnabled());
    // Only the row inserted by hand; the marked file stored nothing.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    // Reload reruns the check against the now-empty table with the same file and mapping.
    QTest::mouseClick(dlg.btnReload, Qt::LeftButton);
    QVERIFY(dlg.previewCheck().ok());
    f.p.expect(Prompter::Info, done(500));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 500);
}

void TestExcelImport::employeeDatesAndChoices()
{
    Fixture f;
    // E1 has a formatted date serial, E2 a text date, E3 the same serial as a plain number, E4 no
    // date cell at all.
    const XRows rows{
        titles(EmployeeImportLayout()),
        {S(QStringLiteral("E1")), S(QStringLiteral("王五")), S(QStringLiteral("123")), E(), E(), F(45292, QStringLiteral("yyyy-mm-dd"))},
        {S(QStringLiteral("E2")), S(QStringLiteral("赵六")), E(), E(), E(), S(QStringLiteral("2023/5/6"))},
        {S(QStringLiteral("E3")), S(QStringLiteral("孙七")), E(), E(), E(), N(45292)},
        {S(QStringLiteral("E4")), S(QStringLiteral("李八"))},
    };
    WriteXlsx(f.file(QStringLiteral("e1900.xlsx")), rows);
    WriteXlsx(f.file(QStringLiteral("e1904.xlsx")), rows);
    // Only this copy counts from 1904; the same serial then yields a different day.
    MakeDate1904(f.file(QStringLiteral("e1904.xlsx")));
    auto date = [](const QString &code) {
        return Scalar(QStringLiteral("SELECT EMPINDATE FROM ZLEMPLOYEE WHERE EMPCODE = '%1'").arg(code)).toDate();
    };

    {
        TfrmExcelToEmp2 dlg;
        dlg.show();
        // Nothing loaded: nothing to import, no question about the columns.
        QVERIFY(!dlg.btnYes->isEnabled());
        startImport(dlg);
        QVERIFY(f.p.done());
        QCOMPARE(f.p.seen().size(), 0);
        load(dlg, f.p, f.file(QStringLiteral("e1900.xlsx")));
        // The state is checked before the class; with no state chosen the first attempt only
        // warns.
        f.p.expect(Prompter::Warn, QStringLiteral("请选择职员的在职状态。"));
        startImport(dlg);
        QVERIFY(f.p.done());
        dlg.cbbState->hidePopup();
        dlg.cbbState->setCurrentIndex(0);
        // State index 0 is stored as EMPSTATE TRUE and sex index 1 as '女性'.
        dlg.cbbSex->setCurrentIndex(1);
        f.p.expect(Prompter::Warn, QStringLiteral("请选择本次导入的分类，如没有选择，请新建好对应的分类再导。"));
        // The class drop-down opens the class picker.
        WhenModal<TfrmClassSelect>([](TfrmClassSelect *c) {
            c->TreeView1->setCurrentItem(c->TreeView1->topLevelItem(0)->child(0));
            c->btnYes->click();
        });
        startImport(dlg);
        QVERIFY(f.p.done());
        f.p.expect(Prompter::Info, done(4));
        startImport(dlg);
        QVERIFY(f.p.done());
    }
    // Serial 45292 counted from 1900 is 2024-01-01, whether or not the cell carries a date format.
    QCOMPARE(date(QStringLiteral("E1")), QDate(2024, 1, 1));
    QCOMPARE(date(QStringLiteral("E2")), QDate(2023, 5, 6));
    QCOMPARE(date(QStringLiteral("E3")), QDate(2024, 1, 1));
    // A missing joining date falls back to today.
    QCOMPARE(date(QStringLiteral("E4")), QDate::currentDate());
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPSEX = '女性' AND EMPSTATE = TRUE AND CLASSID = %1 AND EMPPHONE = '123' "
                                  "AND IMCODE = 'WW' AND OPERMAN = '张会计'").arg(f.empClass)),
             1);

    // A fresh dialog on the file, the state chosen by index, the first class.
    auto importFile = [&f](const QString &name, int state, Prompter::Kind kind, const QString &message) {
        // Clears the table, because E1–E4 are already stored by the block above.
        dm->fdCon->exec(QStringLiteral("DELETE FROM ZLEMPLOYEE"));
        TfrmExcelToEmp2 dlg;
        dlg.show();
        load(dlg, f.p, f.file(name));
        dlg.cbbState->setCurrentIndex(state);
        pickClass(dlg.cbbClass);
        f.p.expect(kind, message);
        startImport(dlg);
        QVERIFY(f.p.done());
    };
    // Counted from 1904, serial 45292 becomes 2028-01-02; state index 1 stores FALSE, and the
    // untouched sex drop-down gives '男性' for all four.
    importFile(QStringLiteral("e1904.xlsx"), 1, Prompter::Info, done(4));
    QCOMPARE(date(QStringLiteral("E1")), QDate(2028, 1, 2));
    QCOMPARE(date(QStringLiteral("E3")), QDate(2028, 1, 2));
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPSEX = '男性' AND EMPSTATE = FALSE")), 4);

    // A joining date that is no date is marked; nothing is stored.
    XRows bad = rows;
    // bad[2] is E2 on sheet row 3; cell 5 is the joining date.
    bad[2][5] = S(QStringLiteral("去年"));
    WriteXlsx(f.file(QStringLiteral("bad.xlsx")), bad);
    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLEMPLOYEE"));
    TfrmExcelToEmp2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("bad.xlsx")));
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{3, QStringLiteral("入职日期“去年”不是有效的日期")}}));
    QVERIFY(!dlg.btnYes->isEnabled());
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE")), 0);
}

void TestExcelImport::customersInTheirOrder()
{
    Fixture f;
    // c1.xlsx holds only K001; c.xlsx adds K002 with an empty name on sheet row 3.
    XRows rows{titles(CustomImportLayout())};
    // The phone is a number cell and must be stored as its eleven digits.
    rows.append({S(QStringLiteral("K001")), S(QStringLiteral("岚禾商行")), S(QStringLiteral("老王")), E(), S(QStringLiteral("东街1号")),
                 N(13800138000.0)});
    WriteXlsx(f.file(QStringLiteral("c1.xlsx")), rows);
    rows.append({S(QStringLiteral("K002")), E()});
    WriteXlsx(f.file(QStringLiteral("c.xlsx")), rows);

    TfrmExcelToCustom2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("c.xlsx")));
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{3, QStringLiteral("名称为空")}}));
    QVERIFY(!dlg.btnYes->isEnabled());
    // Reloading a clean file clears the previous marks and enables the import button.
    load(dlg, f.p, f.file(QStringLiteral("c1.xlsx")));
    QVERIFY(dlg.btnYes->isEnabled());
    f.p.expect(Prompter::Warn, QStringLiteral("请选择使用状态。"));
    startImport(dlg);
    QVERIFY(f.p.done());
    dlg.cbbSpState->hidePopup();
    // Index 0 is stored as CUSSTATE TRUE.
    dlg.cbbSpState->setCurrentIndex(0);
    f.p.expect(Prompter::Warn, QStringLiteral("请选择本次导入的分类，如没有分类，请新建好对应的分类再导。"));
    // The picker is cancelled, so the attempt ends with the warning and no class; pickClass then
    // sets one.
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *c) { c->reject(); });
    startImport(dlg);
    QVERIFY(f.p.done());
    pickClass(dlg.cbbSpClass);
    f.p.expect(Prompter::Info, done(1));
    startImport(dlg);
    QVERIFY(f.p.done());
    // Unlike the goods, an unmapped extra field of the customers is stored as NULL.
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE = 'K001' AND CUSNAME = '岚禾商行' AND CUSMAN = '老王' AND CUSADDR = '东街1号' "
                                  "AND CUSPHONE = '13800138000' AND CUSSTATE = TRUE AND YSMONEY = 0 AND YFMONEY = 0 AND CLASSID = %1 "
                                  "AND CUSFIELD1 IS NULL AND IMCODE > ''").arg(f.cusClass)),
             1);
}

// Every kind of row that would fail, found by the one check the writing runs too.
void TestExcelImport::checkMarksEveryFailure()
{
    Fixture f;
    // OLD is stored beforehand, so sheet row 6 is marked as already in the account set.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('OLD', '已有')"));
    // Not marked: the 50-character limit counts these characters, not their 100 UTF-16 units.
    const QString wide = QStringLiteral("\U00020000").repeated(50); // 50 characters, 100 UTF-16 units
    QStringList tooLongName(2, QString());
    tooLongName[0] = QStringLiteral("G11");
    // 501 characters, one over the 500 limit for names.
    tooLongName[1] = QString(501, QChar(0x540D));
    const SheetRows rows = QVector<QStringList>{
        {QStringLiteral("商品编码"), QStringLiteral("商品名称")},
        {QStringLiteral("G1"), QStringLiteral("好")},                                         // 2
        {QString(), QStringLiteral("无编码")},                                                 // 3
        {QStringLiteral("G4"), QStringLiteral("  ")},                                          // 4
        {QStringLiteral(" G1 "), QStringLiteral("重复")},                                      // 5
        {QStringLiteral("OLD"), QStringLiteral("已有")},                                       // 6
        {QStringLiteral("G7"), QStringLiteral("价"), {}, {}, {}, {}, {}, QStringLiteral("abc")}, // 7
        {QStringLiteral("G8"), QStringLiteral("大价"), {}, {}, {}, {}, {}, {}, {}, QStringLiteral("99999999999999999")}, // 8
        {QString(51, QLatin1Char('9')), QStringLiteral("长编码")},                             // 9
        {wide, QStringLiteral("宽字")},                                                        // 10
        tooLongName,                                                                           // 11
        {QString(), QString(), {}, {}, {}, {}, {}, {}, {}, {}, {}, QStringLiteral("只有备注")}, // 12
        {QStringLiteral("O'Q"), QStringLiteral("引号'名"), {}, {}, {}, {}, {}, QStringLiteral("0.0001")}, // 13
        {},                                                                                    // 14: left out
        {QStringLiteral("g1"), QStringLiteral("小写")},                                         // 15
        {QStringLiteral("OLD"), QStringLiteral("又有")},                                       // 16
        {QStringLiteral("G17"), QStringLiteral("备注长"), {}, {}, {}, {}, {}, {}, {}, {}, {}, QString(1001, QLatin1Char('x'))}, // 17
    };
    SheetImport imp = importOf(GoodsImportLayout());
    // The 1 skips the title row: rows 2–17 minus the empty row 14 give the 15 checked rows.
    const SheetImport::Check c = imp.check(*dm->fdCon, rows, 1);
    QCOMPARE(c.rows.size(), 15);
    const QMap<int, QString> expected{
        {3, QStringLiteral("商品编码为空")},
        {4, QStringLiteral("商品名称为空")},
        {5, QStringLiteral("商品编码与第 2 行重复")},
        {6, QStringLiteral("商品编码在账套中已存在")},
        {7, QStringLiteral("成本价“abc”不是有效的数字")},
        {8, QStringLiteral("送货单价二“99999999999999999”不是有效的数字")},
        {9, QStringLiteral("商品编码超过 50 个字")},
        {11, QStringLiteral("商品名称超过 500 个字")},
        {12, QStringLiteral("商品编码为空；商品名称为空")},
        {16, QStringLiteral("商品编码与第 6 行重复")},
        {17, QStringLiteral("备注说明超过 1000 个字")},
    };
    QCOMPARE(marksOf(c), expected);
    // The first marked row is sheet row 3 with its blank code.
    QCOMPARE(c.marks[c.markOf[c.markedRows[0]]].problem, SheetImport::BlankCode);
    // Index 4 is sheet row 5 (" G1 ") and index 5 is sheet row 6 (OLD).
    QCOMPARE(c.marks[c.markOf[c.rows.indexOf(4)]].problem, SheetImport::DuplicateInFile);
    QCOMPARE(c.marks[c.markOf[c.rows.indexOf(5)]].problem, SheetImport::CodeStored);

    // The preview shows the values as stored: 0.0001 through the price format, the reason first.
    ImportPreviewModel model;
    model.setCheck(imp, &rows, c);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Column 0 of the model holds the reason, so field n shows in column n + 1: column 8 is the
    // cost price, column 10 the field at index 9.
    const int quoteRow = int(c.rows.indexOf(12));
    QCOMPARE(model.headerData(quoteRow, Qt::Vertical, Qt::DisplayRole).toInt(), 13);
    QCOMPARE(model.index(quoteRow, 1).data().toString(), QStringLiteral("O'Q"));
    QCOMPARE(model.index(quoteRow, 8).data().toString(), QStringLiteral("0.00"));
    QCOMPARE(model.index(quoteRow, 10).data().toString(), QStringLiteral("0"));
    // A clean row has no background; on a marked row every cell is tinted, including column 3,
    // which holds no fault.
    QVERIFY(!model.index(quoteRow, 0).data(Qt::BackgroundRole).isValid());
    QCOMPARE(model.index(int(c.rows.indexOf(6)), 0).data().toString(), QStringLiteral("成本价“abc”不是有效的数字"));
    QVERIFY(model.index(int(c.rows.indexOf(6)), 3).data(Qt::BackgroundRole).isValid());
    model.setOnlyMarked(true);
    // Only the 11 marked rows remain; the last, at model row 10, is sheet row 17.
    QCOMPARE(model.rowCount(), 11);
    QCOMPARE(model.sheetRow(10), 17);

    // The writing runs the same check: nothing stored, the first marked row named.
    const SheetImport::Result r = imp.run(*dm->fdCon, rows, 1);
    QCOMPARE(r.outcome, SheetImport::Refused);
    QCOMPARE(r.sheetRow, 3);
    QCOMPARE(r.mark.reason, QStringLiteral("商品编码为空"));
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);

    // An unmapped code or name is left to the required choices; a bad date of the employees.
    imp.fields[0].sheetColumn = -1;
    imp.fields[1].sheetColumn = -1;
    imp.fields[7].sheetColumn = -1;
    imp.fields[9].sheetColumn = -1;
    imp.fields[11].sheetColumn = -1;
    QVERIFY(imp.check(*dm->fdCon, rows, 1).ok());
    SheetImport emp = importOf(EmployeeImportLayout());
    // The empty first entry stands in the title row skipped by the 1; 2023-02-30 is not a real
    // day, so only sheet row 2 is marked.
    const QVector<QStringList> people{{},
                                      {QStringLiteral("E1"), QStringLiteral("甲"), {}, {}, {}, QStringLiteral("2023-02-30")},
                                      {QStringLiteral("E2"), QStringLiteral("乙"), {}, {}, {}, QStringLiteral("2023-02-28")}};
    QCOMPARE(marksOf(emp.check(*dm->fdCon, people, 1)),
             (QMap<int, QString>{{2, QStringLiteral("入职日期“2023-02-30”不是有效的日期")}}));
}

// The stored codes are looked up a batch at a time: codes at both ends of every batch are found.
void TestExcelImport::checkLooksUpCodesInBatches()
{
    Fixture f;
    QVector<QStringList> rows{{QStringLiteral("编码"), QStringLiteral("名称")}};
    // Codes B1–B601 sit at indexes 1–601, so a stored Bi is marked on sheet row i + 1.
    for (int i = 1; i <= 601; ++i)
        rows.append({QStringLiteral("B%1").arg(i), QStringLiteral("客户%1").arg(i)});
    QMap<int, QString> expected;
    // Codes at the start and end of each batch of lookups, plus the first and last codes of the
    // file.
    for (int i : {1, 249, 250, 251, 500, 501, 601}) {
        dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME) VALUES ('B%1', '已有')").arg(i));
        expected.insert(i + 1, QStringLiteral("编码在账套中已存在"));
    }
    QCOMPARE(marksOf(importOf(CustomImportLayout()).check(*dm->fdCon, rows, 1)), expected);
}

// The preview marks the rows; the user mends the file and reloads it with the same mapping.
void TestExcelImport::previewMendAndReload()
{
    Fixture f;
    XRows rows = goodsRows(300);
    // rows[149] is code 1149 on sheet row 150; rows[199] gets code 1010, already on sheet row 11,
    // and is marked on row 200; rows[120] is code 1120.
    rows[149][7] = S(QStringLiteral("abc"));
    rows[199][0] = N(1010);
    rows[120][4] = S(QStringLiteral("规格121"));
    const QString file = f.file(QStringLiteral("g.xlsx"));
    WriteXlsx(file, rows);

    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, file);
    // Loading a file with marks shows the preview page, with all 300 rows.
    QCOMPARE(dlg.pgGrids->currentWidget(), dlg.PreviewGrid);
    QCOMPARE(dlg.PreviewGrid->model()->rowCount(), 300);
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{150, QStringLiteral("成本价“abc”不是有效的数字")},
                                               {200, QStringLiteral("商品编码与第 11 行重复")}}));
    QVERIFY(dlg.lbCheck->text().contains(QStringLiteral("其中 2 行有问题")));
    QVERIFY(!dlg.btnYes->isEnabled());
    // The note taken from the 规格 column, by hand.
    QComboBox *note = dlg.ColumnBox(QStringLiteral("SPNOTE"));
    note->setCurrentIndex(note->findText(QStringLiteral("规格型号")));
    // Preview row 119 is sheet row 121 (rows[120]); column 12 is the note field plus the reason
    // column, and it follows the new mapping at once.
    QCOMPARE(dlg.PreviewGrid->model()->index(119, 12).data().toString(), QStringLiteral("规格121"));

    // Only the marked rows, by the keyboard.
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.chkOnlyMarked->setFocus();
    // From now on only the marked rows are listed, and headers show their sheet rows.
    QTest::keyClick(dlg.chkOnlyMarked, Qt::Key_Space);
    QCOMPARE(dlg.PreviewGrid->model()->rowCount(), 2);
    QCOMPARE(dlg.PreviewGrid->model()->headerData(1, Qt::Vertical).toInt(), 200);

    rows[149][7] = N(3.25);
    // 1199 is goods 199's own code, so the duplicate is gone.
    rows[199][0] = N(1199);
    WriteXlsx(file, rows);
    dlg.btnReload->setFocus();
    QTest::keyClick(dlg.btnReload, Qt::Key_Space);
    QVERIFY(dlg.previewCheck().ok());
    // Only-marked is still on, so a clean reload lists no rows.
    QCOMPARE(dlg.PreviewGrid->model()->rowCount(), 0);
    // Reload keeps the mapping chosen by hand.
    QCOMPARE(note->currentText(), QStringLiteral("规格型号"));
    QVERIFY(dlg.lbCheck->text().contains(QStringLiteral("没有发现问题")));
    QVERIFY(dlg.btnYes->isEnabled());
    pickClass(dlg.cbbSpClass);
    f.p.expect(Prompter::Info, done(300));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 300);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = '1149' AND SPINPRICE = 3.25")), 1);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = '1120' AND SPNOTE = '规格121'")), 1);
}

// A code stored by another workstation after the preview: the import refuses, stores nothing,
// and the preview then marks the row.
void TestExcelImport::writingReliesOnTheCheck()
{
    Fixture f;
    TfrmExcelToSp2 dlg;
    openGoods(dlg, f, 50);
    QVERIFY(dlg.btnYes->isEnabled());
    // The second connection stands for another workstation; code 1040 is goods 40 on sheet row 41.
    auto peer = PeerConnection(f.d.get());
    peer->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('1040', '别处')"));
    // The writing step reruns the check and reports the row in the duplicate-code error.
    f.p.expect(Prompter::Error, duplicate(QStringLiteral("导入资料失败, 商品编码有重复值："), QStringLiteral("编码"))
                                    + QStringLiteral("第 41 行：商品编码在账套中已存在"));
    startImport(dlg);
    QVERIFY(f.p.done());
    // Only the peer's row: the import stored none of its 50.
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
    QVERIFY(dlg.isVisible());
    // After the refusal the preview shows the newly found fault and disables the import button.
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{41, QStringLiteral("商品编码在账套中已存在")}}));
    QVERIFY(!dlg.btnYes->isEnabled());
}

// While the rows are stored, Esc, closing and a second click change nothing.
void TestExcelImport::busyDialogHoldsOut()
{
    Fixture f;
    TfrmExcelToSp2 dlg;
    // 1200 rows, so progress signals arrive while rows are still being stored.
    openGoods(dlg, f, 1200);
    bool busy = false, visible = false, yesEnabled = true, closeEnabled = true, tried = false;
    int progress = 0;
    // At the first step of progress, mid-import: Esc, closing, the close button, a second click.
    connect(dlg.ProgressBar1, &QProgressBar::valueChanged, &dlg, [&](int value) {
        // tried makes the probes run once, since the clicks inside the handler could raise further
        // progress signals.
        if (tried || value == 0)
            return;
        tried = true;
        busy = dlg.isImporting();
        progress = value;
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        dlg.btnClose->click();
        QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
        visible = dlg.isVisible();
        yesEnabled = dlg.btnYes->isEnabled();
        closeEnabled = dlg.btnClose->isEnabled();
    });
    f.p.expect(Prompter::Info, done(1200));
    startImport(dlg);
    QVERIFY(f.p.done());
    QVERIFY(tried && busy);
    // The probes ran strictly between the start and end of the import.
    QVERIFY(progress > 0 && progress < 1200);
    QVERIFY(visible);
    QVERIFY(!yesEnabled);
    QVERIFY(!closeEnabled);
    // The open-file answer and the one completion message: none of the probes raised a prompt.
    QCOMPARE(f.p.seen().size(), 2); // the open dialog and one completion
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1200);
    QVERIFY(!dlg.isVisible());
}

void TestExcelImport::listsOpenTheirImport()
{
    Fixture f;
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSTATE) VALUES ('X1', '已有', TRUE)"));
    // Each list's 导入 button opens its import dialog as a modal; the handler records the title,
    // runs meanwhile and closes it with Esc.
    auto check = [](TfrmBaseBaseInfoManager *page, const QString &title, const std::function<void()> &meanwhile) {
        page->show();
        QCOMPARE(page->btnPrint->text(), QStringLiteral("导入"));
        QVERIFY(page->btnPrint->isEnabled() && page->btnPrint->isVisible());
        QString seen;
        WhenModal<TfrmBaseExcelImport>([&seen, meanwhile](TfrmBaseExcelImport *d) {
            seen = d->windowTitle();
            meanwhile();
            QTest::keyClick(d, Qt::Key_Escape);
        });
        page->btnPrint->click();
        QCOMPARE(seen, title);
    };
    // What is stored while the dialog is open shows in the list after it.
    TfrmZlSp sp;
    check(&sp, QStringLiteral("从EXCEL中导入商品信息"), [] {
        dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSTATE) VALUES ('X2', '新', TRUE)"));
    });
    // X1 was there before and X2 was added while the dialog was open; the count of 2 shows the
    // list reloaded after the dialog closed.
    QCOMPARE(dm->fdSpInfo->recordCount(), 2);
    TfrmZlCustom cus;
    check(&cus, QStringLiteral("往来单位信息导入"), [] {});
    TfrmZlEmployee emp;
    check(&emp, QStringLiteral("职员信息导入"), [] {});
}

void TestExcelImport::templatesNameTheColumns()
{
    Fixture f;
    // Writes the three templates into the Excel folder under the temporary home.
    EnsureImportTemplates();
    for (const ImportLayout *l : {&GoodsImportLayout(), &CustomImportLayout(), &EmployeeImportLayout()}) {
        const QString path = ImportTemplatePath(*l);
        QCOMPARE(path, f.home.path() + QStringLiteral("Excel/") + l->templateName + QStringLiteral(".xlsx"));
        QStringList labels;
        for (const ImportColumn &c : l->columns)
            labels << c.label;
        // Each template holds exactly one row: the labels in layout order.
        QCOMPARE(SpreadsheetReader(path).rows(0).toList(), (QVector<QStringList>{labels}));
    }
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/商品资料模板.xlsx")));
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/往来单位模板.xlsx")));
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/职员模版.xlsx")));
    // A template loaded into its dialog maps every column by itself.
    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, ImportTemplatePath(GoodsImportLayout()));
    // Every column box picks its own label, because the template's titles are the labels.
    for (const ImportColumn &c : GoodsImportLayout().columns)
        QCOMPARE(dlg.ColumnBox(c.column)->currentText(), c.label);
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 0);
    // A template has no data rows, so the import completes with 0.
    f.p.expect(Prompter::Info, done(0));
    pickClass(dlg.cbbSpClass);
    startImport(dlg);
    QVERIFY(f.p.done());
}

namespace {
// A goods sheet in XML: the titles, then rows of cells given as their XML.
QByteArray goodsSheetXml(const QList<QByteArray> &rows)
{
    // Titles as inline strings in goods layout order; cells carry no r attributes, so each takes
    // the next column.
    QByteArray x = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row>";
    for (const ImportColumn &c : GoodsImportLayout().columns)
        x += "<c t=\"inlineStr\"><is><t>" + c.label.toUtf8() + "</t></is></c>";
    x += "</row>";
    for (const QByteArray &r : rows)
        x += "<row>" + r + "</row>";
    return x + "</sheetData></worksheet>";
}
}

// "开始导入" waits for a file that was read and checked: not before, not after a file refused as
// too large, not after the reading was stopped with "取消".
void TestExcelImport::importOnlyAfterLoading()
{
    Fixture f;
    TfrmExcelToSp2 dlg;
    dlg.show();
    QVERIFY(!dlg.btnYes->isEnabled());
    QVERIFY(dlg.btnStopLoad->isHidden());

    const QString crafted = f.file(QStringLiteral("列太多.xlsx"));
    // Column ZZZZZZ lies beyond XFD, the 16384th column, so the file is refused before any row is
    // shown.
    WriteSheetXml(crafted, "<worksheet><sheetData><row r=\"2\"><c r=\"ZZZZZZ2\"><v>1</v></c></row></sheetData></worksheet>");
    f.p.expectOpenFile(crafted);
    f.p.expect(Prompter::Error, QStringLiteral("载入EXCEL文件错误：文件“列太多.xlsx”超出了可以载入的范围：工作表“Sheet1”的单元格 ZZZZZZ2 "
                                               "超出了最后一列 XFD，最多可以有 16384 列。请删去多余的内容，或把表格分成几个文件分别导入。"));
    QTest::mouseClick(dlg.btnLoadExcel1, Qt::LeftButton);
    QVERIFY(f.p.done());
    QVERIFY(!dlg.btnYes->isEnabled());
    // A refused file leaves no file name and nothing to reload.
    QVERIFY(dlg.lbFile->text().isEmpty());
    QVERIFY(!dlg.btnReload->isEnabled());

    // A long sheet, stopped at its first progress: nothing stays, the dialog takes the next file.
    const QString longFile = f.file(QStringLiteral("长.xlsx"));
    QByteArray row = "<row><c><v>1</v></c><c t=\"inlineStr\"><is><t>商品</t></is></c></row>";
    // 8192 rows repeated 12 times give 98304 rows, enough for progress to appear before the read
    // ends.
    WriteSheetXml(longFile, "<worksheet><sheetData>", row.repeated(8192), 12, "</sheetData></worksheet>");
    bool readingSeen = false, closeRefused = false;
    connect(dlg.ProgressBar1, &QProgressBar::valueChanged, &dlg, [&](int v) {
        if (v == 0 || readingSeen)
            return;
        // While reading, the stop button shows and both import and load buttons are off.
        readingSeen = dlg.isReading() && dlg.btnStopLoad->isVisible() && !dlg.btnYes->isEnabled() && !dlg.btnLoadExcel1->isEnabled();
        dlg.close();
        // Closing is refused while a file is being read.
        closeRefused = dlg.isVisible();
        QTest::mouseClick(dlg.btnStopLoad, Qt::LeftButton);
    });
    load(dlg, f.p, longFile);
    QVERIFY(f.p.done());
    QVERIFY(readingSeen);
    QVERIFY(closeRefused);
    QCOMPARE(dlg.lbCheck->text(), QStringLiteral("已取消载入Excel文件。"));
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 0);
    QVERIFY(!dlg.btnYes->isEnabled());
    QVERIFY(dlg.btnStopLoad->isHidden());
    QVERIFY(dlg.btnLoadExcel1->isEnabled());

    // After cancelling, an ordinary file loads and enables the import as usual.
    WriteXlsx(f.file(QStringLiteral("g.xlsx")), goodsRows(3));
    load(dlg, f.p, f.file(QStringLiteral("g.xlsx")));
    QVERIFY(dlg.btnYes->isEnabled());
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 3);
}

// A formula saved without its result is marked, not read as 0.
void TestExcelImport::formulaWithoutResultMarked()
{
    Fixture f;
    const QString file = f.file(QStringLiteral("公式.xlsx"));
    // Row 2's cost price (cell 7) holds a formula with no stored result; row 3's has both the
    // formula and its result 2, and passes.
    WriteSheetXml(file, goodsSheetXml({"<c><v>1001</v></c><c t=\"inlineStr\"><is><t>钳子</t></is></c><c/><c/><c/><c/><c/><c><f>1+1</f></c>",
                                       "<c><v>1002</v></c><c t=\"inlineStr\"><is><t>扳手</t></is></c><c/><c/><c/><c/><c/><c><f>1+1</f><v>2</v></c>"}));
    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, file);
    QVERIFY(f.p.done());
    QCOMPARE(marksOf(dlg), (QMap<int, QString>{{2, QStringLiteral("成本价：公式没有计算结果，请在表格软件中保存后再导入")}}));
    QVERIFY(dlg.lbCheck->text().contains(QStringLiteral("其中 1 行有问题")));
    QVERIFY(!dlg.btnYes->isEnabled());
    // Column 0 of preview row 0, sheet row 2, holds the reason.
    QCOMPARE(dlg.PreviewGrid->model()->index(0, 0).data().toString(), QStringLiteral("成本价：公式没有计算结果，请在表格软件中保存后再导入"));
}

LANHE_TEST_CLASS(TestExcelImport)
#include "tst_import.moc"
