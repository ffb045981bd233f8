#include "ImportTestSupport.h"
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "baseinfo/ImportLayouts.h"
#include "baseinfo/SpreadsheetReader.h"
#include "baseinfo/UnitExcelToCustom2.h"
#include "baseinfo/UnitExcelToEmp2.h"
#include "baseinfo/UnitExcelToSp2.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include "forms/UnitClassSelect.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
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
QString done(int n) { return QStringLiteral("本次导入操作已完成。共计已导入 %1 条记录").arg(n); }
QString duplicate(const QString &start, const QString &what)
{
    return start + QStringLiteral("\n\n可能原因1：EXCEL文件中的%1列有重复值，请检查并修改\n\n"
                                  "可能原因2：EXCEL文件中的%1列与软件中已存在的%1有重复，请检查并修改\n\n").arg(what);
}

// A program folder, its account set with one class per list, a logged-in operator.
struct Fixture
{
    Fixture()
    {
        d = OpenBaseDm();
        spClass = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("文具"));
        cusClass = AddClass(QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("批发"));
        empClass = AddClass(QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("仓库"));
    }
    QString file(const QString &name) const { return dir.filePath(name); }
    TempHome home;
    std::unique_ptr<Tdm> d;
    ScriptedPrompter p;
    QTemporaryDir dir;
    int spClass = 0, cusClass = 0, empClass = 0;
};

// The title row of a layout: every column it maps.
QList<XCell> titles(const ImportLayout &l)
{
    QList<XCell> r;
    for (const ImportColumn &c : l.columns)
        r << S(c.label);
    return r;
}

// n goods rows under the goods titles: code 1000 + i as a number, name, price 1.5.
XRows goodsRows(int n)
{
    XRows rows{titles(GoodsImportLayout())};
    for (int i = 1; i <= n; ++i)
        rows.append({N(1000 + i), S(QStringLiteral("商品%1").arg(i)), E(), E(), E(), E(), S(QStringLiteral("个")), N(1.5), N(2.5)});
    return rows;
}

void load(TfrmBaseExcelImport &dlg, ScriptedPrompter &p, const QString &file)
{
    p.expectOpenFile(file);
    QTest::mouseClick(dlg.btnLoadExcel1, Qt::LeftButton);
}

// Opens the class drop-down by its key and picks the first class of the picker.
void pickClass(QComboBox *box)
{
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *c) {
        c->TreeView1->setCurrentItem(c->TreeView1->topLevelItem(0)->child(0));
        c->btnYes->click();
    });
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F4);
}

void startImport(TfrmBaseExcelImport &dlg) { QTest::mouseClick(dlg.btnYes, Qt::LeftButton); }
}

class TestExcelImport : public QObject
{
    Q_OBJECT
private slots:
    void goodsValuesStored();
    void badRowsStoreNothing();
    void duplicatesStoreNothing();
    void employeeDatesAndChoices();
    void customersInTheirOrder();
    void busyDialogHoldsOut();
    void listsOpenTheirImport();
    void templatesNameTheColumns();
};

void TestExcelImport::goodsValuesStored()
{
    Fixture f;
    XRows rows{titles(GoodsImportLayout())};
    rows.append({N(1001), S(QStringLiteral("O'Neil \"12寸\" 显示器")), S(QStringLiteral("岚牌")), S(QStringLiteral("黑")), S(QStringLiteral("A-1")),
                 N(6901234567890.0), S(QStringLiteral("台")), N(12.345), S(QStringLiteral("1,234.5")), N(12.345), E(), S(QStringLiteral("备注"))});
    rows.append(QList<XCell>());
    rows.append({S(QStringLiteral("  ")), E(), S(QStringLiteral(" "))}); // blanks only
    rows.append({S(QStringLiteral("A'02")), S(QStringLiteral("  长城铅笔  ")), E(), E(), E(), E(), E(), F(0.0001, QStringLiteral("0.0000"))});
    rows.append(QList<XCell>());
    WriteXlsx(f.file(QStringLiteral("g.xlsx")), rows);

    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("g.xlsx")));
    QCOMPARE(dlg.cbbSheet->currentText(), QStringLiteral("Sheet1"));
    QCOMPARE(dlg.ColumnBox(QStringLiteral("SPINPRICE"))->currentText(), QStringLiteral("成本价"));
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 4); // the trailing empty row has no cells in the file
    QAbstractItemModelTester tester(dlg.DBGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    pickClass(dlg.cbbSpClass);
    QCOMPARE(dlg.cbbSpClass->currentText(), QStringLiteral("%1)文具").arg(f.spClass));
    dlg.cbbSpState->setFocus();
    QTest::keyClick(dlg.cbbSpState, Qt::Key_Down);
    QCOMPARE(dlg.cbbSpState->currentText(), QStringLiteral("停用"));

    // Tab runs through the drop-downs in the order shown, then to the buttons.
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.ColumnBox(QStringLiteral("SPNOTE"))->setFocus();
    for (QWidget *next : {static_cast<QWidget *>(dlg.cbbSpClass), static_cast<QWidget *>(dlg.cbbSpState),
                          static_cast<QWidget *>(dlg.btnYes)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    f.p.expect(Prompter::Info, done(2));
    startImport(dlg);
    QVERIFY(f.p.done());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 2);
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

// A blank code at row 400 of 500, a blank name, a price that is no number: each stores nothing.
void TestExcelImport::badRowsStoreNothing()
{
    Fixture f;
    struct Case { const char *name; int row; XCell cell; int col; Prompter::Kind kind; QString message; bool start; };
    const QList<Case> cases{
        {"blank code", 400, S(QStringLiteral("   ")), 0, Prompter::Info, EmptyCode, false},
        {"no code", 400, E(), 0, Prompter::Info, EmptyCode, false},
        {"blank name", 499, S(QStringLiteral(" ")), 1, Prompter::Warn, QStringLiteral("EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。"), false},
        {"price abc", 250, S(QStringLiteral("abc")), 7, Prompter::Error, QStringLiteral("导入资料失败：第 251 行的成本价“abc”不是有效的数字。"), false},
        {"code too long", 500, S(QString(51, QLatin1Char('9'))), 0, Prompter::Error, QStringLiteral("导入资料失败："), true},
    };
    TfrmExcelToSp2 dlg;
    dlg.show();
    pickClass(dlg.cbbSpClass);
    for (const Case &c : cases) {
        XRows rows = goodsRows(500);
        rows[c.row][c.col] = c.cell;
        const QString file = f.file(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        WriteXlsx(file, rows);
        load(dlg, f.p, file);
        if (c.start)
            f.p.expectStart(c.kind, c.message);
        else
            f.p.expect(c.kind, c.message);
        startImport(dlg);
        QVERIFY2(f.p.done(), c.name);
        QVERIFY2(Count(QStringLiteral("ZLSPINFO")) == 0, c.name);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.btnYes->isEnabled());
    }
    // Mended, and as a 97-2003 file.
    WriteXls(f.file(QStringLiteral("ok.xls")), {{QStringLiteral("Sheet1"), goodsRows(500)}});
    load(dlg, f.p, f.file(QStringLiteral("ok.xls")));
    f.p.expect(Prompter::Info, done(500));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPSTATE = TRUE AND CLASSID = %1 AND SPINPRICE = 1.5").arg(f.spClass)), 500);
    QCOMPARE(Count(QStringLiteral("ZLSPINFO WHERE SPCODE = '1500' AND SPNAME = '商品500'")), 1);
}

void TestExcelImport::duplicatesStoreNothing()
{
    Fixture f;
    const QString dupGoods = duplicate(QStringLiteral("导入资料失败, 商品编码有重复值："), QStringLiteral("编码"));
    // Twice in the file, the second time as text.
    XRows rows = goodsRows(500);
    rows[300][0] = S(QStringLiteral("1010"));
    WriteXlsx(f.file(QStringLiteral("inside.xlsx")), rows);
    // Once in the file, once in the database.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('1250', '已有')"));
    WriteXlsx(f.file(QStringLiteral("stored.xlsx")), goodsRows(500));

    TfrmExcelToSp2 dlg;
    dlg.show();
    pickClass(dlg.cbbSpClass);
    for (const QString &name : {QStringLiteral("inside.xlsx"), QStringLiteral("stored.xlsx")}) {
        load(dlg, f.p, f.file(name));
        f.p.expectStart(Prompter::Error, dupGoods);
        startImport(dlg);
        QVERIFY(f.p.done());
        QVERIFY(f.p.seen().last().text.contains(QLatin1String("1010")) || f.p.seen().last().text.contains(QLatin1String("1250")));
        QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1);
    }
    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    f.p.expect(Prompter::Info, done(500));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 500);
}

void TestExcelImport::employeeDatesAndChoices()
{
    Fixture f;
    const XRows rows{
        titles(EmployeeImportLayout()),
        {S(QStringLiteral("E1")), S(QStringLiteral("王五")), S(QStringLiteral("123")), E(), E(), F(45292, QStringLiteral("yyyy-mm-dd"))},
        {S(QStringLiteral("E2")), S(QStringLiteral("赵六")), E(), E(), E(), S(QStringLiteral("2023/5/6"))},
        {S(QStringLiteral("E3")), S(QStringLiteral("孙七")), E(), E(), E(), N(45292)},
        {S(QStringLiteral("E4")), S(QStringLiteral("李八"))},
    };
    WriteXlsx(f.file(QStringLiteral("e1900.xlsx")), rows);
    WriteXlsx(f.file(QStringLiteral("e1904.xlsx")), rows);
    MakeDate1904(f.file(QStringLiteral("e1904.xlsx")));
    auto date = [](const QString &code) {
        return Scalar(QStringLiteral("SELECT EMPINDATE FROM ZLEMPLOYEE WHERE EMPCODE = '%1'").arg(code)).toDate();
    };

    {
        TfrmExcelToEmp2 dlg;
        dlg.show();
        f.p.expect(Prompter::Warn, QStringLiteral("请选择工号对应的EXCEL列。"));
        startImport(dlg);
        QVERIFY(f.p.done());
        dlg.ColumnBox(QStringLiteral("EMPCODE"))->hidePopup();
        load(dlg, f.p, f.file(QStringLiteral("e1900.xlsx")));
        f.p.expect(Prompter::Warn, QStringLiteral("请选择职员的在职状态。"));
        startImport(dlg);
        QVERIFY(f.p.done());
        dlg.cbbState->hidePopup();
        dlg.cbbState->setCurrentIndex(0);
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
    QCOMPARE(date(QStringLiteral("E1")), QDate(2024, 1, 1));
    QCOMPARE(date(QStringLiteral("E2")), QDate(2023, 5, 6));
    QCOMPARE(date(QStringLiteral("E3")), QDate(2024, 1, 1));
    QCOMPARE(date(QStringLiteral("E4")), QDate::currentDate());
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPSEX = '女性' AND EMPSTATE = TRUE AND CLASSID = %1 AND EMPPHONE = '123' "
                                  "AND IMCODE = 'WW' AND OPERMAN = '张会计'").arg(f.empClass)),
             1);

    // A fresh dialog on the file, the state chosen by index, the first class.
    auto importFile = [&f](const QString &name, int state, Prompter::Kind kind, const QString &message) {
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
    importFile(QStringLiteral("e1904.xlsx"), 1, Prompter::Info, done(4));
    QCOMPARE(date(QStringLiteral("E1")), QDate(2028, 1, 2));
    QCOMPARE(date(QStringLiteral("E3")), QDate(2028, 1, 2));
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPSEX = '男性' AND EMPSTATE = FALSE")), 4);

    // A joining date that is no date stores nothing.
    XRows bad = rows;
    bad[2][5] = S(QStringLiteral("去年"));
    WriteXlsx(f.file(QStringLiteral("bad.xlsx")), bad);
    importFile(QStringLiteral("bad.xlsx"), 0, Prompter::Error, QStringLiteral("导入资料失败：第 3 行的入职日期“去年”不是有效的日期。"));
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE")), 0);
}

void TestExcelImport::customersInTheirOrder()
{
    Fixture f;
    XRows rows{titles(CustomImportLayout())};
    rows.append({S(QStringLiteral("K001")), S(QStringLiteral("岚禾商行")), S(QStringLiteral("老王")), E(), S(QStringLiteral("东街1号")),
                 N(13800138000.0)});
    rows.append({S(QStringLiteral("K002")), E()});
    WriteXlsx(f.file(QStringLiteral("c.xlsx")), rows);
    rows.removeLast();
    WriteXlsx(f.file(QStringLiteral("c1.xlsx")), rows);

    TfrmExcelToCustom2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("c.xlsx")));
    f.p.expect(Prompter::Warn, QStringLiteral("请选择使用状态。"));
    startImport(dlg);
    QVERIFY(f.p.done());
    dlg.cbbSpState->hidePopup();
    dlg.cbbSpState->setCurrentIndex(0);
    f.p.expect(Prompter::Warn, QStringLiteral("请选择本次导入的分类，如没有分类，请新建好对应的分类再导。"));
    WhenModal<TfrmClassSelect>([](TfrmClassSelect *c) { c->reject(); });
    startImport(dlg);
    QVERIFY(f.p.done());
    pickClass(dlg.cbbSpClass);
    f.p.expect(Prompter::Warn, QStringLiteral("EXCEL文件中的名称列为空，不能导入。请填好EXCEL的名称列。"));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM")), 0);

    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME) VALUES ('K001', '已有')"));
    load(dlg, f.p, f.file(QStringLiteral("c1.xlsx")));
    f.p.expectStart(Prompter::Error, duplicate(QStringLiteral("导入资料失败, 编码有重复值："), QStringLiteral("编码")));
    startImport(dlg);
    QVERIFY(f.p.done());
    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLCUSTOM"));
    f.p.expect(Prompter::Info, done(1));
    startImport(dlg);
    QVERIFY(f.p.done());
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE = 'K001' AND CUSNAME = '岚禾商行' AND CUSMAN = '老王' AND CUSADDR = '东街1号' "
                                  "AND CUSPHONE = '13800138000' AND CUSSTATE = TRUE AND YSMONEY = 0 AND YFMONEY = 0 AND CLASSID = %1 "
                                  "AND CUSFIELD1 IS NULL AND IMCODE > ''").arg(f.cusClass)),
             1);
}

// While the rows are stored, Esc, closing and a second click change nothing.
void TestExcelImport::busyDialogHoldsOut()
{
    Fixture f;
    WriteXlsx(f.file(QStringLiteral("g.xlsx")), goodsRows(1200));
    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, f.file(QStringLiteral("g.xlsx")));
    pickClass(dlg.cbbSpClass);
    bool busy = false, visible = false, yesEnabled = true, closeEnabled = true, tried = false;
    int progress = 0;
    // At the first step of progress, mid-import: Esc, closing, the close button, a second click.
    connect(dlg.ProgressBar1, &QProgressBar::valueChanged, &dlg, [&](int value) {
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
    QVERIFY(progress > 0 && progress < 1200);
    QVERIFY(visible);
    QVERIFY(!yesEnabled);
    QVERIFY(!closeEnabled);
    QCOMPARE(f.p.seen().size(), 2); // the open dialog and one completion
    QCOMPARE(Count(QStringLiteral("ZLSPINFO")), 1200);
    QVERIFY(!dlg.isVisible());
}

void TestExcelImport::listsOpenTheirImport()
{
    Fixture f;
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSTATE) VALUES ('X1', '已有', TRUE)"));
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
    QCOMPARE(dm->fdSpInfo->recordCount(), 2);
    TfrmZlCustom cus;
    check(&cus, QStringLiteral("往来单位信息导入"), [] {});
    TfrmZlEmployee emp;
    check(&emp, QStringLiteral("职员信息导入"), [] {});
}

void TestExcelImport::templatesNameTheColumns()
{
    Fixture f;
    EnsureImportTemplates();
    for (const ImportLayout *l : {&GoodsImportLayout(), &CustomImportLayout(), &EmployeeImportLayout()}) {
        const QString path = ImportTemplatePath(*l);
        QCOMPARE(path, f.home.path() + QStringLiteral("Excel/") + l->templateName + QStringLiteral(".xlsx"));
        QStringList labels;
        for (const ImportColumn &c : l->columns)
            labels << c.label;
        QCOMPARE(SpreadsheetReader(path).rows(0), (QVector<QStringList>{labels}));
    }
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/商品资料模板.xlsx")));
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/往来单位模板.xlsx")));
    QVERIFY(QFileInfo::exists(f.home.path() + QStringLiteral("Excel/职员模版.xlsx")));
    // A template loaded into its dialog maps every column by itself.
    TfrmExcelToSp2 dlg;
    dlg.show();
    load(dlg, f.p, ImportTemplatePath(GoodsImportLayout()));
    for (const ImportColumn &c : GoodsImportLayout().columns)
        QCOMPARE(dlg.ColumnBox(c.column)->currentText(), c.label);
    QCOMPARE(dlg.DBGrid->model()->rowCount(), 0);
    f.p.expect(Prompter::Info, done(0));
    pickClass(dlg.cbbSpClass);
    startImport(dlg);
    QVERIFY(f.p.done());
}

LANHE_TEST_CLASS(TestExcelImport)
#include "tst_import.moc"
