#include "ImportTestSupport.h"
#include "baseinfo/SpreadsheetReader.h"
#include "core/AppError.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

class TestSpreadsheetReader : public QObject
{
    Q_OBJECT
private slots:
    void numbersAsText();
    void datesFromSerials();
    void dateTexts_data();
    void dateTexts();
    void stringsSheetsAndGaps();
    void xlsThroughFreeXL();
    void badFilesRefused();
};

// Numbers as a user reads them in Excel: no ".0", no exponent, fifteen significant digits.
void TestSpreadsheetReader::numbersAsText()
{
    const QList<QPair<double, QString>> cases{
        {1001, QStringLiteral("1001")},
        {6901234567890.0, QStringLiteral("6901234567890")},
        {12.345, QStringLiteral("12.345")},
        {0.1 + 0.2, QStringLiteral("0.3")},
        {0.0001, QStringLiteral("0.0001")},
        {1.5e-7, QStringLiteral("0.00000015")},
        {100000, QStringLiteral("100000")},
        {1e20, QStringLiteral("100000000000000000000")},
        {123456789012345678.0, QStringLiteral("123456789012346000")},
        {-5.5, QStringLiteral("-5.5")},
        {-0.0, QStringLiteral("0")},
        {99999999999999.99, QStringLiteral("100000000000000")}, // sixteen digits, rounded to fifteen
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("n.xlsx"));
    XRows rows;
    for (const auto &c : cases)
        rows.append({N(c.first), F(c.first, QStringLiteral("0.00"))});
    WriteXlsx(file, rows);
    const QVector<QStringList> got = SpreadsheetReader(file).rows(0);
    QCOMPARE(got.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const QString want = cases[i].second;
        QCOMPARE(got[i].value(0), want);
        // A number format that is not a date changes nothing.
        QCOMPARE(got[i].value(1), want);
    }
}

void TestSpreadsheetReader::datesFromSerials()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.xlsx"));
    const XRows rows{
        {F(45292, QStringLiteral("yyyy-mm-dd")), F(45292.5, QStringLiteral("yyyy-mm-dd hh:mm")), N(45292)},
        {F(1, QStringLiteral("yyyy-mm-dd")), F(61, QStringLiteral("yyyy/m/d")), F(0.75, QStringLiteral("hh:mm"))},
        {F(45292, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")), F(45292, QStringLiteral("[$-409]d-mmm-yy")), F(45292, QStringLiteral("\"d\"0"))},
        {F(2958465, QStringLiteral("yyyy-mm-dd")), F(45292.99999999, QStringLiteral("yyyy-mm-dd hh:mm:ss")), F(0, QStringLiteral("yyyy-mm-dd"))},
    };
    WriteXlsx(file, rows);
    {
        SpreadsheetReader r(file);
        QVERIFY(!r.date1904());
        const QVector<QStringList> got = r.rows(0);
        QCOMPARE(got[0], (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01 12:00:00"), QStringLiteral("45292")}));
        QCOMPARE(got[1], (QStringList{QStringLiteral("1900-01-01"), QStringLiteral("1900-03-01"), QStringLiteral("18:00:00")}));
        // A "d" inside quotes is a text, not a day.
        QCOMPARE(got[2], (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01"), QStringLiteral("45292")}));
        QCOMPARE(got[3].value(0), QStringLiteral("9999-12-31"));
        QCOMPARE(got[3].value(1), QStringLiteral("2024-01-02"));
    }
    MakeDate1904(file);
    SpreadsheetReader r(file);
    QVERIFY(r.date1904());
    const QVector<QStringList> got = r.rows(0);
    QCOMPARE(got[0].value(0), QStringLiteral("2028-01-02"));
    QCOMPARE(got[1].value(0), QStringLiteral("1904-01-02"));
    QCOMPARE(got[3].value(2), QStringLiteral("1904-01-01"));
}

void TestSpreadsheetReader::dateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("dashes") << QStringLiteral("2024-1-5") << QDate(2024, 1, 5);
    QTest::newRow("slashes") << QStringLiteral("2024/01/05") << QDate(2024, 1, 5);
    QTest::newRow("dots") << QStringLiteral("2024.1.5") << QDate(2024, 1, 5);
    QTest::newRow("chinese") << QStringLiteral("2024年1月5日") << QDate(2024, 1, 5);
    QTest::newRow("with time") << QStringLiteral(" 2024-01-05 08:30:00 ") << QDate(2024, 1, 5);
    QTest::newRow("leap day") << QStringLiteral("2024-2-29") << QDate(2024, 2, 29);
    QTest::newRow("no such day") << QStringLiteral("2023-2-29") << QDate();
    QTest::newRow("month 13") << QStringLiteral("2024-13-01") << QDate();
    QTest::newRow("digits only") << QStringLiteral("20240105") << QDate();
    QTest::newRow("text") << QStringLiteral("abc") << QDate();
}

void TestSpreadsheetReader::dateTexts()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(SpreadsheetReader::DateOfText(text).value_or(QDate()), date);
}

// Shared and inline strings, several sheets, skipped cells and rows.
void TestSpreadsheetReader::stringsSheetsAndGaps()
{
    QTemporaryDir dir;
    const XRows first{{S(QStringLiteral("编码")), S(QStringLiteral("名称"))},
                      {S(QStringLiteral("A'1")), S(QStringLiteral("O'Neil \"12寸\" <显示器> & 支架"))},
                      {},
                      {E(), E(), S(QStringLiteral("  留空格  "))}};
    const XRows second{{N(1)}};
    for (bool inlineStrings : {false, true}) {
        const QString file = dir.filePath(inlineStrings ? QStringLiteral("i.xlsx") : QStringLiteral("s.xlsx"));
        WriteXlsx(file, {{QStringLiteral("商品"), first}, {QStringLiteral("第二页"), second}}, inlineStrings);
        SpreadsheetReader r(file);
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("商品"), QStringLiteral("第二页")}));
        const QVector<QStringList> got = r.rows(0);
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[1], (QStringList{QStringLiteral("A'1"), QStringLiteral("O'Neil \"12寸\" <显示器> & 支架")}));
        QVERIFY(got[2].isEmpty());
        QCOMPARE(got[3], (QStringList{QString(), QString(), QStringLiteral("  留空格  ")}));
        QCOMPARE(r.rows(1), (QVector<QStringList>{{QStringLiteral("1")}}));
    }
}

// The same cells in a 97-2003 file, of both date systems.
void TestSpreadsheetReader::xlsThroughFreeXL()
{
    QTemporaryDir dir;
    const XRows rows{{S(QStringLiteral("编码")), S(QStringLiteral("名称")), S(QStringLiteral("日期"))},
                     {N(1001), S(QStringLiteral("O'Neil \"12寸\"")), F(45292, QStringLiteral("yyyy-mm-dd"))},
                     {N(6901234567890.0), N(12.345), N(45292)},
                     {},
                     {E(), S(QStringLiteral("尾"))}};
    for (bool date1904 : {false, true}) {
        const QString file = dir.filePath(date1904 ? QStringLiteral("b.xls") : QStringLiteral("a.xls"));
        WriteXls(file, {{QStringLiteral("商品"), rows}, {QStringLiteral("第二页"), XRows{{N(-0.5)}}}}, date1904);
        SpreadsheetReader r(file);
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("商品"), QStringLiteral("第二页")}));
        QCOMPARE(r.date1904(), date1904);
        const QVector<QStringList> got = r.rows(0);
        QCOMPARE(got.size(), 5);
        QCOMPARE(got[0], (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("日期")}));
        QCOMPARE(got[1], (QStringList{QStringLiteral("1001"), QStringLiteral("O'Neil \"12寸\""),
                                      date1904 ? QStringLiteral("2028-01-02") : QStringLiteral("2024-01-01")}));
        QCOMPARE(got[2], (QStringList{QStringLiteral("6901234567890"), QStringLiteral("12.345"), QStringLiteral("45292")}));
        QVERIFY(got[3].isEmpty());
        QCOMPARE(got[4], (QStringList{QString(), QStringLiteral("尾")}));
        QCOMPARE(r.rows(1), (QVector<QStringList>{{QStringLiteral("-0.5")}}));
    }
}

void TestSpreadsheetReader::badFilesRefused()
{
    QTemporaryDir dir;
    auto refused = [](const QString &file) {
        try {
            SpreadsheetReader r(file);
            r.rows(0);
        } catch (const AppError &e) {
            return !e.message().isEmpty();
        }
        return false;
    };
    QVERIFY(refused(dir.filePath(QStringLiteral("missing.xlsx"))));
    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    QFile t(text);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("code,name\n1,a\n");
    t.close();
    QVERIFY(refused(text));
    // A package cut short.
    const QString good = dir.filePath(QStringLiteral("good.xlsx")), cut = dir.filePath(QStringLiteral("cut.xlsx"));
    WriteXlsx(good, XRows{{S(QStringLiteral("a"))}});
    QFile g(good);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QFile c(cut);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(g.read(g.size() / 2));
    c.close();
    QVERIFY(refused(cut));
    // An .xls header with nothing behind it.
    const QString xls = dir.filePath(QStringLiteral("bad.xls"));
    QFile x(xls);
    QVERIFY(x.open(QIODevice::WriteOnly));
    x.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0'));
    x.close();
    QVERIFY(refused(xls));
}

LANHE_TEST_CLASS(TestSpreadsheetReader)
#include "tst_reader.moc"
