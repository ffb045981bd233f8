/*
 * Tests the report store and the printing helpers against a fresh test database for each test. The
 * tests cover adding, ordering, hiding, renaming, loading, saving and removing templates, and
 * exporting and importing them byte for byte. They also check that foreign files are refused, that
 * bills are marked and logged as printed, and that the default delivery bill renders with sample
 * data. Store tests first delete every REPORTS row whose TYPE is not 0, so lists hold only the
 * rows they insert. The helpers below build a one-object template, render list entries, count
 * REPORTS rows and write files.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "core/Money.h"
#include "printing/ReportFiller.h"
#include "printing/ReportStore.h"
#include "printing/ReportTemplate.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a minimal template with one report-title band holding one text object set to the given
// title, so a later load can be checked by that text. It returns the template's XML.
QByteArray templateBytes(const QString &title)
{
    ReportTemplate t;
    t.page.paper = QSizeF(241, 140);
    ReportBand b;
    b.kind = BandKind::ReportTitle;
    ReportObject o;
    o.rect = QRectF(0, 0, 100, 10);
    o.text = title;
    b.objects << o;
    t.bands << b;
    return t.toXml();
}

// Appends "(隐)" to hidden entries, so a single comparison checks both order and visibility.
QStringList names(const QVector<ReportEntry> &list)
{
    QStringList out;
    for (const ReportEntry &e : list)
        out << e.name + (e.visible ? QString() : QStringLiteral("(隐)"));
    return out;
}

// Counts rows of every type, so tests can compare against a count taken before to show how many
// rows an operation added.
int reportCount() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM REPORTS")).toInt(); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestReportStore : public QObject
{
    Q_OBJECT
private slots:
    void maintenance();
    void exportThenImportKeepsBytes_data();
    void exportThenImportKeepsBytes();
    void foreignFileRefused_data();
    void foreignFileRefused();
    void printedFlag_data();
    void printedFlag();
    void defaultDeliveryBill();
};

// Inserts 乙 with order 2 and 甲 with order 1, so the list is expected in order-number order with 甲
// first.
void TestReportStore::maintenance()
{
    TempHome home;
    auto d = OpenTestDm();
    d->fdCon->exec(QStringLiteral("DELETE FROM REPORTS WHERE TYPE <> 0")); // only the rows of this test
    ReportStore store(*d->fdCon);
    store.insert(QStringLiteral("日报乙"), BillType::DaySale, 2, templateBytes(QStringLiteral("乙")));
    store.insert(QStringLiteral("日报甲"), BillType::DaySale, 1, templateBytes(QStringLiteral("甲")));
    store.insert(QStringLiteral("月报"), BillType::MonthSale, 1, templateBytes(QStringLiteral("月")));
    QCOMPARE(names(store.list(BillType::DaySale, false)), (QStringList{QStringLiteral("日报甲"), QStringLiteral("日报乙")}));

    // Order 0 puts 日报乙 ahead of 日报甲, which keeps order 1.
    store.setOrderNo(QStringLiteral("日报乙"), 0);
    store.setVisible(QStringLiteral("日报甲"), false);
    // Without the second flag hidden entries are left out; with it they appear, marked by the
    // helper.
    QCOMPARE(names(store.list(BillType::DaySale, false)), QStringList{QStringLiteral("日报乙")});
    QCOMPARE(names(store.list(BillType::DaySale, true)), (QStringList{QStringLiteral("日报乙"), QStringLiteral("日报甲(隐)")}));
    store.setVisible(QStringLiteral("日报甲"), true);

    // Both names carry blanks, yet the list shows 日报丙 bare, so rename is expected to trim them.
    store.rename(QStringLiteral(" 日报甲 "), QStringLiteral(" 日报丙 "));
    QCOMPARE(names(store.list(BillType::DaySale, false)), (QStringList{QStringLiteral("日报乙"), QStringLiteral("日报丙")}));
    // 月报 belongs to another kind, so names are expected to be unique across kinds.
    QVERIFY_THROWS_EXCEPTION(AppError, store.rename(QStringLiteral("日报丙"), QStringLiteral("月报")));

    // Loading returns what was stored under the old name, so the rename kept the template.
    ReportTemplate t = store.load(QStringLiteral("日报丙"));
    QCOMPARE(t.bands.value(0).objects.value(0).text, QStringLiteral("甲"));
    t.page.paper = QSizeF(210, 148);
    t.bands[0].objects[0].text = QStringLiteral("丙");
    store.save(QStringLiteral("日报丙"), t);
    QCOMPARE(store.load(QStringLiteral("日报丙")), t);
    QCOMPARE(store.loadBytes(QStringLiteral("日报丙")), t.toXml());
    // Saving under a name that is not stored throws rather than adding a row.
    QVERIFY_THROWS_EXCEPTION(AppError, store.save(QStringLiteral("没有"), t));

    // delete needs the kind as well
    store.remove(QStringLiteral("月报"), BillType::DaySale);
    QVERIFY(store.exists(QStringLiteral("月报")));
    store.remove(QStringLiteral("月报"), BillType::MonthSale);
    QVERIFY(!store.exists(QStringLiteral("月报")));
}

// The export is expected to append ".fr3" unless the chosen name already ends in fr3 in any letter
// case. For example "bill.xml" becomes "bill.xml.fr3", while "bill.FR3" stays as it is.
void TestReportStore::exportThenImportKeepsBytes_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "bill" << "bill.fr3";
    QTest::newRow("other extension") << "bill.xml" << "bill.xml.fr3";
    QTest::newRow("fr3 in another case") << "bill.FR3" << "bill.FR3";
}

void TestReportStore::exportThenImportKeepsBytes()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TempHome home;
    auto d = OpenTestDm();
    QTemporaryDir dir;
    d->fdCon->exec(QStringLiteral("DELETE FROM REPORTS WHERE TYPE <> 0")); // only the rows of this test
    ReportStore store(*d->fdCon);
    // Taken after the delete, so the final check counts only this test's inserts.
    const int before = reportCount();
    // bytes as another writer could lay them out: kept as they are, never rewritten
    const QByteArray bytes = "<?xml version=\"1.0\"?>\n<lanhe-report   version=\"1\">\r\n<!-- 手改 -->\n</lanhe-report>\n";
    store.insert(QStringLiteral("原格式"), BillType::SXSK, 3, bytes);

    const QString file = store.exportTo(QStringLiteral("原格式"), dir.filePath(chosen));
    QCOMPARE(file, dir.filePath(written));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);

    // The blanks around the new name are expected to be trimmed, as 导入的 is looked up without them.
    store.importFrom(file, QStringLiteral(" 导入的 "), BillType::SXSK);
    QCOMPARE(store.loadBytes(QStringLiteral("导入的")), bytes);
    const auto list = store.list(BillType::SXSK, false);
    QCOMPARE(names(list), (QStringList{QStringLiteral("导入的"), QStringLiteral("原格式")}));
    // The imported entry gets order 1, so it lists before 原格式, which was inserted with order 3.
    QCOMPARE(list.first().orderNo, 1);

    // a name taken by any kind is refused
    store.insert(QStringLiteral("别的"), BillType::KhSum, 1, bytes);
    QVERIFY_THROWS_EXCEPTION(AppError, store.importFrom(file, QStringLiteral("别的"), BillType::SXSK));
    // Three rows were added: 原格式, 导入的 and 别的. The refused import added none.
    QCOMPARE(reportCount(), before + 3);
}

// The rows are another report root, version 2, non-XML bytes and an empty file. Each must be
// refused with the same message.
void TestReportStore::foreignFileRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("another root") << QByteArray("<?xml version=\"1.0\"?><TfrxReport Version=\"6\"><TfrxReportPage/></TfrxReport>");
    QTest::newRow("a later version") << QByteArray("<lanhe-report version=\"2\"/>");
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary");
    QTest::newRow("empty") << QByteArray();
}

void TestReportStore::foreignFileRefused()
{
    QFETCH(QByteArray, bytes);
    TempHome home;
    auto d = OpenTestDm();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.fr3"));
    writeFile(path, bytes);
    const int before = reportCount();
    ReportStore store(*d->fdCon);
    try {
        store.importFrom(path, QStringLiteral("外来"), BillType::SXCH);
        QFAIL("imported");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("导入失败：该文件不是本软件的报表格式文件。"));
    }
    // A refused import leaves the table unchanged and the name unused.
    QCOMPARE(reportCount(), before);
    QVERIFY(!store.exists(QStringLiteral("外来")));
}

// The kind is stored as an int and cast back to BillType. Only the delivery kind is expected to
// mark a bill, blanks around the code are trimmed, and an empty code marks nothing.
void TestReportStore::printedFlag_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("marked");
    QTest::newRow("delivery bill: the printed one") << int(BillType::SXCH) << "XS2" << "XS2";
    QTest::newRow("number with blanks") << int(BillType::SXCH) << " XS3 " << "XS3";
    QTest::newRow("another kind") << int(BillType::SXSK) << "XS2" << "";
    QTest::newRow("no bill") << int(BillType::SXCH) << "" << "";
}

void TestReportStore::printedFlag()
{
    QFETCH(int, kind);
    QFETCH(QString, printed);
    QFETCH(QString, marked);
    TempHome home;
    auto d = OpenTestDm();
    for (const char *code : {"XS1", "XS2", "XS3"})
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE) VALUES (:c)"), {{QStringLiteral("c"), QString::fromLatin1(code)}});
    Dataset list(d->fdCon);
    list.setSql(QStringLiteral("SELECT BILLCODE, ISPRINT FROM BUSBILL ORDER BY BILLCODE"));
    list.open();
    // The current row is XS1, not the printed bill. The flag must still be set in the printed
    // bill's own row, and the check at the end shows the current row does not move.
    list.first(); // the list's current row is another bill

    report::markPrinted(*d->fdCon, BillType(kind), printed, &list);

    QStringList stored, shown;
    // The flag is checked in the table and in the already opened list, which must agree.
    auto q = d->fdCon->exec(QStringLiteral("SELECT BILLCODE FROM BUSBILL WHERE ISPRINT ORDER BY BILLCODE"));
    while (q.next())
        stored << q.value(0).toString();
    for (int row = 0; row < list.recordCount(); ++row)
        if (list.value(row, 1).toBool())
            shown << list.value(row, 0).toString();
    const QStringList expected = marked.isEmpty() ? QStringList() : QStringList{marked};
    QCOMPARE(stored, expected);
    QCOMPARE(shown, expected);
    QCOMPARE(list.recNo(), 0);
    // The print is in the bill's record, once per print, with who printed it.
    d->fdCon->setSessionValues({{QStringLiteral("LH_USER"), QStringLiteral("李四")}});
    report::markPrinted(*d->fdCon, BillType(kind), printed, &list);
    DbQuery r = d->fdCon->exec(QStringLiteral("SELECT BILLCODE, OPERATOR FROM BILLLOG WHERE ACTION = '打印' ORDER BY ID"));
    QStringList logged;
    while (r.next())
        logged << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
    QCOMPARE(logged.size(), 2 * expected.size());
    if (!expected.isEmpty())
        QCOMPARE(logged.last(), marked + QStringLiteral(" 李四"));
}

// Uses the templates present in a fresh test database, without inserting any.
void TestReportStore::defaultDeliveryBill()
{
    TempHome home;
    auto d = OpenTestDm();
    ReportStore store(*d->fdCon);
    const auto list = store.list(BillType::SXCH, false);
    QCOMPARE(names(list), (QStringList{QStringLiteral("送货单"), QStringLiteral("送货单A4两份"), QStringLiteral("送货单（含欠款）")}));
    const ReportTemplate t = store.load(list.first().name);
    // The first delivery template is expected to use 210×148 paper.
    QCOMPARE(t.page.paper, QSizeF(210, 148));

    MemorySource master, detail;
    master.fields = {QStringLiteral("BILLCODE"), QStringLiteral("DDATE"), QStringLiteral("CUSNAME"), QStringLiteral("OPERMAN"), QStringLiteral("YHMONEY"),
                     QStringLiteral("YSMONEY")};
    // a stored bill's header always carries its discount (no discount: 0) and what is receivable
    master.rows = {{QStringLiteral("XS20260101-00001"), QDate(2026, 1, 2), QStringLiteral("华新商行"), QStringLiteral("张三"),
                    QVariant::fromValue(Money()), QVariant::fromValue(Money::fromText(QStringLiteral("115.95")))}};
    detail.fields = {QStringLiteral("SH"), QStringLiteral("SPNAME"), QStringLiteral("SPKG"), QStringLiteral("SPDW"), QStringLiteral("SPQTY"),
                     QStringLiteral("SPPRICE"), QStringLiteral("SPMONEY"), QStringLiteral("SPNOTE")};
    const auto money = [](const char *v) { return QVariant::fromValue(Money::fromText(QString::fromLatin1(v))); };
    detail.rows = {{1, QStringLiteral("螺丝"), QStringLiteral("M6"), QStringLiteral("盒"), money("5"), money("2.5"), money("12.50"), QString()},
                   {2, QStringLiteral("螺母"), QStringLiteral("M6"), QStringLiteral("盒"), money("10"), money("10"), money("100"), QString()},
                   {3, QStringLiteral("垫片"), QString(), QStringLiteral("包"), money("1"), money("3.45"), money("3.45"), QString()}};
    ReportData data;
    data.master = &master;
    data.detail = &detail;
    data.variables = standardVariables(3, {}, {}, {});
    const PreparedDocument doc = report::prepareReport(t, data);
    QCOMPARE(doc.pages.size(), 1);

    QStringList texts;
    QStringList numbers; // the texts of the 序号 column, top to bottom
    // Serial-number boxes are picked out by a left edge at 10, a width under 13 and some text.
    for (const Primitive &p : doc.pages.first().items)
        if (const auto *box = std::get_if<TextBox>(&p)) {
            texts << box->lines.join(QString());
            if (qAbs(box->rect.left() - 10) < 0.01 && box->rect.width() < 13 && !box->lines.isEmpty())
                numbers << box->lines.join(QString());
        }
    QVERIFY(texts.contains(QStringLiteral("送  货  单")));
    // The header is followed by nine serial numbers although there are only three detail rows, so
    // the page is expected to number a fixed run of rows.
    QCOMPARE(numbers, (QStringList{QStringLiteral("序号"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                   QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
    // The total 115.95 is expected in Chinese upper-case amount form.
    QVERIFY(texts.contains(QStringLiteral("合计金额（大写）：壹佰壹拾伍元玖角伍分")));
    QVERIFY(texts.contains(QStringLiteral("制单人：张三")));
    QVERIFY(texts.contains(QStringLiteral("收货单位签字：")));
    QVERIFY(texts.contains(QStringLiteral("第1页 共1页")));
}

LANHE_TEST_CLASS(TestReportStore)
#include "tst_store.moc"
