/*
 * Tests DbGrid over the test data module's goods dataset: footers, per-row text colour,
 * header-click sorting and how the current record follows it, the empty-grid notice,
 * multi-selection, and fitting column widths to footer sums. Each test opens a fresh data module
 * under a temporary home, so rows come only from InsertGoods or direct SQL. The grid is attached
 * to the dataset before the dataset opens. Footers and colours are set up before any data arrives,
 * and the tests then check that they follow later edits and reloads.
 */
#include "FormsTestSupport.h"
#include "TestSupport.h"
#include "forms/DbGrid.h"
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include "TestMain.h"

class TestDbGrid : public QObject
{
    Q_OBJECT
private slots:
    void sortFooterColoursAndCurrentRow();
    void emptyGridSaysSo();
    void multiSelect();
    void fittedColumnsHoldTheSums();
};

namespace {
// Gives the middle of a section in header-viewport coordinates, so a click there lands on that
// logical column whatever its width or position.
int titleX(DbGrid &grid, int logical)
{
    return grid.horizontalHeader()->sectionViewportPosition(logical) + grid.horizontalHeader()->sectionSize(logical) / 2;
}
}

void TestDbGrid::sortFooterColoursAndCurrentRow()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(3, {QStringLiteral("B2"), QStringLiteral("A1"), QStringLiteral("C3")});
    Dataset *ds = d->fdSpInfo;
    // With the table and key set, the edit and post below can write the changed row back.
    ds->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    ds->setSql(QStringLiteral("SELECT SPCODE, SPNAME, SPOUTPRICE, SPSTATE FROM ZLSPINFO ORDER BY SPCODE"));
    DbGrid grid;
    grid.setDataset(ds);
    // Checks that the grid's model stays consistent through every reset and change this test
    // causes, and reports any failure through QtTest.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setFooter(QStringLiteral("SPOUTPRICE"), DbGrid::FooterSum);
    grid.setFooter(QStringLiteral("SPCODE"), DbGrid::FooterCount);
    grid.setFooter(QStringLiteral("SPNAME"), DbGrid::FooterText, QStringLiteral("合计"));
    // Disabled rows (SPSTATE false) turn grey. Enabled rows get an invalid QColor, which the model
    // returns as no foreground data.
    grid.setRowTextColor([ds](int row) {
        return ds->value(row, ds->fieldIndex(QStringLiteral("SPSTATE"))).toBool() ? QColor() : QColor(128, 128, 128);
    });
    ds->open();
    ds->setDisplayFormat(QStringLiteral("SPOUTPRICE"), QStringLiteral("0.00"));
    grid.resize(600, 300);
    grid.show();
    QCOMPARE(grid.verticalHeader()->defaultSectionSize(), 22);
    QVERIFY(grid.alternatingRowColors());
    QVERIFY(grid.horizontalHeader()->sectionsMovable());

    // Footer indices follow the SELECT's columns: 0 is SPCODE counting three rows, 1 is SPNAME's
    // fixed text, 2 is the price sum 1.5 + 2.5 + 3.5.
    QCOMPARE(grid.footerText(0), QStringLiteral("3"));
    QCOMPARE(grid.footerText(1), QStringLiteral("合计"));
    QCOMPARE(grid.footerText(2), QStringLiteral("7.50")); // 1.5 + 2.5 + 3.5
    ds->setRecNo(1);
    ds->edit();
    // Three decimals are stored, so the sum becomes 1.5 + 10.005 + 3.5 = 15.005 even though the
    // display format has two.
    ds->setValue(QStringLiteral("SPOUTPRICE"), QVariant::fromValue(Money::fromText(QStringLiteral("10.005"))));
    ds->setValue(QStringLiteral("SPSTATE"), false);
    ds->post();
    QCOMPARE(grid.footerText(2), QStringLiteral("15.005")); // the format never hides a stored digit
    QCOMPARE(grid.model()->data(grid.model()->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    QVERIFY(!grid.model()->data(grid.model()->index(0, 0), Qt::ForegroundRole).isValid());
    // The setRecNo(1) above has already moved the grid's current row.
    QCOMPARE(grid.currentIndex().row(), 1);

    // A title click sorts the loaded rows, a second click reverses them; the current record
    // follows the grid.
    QWidget *titles = grid.horizontalHeader()->viewport();
    // Clicking SPNAME's title reorders the dataset's own loaded rows, not only the view, so
    // ds->value sees A1, B2, C3.
    QTest::mouseClick(titles, Qt::LeftButton, {}, QPoint(titleX(grid, 1), 5));
    QStringList names;
    for (int r = 0; r < 3; ++r)
        names << ds->value(r, 1).toString();
    QCOMPARE(names, (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")}));
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), 1);
    QTest::mouseClick(titles, Qt::LeftButton, {}, QPoint(titleX(grid, 1), 5));
    QCOMPARE(ds->value(0, 1).toString(), QStringLiteral("C3"));
    QCOMPARE(grid.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // After the descending sort the rows read C3, B2, A1, so clicking view row 2 makes record 2
    // current, which is A1.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(2, 1)).center());
    QCOMPARE(ds->recNo(), 2);
    QCOMPARE(ds->fieldByName(QStringLiteral("SPNAME")).asString(), QStringLiteral("A1"));
    ds->setRecNo(0);
    QCOMPARE(grid.currentIndex().row(), 0);
    // A reload comes in the order of its statement.
    ds->open();
    QCOMPARE(ds->value(0, 1).toString(), QStringLiteral("B2"));
    QCOMPARE(grid.horizontalHeader()->sortIndicatorSection(), -1);
}

void TestDbGrid::emptyGridSaysSo()
{
    TempHome home;
    auto d = OpenTestDm();
    DbGrid grid;
    grid.setDataset(d->fdSpInfo);
    d->fdSpInfo->open();
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Counts dark pixels (gray below 160) in the top 40 pixel rows of the viewport, where the
    // empty-grid notice is drawn.
    auto inkIn = [&grid] {
        const QImage img = grid.viewport()->grab().toImage();
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += qGray(img.pixel(x, y)) < 160;
        return ink;
    };
    QVERIFY(inkIn() > 20); // "暂无数据显示"
    InsertGoods(1);
    d->fdSpInfo->open();
    // With one row loaded, only a 10-pixel code column stays visible and nothing is selected. Any
    // ink above the threshold would then have to come from a notice that should be gone.
    grid.setColumnWidth(0, 10); // a short code only
    for (int c = 1; c < grid.model()->columnCount(); ++c)
        grid.setColumnHidden(c, true);
    grid.clearSelection();
    QVERIFY(inkIn() < 20);
}

void TestDbGrid::multiSelect()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(4);
    DbGrid grid;
    grid.setDataset(d->fdSpInfo);
    d->fdSpInfo->open();
    grid.show();
    // Multi-select shows the row header as its selection column.
    grid.setMultiSelect(true);
    QVERIFY(grid.verticalHeader()->isVisible());
    grid.selectRow(1);
    grid.selectRow(3);
    QCOMPARE(grid.selectedRows(), (QList<int>{1, 3}));
    // In multi-select, selectRow toggles a row instead of replacing the selection.
    grid.selectRow(1); // a second click clears the row
    QCOMPARE(grid.selectedRows(), (QList<int>{3}));
    grid.selectAll();
    QCOMPARE(grid.selectedRows().size(), 4);
    grid.setMultiSelect(false);
    // Leaving multi-select keeps at most one selected row and hides the row header again.
    QVERIFY(grid.selectedRows().size() <= 1);
    QVERIFY(grid.verticalHeader()->isHidden());
}

// A sum wider than every row still fits its column after fitting the widths; an entry time kept
// as text has room for a whole time even while no row has one.
void TestDbGrid::fittedColumnsHoldTheSums()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(3, {QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")});
    // Three prices of 40000000000000 add up to 120000000000000, which is wider than any single
    // cell. A null INPUTDATE leaves no row to measure that column by.
    d->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET SPOUTPRICE = 40000000000000, INPUTDATE = NULL"));
    Dataset *ds = d->fdSpInfo;
    ds->setSql(QStringLiteral("SELECT SPCODE, SPOUTPRICE, INPUTDATE FROM ZLSPINFO ORDER BY SPCODE"));
    DbGrid grid;
    grid.setDataset(ds);
    grid.setFooter(QStringLiteral("SPOUTPRICE"), DbGrid::FooterSum);
    ds->open();
    ds->setDisplayFormat(QStringLiteral("SPOUTPRICE"), QStringLiteral("0.00"));
    grid.fitColumnWidths();
    QCOMPARE(grid.footerText(1), QStringLiteral("120000000000000.00"));
    // The fitted width must cover the footer text plus 8 pixels of room.
    QVERIFY(grid.horizontalHeader()->sectionSize(1) >= grid.fontMetrics().horizontalAdvance(grid.footerText(1)) + 8);
    // The width is measured against a full date-time sample, since no cell shows one.
    QVERIFY(grid.horizontalHeader()->sectionSize(2) >= grid.fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + 8);
}

LANHE_TEST_CLASS(TestDbGrid)
#include "tst_grid.moc"
