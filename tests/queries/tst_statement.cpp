/*
 * Tests for the customer statement page. They cover how export file names are built from customer
 * codes, the rows, running balances and totals the page shows, the warnings it gives when the
 * customer or period is missing, printing and single PDF export (including overwrite
 * confirmation), bulk PDF export and its cancellation. Each test function gets a fresh temporary
 * home and test database holding the balance fixture. A ScriptedPrompter is given the dialogs each
 * click should raise, queued before that click. The PDFs written are checked through poppler's
 * pdftotext and pdfinfo.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "../db/BalanceFixture.h"
#include "app/WorkPages.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/ReportHook.h"
#include "queries/KhDzdData.h"
#include "queries/UnitKhDzd.h"
#include "queries/UnitKhDzdBatch.h"
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The page shown, on the period, with no customer yet.
struct StatementPage
{
    // Shows the page and runs the event loop once, so whatever showing triggers has run before the
    // period is set.
    explicit StatementPage(const QDate &from, const QDate &to) : p(new TfrmKhDzd)
    {
        p->show();
        QTest::qWait(0);
        p->dDate1->setDate(from);
        p->dDate2->setDate(to);
    }
    // The page is declared after the prompter in each test, so it is destroyed first and never
    // outlives it.
    ~StatementPage() { delete p; }
    TfrmKhDzd *operator->() const { return p; }
    TfrmKhDzd *p;
};

// Each line: date, kind, number, receivable, received, balance as the grid shows them.
QStringList lines(const TfrmKhDzd *page)
{
    QStringList out;
    // Cells are read as display text by field name, and simplified() drops blank cells, so a
    // receipt line carries only its received amount and its balance.
    const Dataset *q = page->fmKhDzd;
    for (int r = 0; r < q->recordCount(); ++r) {
        QStringList cells;
        for (const char *f : {"DDATE", "BILLKIND", "BILLCODE", "YSMONEY", "GETMONEY", "BALANCE"})
            cells << q->displayText(r, q->fieldIndex(QLatin1String(f)));
        out << cells.join(QLatin1Char(' ')).simplified();
    }
    return out;
}

// The text of a PDF as poppler reads it, compatibility forms folded ("：" is ":", "￥" "¥"; the
// radicals it reads for 户, 角 and 页 of this font are taken back). Digits inside bill numbers
// and codes do not come out of this font's PDF text (the pictures show them), amounts do.
QString textOfPdf(const QString &file)
{
    // A timeout or nonzero exit yields an empty string, so every later contains() check on it
    // fails rather than passing by accident.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    // NFKC folding turns the full-width colon and yen sign into their plain forms before the
    // radical fix-ups run.
    return QString::fromUtf8(p.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC)
        .replace(QChar(0x6236), QChar(0x6237))
        .replace(QChar(0x2EC6), QChar(0x89D2))
        .replace(QChar(0x2EDA), QChar(0x9875));
}

// Folds expected strings with the same normalisation as textOfPdf, so literals written with
// full-width signs still match.
QString folded(const QString &s) { return s.normalized(QString::NormalizationForm_KC); }

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed too, so a leftover temporary file beside a PDF makes the comparison
    // fail; sorting keeps the order stable.
    QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

class TestStatement : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileNames_data();
    void fileNames();
    void pageShowsTheStatement();
    void pageRefusesWithoutCustomerOrPeriod();
    void printAndPdf();
    void bulkWritesExactlyTheOwingCustomers();
    void bulkCanBeCancelled();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestStatement::init()
{
    // init runs before each test function, so each one starts from a new home and database with
    // the fixture added.
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    AddBalanceFixture();
    WorkPages::RegisterReportForms();
}

void TestStatement::cleanup()
{
    // The hooks are cleared first because printAndPdf installs a lambda that captures a local by
    // reference.
    ReportHook::Set({});
    ReportHook::SetPdfWriter({});
    // The database is released before the temporary home it was opened under.
    m_dm.reset();
    m_home.reset();
}

void TestStatement::fileNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "K001" << "K001_20260101-20260131.pdf";
    QTest::newRow("separator") << "A/1" << "A_1_20260101-20260131.pdf";
    // The surrounding spaces are trimmed, and each of the six remaining dots and slashes becomes
    // an underscore before "etc".
    QTest::newRow("climbing out") << " ../..\\etc " << "______etc_20260101-20260131.pdf";
    // Each of the five characters after c becomes its own underscore, followed by the separator.
    QTest::newRow("refused characters") << "a:b*c?\"<>|" << "a_b_c______20260101-20260131.pdf";
    QTest::newRow("control character") << "K\t1" << "K_1_20260101-20260131.pdf";
    // An empty code still produces an underscore in front of the separator.
    QTest::newRow("empty") << "" << "__20260101-20260131.pdf";
    QTest::newRow("chinese and quote") << "客户'甲" << "客户'甲_20260101-20260131.pdf";
}

void TestStatement::fileNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(KhDzd::FileName(code, QDate(2026, 1, 1), QDate(2026, 1, 31)), name);
}

void TestStatement::pageShowsTheStatement()
{
    ScriptedPrompter prompter;
    StatementPage page(QDate(2026, 1, 4), QDate(2026, 1, 31));
    QCOMPARE(page->fmKhDzd->recordCount(), 0); // nothing before a customer is chosen
    page->cbbCustom->setEditText(QStringLiteral("K001)甲'记商行")); // as the picker puts it
    // The running balance adds receivables and subtracts receipts, e.g. 100200.00 + 0.0001 =
    // 100200.0001, then + 300 = 100500.0001. Four decimals are kept. Bill -99999 comes before
    // -100000, which a plain text sort of the numbers would not give.
    QCOMPARE(lines(page.p), (QStringList{"2026-01-04 期初欠款 100000.00",
                                         "2026-01-05 送货单 XS.20260105-00007 200.00 100200.00",
                                         "2026-01-05 送货单 XS.20260105-99999 0.0001 100200.0001",
                                         "2026-01-05 送货单 XS.20260105-100000 300.00 100500.0001",
                                         "2026-01-05 收款单 SK.20260105-00001 50.00 100450.0001",
                                         "2026-01-10 收款单 SK.20260110-00001 30000.50 70449.5001",
                                         "2026-01-20 送货单 XS.20260120-00001 123.4567 70572.9568",
                                         "2026-01-20 收款单 SK.20260120-00001 123.4567 70449.5001"}));
    // The opening row is not summed: 200 + 0.0001 + 300 + 123.4567 = 623.4568.
    QCOMPARE(page->DBGrid->footerText(page->fmKhDzd->fieldIndex(QStringLiteral("YSMONEY"))), QStringLiteral("623.4568"));
    // 50 + 30000.50 + 123.4567 = 30173.9567.
    QCOMPARE(page->DBGrid->footerText(page->fmKhDzd->fieldIndex(QStringLiteral("GETMONEY"))), QStringLiteral("30173.9567"));
    // Closing = 100000 + 623.4568 − 30173.9567 = 70449.5001, equal to the last running balance.
    QCOMPARE(page->fmKhDzdHead->fieldByName(QStringLiteral("CLOSING")).asMoney(), Money::fromText(QStringLiteral("70449.5001")));
    // a later period from the keyboard: the opening takes the receipts by their date
    page->dDate1->setDate(QDate(2026, 1, 11));
    page->btnCount->setFocus();
    // Space on the focused button recounts the way a keyboard user would.
    QTest::keyClick(page->btnCount, Qt::Key_Space);
    QCOMPARE(lines(page.p).first(), QStringLiteral("2026-01-11 期初欠款 70449.5001"));
    // The opening row plus the two bills of 20 January.
    QCOMPARE(page->fmKhDzd->recordCount(), 3);
    QVERIFY(prompter.done());
}

void TestStatement::pageRefusesWithoutCustomerOrPeriod()
{
    ScriptedPrompter prompter;
    StatementPage page(QDate(2026, 1, 1), QDate(2026, 1, 31));
    // Each expected warning is queued before the click that should raise it.
    prompter.expect(Prompter::Warn, QStringLiteral("请选择对账客户。"));
    QTest::mouseClick(page->btnCount, Qt::LeftButton);
    prompter.expect(Prompter::Warn, QStringLiteral("没有数据可打印。"));
    QTest::mouseClick(page->btnPrint, Qt::LeftButton);
    prompter.expect(Prompter::Warn, QStringLiteral("请先选择客户生成对账单。"));
    QTest::mouseClick(page->btnPdf, Qt::LeftButton);
    // The period is now reversed.
    page->dDate1->setDate(QDate(2026, 2, 1));
    // This warning comes from entering the customer, and nothing is loaded (checked below).
    prompter.expect(Prompter::Warn, QStringLiteral("开始日期不能晚于结束日期。"));
    page->cbbCustom->setEditText(QStringLiteral("K001)甲'记商行"));
    QCOMPARE(page->fmKhDzd->recordCount(), 0);
    prompter.expect(Prompter::Warn, QStringLiteral("开始日期不能晚于结束日期。"));
    // The bulk export checks the period before asking for a folder.
    QTest::mouseClick(page->btnPdfAll, Qt::LeftButton);
    QVERIFY(prompter.done());
}

// Printing hands the statement kind with its header and lines; "导出PDF" writes a real PDF
// through the default template, its figures readable by poppler.
void TestStatement::printAndPdf()
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    StatementPage page(QDate(2026, 1, 4), QDate(2026, 1, 31));
    page->cbbCustom->setEditText(QStringLiteral("K001)甲'记商行"));

    ReportRequest seen;
    // The hook stands in for real printing and records the request.
    ReportHook::Set([&](QWidget *, const ReportRequest &r) { seen = r; });
    QVERIFY(page->btnPrint->isEnabled());
    QTest::mouseClick(page->btnPrint, Qt::LeftButton);
    QCOMPARE(seen.kind, BillType::KhDzd);
    QCOMPARE(seen.master, page->fmKhDzdHead);
    QCOMPARE(seen.detail, page->fmKhDzd);
    QCOMPARE(seen.beginDate, QDate(2026, 1, 4));

    // The save dialog returns a name without an extension; the success message shows ".pdf" added.
    prompter.expectSaveFile(dir.filePath(QStringLiteral("k001")));
    prompter.expect(Prompter::Info, QStringLiteral("已成功导出到：") + QDir::toNativeSeparators(dir.filePath(QStringLiteral("k001.pdf"))));
    QTest::mouseClick(page->btnPdf, Qt::LeftButton);
    QVERIFY(prompter.done());
    QCOMPARE(filesIn(dir.path()), QStringList{"k001.pdf"});
    const QString text = textOfPdf(dir.filePath(QStringLiteral("k001.pdf")));
    // The PDF rounds to two decimals with thousands separators, e.g. 70572.9568 becomes 70,572.96
    // and 30173.9567 becomes 30,173.96.
    for (const char *e : {"客户名称:甲'记商行", "对账期间:2026-01-04 至 2026-01-31", "期初欠款:¥100,000.00", "100,500.00",
                          "30,000.50", "70,572.96", "本期合计", "623.46", "30,173.96",
                          "期末欠款:¥70,449.50", "期末欠款(大写):柒万零肆佰肆拾玖元伍角"})
        QVERIFY2(text.contains(QString::fromUtf8(e)), qPrintable(QString::fromUtf8(e) + QStringLiteral(" not in:\n") + text));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("k001.pdf"))});
    QVERIFY(info.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Title:\\s+客户对账单 K001 2026-01-04至2026-01-31\n"))));

    // Exporting over the file asks first; "否" leaves it as it was, "是" replaces it whole.
    const QString pdf = dir.filePath(QStringLiteral("k001.pdf"));
    QFile old(pdf);
    // A three-byte file stands in the way, so its size shows whether it was kept.
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString ask = QStringLiteral("文件“%1”已经存在，是否替换？").arg(QDir::toNativeSeparators(pdf));
    prompter.expectSaveFile(pdf);
    prompter.expect(Prompter::Ask, ask, false);
    QTest::mouseClick(page->btnPdf, Qt::LeftButton);
    QVERIFY(prompter.done());
    QCOMPARE(QFileInfo(pdf).size(), 3);
    prompter.expectSaveFile(pdf);
    prompter.expect(Prompter::Ask, ask, true);
    prompter.expect(Prompter::Info, QStringLiteral("已成功导出到：") + QDir::toNativeSeparators(pdf));
    QTest::mouseClick(page->btnPdf, Qt::LeftButton);
    QVERIFY(prompter.done());
    QVERIFY(textOfPdf(pdf).contains(QStringLiteral("本期合计")));
    // Replacing the file leaves no temporary file in the folder.
    QCOMPARE(filesIn(dir.path()), QStringList{"k001.pdf"}); // nothing left beside it
}

// One file per customer whose balance at the period's end is not zero: overpaid ones too,
// none for settled or only unapproved bills; names from the codes, two alike kept apart.
void TestStatement::bulkWritesExactlyTheOwingCustomers()
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    StatementPage page(QDate(2026, 1, 1), QDate(2026, 1, 31));
    // "A/1" and "A_1" both map to A_1, so the second one gets a "_2" suffix.
    const QStringList expected = {"A_1_20260101-20260131.pdf", "A_1_2_20260101-20260131.pdf", "K001_20260101-20260131.pdf",
                                  "K002_20260101-20260131.pdf", "K005_20260101-20260131.pdf", "___20260101-20260131.pdf"};
    // The second round must produce the same six names, so rerunning overwrites instead of adding
    // suffixes.
    for (int round = 0; round < 2; ++round) { // a second run writes the same files again
        prompter.expectFolder(QStringLiteral("选择对账单的保存位置"), dir.path());
        prompter.expect(Prompter::Info, QStringLiteral("已生成6份对账单，保存在：") + QDir::toNativeSeparators(dir.path()));
        QTest::mouseClick(page->btnPdfAll, Qt::LeftButton);
        QVERIFY(prompter.done());
        QCOMPARE(filesIn(dir.path()), expected);
    }
    const auto text = [&](const char *file) { return textOfPdf(dir.filePath(QLatin1String(file))); };
    // An overpaid customer, with a negative closing balance, still gets a statement.
    QVERIFY(text("K005_20260101-20260131.pdf").contains(folded(QStringLiteral("期末欠款：￥-50.00"))));
    QVERIFY(text("K002_20260101-20260131.pdf").contains(folded(QStringLiteral("期末欠款：￥777.00"))));
    QVERIFY(text("A_1_20260101-20260131.pdf").contains(folded(QStringLiteral("期末欠款：￥10.00")))); // "A/1"
    QVERIFY(text("A_1_2_20260101-20260131.pdf").contains(folded(QStringLiteral("期末欠款：￥20.00")))); // "A_1"
    // From 1 January the opening is 0.00, unlike the 100,000.00 opening seen from 4 January.
    QVERIFY(text("K001_20260101-20260131.pdf").contains(folded(QStringLiteral("期初欠款：￥0.00"))));

    // The folder is still asked for before the page finds that no customer owes anything in
    // December.
    prompter.expectFolder(QStringLiteral("选择对账单的保存位置"), dir.path());
    prompter.expect(Prompter::Info, QStringLiteral("没有期末欠款不为零的客户，未生成对账单。"));
    page->dDate1->setDate(QDate(2025, 12, 1));
    page->dDate2->setDate(QDate(2025, 12, 31));
    QTest::mouseClick(page->btnPdfAll, Qt::LeftButton);
    QVERIFY(prompter.done());
}

void TestStatement::bulkCanBeCancelled()
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    StatementPage page(QDate(2026, 1, 1), QDate(2026, 1, 31));
    prompter.expectFolder(QStringLiteral("选择对账单的保存位置"), dir.path());
    // Only the start of the message is matched, because the number of files written before the
    // cancel varies.
    prompter.expectStart(Prompter::Info, QStringLiteral("已取消。已生成"));
    bool shown = false;
    // Runs when the batch dialog is shown modally: Escape must mark it cancelled and disable its
    // cancel button.
    WhenModal<TfrmKhDzdBatch>([&](TfrmKhDzdBatch *w) {
        shown = true;
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(w->Cancelled());
        QVERIFY(!w->btnCancel->isEnabled());
    });
    QTest::mouseClick(page->btnPdfAll, Qt::LeftButton);
    QVERIFY(prompter.done());
    QVERIFY(shown);
    const QStringList files = filesIn(dir.path());
    // Cancelling stops the run before all six statements are written.
    QVERIFY(files.size() < 6);
    QCOMPARE(prompter.seen().last().text,
             QStringLiteral("已取消。已生成%1份对账单，保存在：%2").arg(files.size()).arg(QDir::toNativeSeparators(dir.path())));
    // Non-empty text shows that each file left is a complete PDF that poppler can read.
    for (const QString &f : files) // only whole files
        QVERIFY2(f.endsWith(QStringLiteral(".pdf")) && !textOfPdf(dir.filePath(f)).isEmpty(), qPrintable(f));
}

LANHE_TEST_CLASS(TestStatement)
#include "tst_statement.moc"
