/*
 * Exercises the report engine without widgets. Templates are built in code from bands of text
 * objects, and MemorySource rows serve as master and detail. prepareReport lays the bands out into
 * pages of primitives, and CompiledText evaluates [bracket] expressions against a Schema and an
 * EvalContext. texts() flattens a prepared document into strings tagged with their page and
 * position, so the assertions can check numbering, order, totals and placement. Further cases
 * cover error positions, the XML round trip, refusal of foreign documents, PDF text and embedded
 * fonts via external command-line tools, barcodes, and reading a Dataset through DatasetSource.
 */
#include "db/Dataset.h"
#include "printing/ReportFiller.h"
#include "printing/ReportPainter.h"
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "TestMain.h"

using namespace report;

namespace {

QVariant money(const char *text) { return QVariant::fromValue(Money::fromText(QString::fromUtf8(text))); }

ReportObject textObj(double x, double y, double w, double h, const QString &text, const QString &name = QString())
{
    ReportObject o;
    o.name = name;
    o.rect = QRectF(x, y, w, h);
    o.text = text;
    return o;
}

// Takes the objects by value and moves them into the band.
ReportBand band(BandKind kind, double height, QVector<ReportObject> objects)
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.objects = std::move(objects);
    return b;
}

// A delivery bill: 序号 at x 0 ("#n"), name at x 15, amount at x 120 of the content area.
ReportTemplate billTemplate(double paperHeight = 148)
{
    // The bands run title, page header, column header, one MasterData band per detail row, blank
    // lines, summary and page footer. The default height of 148 gives an A5 landscape sheet, and
    // 400 fits every case on one page.
    ReportTemplate t;
    t.page.paper = QSizeF(210, paperHeight);
    t.bands << band(BandKind::ReportTitle, 12, {textObj(0, 0, 190, 10, QStringLiteral("[CompanyName]"), QStringLiteral("公司")),
                                               textObj(0, 6, 190, 6, QStringLiteral("送  货  单"), QStringLiteral("标题"))});
    t.bands << band(BandKind::PageHeader, 6, {textObj(0, 0, 190, 6, QStringLiteral("单据编号：[主表.\"BILLCODE\"]"))});
    t.bands << band(BandKind::ColumnHeader, 6, {textObj(0, 0, 15, 6, QStringLiteral("序号")), textObj(15, 0, 60, 6, QStringLiteral("货品名称")),
                                               textObj(120, 0, 30, 6, QStringLiteral("金额"))});
    // "#[Line]" numbers the rows, and the BlankLines band carries on the same numbering.
    t.bands << band(BandKind::MasterData, 6, {textObj(0, 0, 15, 6, QStringLiteral("#[Line]")), textObj(15, 0, 60, 6, QStringLiteral("[从表.\"NAME\"]")),
                                             textObj(120, 0, 30, 6, QStringLiteral("[从表.\"JE\"]"))});
    t.bands << band(BandKind::BlankLines, 6, {textObj(0, 0, 15, 6, QStringLiteral("#[Line]"))});
    t.bands << band(BandKind::Summary, 12, {textObj(0, 0, 120, 6, QStringLiteral("合计金额（大写）：[SmallToBig(SUM(<从表.\"JE\">))]")),
                                           textObj(120, 0, 30, 6, QStringLiteral("总计[SUM(<从表.\"JE\">)]")),
                                           textObj(0, 6, 120, 6, QStringLiteral("制单人：[主表.\"OPERATOR\"]  打印日期：[Date]"), QStringLiteral("日期"))});
    // The footer's SUM covers only the rows on its own page, unlike the summary's total.
    t.bands << band(BandKind::PageFooter, 6, {textObj(0, 0, 60, 6, QStringLiteral("本页[SUM(<从表.\"JE\">)]")),
                                             textObj(100, 0, 60, 6, QStringLiteral("第[Page]页 共[TotalPages]页"))});
    return t;
}

struct BillData
{
    // data holds raw pointers to master and detail, so a copy or move of BillData would leave data
    // pointing at the original's members.
    MemorySource master, detail;
    ReportData data;

    explicit BillData(const QStringList &names, const QString &company = QStringLiteral("兰禾商行"))
    {
        master.fields = {QStringLiteral("BILLCODE"), QStringLiteral("OPERATOR")};
        master.rows = {{QStringLiteral("XS-0001"), QStringLiteral("张三")}};
        detail.fields = {QStringLiteral("SH"), QStringLiteral("NAME"), QStringLiteral("JE")};
        detail.formats = {QString(), QString(), QStringLiteral("0.00")};
        for (int i = 0; i < names.size(); ++i)
            detail.rows << QVector<QVariant>{i + 1, names[i], QVariant::fromValue(Money::fromInt(i + 1))};
        data.master = &master;
        data.detail = &detail;
        CompanyTexts c;
        c.name = company;
        data.variables = standardVariables(detail.rowCount(), QDateTime(), QDateTime(), c);
        // A fixed "now" makes [Date] print a known value.
        data.now = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30));
    }
};

struct Placed
{
    // Page numbers start at 1, as they print.
    int page;
    QPointF pos;
    QString text;
};

// Every text of the document, page by page in the order the bands put them down.
QVector<Placed> texts(const PreparedDocument &doc)
{
    QVector<Placed> out;
    for (int p = 0; p < doc.pages.size(); ++p)
        for (const Primitive &item : doc.pages[p].items)
            if (const auto *t = std::get_if<TextBox>(&item))
                out << Placed{p + 1, t->rect.topLeft(), t->lines.join(QLatin1Char('\n'))};
    return out;
}

// page 0 means any page.
QStringList textsStarting(const PreparedDocument &doc, const QString &prefix, int page = 0)
{
    QStringList out;
    for (const Placed &p : texts(doc))
        if (p.text.startsWith(prefix) && (page == 0 || p.page == page))
            out << p.text;
    return out;
}

// Both ends are included: numbered(1, 3) gives #1, #2, #3.
QStringList numbered(int from, int to, const QString &prefix = QStringLiteral("#"))
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Evaluates a text with [spans] over one detail row.
class RowContext : public EvalContext
{
public:
    QVector<Value> vars;
    Value masterField(int) const override { return Value::ofText(QStringLiteral("M")); }
    Value detailField(int) const override { return Value::fromVariant(money("4.995"), QStringLiteral("0.00")); }
    Value variable(int i) const override { return vars.value(i); }
    Value builtin(int which) const override { return which == BiDate ? Value::ofDate(QDate(2026, 1, 2)) : Value::ofInt(7); }
    QVector<int> sumRows() const override { return {0, 1, 2}; }
    void setDetailRow(int) const override {}
    int detailRow() const override { return -1; }
};

} // namespace

class TestPrinting : public QObject
{
    Q_OBJECT
private slots:
    void expressions_data();
    void expressions();
    void expressionErrors_data();
    void expressionErrors();
    void blankLines_data();
    void blankLines();
    void linesInGivenOrder();
    void companyTextsPrintLiterally();
    void pageAndReportTotals();
    void longTextGrowsItsBand_data();
    void longTextGrowsItsBand();
    void unknownFieldRefused();
    void xmlRoundTrip();
    void foreignDocumentRefused_data();
    void foreignDocumentRefused();
    void pdfHasChineseText();
    void barcodes_data();
    void barcodes();
    void datasetRowsReadByIndex();
};

void TestPrinting::expressions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("SmallToBig 2345.6") << "[SmallToBig(2345.6)]" << "" << "贰仟叁佰肆拾伍元陆角";
    QTest::newRow("SmallToBig 0") << "[SmallToBig(0)]" << "" << "零元整";
    QTest::newRow("SmallToBig 100") << "[SmallToBig(100)]" << "" << "壹佰元整";
    QTest::newRow("SmallToBig -12.34") << "[smalltobig(-12.34)]" << "" << "负壹拾贰元叁角肆分";
    // 4.995 rounds to 5, so the amount in words is a whole 伍元.
    QTest::newRow("SmallToBig rounds half away") << "[SmallToBig(<从表.\"JE\">)]" << "" << "伍元整";
    QTest::newRow("SmallToBig2 one blank") << "[SmallToBig2(56.78, 1)]" << "" << "伍 陆 柒 捌 ";
    QTest::newRow("SmallToBig2 zero") << "[SmallToBig2(0, 0)]" << "" << "零零零";
    QTest::newRow("field format") << "[从表.\"JE\"]" << "" << "5.00";
    // The object's format overrides the field's 0.00, so the full 4.9950 shows.
    QTest::newRow("object format wins") << "[从表.\"JE\"]" << "0.0000" << "4.9950";
    QTest::newRow("thousands") << "[1234567.5]" << "#,##0.00" << "1,234,567.50";
    // Decimal arithmetic gives exactly 0, with no binary floating-point residue.
    QTest::newRow("exact arithmetic") << "[0.1 + 0.2 - 0.3]" << "" << "0";
    QTest::newRow("precedence") << "[2 + 3 * 4]" << "" << "14";
    QTest::newRow("division") << "[10 / 4]" << "" << "2.5";
    QTest::newRow("unary minus") << "[-(2 - 5)]" << "" << "3";
    // A doubled quote stands for one quote, and adding a number to text concatenates.
    QTest::newRow("text concat") << "['a''b' + 1]" << "" << "a'b1";
    QTest::newRow("IIF true") << "[IIF(RecordCount > 2, '多', '少')]" << "" << "多";
    QTest::newRow("IIF false") << "[IIF(RecordCount <= 2, '多', '少')]" << "" << "少";
    // Comparison results print as 是 or 否.
    QTest::newRow("comparisons") << "[1 = 1][2 <> 2][3 >= 4]" << "" << "是否否";
    QTest::newRow("sum") << "[SUM(<从表.\"JE\">)]" << "" << "14.99";
    QTest::newRow("date format") << "[Date]" << "yyyy-mm-dd" << "2026-01-02";
    QTest::newRow("zero date empty") << "<[dBeginDate]>" << "yyyy-mm-dd" << "<>";
    // An inner [field] is a field reference inside the expression; B reads "M", so IIF returns
    // Page, which is 7.
    QTest::newRow("nested brackets") << "[IIF([主表.\"B\"] = 'M', Page, 0)]" << "" << "7";
    QTest::newRow("literal only") << "送  货  单" << "" << "送  货  单";
    QTest::newRow("two lines") << "第一行\n[1+1]" << "" << "第一行\n2";
}

void TestPrinting::expressions()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    RowContext ctx;
    // Values line up by index with the schema's variables: RecordCount is 3, and dBeginDate holds
    // the zero date, which prints empty.
    ctx.vars = {Value::ofInt(3), Value::fromVariant(QDate(1899, 12, 30))};
    const Schema schema{{QStringLiteral("B")}, {QStringLiteral("JE")}, {QStringLiteral("RecordCount"), QStringLiteral("dBeginDate")}};
    QCOMPARE(CompiledText::compile(text, schema).evaluate(ctx, format), shown);
}

void TestPrinting::expressionErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");
    // Columns count characters from 1, brackets included: in "合计[Foo]" the F is character 4. An
    // unclosed "[1 + 2" is reported at column 7, one past its end.
    QTest::newRow("unknown variable") << "合计[Foo]" << 1 << 4 << "未知的名称“Foo”";
    QTest::newRow("unknown field, second line") << "a\nb [主表.\"NOPE\"]" << 2 << 7 << "未知的名称“主表.\"NOPE\"”";
    QTest::newRow("unknown source") << "[客户.\"A\"]" << 1 << 2 << "未知的数据源“客户”";
    QTest::newRow("unknown function") << "[Round(1)]" << 1 << 2 << "未知的函数“Round”";
    QTest::newRow("argument count") << "[IIF(1, 2)]" << 1 << 2 << "函数 IIF 需要 3 个参数";
    QTest::newRow("missing bracket") << "[1 + 2" << 1 << 7 << "缺少“]”";
    QTest::newRow("incomplete") << "[1 +]" << 1 << 5 << "此处不应有“]”";
    QTest::newRow("open quote") << "['abc]" << 1 << 2 << "引号没有结束";
}

void TestPrinting::expressionErrors()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, message);
    const Schema schema{{QStringLiteral("A")}, {QStringLiteral("A")}, {QStringLiteral("SumRow")}};
    try {
        CompiledText::compile(text, schema);
        QFAIL("compiled");
    } catch (const ExprError &e) {
        QCOMPARE(e.line(), line);
        QCOMPARE(e.column(), column);
        // The message is prefixed with "第L行第C列：" built from the same line and column.
        QCOMPARE(e.message(), QStringLiteral("第%1行第%2列：%3").arg(line).arg(column).arg(message));
    }
}

void TestPrinting::blankLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("blanks");
    QTest::newRow("3 lines") << 3 << 6;
    QTest::newRow("9 lines") << 9 << 0;
    // Short bills are padded with blank numbered rows: 3 lines get 6 blanks, while 9 or 12 lines
    // get none.
    QTest::newRow("12 lines") << 12 << 0;
}

void TestPrinting::blankLines()
{
    QFETCH(int, lines);
    QFETCH(int, blanks);
    QStringList names;
    for (int i = 0; i < lines; ++i)
        names << QStringLiteral("商品%1").arg(i + 1);
    BillData bill(names);
    // Paper 400 mm tall keeps every case on one page.
    const PreparedDocument doc = prepareReport(billTemplate(400), bill.data);
    QCOMPARE(doc.pages.size(), 1);
    // the blank band has only the number; data rows have a name beside theirs
    QCOMPARE(textsStarting(doc, QStringLiteral("#")), numbered(1, lines + blanks));
    QCOMPARE(textsStarting(doc, QStringLiteral("商品")).size(), lines);
    // the numbers go down the page one band height apart
    QVector<double> ys;
    for (const Placed &p : texts(doc))
        if (p.text.startsWith(QLatin1Char('#')))
            ys << p.pos.y();
    // Consecutive numbers sit exactly one 6 mm band height apart, whether the row holds data or is
    // blank.
    for (int i = 1; i < ys.size(); ++i)
        QCOMPARE(ys[i] - ys[i - 1], 6.0);
}

void TestPrinting::linesInGivenOrder()
{
    BillData bill({QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")});
    // SH is changed so that sorting by it would reorder the rows; the output must keep the order
    // given.
    bill.detail.rows[0][0] = 3; // SH as the lines were inserted: 3, 1, 2, handed over sorted by the caller
    const PreparedDocument doc = prepareReport(billTemplate(), bill.data);
    QStringList names;
    for (const Placed &p : texts(doc))
        if (p.pos.x() == 25 && p.text.size() == 1)
            names << p.text;
    QCOMPARE(names, (QStringList{QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("乙")}));
}

void TestPrinting::companyTextsPrintLiterally()
{
    // Brackets, quotes and field syntax in a company name must print as they are, not be
    // evaluated.
    const QString name = QStringLiteral("A'[B]\"C\" <从表.\"NAME\"> [Page]");
    BillData bill({QStringLiteral("甲")}, name);
    const PreparedDocument doc = prepareReport(billTemplate(), bill.data);
    // The first text placed is the title band's company object.
    QCOMPARE(texts(doc).first().text, name);
}

void TestPrinting::pageAndReportTotals()
{
    QStringList names;
    for (int i = 0; i < 25; ++i)
        names << QStringLiteral("商品%1").arg(i + 1);
    BillData bill(names);
    // 25 rows of 6 mm do not fit one 148 mm page, so the rows and the page footers are spread over
    // several pages.
    const PreparedDocument doc = prepareReport(billTemplate(148), bill.data);
    QVERIFY(doc.pages.size() >= 2);
    Money sumOfPages;
    int row = 0;
    for (int page = 1; page <= doc.pages.size(); ++page) {
        Money expected;
        for (const QString &n : textsStarting(doc, QStringLiteral("商品"), page)) {
            QCOMPARE(n, names[row]);
            // Row numbers continue across pages, and each page's expected 本页 sums the JE of its
            // own rows.
            expected += Money::fromInt(++row);
        }
        QCOMPARE(textsStarting(doc, QStringLiteral("本页"), page), QStringList{QStringLiteral("本页") + expected.format(2)});
        QCOMPARE(textsStarting(doc, QStringLiteral("第"), page),
                 QStringList{QStringLiteral("第%1页 共%2页").arg(page).arg(doc.pages.size())});
        sumOfPages += expected;
    }
    QCOMPARE(row, 25);
    QCOMPARE(sumOfPages, Money::fromInt(325));
    QCOMPARE(textsStarting(doc, QStringLiteral("总计")), QStringList{QStringLiteral("总计325.00")});
    QCOMPARE(textsStarting(doc, QStringLiteral("合计金额")), QStringList{QStringLiteral("合计金额（大写）：叁佰贰拾伍元整")});
    QCOMPARE(textsStarting(doc, QStringLiteral("制单人")).size(), 1);
    QVERIFY(textsStarting(doc, QStringLiteral("制单人")).first().endsWith(QStringLiteral("打印日期：2026-03-04")));
    // the footer stays at the bottom of every page, above the margin
    for (const Placed &p : texts(doc))
        if (p.text.startsWith(QStringLiteral("本页")))
            QCOMPARE(p.pos.y(), 148.0 - 10 - 6);
}

void TestPrinting::longTextGrowsItsBand_data()
{
    QTest::addColumn<bool>("grow");
    QTest::newRow("grows") << true;
    QTest::newRow("fixed height") << false;
}

void TestPrinting::longTextGrowsItsBand()
{
    QFETCH(bool, grow);
    ReportTemplate t;
    // A 20 mm wide object one 6 mm line tall, too narrow for the twenty-character name.
    ReportObject o = textObj(0, 0, 20, 6, QStringLiteral("[从表.\"NAME\"]"));
    o.grow = grow;
    t.bands << band(BandKind::MasterData, 6, {o});
    BillData bill({QStringLiteral("一二三四五六七八九十一二三四五六七八九十"), QStringLiteral("短")});
    const PreparedDocument doc = prepareReport(t, bill.data);
    const auto *first = std::get_if<TextBox>(&doc.pages[0].items[0]);
    const auto *second = std::get_if<TextBox>(&doc.pages[0].items[1]);
    QVERIFY(first && second);
    const double lh = lineHeightMm(first->font);
    QVERIFY(lh > 3 && lh < 6);
    const QStringList all = wrapText(bill.detail.rows[0][1].toString(), first->font, 20, true);
    QVERIFY(all.size() >= 3);
    QCOMPARE(all.join(QString()), bill.detail.rows[0][1].toString());
    // Without growing, only the first wrapped line is kept.
    QCOMPARE(first->lines, grow ? all : all.mid(0, 1));
    // The next row starts below the grown box (lines × line height) or, when not growing, one
    // fixed 6 mm band lower.
    QCOMPARE(second->rect.top(), first->rect.top() + (grow ? all.size() * lh : 6.0));
}

void TestPrinting::unknownFieldRefused()
{
    ReportTemplate t = billTemplate();
    // Band 3 is the MasterData band, and object 1 is its name column; the bad field sits on the
    // text's second line.
    t.bands[3].objects[1].text = QStringLiteral("名称：\n  [从表.\"NAMEX\"]");
    t.bands[3].objects[1].name = QStringLiteral("名称");
    BillData bill({QStringLiteral("甲")});
    // The error names the band kind with its empty name, the object, and column 7, where the
    // quoted field name starts after "从表.".
    const QString expected = QStringLiteral("主数据“”的对象“名称”，第2行第7列：未知的名称“从表.\"NAMEX\"”");
    try {
        prepareReport(t, bill.data);
        QFAIL("prepared");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), expected);
    }
    QVERIFY_THROWS_EXCEPTION(AppError, checkTemplate(t, schemaOf(bill.data)));
    // The unchanged template passes checkTemplate without throwing.
    checkTemplate(billTemplate(), schemaOf(bill.data));
}

void TestPrinting::xmlRoundTrip()
{
    ReportTemplate t = billTemplate();
    // Non-default values are set on the page, on a font, on alignment and on a band's source, and
    // line, barcode and image objects are added, so each of them is carried through the XML.
    t.page.landscape = true;
    t.page.printerName = QStringLiteral("票据打印机");
    t.bands[0].objects[1].fontSize = 16;
    t.bands[0].objects[1].bold = true;
    t.bands[0].objects[1].align = Qt::AlignCenter;
    t.bands[1].dataSource = QStringLiteral("主表");
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.rect = QRectF(0, 5.5, 190, 0);
    line.penWidth = 0.35;
    ReportObject code;
    code.kind = ObjectKind::Barcode;
    code.barcode = BarcodeType::QrCode;
    code.text = QStringLiteral("[主表.\"BILLCODE\"]");
    code.rect = QRectF(150, 0, 20, 20);
    ReportObject image;
    image.kind = ObjectKind::Image;
    image.image = QByteArray("\x89PNG\r\n\x1a\n", 8);
    t.bands[2].objects << line << code << image;
    // Leading and trailing spaces, &, angle brackets and a newline must all come back unchanged.
    t.bands[5].objects[0].text = QStringLiteral("  两端空白 & <尖括号>\n第二行  ");

    const QByteArray xml = t.toXml();
    const ReportTemplate back = ReportTemplate::fromXml(xml);
    QVERIFY(back == t);
    // Serialising again must give identical bytes, not just an equal template.
    QCOMPARE(back.toXml(), xml);
    QVERIFY(ReportTemplate::isOurFormat(xml));
    // defaults are not written
    QVERIFY(!xml.contains("size=\"10\""));
    QVERIFY(!xml.contains("font="));
    QVERIFY(xml.contains("size=\"16\""));
    // An empty template writes only the header, the root element and an empty page element.
    QCOMPARE(ReportTemplate().toXml(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lanhe-report version=\"1\">\n <page/>\n</lanhe-report>\n"));
}

void TestPrinting::foreignDocumentRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("other root") << QByteArray("<?xml version=\"1.0\"?><report version=\"1\"/>");
    QTest::newRow("unknown version") << QByteArray("<lanhe-report version=\"2\"/>");
    QTest::newRow("no version") << QByteArray("<lanhe-report/>");
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown band") << QByteArray("<lanhe-report version=\"1\"><detailx/></lanhe-report>");
    QTest::newRow("broken") << QByteArray("<lanhe-report version=\"1\"><summary><text>a</summary>");
}

void TestPrinting::foreignDocumentRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY_THROWS_EXCEPTION(AppError, ReportTemplate::fromXml(bytes));
    // The "unknown band" and "broken" rows carry the right root element and version, so only
    // fromXml has to refuse them.
    if (!QByteArray(QTest::currentDataTag()).startsWith("unknown band") && !QByteArray(QTest::currentDataTag()).startsWith("broken"))
        QVERIFY(!ReportTemplate::isOurFormat(bytes));
}

void TestPrinting::pdfHasChineseText()
{
    BillData bill({QStringLiteral("甲"), QStringLiteral("乙")});
    const PreparedDocument doc = prepareReport(billTemplate(), bill.data);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    writePdf(doc, pdf);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(p.waitForFinished(30000) && p.exitCode() == 0, "pdftotext (poppler-utils) must run");
    // Qt maps some glyphs back to their compatibility code points (Kangxi radicals, fullwidth
    // punctuation), so both sides are compared in compatibility form
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    for (const QString &expected : {QStringLiteral("合计金额（大写）：叁元整"), QStringLiteral("兰禾商行"),
                                    QStringLiteral("送 货 单"), QStringLiteral("制单人：张三 打印日期：2026-03-04")})
        QVERIFY2(text.contains(expected.normalized(QString::NormalizationForm_KC)), qPrintable(expected + QLatin1Char('\n') + text));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    QVERIFY(fonts.waitForFinished(30000));
    const QString fontList = QString::fromUtf8(fonts.readAllStandardOutput());
    // embedded, and only the glyphs used (the whole font is many megabytes)
    QVERIFY2(QRegularExpression(QStringLiteral("WenQuanYi\\S*\\s.*\\syes\\s")).match(fontList).hasMatch(), qPrintable(fontList));
    // Under 200 KB shows the font is subset, not embedded whole.
    QVERIFY(QFileInfo(pdf).size() < 200 * 1024);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    // the page box is written in whole points: within half a point of 210 × 148 mm
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts")).match(pages);
    QVERIFY2(m.hasMatch(), qPrintable(pages));
    // 210 mm is 210 / 25.4 × 72 ≈ 595.28 pt, and the tolerance is half a point each way.
    QVERIFY(std::abs(m.captured(1).toDouble() - 210 / 25.4 * 72) <= 0.5);
    QVERIFY(std::abs(m.captured(2).toDouble() - 148 / 25.4 * 72) <= 0.5);
}

void TestPrinting::barcodes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("valid");
    QTest::newRow("EAN-13") << int(BarcodeType::Ean13) << "6901234567892" << true;
    QTest::newRow("EAN-13 bad check digit") << int(BarcodeType::Ean13) << "6901234567891" << false;
    QTest::newRow("EAN-13 letters") << int(BarcodeType::Ean13) << "69012345678AB" << false;
    QTest::newRow("Code128") << int(BarcodeType::Code128) << "SP-0001" << true;
    QTest::newRow("QR Chinese") << int(BarcodeType::QrCode) << "送货单 XS-0001" << true;
}

void TestPrinting::barcodes()
{
    QFETCH(int, type);
    QFETCH(QString, data);
    QFETCH(bool, valid);
    ReportTemplate t;
    ReportObject code;
    code.kind = ObjectKind::Barcode;
    code.barcode = BarcodeType(type);
    code.text = QStringLiteral("[主表.\"CODE\"]");
    // A 40 x 20 mm object at (5, 2) in a 30 mm band.
    code.rect = QRectF(5, 2, 40, 20);
    t.bands << band(BandKind::MasterData, 30, {code});
    t.bands[0].dataSource = QStringLiteral("主表");
    MemorySource master;
    master.fields = {QStringLiteral("CODE")};
    master.rows = {{data}};
    ReportData d;
    d.master = &master;
    const PreparedDocument doc = prepareReport(t, d);
    QCOMPARE(doc.pages.size(), 1);
    QCOMPARE(doc.pages[0].items.size(), 1);
    // Where the object lands on the page: the content area starts 10 mm in on both axes, so (5, 2)
    // becomes (15, 12).
    const QRectF where(15, 12, 40, 20);
    if (valid) {
        const auto *b = std::get_if<BarcodePrim>(&doc.pages[0].items[0]);
        QVERIFY(b);
        QVERIFY(b->bars.size() > 10);
        for (const QRectF &bar : b->bars)
            QVERIFY2(where.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bar), "bars inside the object");
    } else {
        const auto *e = std::get_if<ErrorBoxPrim>(&doc.pages[0].items[0]);
        QVERIFY(e);
        // An error box takes the whole object rectangle.
        QCOMPARE(e->rect, where);
        QVERIFY(!e->message.isEmpty());
    }
}

void TestPrinting::datasetRowsReadByIndex()
{
    Dataset ds(nullptr);
    ds.defineField(QStringLiteral("NAME"), FieldKind::Text);
    ds.defineField(QStringLiteral("JE"), FieldKind::Decimal);
    ds.setDisplayFormat(QStringLiteral("JE"), QStringLiteral("0.00"));
    ds.openMemory();
    for (const char *n : {"甲", "乙", "丙"}) {
        ds.append();
        ds.setValue(QStringLiteral("NAME"), QString::fromUtf8(n));
        ds.setValue(QStringLiteral("JE"), QVariant::fromValue(Money::fromText(QStringLiteral("1.5"))));
        ds.post();
    }
    // The cursor is left on record 1 before the report runs.
    ds.setRecNo(1);
    DatasetSource source(ds);
    ReportTemplate t;
    // Lower-case "name" still resolves to NAME, so field names are matched without regard to case.
    t.bands << band(BandKind::MasterData, 5, {textObj(0, 0, 50, 5, QStringLiteral("[从表.\"name\"]=[从表.\"JE\"]"))});
    ReportData d;
    d.detail = &source;
    const PreparedDocument doc = prepareReport(t, d);
    QStringList shown;
    for (const Placed &p : texts(doc))
        shown << p.text;
    // All three rows print although the cursor was on record 1, and the cursor is still there
    // afterwards, so DatasetSource reads rows by index.
    QCOMPARE(shown, (QStringList{QStringLiteral("甲=1.50"), QStringLiteral("乙=1.50"), QStringLiteral("丙=1.50")}));
    QCOMPARE(ds.recNo(), 1);
}

LANHE_TEST_CLASS(TestPrinting)
#include "tst_printing.moc"
