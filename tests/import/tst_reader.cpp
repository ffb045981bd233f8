/*
 * Checks SpreadsheetReader by writing small .xlsx and .xls workbooks into a temporary folder with
 * the helpers of ImportTestSupport.h, reading them back and comparing the text each cell becomes.
 * Each test builds its file, opens a fresh reader on it and calls rows(sheet) or read(sheet, rows,
 * progress); sheetNames and date1904 are asked of the same reader before or between readings. The
 * cases cover number and date text, dates typed as text, shared and inline strings, the older
 * binary format, refusal of broken or oversized files under a bound on peak memory, sparse
 * storage, progress with cancelling, and formulas saved without a result.
 */
#include "ImportTestSupport.h"
#include "baseinfo/SpreadsheetReader.h"
#include "core/AppError.h"
#include <QFile>
#include <QFileInfo>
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
    void craftedFilesBounded_data();
    void craftedFilesBounded();
    void sparseCellsTakeNoRoom();
    void readingStops();
    void formulaWithoutResult();
};

namespace {
// Hand-written sheet XML is wrapped between these two pieces, so a test supplies only the rows
// inside sheetData.
const QByteArray SheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const QByteArray SheetTail = "</sheetData></worksheet>";

// The message a reading raised, empty when it raised none.
QString refusal(const QString &file)
{
    // Reads the first sheet and turns the AppError it raises into its message; any other exception
    // passes through to the test.
    try {
        SpreadsheetReader(file).rows(0);
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}
}

// Numbers as a user reads them in Excel: no ".0", no exponent, fifteen significant digits.
void TestSpreadsheetReader::numbersAsText()
{
    // Each pair is a stored double and the text expected for it. Worked cases: 0.1 + 0.2 is stored
    // as 0.30000000000000004, which at fifteen significant digits is 0.3; 123456789012345678 keeps
    // 123456789012346 and pads with zeros; negative zero prints as plain 0; 1e20 and 1.5e-7 are
    // written out in full instead of with an exponent.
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
    const QVector<QStringList> got = SpreadsheetReader(file).rows(0).toList();
    // One row per case, in order, so row i of the result is compared with cases[i].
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
    // Serials count days and the fraction is the time of day: 45292.5 is 2024-01-01 at noon and
    // 0.75 is 18:00. Serial 61 lands on 1900-03-01, so serial 60 stands for the 29 February 1900
    // that the 1900 date system counts. 2958465 is 9999-12-31. The unformatted 45292 at the end of
    // row 0 is expected back as the number.
    const XRows rows{
        {F(45292, QStringLiteral("yyyy-mm-dd")), F(45292.5, QStringLiteral("yyyy-mm-dd hh:mm")), N(45292)},
        {F(1, QStringLiteral("yyyy-mm-dd")), F(61, QStringLiteral("yyyy/m/d")), F(0.75, QStringLiteral("hh:mm"))},
        {F(45292, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")), F(45292, QStringLiteral("[$-409]d-mmm-yy")), F(45292, QStringLiteral("\"d\"0"))},
        {F(2958465, QStringLiteral("yyyy-mm-dd")), F(45292.99999999, QStringLiteral("yyyy-mm-dd hh:mm:ss")), F(0, QStringLiteral("yyyy-mm-dd"))},
    };
    WriteXlsx(file, rows);
    {
        // The first reader lives in its own block, so it is gone before the file is rewritten
        // below.
        SpreadsheetReader r(file);
        QVERIFY(!r.date1904());
        const QVector<QStringList> got = r.rows(0).toList();
        QCOMPARE(got[0], (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01 12:00:00"), QStringLiteral("45292")}));
        QCOMPARE(got[1], (QStringList{QStringLiteral("1900-01-01"), QStringLiteral("1900-03-01"), QStringLiteral("18:00:00")}));
        // A "d" inside quotes is a text, not a day.
        QCOMPARE(got[2], (QStringList{QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01"), QStringLiteral("45292")}));
        QCOMPARE(got[3].value(0), QStringLiteral("9999-12-31"));
        // 45292.99999999 is 86399.999 seconds into the day, which rounds up to midnight of the
        // next day; a time of exactly midnight is written as the date alone, unlike the 12:00:00
        // of row 0.
        QCOMPARE(got[3].value(1), QStringLiteral("2024-01-02"));
    }
    // After this the reader reports the 1904 date system, where serial 0 is 1904-01-01 and serial
    // 1 is 1904-01-02; each serial then lands 1462 days later than in the 1900 system, so 45292
    // gives 2028-01-02 instead of 2024-01-01.
    MakeDate1904(file);
    SpreadsheetReader r(file);
    QVERIFY(r.date1904());
    const QVector<QStringList> got = r.rows(0).toList();
    QCOMPARE(got[0].value(0), QStringLiteral("2028-01-02"));
    QCOMPARE(got[1].value(0), QStringLiteral("1904-01-02"));
    QCOMPARE(got[3].value(2), QStringLiteral("1904-01-01"));
}

void TestSpreadsheetReader::dateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // Year first, with dashes, slashes, dots or the Chinese year-month-day marks, possibly padded
    // with spaces or followed by a time; impossible dates, an undivided digit string and plain
    // words give no date.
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
    // DateOfText returns an optional; an empty one is mapped to an invalid QDate so that rows with
    // and without a date compare with one QCOMPARE.
    QCOMPARE(SpreadsheetReader::DateOfText(text).value_or(QDate()), date);
}

// Shared and inline strings, several sheets, skipped cells and rows.
void TestSpreadsheetReader::stringsSheetsAndGaps()
{
    QTemporaryDir dir;
    // The second row mixes quotes, angle brackets and an ampersand, which must come back
    // unescaped. The empty third row must read as an empty list, and the fourth leads with two
    // null cells and keeps the spaces around its text.
    const XRows first{{S(QStringLiteral("编码")), S(QStringLiteral("名称"))},
                      {S(QStringLiteral("A'1")), S(QStringLiteral("O'Neil \"12寸\" <显示器> & 支架"))},
                      {},
                      {E(), E(), S(QStringLiteral("  留空格  "))}};
    const XRows second{{N(1)}};
    // Each round writes the same two sheets to its own file, once per value of the flag given as
    // WriteXlsx's third argument, and expects identical results.
    for (bool inlineStrings : {false, true}) {
        const QString file = dir.filePath(inlineStrings ? QStringLiteral("i.xlsx") : QStringLiteral("s.xlsx"));
        WriteXlsx(file, {{QStringLiteral("商品"), first}, {QStringLiteral("第二页"), second}}, inlineStrings);
        SpreadsheetReader r(file);
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("商品"), QStringLiteral("第二页")}));
        const QVector<QStringList> got = r.rows(0).toList();
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[1], (QStringList{QStringLiteral("A'1"), QStringLiteral("O'Neil \"12寸\" <显示器> & 支架")}));
        QVERIFY(got[2].isEmpty());
        QCOMPARE(got[3], (QStringList{QString(), QString(), QStringLiteral("  留空格  ")}));
        // The second sheet is read from the same reader after the first.
        QCOMPARE(r.rows(1).toList(), (QVector<QStringList>{{QStringLiteral("1")}}));
    }
}

// The same cells in a 97-2003 file, of both date systems.
void TestSpreadsheetReader::xlsThroughFreeXL()
{
    QTemporaryDir dir;
    // The same shapes as the .xlsx tests: a text header, a long number that must lose no digits, a
    // dated serial next to a bare one, an empty row, and a row led by an empty cell.
    const XRows rows{{S(QStringLiteral("编码")), S(QStringLiteral("名称")), S(QStringLiteral("日期"))},
                     {N(1001), S(QStringLiteral("O'Neil \"12寸\"")), F(45292, QStringLiteral("yyyy-mm-dd"))},
                     {N(6901234567890.0), N(12.345), N(45292)},
                     {},
                     {E(), S(QStringLiteral("尾"))}};
    for (bool date1904 : {false, true}) {
        const QString file = dir.filePath(date1904 ? QStringLiteral("b.xls") : QStringLiteral("a.xls"));
        // The date-system flag goes to the writer; the reader must report it and shift the dated
        // cell by it, while the bare 45292 in row 2 stays a number either way.
        WriteXls(file, {{QStringLiteral("商品"), rows}, {QStringLiteral("第二页"), XRows{{N(-0.5)}}}}, date1904);
        SpreadsheetReader r(file);
        QCOMPARE(r.sheetNames(), (QStringList{QStringLiteral("商品"), QStringLiteral("第二页")}));
        QCOMPARE(r.date1904(), date1904);
        const QVector<QStringList> got = r.rows(0).toList();
        QCOMPARE(got.size(), 5);
        QCOMPARE(got[0], (QStringList{QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("日期")}));
        QCOMPARE(got[1], (QStringList{QStringLiteral("1001"), QStringLiteral("O'Neil \"12寸\""),
                                      date1904 ? QStringLiteral("2028-01-02") : QStringLiteral("2024-01-01")}));
        QCOMPARE(got[2], (QStringList{QStringLiteral("6901234567890"), QStringLiteral("12.345"), QStringLiteral("45292")}));
        QVERIFY(got[3].isEmpty());
        QCOMPARE(got[4], (QStringList{QString(), QStringLiteral("尾")}));
        QCOMPARE(r.rows(1).toList(), (QVector<QStringList>{{QStringLiteral("-0.5")}}));
    }
}

void TestSpreadsheetReader::badFilesRefused()
{
    QTemporaryDir dir;
    // True only when reading throws an AppError with a non-empty message; a reading that succeeds
    // counts as not refused.
    auto refused = [](const QString &file) {
        try {
            SpreadsheetReader r(file);
            r.rows(0).toList();
        } catch (const AppError &e) {
            return !e.message().isEmpty();
        }
        return false;
    };
    QVERIFY(refused(dir.filePath(QStringLiteral("missing.xlsx"))));
    const QString text = dir.filePath(QStringLiteral("text.xlsx"));
    QFile t(text);
    QVERIFY(t.open(QIODevice::WriteOnly));
    // Comma-separated text under an .xlsx name: the extension alone must not make the reader
    // accept it.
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
    // Keeps the first half of a valid package, so the file begins correctly but its data is cut
    // off.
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

// Files that claim far more than they hold: each is refused with a message naming the limit,
// and the process's peak memory stays close to what it held before.
void TestSpreadsheetReader::craftedFilesBounded_data()
{
    // body is the sheet XML between head and tail, times how many copies of it are written, and
    // limit the part of the refusal message that names the bound crossed.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("times");
    QTest::addColumn<QString>("limit");
    // Column ZZZZZZ lies far beyond the last column XFD, the 16384th, and row 2000000000 far
    // beyond row 1048576; each message must name the bound and its value.
    QTest::newRow("cell ZZZZZZ2") << QByteArray("<row r=\"2\"><c r=\"ZZZZZZ2\"><v>1</v></c></row>") << qint64(1)
                                  << QStringLiteral("超出了最后一列 XFD，最多可以有 16384 列");
    QTest::newRow("row 2000000000") << QByteArray("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>") << qint64(1)
                                    << QStringLiteral("写到了第 2000000000 行，最多可以有 1048576 行");
    // About 1 GB once inflated, from a file of about a megabyte.
    QByteArray row = "<row>";
    for (int c = 0; c < 100; ++c)
        row += "<c t=\"inlineStr\"><is><t>abcdefghij</t></is></c>";
    row += "</row>";
    // Each row holds 100 inline cells of 47 bytes plus 11 bytes of row tags, 4711 bytes; (1 << 20)
    // / 4711 gives 222 copies, about 1 MB of body, and 1024 repetitions of that body make about 1
    // GB of XML.
    QTest::newRow("sheet of 1 GB") << row.repeated((1 << 20) / row.size()) << qint64(1024) << QStringLiteral("最多可以是 256 MB");
}

void TestSpreadsheetReader::craftedFilesBounded()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, times);
    QFETCH(QString, limit);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("crafted.xlsx"));
    WriteSheetXml(file, SheetHead, body, times, SheetTail);
    // 4 << 20 parses as 4 MiB, since the shift binds tighter than the comparison; the check proves
    // the file on disk is small, so any large memory use could only come from what it claims.
    QVERIFY(QFileInfo(file).size() < 4 << 20);
    // The current resident size is the baseline; the first PeakRssKbSinceLast call starts a fresh
    // measurement, so the second one covers only the reading. 64 * 1024 kB is 64 MB, far below the
    // 1 GB the third file would inflate to.
    const long before = RssKb();
    PeakRssKbSinceLast();
    const QString message = refusal(file);
    const long grown = PeakRssKbSinceLast() - before;
    QVERIFY2(message.startsWith(QStringLiteral("文件“crafted.xlsx”超出了可以载入的范围：")), qPrintable(message));
    QVERIFY2(message.contains(limit), qPrintable(message));
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 kB").arg(grown)));
}

// A cell in the last column and one in the last row: both read, two cells stored.
void TestSpreadsheetReader::sparseCellsTakeNoRoom()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sparse.xlsx"));
    // Row 1 holds the first column and the last, XFD; row 1000 holds column C and row 1048576, the
    // last one, column B.
    QByteArray rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>编码</t></is></c><c r=\"XFD1\"><v>12.5</v></c></row>";
    // Rows without a number follow the one before.
    rows += "<row r=\"1000\"><c r=\"C1000\"><v>7</v></c></row><row><c><v>8</v></c><c><v>9</v></c></row>";
    rows += "<row r=\"1048576\"><c r=\"B1048576\"><v>0.0001</v></c></row>";
    WriteSheetXml(file, SheetHead + rows + SheetTail);
    const long before = RssKb();
    PeakRssKbSinceLast();
    const SheetRows got = SpreadsheetReader(file).rows(0);
    // A dense grid of 1048576 × 16384 cells could not fit within 16 MB of peak growth; size and
    // columnCount still report the full extent while only six cells are stored: 编码, 12.5, 7, 8, 9
    // and 0.0001.
    QVERIFY(PeakRssKbSinceLast() - before < 16 * 1024);
    QCOMPARE(got.size(), 1048576);
    QCOMPARE(got.columnCount(), 16384);
    QCOMPARE(got.cellCount(), 6);
    QCOMPARE(got.cell(0, 0), QStringLiteral("编码"));
    QCOMPARE(got.cell(0, 16383), QStringLiteral("12.5"));
    QCOMPARE(got.cell(999, 2), QStringLiteral("7"));
    // The numberless row after row 1000 is row 1001, index 1000, and its two numberless cells fill
    // columns A and B.
    QCOMPARE(got.at(1000), (QStringList{QStringLiteral("8"), QStringLiteral("9")}));
    QCOMPARE(got.cell(1048575, 1), QStringLiteral("0.0001"));
    // Rows in between read as empty lists, while a stored row comes back padded to the full width,
    // with 16382 empty cells between A1 and XFD1.
    QVERIFY(got.at(500).isEmpty());
    QCOMPARE(got.at(0).size(), 16384);
}

// The progress runs up to the total and stopping it leaves no rows behind.
void TestSpreadsheetReader::readingStops()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xlsx"));
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>商品</t></is></c><c><v>1.5</v></c></row>";
    WriteSheetXml(file, SheetHead, row.repeated(4096), 20, SheetTail); // about 4 MB, 81920 rows
    SpreadsheetReader r(file);
    SheetRows rows;
    QList<QPair<qint64, qint64>> told;
    // The callback gets the progress so far and the total; returning true lets the reading go on.
    r.read(0, rows, [&](qint64 done, qint64 total) {
        told.append({done, total});
        return true;
    });
    QCOMPARE(rows.size(), 81920);
    QCOMPARE(rows.at(81919), (QStringList{QStringLiteral("商品"), QStringLiteral("1.5")}));
    // At least three calls, each reporting more done than the one before and never more than the
    // total.
    QVERIFY(told.size() >= 3);
    for (int i = 0; i < told.size(); ++i) {
        QVERIFY(told[i].first <= told[i].second);
        QVERIFY(i == 0 || told[i].first > told[i - 1].first);
    }
    qsizetype seen = -1;
    bool stopped = false;
    try {
        // The second reading goes into the same rows object, which still holds the first reading's
        // 81920 rows; the callback records how many rows are there when it is called and answers
        // false, which makes read throw Cancelled.
        r.read(0, rows, [&](qint64, qint64) {
            seen = rows.size();
            return false;
        });
    } catch (const SpreadsheetReader::Cancelled &) {
        stopped = true;
    }
    QVERIFY(stopped);
    QVERIFY(seen > 0 && seen < 81920); // the rows came as they were read
    // After the stop rows is empty, although it held the earlier rows before this call and some
    // new ones while reading.
    QVERIFY(rows.isEmpty());
    QCOMPARE(r.rows(0).size(), 81920); // the reader reads again after a stop
}

// A formula saved without its result (as programs that do not calculate write it) is told apart
// from an empty cell; one with its result gives the result.
void TestSpreadsheetReader::formulaWithoutResult()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.xlsx"));
    // A1 holds 2; B1 has a formula and no value, C1 a formula with its value 6, D1 a text formula
    // whose value is empty, and E1 a formula with an empty value element.
    WriteSheetXml(file, SheetHead
                            + "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*2</f></c><c r=\"C1\"><f>A1*3</f><v>6</v></c>"
                              "<c r=\"D1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"E1\"><f>A1*4</f><v/></c></row>"
                            + SheetTail);
    const SheetRows got = SpreadsheetReader(file).rows(0);
    // B1, D1 and E1 all read as empty text; only hasNoResult tells B1 and E1 apart from D1.
    QCOMPARE(got.at(0), (QStringList{QStringLiteral("2"), QString(), QStringLiteral("6"), QString(), QString()}));
    QVERIFY(got.hasNoResult(0, 1));
    QVERIFY(!got.hasNoResult(0, 0));
    QVERIFY(!got.hasNoResult(0, 2));
    QVERIFY(!got.hasNoResult(0, 3)); // an empty text is a result
    QVERIFY(got.hasNoResult(0, 4));  // an empty value is none
}

LANHE_TEST_CLASS(TestSpreadsheetReader)
#include "tst_reader.moc"
