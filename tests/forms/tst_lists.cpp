/*
 * Drives the goods list page through its buttons, menu items, keys and dialogs, then checks the
 * query, labels, stored settings and files each step leaves behind. Each test makes a temporary
 * home, opens the test data module and inserts numbered goods. It creates a ScriptedPrompter
 * before the Page, queues each expected prompt just before the click that raises it, and checks
 * with done() afterwards. Exported workbooks are read back by running the unzip tool and parsing
 * the first worksheet's XML. Within a test the order matters, because later checks rely on the
 * page index, record position and settings left by earlier clicks.
 */
#include "FormsTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "forms/ClassTree.h"
#include "forms/DbGrid.h"
#include "forms/FormRoutines.h"
#include "forms/UnitSetCol.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include "TestMain.h"

namespace {
// Builds the goods code the tests expect for the n-th inserted good: "S" plus n as five
// zero-padded digits, so code(2) is "S00002".
QString code(int n) { return QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0')); }

// A shown list page, freed with the fixture (it frees itself when closed).
struct Page
{
    explicit Page(bool withClasses = false) : p(new TestGoodsList(withClasses)) { p->show(); }
    // The QPointer lets the destructor delete only a page that still exists; once a page has
    // closed and freed itself the pointer reads null and the delete does nothing.
    ~Page() { delete p.data(); }
    // Forwards member access so tests reach the page's widgets and helpers as page->btnNextPage.
    TestGoodsList *operator->() const { return p; }
    QPointer<TestGoodsList> p;
};

// Runs the unzip tool with -p so one archive member is printed to standard output, and returns
// those bytes; the result is empty if the tool or the member is missing.
QByteArray unzipped(const QString &file, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// The rows of the first worksheet as texts, cell by cell.
QList<QStringList> sheetRows(const QString &file)
{
    QList<QStringList> rows;
    QXmlStreamReader xml(unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    // col holds the column of the latest cell start tag and is applied to the text read inside
    // that cell.
    int col = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            rows.append(QStringList());
        } else if (xml.name() == QLatin1String("c")) {
            const QString ref = xml.attributes().value(QLatin1String("r")).toString();
            // Only the first letter of the cell reference is used, so "C2" gives column 2; this
            // covers columns A to Z, enough for the few columns these tests export.
            col = ref.at(0).unicode() - 'A';
        } else if ((xml.name() == QLatin1String("t") || xml.name() == QLatin1String("v")) && !rows.isEmpty()) {
            QStringList &row = rows.last();
            // Short rows are padded with empty strings so the text lands in its own column even
            // when earlier cells were absent.
            while (row.size() <= col)
                row.append(QString());
            row[col] = xml.readElementText();
        }
    }
    return rows;
}
}

// QtTest runs the slots in declaration order, but each test slot builds its own temporary home and
// data, so no test leans on another's state.
class TestLists : public QObject
{
    Q_OBJECT
private slots:
    void pagingAndPageSize();
    void pageSizeRefusals_data();
    void pageSizeRefusals();
    void searchQuotesAndDates();
    void export_();
    void rightsReachMenusAndDoubleClick();
    void columnSettingsAndLayout();
    void classTreeFilter();
    void regenerateInputCodesOfOnePage();
    void searchMatchesEitherInputCode();
};

void TestLists::pagingAndPageSize()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(250);
    // The font size is set in the shared vars before the page is built, and the grid shows it
    // right after construction.
    d->vars.FontSize = 11;
    ScriptedPrompter p;
    Page page;
    QCOMPARE(page->DBGrid->font().pointSize(), 11);
    // With the default page size of 100 and 250 goods, the first page holds goods 1 to 100.
    QCOMPARE(page->Query()->recordCount(), 100);
    QCOMPARE(page->lbPage->text(), QStringLiteral("第1页"));
    QCOMPARE(page->lbTotal->text(), QStringLiteral("每页100条"));
    QCOMPARE(page->lbCount->text(), QStringLiteral("当前100条"));
    QCOMPARE(page->DBGrid->model()->rowCount(), 100);

    // From page 1 the clicks give page 2 with 100 rows, page 3 with 50 and an empty page 4; a
    // fourth click stays on page 4, so the index stops at 3.
    const QList<int> sizes = {100, 50, 0, 0};
    const QStringList labels = {QStringLiteral("第2页"), QStringLiteral("第3页"), QStringLiteral("第4页"), QStringLiteral("第4页")};
    for (int i = 0; i < sizes.size(); ++i) {
        page->btnNextPage->click();
        QCOMPARE(page->Query()->recordCount(), sizes[i]);
        QCOMPARE(page->lbPage->text(), labels[i]);
        QCOMPARE(page->lbCount->text(), QStringLiteral("当前%1条").arg(sizes[i]));
    }
    QCOMPARE(page->iPageIndex, 3);
    // Going back stops at index 0, where the first record is code(1) again.
    for (int i = 0; i < 4; ++i)
        page->btnUpPage->click();
    QCOMPARE(page->iPageIndex, 0);
    QCOMPARE(page->lbPage->text(), QStringLiteral("第1页"));
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), code(1));

    // Page size 1 is accepted, stored at once and applied to page 1.
    page->btnNextPage->click();
    // The size prompt is raised from page 2, so the checks below show that a new size sends the
    // list back to page 1.
    p.expectInput(QStringLiteral("请输入每页显示的行数,视个人电脑网络环境而定\n\r建议取值500以下，大于此数值容易造成加载过慢或死机等"),
                  QStringLiteral("1"));
    page->btnModPage->click();
    QVERIFY(p.done());
    QCOMPARE(d->vars.iPageSize, 1);
    // The new size goes to the shared vars and to the SysSet section of the ini at once; 0 is the
    // fallback, so a missing key would fail the comparison.
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("iPageSize"), 0), 1);
    QCOMPARE(page->Query()->recordCount(), 1);
    QCOMPARE(page->lbTotal->text(), QStringLiteral("每页1条"));
    QCOMPARE(page->lbPage->text(), QStringLiteral("第1页"));
    // With one row per page, page 2 holds exactly the second good.
    page->btnNextPage->click();
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), code(2));

    // Refresh reloads from page 1.
    page->btnRefresh->click();
    // Refresh resets the index while the page size of 1 stays, so the single row is the first good
    // again.
    QCOMPARE(page->iPageIndex, 0);
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), code(1));
}

void TestLists::pageSizeRefusals_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    // Zero and a negative number are refused with an Info prompt, letters and a number beyond the
    // int range with an Error naming the typed text; kind -1 marks the cancel row, which has no
    // follow-up message.
    QTest::newRow("zero") << "0" << int(Prompter::Info) << "请输入一个大于1的整数";
    QTest::newRow("negative") << "-1" << int(Prompter::Info) << "请输入一个大于1的整数";
    QTest::newRow("letters") << "abc" << int(Prompter::Error) << "设置错误：“abc”不是有效的整数";
    QTest::newRow("too big") << "99999999999" << int(Prompter::Error) << "设置错误：“99999999999”不是有效的整数";
    QTest::newRow("cancel") << "" << -1 << "";
}

void TestLists::pageSizeRefusals()
{
    QFETCH(QString, answer);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(5);
    ScriptedPrompter p;
    Page page;
    // For the cancel row the third argument is false, so the input is scripted as not accepted
    // rather than answered.
    p.expectInput(QStringLiteral("请输入每页显示的行数,视个人电脑网络环境而定\n\r建议取值500以下，大于此数值容易造成加载过慢或死机等"),
                  answer, !answer.isEmpty());
    if (kind >= 0)
        p.expect(Prompter::Kind(kind), message);
    page->btnModPage->click();
    QVERIFY(p.done());
    // Whatever the refusal, the size stays at the default 100 in vars and ini, and the 5 goods
    // stay loaded.
    QCOMPARE(d->vars.iPageSize, 100);
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("iPageSize"), 0), 100);
    QCOMPARE(page->lbTotal->text(), QStringLiteral("每页100条"));
    QCOMPARE(page->Query()->recordCount(), 5);
}

void TestLists::searchQuotesAndDates()
{
    TempHome home;
    {
        // This data module is scoped so it closes after the goods and the stored SPNAME caption
        // are written, before the second open.
        auto first = OpenTestDm();
        // Two names start with O'Neil and one spells it without the quote, so the containing
        // search finds two and the exact search one.
        InsertGoods(4, {QStringLiteral("O'Neil 扳手"), QStringLiteral("O'Neil"), QStringLiteral("螺丝"), QStringLiteral("ONeil")});
        first->fdCon->exec(QStringLiteral("INSERT INTO SYSFIELDINFO VALUES ('ZLSPINFO', 'SPNAME', '品名')"));
    }
    auto d = OpenTestDm(); // captions are read at start
    ScriptedPrompter p;
    Page page;
    // The drop-down fills the field list on demand; index 1 shows the caption stored above and
    // index 3 the input code field.
    page->cbbFieldDropDown();
    QCOMPARE(page->cbbField->count(), 4);
    QCOMPARE(page->cbbField->itemText(1), QStringLiteral("品名")); // stored caption
    QCOMPARE(page->cbbField->itemText(3), QStringLiteral("拼音简码"));

    // No field chosen.
    page->cbbField->setCurrentIndex(-1);
    // With no field selected the search only asks the user to pick one.
    p.expect(Prompter::Info, QStringLiteral("请选择查询字段。"));
    page->btnSearch->click();
    QVERIFY(p.done());
    page->cbbField->hidePopup();

    page->cbbField->setCurrentIndex(1);
    QCOMPARE(page->CurrentFieldObj()->FEnName, QStringLiteral("SpName"));
    // The key is padded with spaces, and the two hits show it is trimmed before matching.
    page->edtKey->setText(QStringLiteral(" O'Neil "));
    page->btnSearch->click();
    QCOMPARE(page->Query()->recordCount(), 2); // containing, the quote taken literally
    // cbxLike switches to whole-value matching, which leaves only the good named exactly O'Neil;
    // the search also puts the page index back to 0.
    page->cbxLike->setChecked(true);
    page->btnSearch->click();
    QCOMPARE(page->Query()->recordCount(), 1); // exact
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), code(2));
    QCOMPARE(page->iPageIndex, 0);

    // A date caption: a thirteenth month is refused and the rows stay.
    page->cbbField->setCurrentIndex(2);
    page->edtKey->setText(QStringLiteral("2024-13-01"));
    p.expect(Prompter::Warn, QStringLiteral("日期非法，请重新输入。格式如：2011-01-01"));
    page->btnSearch->click();
    QVERIFY(p.done());
    QCOMPARE(page->Query()->recordCount(), 1);
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("SPCODE")).asString(), code(2));
    page->edtKey->setText(QStringLiteral("2024-01-05"));
    page->btnSearch->click();
    QVERIFY(page->Query()->isOpen()); // a valid date runs its query

    // Enter in the key box searches; an empty key reloads the whole list.
    page->edtKey->clear();
    QTest::keyClick(page->edtKey, Qt::Key_Return);
    QCOMPARE(page->Query()->recordCount(), 4);
}

void TestLists::export_()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString file = home.path() + QStringLiteral("goods.xlsx");
    ScriptedPrompter p;
    {
        // A page over the empty table warns before any save dialog, so no file answer is scripted
        // here.
        Page empty;
        p.expect(Prompter::Warn, QStringLiteral("没有数据可导出。"));
        empty->btnExcel->click();
        QVERIFY(p.done());
    }
    // The names cover plain text, XML special characters that must survive escaping, and an empty
    // name that must come out as an empty cell.
    InsertGoods(3, {QStringLiteral("银行存款"), QStringLiteral("a<b & \"c\""), QString()});
    Page page;
    // Hiding SPKG shows that hidden columns are left out: the header row below has four cells, not
    // five.
    page->DBGrid->setColumnHidden(page->DBGrid->datasetModel()->columnOf(QStringLiteral("SPKG")), true);

    // Cancelled: nothing.
    p.expectSaveFile(QString());
    // An empty answer from the save dialog cancels, and no prompt follows.
    page->btnExcel->click();
    QVERIFY(p.done());

    // A name that exists (with the extension added) is refused before anything is written.
    QFile existing(file);
    // The file is made with the .xlsx extension while the dialog answer omits it, so the refusal
    // shows the extension is added before the existence check.
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    p.expectSaveFile(home.path() + QStringLiteral("goods"));
    p.expect(Prompter::Warn, QStringLiteral("该文件名已经存在了，请输入其它的文件名。"));
    page->btnExcel->click();
    QVERIFY(p.done());
    // The file still holds its four bytes, so nothing was written; it is then removed for the real
    // export.
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
    existing.close();
    QVERIFY(QFile::remove(file));

    // The current record is moved to row 2 to check that the export leaves the position where it
    // was.
    page->Query()->setRecNo(2);
    p.expectSaveFile(home.path() + QStringLiteral("goods"));
    // The open question is answered no, so no viewer is started.
    p.expect(Prompter::Ask, QStringLiteral("文件已经成功导出，是否现在打开该文件？"), false);
    page->N6->trigger();
    QVERIFY(p.done());
    QCOMPARE(page->Query()->recNo(), 2);
    QVERIFY(unzipped(file, QStringLiteral("xl/workbook.xml")).contains(QStringLiteral("<sheet name=\"商品资料管理\"").toUtf8()));
    const QList<QStringList> rows = sheetRows(file);
    // One header row plus the three goods.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], (QStringList{QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("送货单价"), QStringLiteral("拼音简码")}));
    QCOMPARE(rows[1].value(0), code(1));
    QCOMPARE(rows[1].value(1), QStringLiteral("银行存款"));
    // a number, not its text
    const int price = page->Query()->fieldIndex(QStringLiteral("SPOUTPRICE"));
    // The cell value read as a double equals the stored Money value, and the sheet XML never holds
    // the formatted display text as inline text.
    QCOMPARE(rows[1].value(2).toDouble(), page->Query()->value(0, price).value<Money>().toDouble());
    QVERIFY(!unzipped(file, QStringLiteral("xl/worksheets/sheet1.xml")).contains(page->Query()->displayText(0, price).toUtf8() + "</t>"));
    QCOMPARE(rows[2].value(1), QStringLiteral("a<b & \"c\""));
    QCOMPARE(rows[3].value(1), QString());

    // The routine itself never writes over a file.
    QVERIFY(!ExportGridToExcel(page->DBGrid, page->Query(), QStringLiteral("x"), file));

    // Worksheet names: the page's name, only characters a worksheet name may hold.
    QCOMPARE(ExcelSheetName(QStringLiteral(" 商品资料管理 ")), QStringLiteral("商品资料管理"));
    // Brackets, colon, asterisk, question mark, both slashes and the apostrophe are dropped, so
    // only abcd is kept.
    QCOMPARE(ExcelSheetName(QStringLiteral("a[b]:c*?/\\'d")), QStringLiteral("abcd"));
    // An empty name falls back to Sheet1, and a 40-character name is cut to 31.
    QCOMPARE(ExcelSheetName(QString()), QStringLiteral("Sheet1"));
    QCOMPARE(ExcelSheetName(QString(40, QChar(u'银'))), QString(31, QChar(u'银')));
}

void TestLists::rightsReachMenusAndDoubleClick()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(2);
    // The user code is set before the page opens, and both right datasets get the same three rows.
    G().CurUserCode = QStringLiteral("clerk");
    for (Dataset *mem : {d->FDMemRight, d->fdMemRight_2}) {
        for (const char *f : {"MAINKEY", "UPKEY", "CANPOP", "IFFORM"})
            mem->defineField(QLatin1String(f), FieldKind::Integer);
        mem->defineField(QStringLiteral("MODULEENNAME"), FieldKind::Text);
        mem->openMemory();
        // Module row 10 (mmSpInfo) has two children: btnAdd with CANPOP 0 and btnMod with CANPOP
        // 1; the page then leaves btnAdd disabled and btnMod enabled.
        const QList<std::tuple<int, int, QString, int>> rows = {
            {10, 0, QStringLiteral("mmSpInfo"), 1}, {11, 10, QStringLiteral("btnAdd"), 0}, {12, 10, QStringLiteral("btnMod"), 1}};
        for (const auto &[key, up, name, pop] : rows) {
            mem->append();
            mem->setValue(QStringLiteral("MAINKEY"), key);
            mem->setValue(QStringLiteral("UPKEY"), up);
            mem->setValue(QStringLiteral("MODULEENNAME"), name);
            mem->setValue(QStringLiteral("CANPOP"), pop);
            mem->post();
        }
    }
    Page page;
    QVERIFY(!page->btnAdd->isEnabled());
    QVERIFY(page->btnMod->isEnabled());
    // Menu item N1 and Ctrl+A both leave adds at 0 while btnAdd is disabled.
    page->N1->trigger();
    // The page is made the active window and the grid focused so the key clicks reach the grid's
    // shortcuts.
    QApplication::setActiveWindow(page.p);
    page->DBGrid->setFocus();
    QTest::keyClick(page->DBGrid, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(page->adds, 0);
    // N2, Ctrl+M and a double click each run the edit once while btnMod is enabled, taking edits
    // from 0 to 3.
    page->N2->trigger();
    QCOMPARE(page->edits, 1);
    QTest::keyClick(page->DBGrid, Qt::Key_M, Qt::ControlModifier);
    QCOMPARE(page->edits, 2);
    emit page->DBGrid->doubleClicked(page->DBGrid->model()->index(0, 0));
    QCOMPARE(page->edits, 3);
    // Once btnMod is disabled, neither the double click nor N2 runs the edit, so edits stays 3.
    page->btnMod->setEnabled(false);
    emit page->DBGrid->doubleClicked(page->DBGrid->model()->index(0, 0));
    page->N2->trigger();
    QCOMPARE(page->edits, 3);
    // Hidden buttons: their menu items do nothing either (查看 is hidden by design).
    page->btnAdd->setEnabled(true);
    // Enabled but hidden, btnAdd still blocks N1; shown again, N1 adds once.
    page->btnAdd->hide();
    page->N1->trigger();
    QCOMPARE(page->adds, 0);
    page->btnAdd->show();
    page->N1->trigger();
    QCOMPARE(page->adds, 1);

    // "关闭当前窗口" closes and frees the page.
    page->N12->trigger();
    // QTRY_VERIFY retries until the page has freed itself and the QPointer reads null.
    QTRY_VERIFY(page.p.isNull());
}

void TestLists::columnSettingsAndLayout()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(3);
    ScriptedPrompter p;
    {
        Page page;
        DbGrid *grid = page->DBGrid;
        const int name = grid->datasetModel()->columnOf(QStringLiteral("SPNAME"));
        const int kg = grid->datasetModel()->columnOf(QStringLiteral("SPKG"));
        const int price = grid->datasetModel()->columnOf(QStringLiteral("SPOUTPRICE"));
        // gridColumns(true) gives the five design columns, and the dialog lists them in the same
        // order.
        QCOMPARE(grid->gridColumns(true).size(), 5); // the design columns only
        {
            TfrmSetCol dlg(page.p);
            // Fill reads the grid's columns and the field info of ZLSPINFO; each item has the
            // caption in column 0 and the field name in column 1.
            dlg.Fill(grid, QStringLiteral("ZLSPINFO"), true);
            QCOMPARE(dlg.lView->topLevelItemCount(), 5);
            QTreeWidgetItem *nameItem = dlg.lView->topLevelItem(1);
            QCOMPARE(nameItem->text(0), QStringLiteral("商品名称"));
            QCOMPARE(nameItem->text(1), QStringLiteral("SPNAME"));

            // Without a current item, the rename only asks for a selection.
            p.expect(Prompter::Info, QStringLiteral("请选择表格中需要修改的名称。"));
            dlg.btnEditNameClick();
            // Renamed and unticked in one use: the column is hidden all the same.
            dlg.lView->setCurrentItem(nameItem);
            // The typed name is trimmed before it replaces the caption, so "  品名  " becomes "品名".
            p.expectInput(QStringLiteral("请输入列名："), QStringLiteral("  品名  "));
            dlg.btnEditNameClick();
            QCOMPARE(nameItem->text(0), QStringLiteral("品名"));
            nameItem->setCheckState(0, Qt::Unchecked);
            // Item 2 is SPKG; unticking it and the renamed SPNAME hides both as soon as the dialog
            // saves.
            dlg.lView->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            p.expect(Prompter::Ask, QStringLiteral("确定要设置当前的列参数吗？"), true);
            p.expect(Prompter::Info, QStringLiteral("设置成功,下次进入该窗口后生效。"));
            dlg.btnSaveClick();
            QVERIFY(p.done());
            QVERIFY(grid->isColumnHidden(name));
            QVERIFY(grid->isColumnHidden(kg));
            // The new caption is stored in SYSFIELDINFO, which holds one row per column of the
            // table, five in all.
            QCOMPARE(Scalar(QStringLiteral("SELECT SHOWNAME FROM SYSFIELDINFO WHERE FTABLENAME='ZLSPINFO' AND FFIELDNAME='SPNAME'")).toString(),
                     QStringLiteral("品名"));
            QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM SYSFIELDINFO WHERE FTABLENAME='ZLSPINFO'")).toInt(), 5);
        }
        QCOMPARE(grid->caption(name), QStringLiteral("商品名称")); // from the next opening on

        // Default widths, saved at once; moving a column is kept in the layout.
        grid->setColumnHidden(name, false);
        // The price column is dragged to visual position 0 before the default widths are applied.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(price), 0);
        // mmDefaultClick sets the default widths, 120 for the price column, and writes the layout
        // to GridDB/frmTestSp.db under the home at once.
        page->mmDefaultClick();
        QCOMPARE(grid->columnWidth(price), 120);
        QVERIFY(QFile::exists(home.path() + QStringLiteral("GridDB/frmTestSp.db")));
        // A manual width of 77 survives moving to another page, and the hidden SPKG stays hidden.
        grid->setColumnWidth(price, 77);
        page->btnNextPage->click(); // another page keeps the layout
        QCOMPARE(grid->columnWidth(price), 77);
        QVERIFY(grid->isColumnHidden(kg));
        page->btnClose->click(); // closing saves the layout
        QTRY_VERIFY(page.p.isNull());
    }
    // The reopened page restores position 0, width 77, the hidden SPKG and the caption saved by
    // the dialog.
    Page again;
    DbGrid *grid = again->DBGrid;
    const int price = grid->datasetModel()->columnOf(QStringLiteral("SPOUTPRICE"));
    QCOMPARE(grid->horizontalHeader()->visualIndex(price), 0);
    QCOMPARE(grid->columnWidth(price), 77);
    QVERIFY(grid->isColumnHidden(grid->datasetModel()->columnOf(QStringLiteral("SPKG"))));
    QCOMPARE(grid->caption(grid->datasetModel()->columnOf(QStringLiteral("SPNAME"))), QStringLiteral("品名"));
}

void TestLists::classTreeFilter()
{
    TempHome home;
    auto d = OpenTestDm();
    // 饮料 (1) > 果汁 (2) > 橙汁 (3); 文具 (4).
    for (const auto &[parent, name] : QList<QPair<int, QString>>{
             {0, QStringLiteral("饮料")}, {1, QStringLiteral("果汁")}, {2, QStringLiteral("橙汁")}, {0, QStringLiteral("文具")}})
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (:p, :n)"),
                       {{QStringLiteral("p"), parent}, {QStringLiteral("n"), name}});
    // One good is put in class 1, two in class 3 and three in class 4, six in all.
    InsertGoods(1, {}, 1, 1);
    InsertGoods(2, {}, 3, 2);
    InsertGoods(3, {}, 4, 4);
    // Page(true) builds the page with its class tree shown.
    Page page(true);
    QTreeWidget *tree = page->tvClass;
    QVERIFY(!tree->isHidden());
    // The tree has a single root for all classes, and it is selected when the page opens.
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("所有类别"));
    QCOMPARE(tree->currentItem(), root);
    QCOMPARE(page->Query()->recordCount(), 6); // selecting the root loaded page 1
    QTreeWidgetItem *drinks = root->child(0);
    // ClassIdList gathers the item's id with those of its descendants, so 饮料 gives "1,2,3", and
    // filtering on it shows 1 + 2 = 3 goods.
    QCOMPARE(ClassIdList(drinks), QStringLiteral("1,2,3"));
    tree->setCurrentItem(drinks);
    QCOMPARE(page->Query()->recordCount(), 3);
    // The grandchild 橙汁 (class 3) alone holds two goods.
    tree->setCurrentItem(drinks->child(0)->child(0));
    QCOMPARE(page->Query()->recordCount(), 2);
    // "刷新" drops the condition while the tree keeps the class.
    page->btnRefresh->click();
    QCOMPARE(page->Query()->recordCount(), 6);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("橙汁"));
    // N16 moves the selection back to the root.
    page->N16->trigger();
    QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
}

void TestLists::regenerateInputCodesOfOnePage()
{
    TempHome home;
    auto d = OpenTestDm();
    // Page size 2 splits the five goods into pages of 2, 2 and 1, plus an empty fourth page.
    d->vars.iPageSize = 2;
    InsertGoods(5, {QStringLiteral("银行存款"), QStringLiteral("中国"), QStringLiteral("ａ4纸 (80g)"), QStringLiteral("给佛"),
                    QStringLiteral("绿茶")});
    ScriptedPrompter p;
    Page page;
    QVERIFY(!page->BitBtn1->isHidden());
    // Page 2 holds goods 3 and 4, and only those get codes when BitBtn1 runs; goods 1, 2 and 5
    // keep an empty IMCODE.
    page->btnNextPage->click();
    page->Query()->setRecNo(1);
    p.expect(Prompter::Info, QStringLiteral("生成拼音简码成功, 请刷新数据"));
    page->BitBtn1->click();
    QVERIFY(p.done());
    // After the regeneration the record position is back at 0.
    QCOMPARE(page->Query()->recNo(), 0);
    const QStringList expected = {QString(), QString(), QStringLiteral("a4Z80G"), QStringLiteral("??"), QString()};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Scalar(QStringLiteral("SELECT IMCODE FROM ZLSPINFO WHERE SPCODE='%1'").arg(code(i + 1))).toString(), expected[i]);

    // Two more clicks pass page 3 (good 5) and reach the empty page 4, where BitBtn1 only warns.
    page->btnNextPage->click();
    page->btnNextPage->click();
    QCOMPARE(page->Query()->recordCount(), 0);
    p.expect(Prompter::Warn, QStringLiteral("当前没有商品记录。"));
    page->BitBtn1->click();
    QVERIFY(p.done());
}

// The regeneration writes the second code where the name reads differently phrase by phrase,
// and the input-code search, typed as a clerk types it, finds a name by either code.
void TestLists::searchMatchesEitherInputCode()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(4, {QStringLiteral("长沙米粉"), QStringLiteral("张三文具"), QStringLiteral("重庆火锅底料"), QStringLiteral("O'Neil 自行车")});
    ScriptedPrompter p;
    Page page;
    // With the default page size all four goods are on page 1, so every one of them gets codes.
    p.expect(Prompter::Info, QStringLiteral("生成拼音简码成功, 请刷新数据"));
    page->BitBtn1->click();
    QVERIFY(p.done());
    const QStringList first = {QStringLiteral("ZSMF"), QStringLiteral("ZSWJ"), QStringLiteral("ZQHGDL"), QStringLiteral("ONEILZHC")};
    // IMCODE2 must be NULL where no second code is expected; the loop compares isNull with an
    // empty expected text.
    const QStringList second = {QStringLiteral("CSMF"), QString(), QStringLiteral("CQHGDL"), QStringLiteral("ONEILZXC")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(Scalar(QStringLiteral("SELECT IMCODE FROM ZLSPINFO WHERE SPCODE='%1'").arg(code(i + 1))).toString(), first[i]);
        const QVariant stored = Scalar(QStringLiteral("SELECT IMCODE2 FROM ZLSPINFO WHERE SPCODE='%1'").arg(code(i + 1)));
        QCOMPARE(stored.isNull(), second[i].isEmpty());
        QCOMPARE(stored.toString(), second[i]);
    }

    page->cbbFieldDropDown();
    // Index 3 is the input code field.
    page->cbbField->setCurrentIndex(3);
    page->cbbField->hidePopup();
    QCOMPARE(page->cbbField->currentText(), QStringLiteral("拼音简码"));
    // The helper types the key one character at a time, presses Return, then lists the SPNAME of
    // every returned row.
    const auto search = [&](const QString &key, bool exact) {
        page->cbxLike->setChecked(exact);
        page->edtKey->clear();
        QTest::keyClicks(page->edtKey, key);
        QTest::keyClick(page->edtKey, Qt::Key_Return);
        QStringList names;
        for (int r = 0; r < page->Query()->recordCount(); ++r)
            names << page->Query()->value(r, page->Query()->fieldIndex(QStringLiteral("SPNAME"))).toString();
        return names;
    };
    // In the containing search, "CS" appears only in 长沙米粉's second code, "ZS" in the first codes
    // of two goods, and "ZXC" in the bike's second code.
    QCOMPARE(search(QStringLiteral("CS"), false), QStringList{QStringLiteral("长沙米粉")});
    QCOMPARE(search(QStringLiteral("ZS"), false), QStringList({QStringLiteral("长沙米粉"), QStringLiteral("张三文具")}));
    QCOMPARE(search(QStringLiteral("ZXC"), false), QStringList{QStringLiteral("O'Neil 自行车")});
    // The exact search matches either whole code, while the prefix "CQ" matches neither.
    QCOMPARE(search(QStringLiteral("CQHGDL"), true), QStringList{QStringLiteral("重庆火锅底料")});
    QCOMPARE(search(QStringLiteral("ZQHGDL"), true), QStringList{QStringLiteral("重庆火锅底料")});
    QCOMPARE(search(QStringLiteral("CQ"), true), QStringList());
    // A key made of a quote and SQL words matches no row and returns an empty list.
    QCOMPARE(search(QStringLiteral("' OR 1=1 --"), false), QStringList());
}

LANHE_TEST_CLASS(TestLists)
#include "tst_lists.moc"
