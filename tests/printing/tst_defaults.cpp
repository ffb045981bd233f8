/*
 * Checks the default report templates that a fresh test database carries. It checks that each bill
 * kind has one, that each prepares over a small in-memory data set with the expected captions,
 * sums and page footers, that a long bill splits over pages with per-page subtotals, that the PDF
 * output keeps a matching text layer, and that a schema upgrade from version 3 restores missing
 * templates and indexes. Each test opens its own test database, loads a template by name through
 * ReportStore, and fills ReportData with one MemorySource as both master and detail plus
 * standardVariables. It then runs report::prepareReport and reads back the pages' TextBox texts,
 * or the PDF through the pdfinfo and pdftotext programs.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "core/Money.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "printing/ReportFiller.h"
#include "printing/ReportStore.h"
#include "printing/ReportTemplate.h"
#include "printing/ReportPainter.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two rows carrying every field the default templates read; amounts 100000 and 1234.5. Names
// are the given text, codes carry digits.
MemorySource fixture(const QString &name = QStringLiteral("李'[记]"))
{
    // The order of s.fields (four dates, then texts, then amounts) is the order in which each
    // row's values are appended below; the two must stay in step.
    MemorySource s;
    const QStringList texts = {"BILLCODE", "CUSCODE", "CUSNAME", "BILLMAN", "OPERMAN", "SHMAN", "SPCODE", "SPNAME", "SPKG",
                               "SPDW", "SPPINPAI", "SPCOLOR", "SPSN", "SPNOTE", "UNITNAME", "BUSBILLCODE", "SKMAN", "BILLNOTE",
                               "OLDBILL", "AGETITLE1", "AGETITLE2", "AGETITLE3", "AGETITLE4", "BILLKIND", "CUSPHONE", "CUSADDR"};
    const QStringList amounts = {"BILLMONEY", "YHMONEY", "YSMONEY", "GETEDMONEY", "NOGETMONEY", "BILLQTY", "SPQTY", "SPPRICE",
                                 "JK", "JKPRICE", "SPMONEY", "SPINPRICE", "SPINMONEY", "MYMONEY", "SPOUTPRICE",
                                 "AGE1", "AGE2", "AGE3", "AGE4", "OPENING", "CLOSING", "GETMONEY", "BALANCE"};
    // Fields listed here get a fixed code with digits; every other text field gets the name
    // argument.
    const QHash<QString, QString> codes = {{"BILLCODE", "XS20260115-0008"}, {"BUSBILLCODE", "XS20260115-0008"},
                                           {"OLDBILL", "XS20251002-0017"}, {"CUSCODE", "K00085"}, {"SPCODE", "M8"},
                                           {"SPSN", "6901234567892"}, {"CUSPHONE", "0757-83336688"}};
    // DDATE, OLDDATE, BEGINDATE and ENDDATE take the four dates appended first in each row.
    s.fields = QStringList{"DDATE", "OLDDATE", "BEGINDATE", "ENDDATE"} + texts + amounts;
    // Every amount field of a row holds the same value, so any sum over both rows is 100000 +
    // 1234.5 = 101234.5, which the statistics templates print as "101,234.50".
    for (const char *amount : {"100000", "1234.5"}) {
        QVector<QVariant> row{QDate(2026, 1, 15), QDate(2025, 10, 2), QDate(2026, 1, 1), QDate(2026, 1, 31)};
        for (const QString &f : texts)
            row << codes.value(f, name);
        for (int i = 0; i < amounts.size(); ++i)
            row << QVariant::fromValue(Money::fromText(QString::fromLatin1(amount)));
        s.rows << row;
    }
    return s;
}

// Each TextBox's lines are joined with no separator, so a wrapped text compares as one string;
// barcodes and other primitives are skipped.
QStringList textsOf(const PreparedPage &page)
{
    QStringList out;
    for (const Primitive &p : page.items)
        if (const auto *t = std::get_if<TextBox>(&p))
            out << t->lines.join(QString());
    return out;
}

} // namespace

// QTest runs each private slot in turn; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestDefaultTemplates : public QObject
{
    Q_OBJECT
private slots:
    void everyKindHasOne();
    void prepares_data();
    void prepares();
    void billOverPages_data();
    void billOverPages();
    void pdfTextLayer_data();
    void pdfTextLayer();
    void upgradeAddsMissingOnes();
};

void TestDefaultTemplates::everyKindHasOne()
{
    TempHome home;
    auto d = OpenTestDm();
    ReportStore store(*d->fdCon);
    // Covers every BillType value from 0 through Ageing, printing the kind's number when one has
    // no template.
    for (int kind = 0; kind <= int(BillType::Ageing); ++kind)
        QVERIFY2(!store.list(BillType(kind), false).isEmpty(), qPrintable(QString::number(kind)));
    // SXCH is expected to carry exactly three defaults.
    QCOMPARE(store.list(BillType::SXCH, false).size(), 3);
}

void TestDefaultTemplates::prepares_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("sheet");
    QTest::addColumn<QStringList>("expected"); // texts of the first page
    // Lines every statistics report shares: the period from standardVariables, the one-page
    // footer, the 合计 row and the company name.
    const QStringList period = {"统计期间：2026-01-01 至 2026-01-31", "第1页 共1页", "合计", "兰禾商行"};
    // The two-copy sheet lists each caption and footer twice; prepares removes one match per
    // entry, so both copies must be on the page. The amount in words is that of the two rows' sum,
    // 101234.5.
    QTest::newRow("A4 bill") << "送货单A4两份" << QSizeF(210, 297)
                             << QStringList{"送  货  单", "送  货  单", "合计金额（大写）：壹拾万壹仟贰佰叁拾肆元伍角",
                                            "第1页 共1页", "第1页 共1页", "客户名称：李'[记]"};
    // The receipt shows only the first row's 100000.
    QTest::newRow("receipt") << "收款单" << QSizeF(210, 140)
                             << QStringList{"收  款  单", "金额大写：壹拾万元整", "收款金额：￥100000.00",
                                            "收款日期：2026-01-15", "第1页 共1页"};
    QTest::newRow("receivables") << "客户应收款统计" << QSizeF(210, 297)
        << period + QStringList{"客户应收款统计", "客户编码", "客户名称", "单据总金额", "优惠总金额", "应收总金额", "已收总金额", "未收总金额", "101,234.50"};
    const QStringList goods = {"商品编码", "商品名称", "规格型号", "计量单位", "品牌名称", "颜色名称", "条形码", "商品总金额", "101,234.50"};
    QTest::newRow("day sales") << "每日商品送货统计" << QSizeF(297, 210) << period + goods + QStringList{"业务日期", "总送货数量", "2026-01-15"};
    QTest::newRow("month sales") << "每月商品送货统计" << QSizeF(297, 210) << period + goods + QStringList{"月份", "送货总数量"};
    QTest::newRow("year sales") << "年终销售报表" << QSizeF(297, 210) << period + goods + QStringList{"年份", "送货总数量"};
    QTest::newRow("per handler") << "按经手人统计报表" << QSizeF(210, 297)
        << period + QStringList{"经手人", "单据总金额", "优惠总金额", "应收总金额", "已收总金额", "送货总数量", "101,234.50"};
    QTest::newRow("per customer") << "按客户统计送货" << QSizeF(210, 297)
        << period + QStringList{"客户编码", "客户名称", "单据总金额", "送货总数量", "优惠总金额", "应收总金额", "已收总金额", "101,234.50"};
    QTest::newRow("bill profit") << "送货单利润统计" << QSizeF(297, 210)
        << period + QStringList{"单据编号", "业务日期", "客户编码", "客户名称", "经手人", "单据金额", "优惠金额", "应收金额", "成本金额", "整单利润", "101,234.50"};
    QTest::newRow("line profit") << "商品利润明细" << QSizeF(297, 210)
        << period + QStringList{"业务日期", "单据编号", "商品编码", "商品名称", "规格型号", "计量单位", "品牌名称", "颜色名称", "条形码", "送货数量",
                                "商品单价", "折扣", "折后单价", "送货金额", "成本单价", "成本金额", "商品利润", "客户编码", "客户名称", "经手人", "101,234.50"};
    // The bucket titles come with the rows (here the fixture's text).
    QTest::newRow("ageing") << "应收账款账龄分析" << QSizeF(297, 210)
        << QStringList{"截止日期：2026-01-31", "客户编码", "客户名称", "李'[记]", "李'[记]", "李'[记]", "李'[记]", "欠款合计",
                       "最早未付单号", "最早未付日期", "2025-10-02", "101,234.50", "第1页 共1页"};
    QTest::newRow("label") << "条码标签40x30" << QSizeF(40, 30) << QStringList{"李'[记]", "售价：￥100000.00"};
}

// Every default template runs over a small set of its kind: captions, period, sums and the page
// footer are there, company and customer names print literally.
void TestDefaultTemplates::prepares()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, sheet);
    QFETCH(QStringList, expected);
    TempHome home;
    auto d = OpenTestDm();
    const ReportTemplate t = ReportStore(*d->fdCon).load(name);
    const MemorySource rows = fixture();
    ReportData data;
    data.master = &rows;
    data.detail = &rows;
    CompanyTexts company;
    company.name = QStringLiteral("兰禾商行");
    data.variables = standardVariables(rows.rowCount(), QDateTime(QDate(2026, 1, 1), QTime()),
                                       QDateTime(QDate(2026, 1, 31), QTime()), company);
    const PreparedDocument doc = report::prepareReport(t, data);
    QVERIFY(!doc.pages.isEmpty());
    // The first page must have the size given for the template in the data row.
    QCOMPARE(doc.pages.first().size, sheet);
    QStringList texts = textsOf(doc.pages.first());
    // Removing each found text means a duplicated expectation needs as many separate boxes on the
    // page.
    for (const QString &e : expected) {
        QVERIFY2(texts.contains(e), qPrintable(e + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
        texts.removeOne(e);
    }
    // nothing lies outside its sheet
    for (const PreparedPage &page : doc.pages)
        for (const Primitive &p : page.items)
            if (const auto *b = std::get_if<TextBox>(&p))
                QVERIFY(QRectF(QPointF(0, 0), page.size).contains(b->rect));
    // The two fixture rows give the label template two pages.
    if (name == QLatin1String("条码标签40x30"))
        QCOMPARE(doc.pages.size(), 2);
}

void TestDefaultTemplates::billOverPages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QString>("discount");
    QTest::newRow("bill") << "送货单" << 1 << "6";
    QTest::newRow("two copies") << "送货单A4两份" << 2 << "6";
    QTest::newRow("balance") << "送货单（含欠款）" << 1 << "6";
    QTest::newRow("no discount") << "送货单" << 1 << "0";
}

// A bill of 30 lines runs over pages: every page repeats the customer and the bill number with
// "第N页 共M页" and its own subtotal; the two-copy sheet labels each copy; the last page has the
// total and, when the bill has a discount, 优惠金额 and 应收金额.
void TestDefaultTemplates::billOverPages()
{
    QFETCH(QString, name);
    QFETCH(int, copies);
    QFETCH(QString, discount);
    TempHome home;
    auto d = OpenTestDm();
    const ReportTemplate t = ReportStore(*d->fdCon).load(name);
    MemorySource bill;
    bill.fields = {"BILLCODE", "CUSNAME", "DDATE", "OPERMAN", "YHMONEY", "YSMONEY", "SPNAME", "SPKG", "SPDW", "SPQTY", "SPPRICE",
                   "SPMONEY", "SPNOTE"};
    // Twelve formats for thirteen fields, in field order.
    bill.formats = {"", "", "", "", "0.00", "0.00", "", "", "", "0.00", "0.00", "0.00"};
    const Money off = Money::fromText(discount);
    Money total;
    // total = 1.25 + 2.25 + … + 30.25 = 465 + 30 × 0.25 = 472.50.
    for (int i = 0; i < 30; ++i)
        total += Money::fromText(QStringLiteral("%1.25").arg(i + 1));
    // Every row repeats the bill header; quantity is 1, so each line's SPMONEY equals its SPPRICE.
    for (int i = 0; i < 30; ++i)
        bill.rows << QVector<QVariant>{QStringLiteral("XS20260115-0008"), QStringLiteral("禾金行"), QDate(2026, 1, 15), QStringLiteral("张三"),
                                       QVariant::fromValue(off), QVariant::fromValue(total - off), QStringLiteral("螺丝%1").arg(i + 1),
                                       QStringLiteral("M8"), QStringLiteral("个"), QVariant::fromValue(Money::fromInt(1)),
                                       QVariant::fromValue(Money::fromText(QStringLiteral("%1.25").arg(i + 1))),
                                       QVariant::fromValue(Money::fromText(QStringLiteral("%1.25").arg(i + 1))), QString()};
    ReportData data;
    data.master = &bill;
    data.detail = &bill;
    // No period or company here; the balance variables below feed the 含欠款 template.
    data.variables = standardVariables(bill.rowCount(), {}, {}, {});
    for (const char *v : {"PrevBalance", "BillYsMoney", "BillGetedMoney", "TotalBalance"}) {
        data.variables.append({QString::fromLatin1(v), QVariant::fromValue(Money::fromInt(1))});
        data.variables.append({QString::fromLatin1(v) + QStringLiteral("Big"), QStringLiteral("壹元整")});
    }
    const PreparedDocument doc = report::prepareReport(t, data);
    const int pages = doc.pages.size();
    QVERIFY(pages >= 2);
    // Anchored so only bare line figures count; prefixed subtotals and totals, quantities of 1.00
    // and the 1.00 balances do not match.
    static const QRegularExpression amount(QStringLiteral("^\\d+\\.25$"));
    Money printed;
    for (int p = 0; p < pages; ++p) {
        const QStringList texts = textsOf(doc.pages[p]);
        QCOMPARE(texts.count(QStringLiteral("单据编号：XS20260115-0008")), copies);
        QCOMPARE(texts.count(QStringLiteral("客户名称：禾金行")), copies);
        QCOMPARE(texts.count(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(pages)), copies);
        Money page; // the amounts of the page's lines (prices are the same figures: halved)
        for (const QString &s : texts)
            if (amount.match(s).hasMatch())
                page += Money::fromText(s);
        page = Money::fromRaw(page.raw() / (2 * copies));
        printed += page;
        // a page of the summary alone shows no subtotal
        if (page.isZero())
            QVERIFY2(!texts.join(QString()).contains(QStringLiteral("本页小计")), qPrintable(texts.join(QLatin1Char('|'))));
        else
            QVERIFY2(texts.count(QStringLiteral("本页小计：￥") + page.format(2)) == copies, qPrintable(page.format(2) + texts.join(QLatin1Char('|'))));
        // The two-copy sheet must label exactly one copy 存根 and one 客户联 on every page.
        if (copies == 2) {
            QCOMPARE(texts.count(QStringLiteral("存根")), 1);
            QCOMPARE(texts.count(QStringLiteral("客户联")), 1);
        }
    }
    // Equal sums across pages show every line printed once, none lost or repeated at a page break.
    QCOMPARE(printed, total);
    const QStringList last = textsOf(doc.pages.last());
    QCOMPARE(last.count(QStringLiteral("合计：￥") + total.format(2)), copies);
    // 优惠金额 is checked against the fixed ￥6.00, the only non-zero discount in the data rows.
    QCOMPARE(last.count(QStringLiteral("优惠金额：￥6.00")), off.isZero() ? 0 : copies);
    // 应收金额 is expected only with a discount, and never on the 欠款 template.
    QCOMPARE(last.count(QStringLiteral("应收金额：￥") + (total - off).format(2)), off.isZero() ? 0 : (name.contains(QStringLiteral("欠款")) ? 0 : copies));
}

void TestDefaultTemplates::pdfTextLayer_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"送货单", "送货单A4两份", "送货单（含欠款）", "收款单", "客户对账单", "商品利润明细", "应收账款账龄分析",
                             "条码标签40x30"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// A PDF of every kind of default template reads back as printed: codes keep their digits, and
// 禾 金 行 欠 日 角 stay themselves (not look-alike radicals), so a search for "欠款" finds it.
void TestDefaultTemplates::pdfTextLayer()
{
    QFETCH(QString, name);
    TempHome home;
    auto d = OpenTestDm();
    const ReportTemplate t = ReportStore(*d->fdCon).load(name);
    // A customer name made of the characters the text-layer check is about.
    const MemorySource rows = fixture(QStringLiteral("禾金行欠日角商行"));
    ReportData data;
    data.master = &rows;
    data.detail = &rows;
    CompanyTexts company;
    company.name = QStringLiteral("兰禾五金行");
    data.variables = standardVariables(rows.rowCount(), QDateTime(QDate(2026, 1, 1), QTime()),
                                       QDateTime(QDate(2026, 1, 31), QTime()), company);
    for (const char *v : {"PrevBalance", "BillYsMoney", "BillGetedMoney", "TotalBalance"}) {
        // Balance variables for templates that print previous and total balances, with their
        // amount in words.
        data.variables.append({QString::fromLatin1(v), QVariant::fromValue(Money::fromText(QStringLiteral("38318.32")))});
        data.variables.append({QString::fromLatin1(v) + QStringLiteral("Big"), QStringLiteral("叁万捌仟叁佰壹拾捌元叁角贰分")});
    }
    PreparedDocument doc = report::prepareReport(t, data);
    // Checked below against the Title line that pdfinfo reports.
    doc.title = QStringLiteral("XS20260115-0008");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    report::writePdf(doc, pdf);
    // Keeps a copy of each PDF when LANHE_PDF_DIR is set, named after the template.
    if (qEnvironmentVariableIsSet("LANHE_PDF_DIR")) // to look at the pages
        QFile::copy(pdf, QDir(qEnvironmentVariable("LANHE_PDF_DIR")).filePath(name + QStringLiteral(".pdf")));
    // Waits at most 30 seconds and returns only standard output; if the program is missing or
    // slow, the output is empty or cut short and the checks that follow fail.
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // MultilineOption lets ^ and $ match the Title line among pdfinfo's other lines.
    static const QRegularExpression title(QStringLiteral("^Title:\\s+XS20260115-0008$"), QRegularExpression::MultilineOption);
    QVERIFY2(title.match(run(QStringLiteral("pdfinfo"), {pdf})).hasMatch(), "the PDF's title");
    QStringList printed;
    // The wanted texts come from the prepared document, including the captions drawn with
    // barcodes.
    for (const PreparedPage &page : doc.pages)
        for (const Primitive &p : page.items) {
            if (const auto *t = std::get_if<TextBox>(&p))
                printed += t->lines;
            else if (const auto *b = std::get_if<BarcodePrim>(&p))
                for (const TextBox &bt : b->texts)
                    printed += bt.lines;
        }
    // At least one code of capitals then four digits (for example XS2026 or K0008) must be
    // printed; label templates are exempt.
    QVERIFY(printed.join(QString()).contains(QRegularExpression(QStringLiteral("[A-Z]+\\d{4}"))) || name.startsWith(QStringLiteral("条码")));
    // Blanks are where the extractor guesses them from gaps; every other character must match.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // All whitespace is removed from both sides before comparing.
    const QString read = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).remove(blanks);
    for (const QString &line : std::as_const(printed)) {
        const QString want = QString(line).remove(blanks);
        QVERIFY2(read.contains(want), qPrintable(QStringLiteral("“%1” not in the PDF's text: %2").arg(want, read.left(3000))));
    }
}

void TestDefaultTemplates::upgradeAddsMissingOnes()
{
    TempHome home;
    auto d = OpenTestDm();
    // This store is created before the tables are changed and is queried again after the upgrade.
    ReportStore store(*d->fdCon);
    // a set of an older program: only its (since changed) delivery bill
    const QByteArray own = "<lanhe-report version=\"1\"><!-- 自己改过 --></lanhe-report>";
    // Only the 送货单 template stays; every other kind is left without one.
    d->fdCon->exec(QStringLiteral("DELETE FROM REPORTS WHERE REPORTNAME <> '送货单'"));
    // No WHERE clause is needed since one row remains; its bytes are compared after the upgrade to
    // show an existing template is kept as it is.
    d->fdCon->exec(QStringLiteral("UPDATE REPORTS SET REPORTOBJ = :b"), {{QStringLiteral("b"), own}});
    // ... and none of the indexes added after its version
    const char *const added[] = {"IX_BUSBILL_INPUTDATE", "IX_BUSBILL_CUS_INPUT", "IX_BUSBILL_2_BILL_SP",
                                 "IX_BUSBILL_CUS_CODE", "IX_BUSBILL_CUS_NAME", "IX_BUSBILL_CUSNAME_DATE",
                                 "IX_BUSBILL_CUS_DATE"};
    for (const char *index : added)
        d->fdCon->exec(QStringLiteral("DROP INDEX ") + QLatin1String(index));
    // ... nor the kept sales totals
    for (const char *drop : {"DROP TRIGGER BUSBILL_SALESUM", "DROP TRIGGER BUSBILL_2_SALESUM", "DROP PROCEDURE SALESUM_LEN_ADD",
                             "DROP PROCEDURE SALESUM_ADD", "DROP TABLE SALESUM", "DROP TABLE SALESUM_LEN"})
        d->fdCon->exec(QLatin1String(drop));
    // Marks the account set as version 3 so the upgrade runs every step after it.
    d->fdCon->exec(QStringLiteral("UPDATE LHSCHEMA SET VERSION = 3"));
    SchemaUpgrade::Upgrade(*d->fdCon, SchemaUpgrade::AccountSet);
    // The upgrade must leave the file at the current account-set version.
    QCOMPARE(SchemaUpgrade::FileVersion(*d->fdCon), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    // Every kind has a template again, so the upgrade adds the missing defaults.
    for (int kind = 0; kind <= int(BillType::Ageing); ++kind)
        QVERIFY(!store.list(BillType(kind), false).isEmpty());
    // The template that was already there is not replaced by the default.
    QCOMPARE(store.loadBytes(QStringLiteral("送货单")), own);
    // RDB$INDICES is Firebird's index catalogue; each dropped index must be found there once.
    for (const char *index : added) {
        DbQuery q = d->fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :n"),
                                   {{QStringLiteral("n"), QLatin1String(index)}});
        QVERIFY(q.next());
        QVERIFY2(q.value(0).toInt() == 1, index);
    }
}

LANHE_TEST_CLASS(TestDefaultTemplates)
#include "tst_defaults.moc"
