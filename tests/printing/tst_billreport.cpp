/*
 * Drives the bill report dialog TfrmBillReport end to end against a test database: which bill gets
 * the printed flag after each way of ending a print, the balance figures a delivery bill shows,
 * bills rendered as pictures, a bill deleted under the list, template maintenance and import, and
 * settings saved as they change. ShowReport runs the dialog modally and blocks, so each test first
 * arms OnModal timers that act inside the dialog once it shows. It also queues the expected
 * prompts and their answers on a ScriptedPrompter, whose done() is checked at the end. Results are
 * read back from the database, the preview's prepared document, and PDFs turned into text by
 * pdftotext or into images by pdftoppm.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "../db/BalanceFixture.h"
#include "app/WorkPages.h"
#include "forms/ReportHook.h"
#include "core/AppGlobals.h"
#include "core/IniFile.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "printing/ReportPainter.h"
#include "printing/ReportPreview.h"
#include "printing/ReportStore.h"
#include "printing/ReportTemplate.h"
#include "printing/UnitBillReport.h"
#include "printing/UnitImPortReport.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>

namespace {

// Runs act on the modal window of that object name once it shows, then closes it if act left it
// open. One that never comes is reported and whatever modal window stands there is closed.
void OnModal(const QString &objectName, std::function<void(QWidget *)> act)
{
    // The timer has no parent and deletes itself once it has acted; it must outlive this function,
    // which returns before the window it waits for exists.
    auto *timer = new QTimer;
    // The lambda captures by value and is not mutable, so the try count lives in a shared int that
    // every timeout can increment.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QPointer<QWidget> w = QApplication::activeModalWidget();
        // Polls every 10 ms for up to 300 ticks, about three seconds, until the active modal
        // widget has the wanted object name.
        if ((!w || w->objectName() != objectName) && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (!w || w->objectName() != objectName) {
            qWarning("expected window %s did not appear", qPrintable(objectName));
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        // act may close or delete the window, for example through a button that accepts it; the
        // QPointer then turns null and the reject below is skipped.
        act(w);
        if (w && w->isVisible())
            qobject_cast<QDialog *>(w.data())->reject();
    });
    timer->start(10);
}

void Click(QWidget *w, const char *name)
{
    // Finds the button by object name anywhere under w; a missing or disabled button fails the
    // test before any click is sent.
    auto *b = w->findChild<QPushButton *>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

void TriggerPreviewAction(QWidget *window, const QString &text)
{
    // Uses the first toolbar under the window and triggers the first action whose text matches;
    // with no match the test fails with that text as the message.
    for (QAction *a : window->findChild<QToolBar *>()->actions())
        if (a->text() == text)
            return a->trigger();
    QFAIL(qPrintable(text));
}

QStringList printedBills()
{
    QStringList out;
    // Bill numbers whose ISPRINT flag is set, sorted, so tests can compare them with an ordered
    // list.
    auto q = dm->fdCon->exec(QStringLiteral("SELECT BILLCODE FROM BUSBILL WHERE ISPRINT ORDER BY BILLCODE"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    // Passing - as the output makes pdftotext write the text to standard output, which is read
    // once it finishes or after 30 seconds.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    // the extractor gives some CJK characters as their compatibility forms
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The customer of each test bill, told apart in the printed text.
QString shopOf(const QString &billCode)
{
    // XS1, XS2 and any other code each map to a distinct shop name, so the printed text shows
    // which bill was printed.
    return billCode == QLatin1String("XS1") ? QStringLiteral("甲商行") : billCode == QLatin1String("XS2") ? QStringLiteral("乙商行") : QStringLiteral("丙商行");
}

QStringList listedNames()
{
    QStringList out;
    // The REPORTNAME of each row of the report list, in row order.
    for (int row = 0; row < dm->fdReports->recordCount(); ++row)
        out << dm->fdReports->value(row, dm->fdReports->fieldIndex(QStringLiteral("REPORTNAME"))).toString();
    return out;
}

QByteArray titleTemplate(const QString &title)
{
    // A minimal template: one report-title band with a single 100 × 10 text object holding title,
    // serialized to the XML that the store and the import window take as template bytes.
    ReportTemplate t;
    ReportBand b;
    b.kind = BandKind::ReportTitle;
    ReportObject o;
    o.rect = QRectF(0, 0, 100, 10);
    o.text = title;
    b.objects << o;
    t.bands << b;
    return t.toXml();
}

// The PDF's first page as pdftoppm draws it at dpi.
QImage pdfPageImage(const QString &pdf, int dpi)
{
    const QString base = pdf + QStringLiteral("-page");
    QProcess p;
    // -f 1 -l 1 limits the drawing to page 1 and -singlefile keeps the page number out of the
    // output name, so the picture is pdf + -page.png beside the PDF; billPictures counts on that
    // name when it lists the folder.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), QStringLiteral("-f"),
                                         QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, base});
    p.waitForFinished(60000);
    // A missing output file gives a null image, which callers check with isNull.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The share of pixels, over the area both pictures cover, whose grey differs by more than a
// quarter of the scale from the other picture's at the same place or one pixel aside, each
// picture averaged over 3 × 3 pixels: the two rasterisers spread a thin line's or a glyph edge's
// ink over neighbouring pixels differently and may place it a pixel apart.
double differentShare(const QImage &a, const QImage &b)
{
    // Only the overlap of the two sizes is compared; if either picture is empty the share is 1, as
    // if every pixel differed.
    const QSize common = a.size().boundedTo(b.size());
    if (common.isEmpty())
        return 1;
    const int w = common.width(), h = common.height();
    // Box-averages each picture's grey over a 3 × 3 window clipped at the borders: a corner pixel
    // averages 4 pixels, an edge pixel 6 and an inner one 9.
    auto averaged = [w, h](const QImage &img) {
        QVector<int> out(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx, ++n)
                        sum += qGray(img.pixel(nx, ny));
                out[y * w + x] = sum / n;
            }
        return out;
    };
    const QVector<int> ga = averaged(a), gb = averaged(b);
    // True when no pixel in the 3 × 3 neighbourhood of (x, y) in the other picture lies within 64
    // grey levels of this one's value; 64 of 255 is the quarter of the scale.
    auto unmatched = [w, h](const QVector<int> &from, const QVector<int> &in, int x, int y) {
        for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny)
            for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx)
                if (std::abs(from[y * w + x] - in[ny * w + nx]) <= 64)
                    return false;
        return true;
    };
    qint64 differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (unmatched(ga, gb, x, y) || unmatched(gb, ga, x, y))
                ++differ;
    return double(differ) / (qint64(w) * h);
}

// The share of dark pixels: an empty or blank picture has none.
double inkShare(const QImage &a)
{
    qint64 ink = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ink += qGray(a.pixel(x, y)) < 128;
    return double(ink) / (qint64(a.width()) * a.height());
}

} // namespace

class TestBillReport : public QObject
{
    Q_OBJECT
private slots:
    void printedFlag_data();
    void printedFlag();
    void balances_data();
    void balances();
    void billGoneMeanwhile();
    void billPictures_data();
    void billPictures();
    void maintenance();
    void import_data();
    void import();
    void settingsWrittenAtOnce();
};

// How the user ends a run, and which bill must carry the printed flag afterwards.
void TestBillReport::printedFlag_data()
{
    // Only a finished print marks a bill: a cancelled print dialog, a preview alone and a PDF
    // export leave every flag unset.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("fromForm");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("print, dialog accepted") << "print" << false << QStringList{"XS2"};
    QTest::newRow("print, dialog cancelled") << "cancel" << false << QStringList();
    QTest::newRow("preview only") << "preview" << false << QStringList();
    QTest::newRow("print from the preview") << "previewPrint" << false << QStringList{"XS2"};
    QTest::newRow("PDF from the preview") << "previewPdf" << false << QStringList();
    QTest::newRow("entry form's own header") << "print" << true << QStringList{"XS3"};
}

// The print dialog's step is replaced by one that sends the pages to a PDF file; everything
// else (printer name lookup, printOn, the printed signal, the flag) is the path of a real print.
void TestBillReport::printedFlag()
{
    QFETCH(QString, how);
    QFETCH(bool, fromForm);
    QFETCH(QStringList, marked);
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    for (const char *code : {"XS1", "XS2", "XS3"}) {
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSNAME) VALUES (:c, 'XS', :n)"),
                       {{QStringLiteral("c"), QString::fromLatin1(code)}, {QStringLiteral("n"), shopOf(QString::fromLatin1(code))}});
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPPRICE, SPMONEY) "
                                      "VALUES (:c, 1, 'A', '螺丝', 2, 1.5, 3)"), {{QStringLiteral("c"), QString::fromLatin1(code)}});
    }
    dm->fdSXCH1->setSql(dm->fdSXCH1->sql() + QStringLiteral(" ORDER BY BILLCODE")); // the list's own columns
    dm->fdSXCH1->open();
    dm->fdSXCH1->first(); // the list stands on XS1 while another bill prints

    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    int asked = 0;
    // setChoosePrinter installs this function and returns the one before, which is put back once
    // ShowReport returns; asked counts how often the print-dialog step was reached.
    const auto previous = report::setChoosePrinter([&](QPrinter &printer, int, QWidget *) {
        ++asked;
        // Declining here stands for the user cancelling the print dialog, so nothing is printed or
        // flagged.
        if (how == QLatin1String("cancel"))
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // Exporting PDF from the preview asks for a file name and then reports success; the prompter
    // answers with a path in the temporary folder.
    if (how == QLatin1String("previewPdf")) {
        prompter.expectSaveFile(dir.filePath(QStringLiteral("bill.pdf")));
        prompter.expectStart(Prompter::Info, QStringLiteral("已成功导出到："));
    }

    // Armed before ShowReport, which blocks while the dialog is open. For paths through the
    // preview, the inner OnModal must be armed before btnYes is clicked, because the click opens
    // the preview modally and only returns once the preview has closed.
    OnModal(QStringLiteral("frmBillReport"), [&](QWidget *w) {
        if (how == QLatin1String("print") || how == QLatin1String("cancel")) {
            Click(w, "btnPrint");
            return;
        }
        OnModal(QStringLiteral("frmPreview"), [&](QWidget *preview) {
            if (how == QLatin1String("previewPrint"))
                TriggerPreviewAction(preview, QStringLiteral("打印"));
            else if (how == QLatin1String("previewPdf"))
                TriggerPreviewAction(preview, QStringLiteral("导出PDF"));
        });
        Click(w, "btnYes");
    });
    TfrmBillReport form;
    Dataset header(d->fdCon), lines(d->fdCon);
    // The entry-form path passes open datasets positioned on XS3; the list path passes the code
    // with spaces around it, and XS2 is still expected to be the one flagged.
    if (fromForm) {
        header.setSql(QStringLiteral("SELECT * FROM BUSBILL WHERE BILLCODE = 'XS3'"));
        header.open();
        header.first();
        lines.setSql(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE BILLCODE = 'XS3' ORDER BY SH"));
        lines.open();
        form.ShowReport(BillType::SXCH, &header, &lines);
    } else {
        form.ShowReport(BillType::SXCH, QStringLiteral(" XS2 "));
    }
    report::setChoosePrinter(previous);

    QCOMPARE(printedBills(), marked);
    // the list mirrors the flag on the printed bill's row and keeps its place
    QCOMPARE(dm->fdSXCH1->recNo(), 0);
    for (int row = 0; row < dm->fdSXCH1->recordCount(); ++row)
        QCOMPARE(dm->fdSXCH1->value(row, dm->fdSXCH1->fieldIndex(QStringLiteral("ISPRINT"))).toBool(),
                 marked.contains(dm->fdSXCH1->value(row, dm->fdSXCH1->fieldIndex(QStringLiteral("BILLCODE"))).toString()));
    // The print-dialog step runs once for the dialog's print button, cancelled or not, and for
    // printing from the preview; a preview alone and a PDF export never reach it.
    QCOMPARE(asked, how == QLatin1String("print") || how == QLatin1String("cancel") || how == QLatin1String("previewPrint") ? 1 : 0);
    if (!marked.isEmpty())
        QVERIFY(pdfText(pdf).contains(shopOf(marked.first()))); // the printed pages are that bill's
    QVERIFY(prompter.done());
}

// The delivery bill with balances, from the list and from the entry form's own header; the
// figures are the fixture's hand-computed ones.
void TestBillReport::balances_data()
{
    QTest::addColumn<QString>("bill");
    QTest::addColumn<bool>("fromForm");
    QTest::addColumn<QStringList>("expected");
    // Worked figures: 70199.50 owed before, plus 300.00 due, minus 50.00 received, gives 70449.50;
    // the first bill has nothing before, so 100000.00 - 30000.50 = 69999.50; the unapproved bill
    // still adds its 999.00 to 70199.50 for 71198.50; an overpayment leaves -50.00, which in words
    // carries the negative sign.
    QTest::newRow("same day, six-digit number") << "XS.20260105-100000" << false
        << QStringList{"上次欠款：￥70199.50", "本单应收：￥300.00", "本单已收：￥50.00", "累计欠款：￥70449.50",
                       "累计欠款（大写）：柒万零肆佰肆拾玖元伍角", "客户名称：甲'记商行"};
    QTest::newRow("first bill, 100000") << "XS.20260103-00001" << true
        << QStringList{"上次欠款：￥0.00", "本单应收：￥100000.00", "本单已收：￥30000.50", "累计欠款：￥69999.50",
                       "累计欠款（大写）：陆万玖仟玖佰玖拾玖元伍角"};
    QTest::newRow("unapproved bill") << "XS.20260105-00008" << false
        << QStringList{"上次欠款：￥70199.50", "本单应收：￥999.00", "本单已收：￥0.00", "累计欠款：￥71198.50"};
    QTest::newRow("overpaid customer") << "XS.20260108-00001" << true
        << QStringList{"上次欠款：￥0.00", "累计欠款：￥-50.00", "累计欠款（大写）：负伍拾元整"};
}

void TestBillReport::balances()
{
    QFETCH(QString, bill);
    QFETCH(bool, fromForm);
    QFETCH(QStringList, expected);
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    // A spare header field the list does not read still reaches a template that prints it.
    d->fdCon->exec(QStringLiteral("UPDATE BUSBILL SET FIELD1 = '备用''甲'"));
    ReportStore store(*d->fdCon);
    ReportTemplate t = store.load(QStringLiteral("送货单（含欠款）"));
    // Each band that prints CUSNAME gets a copy of that object, at the same place, printing FIELD1
    // instead. The loop breaks straight after appending, because band.objects is the container
    // being walked.
    for (ReportBand &band : t.bands)
        for (const ReportObject &o : std::as_const(band.objects))
            if (o.text.contains(QStringLiteral("\"CUSNAME\""))) {
                ReportObject spare = o;
                spare.text = QStringLiteral("[主表.\"FIELD1\"]");
                band.objects.append(spare);
                break;
            }
    // Saved under the same name, so the report run below loads the changed template.
    store.save(QStringLiteral("送货单（含欠款）"), t);
    expected << QStringLiteral("备用'甲");
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
    prompter.expectSaveFile(pdf);
    prompter.expectStart(Prompter::Info, QStringLiteral("已成功导出到："));
    dm->fdSXCH1->setSql(dm->fdSXCH1->sql() + QStringLiteral(" ORDER BY BILLCODE")); // the list's own columns
    dm->fdSXCH1->open();
    dm->fdSXCH1->first();

    QStringList texts;
    OnModal(QStringLiteral("frmBillReport"), [&](QWidget *w) {
        // Positions the report list on the template with balances, so the preview uses it; a
        // missing template fails here.
        QVERIFY(dm->fdReports->locate(QStringLiteral("REPORTNAME"), QStringLiteral("送货单（含欠款）")));
        OnModal(QStringLiteral("frmPreview"), [&](QWidget *preview) {
            // Collects the text of every text box on the single prepared page, each box's lines
            // joined, before exporting the PDF.
            const PreparedDocument &doc = preview->findChild<ReportPreview *>()->document();
            QCOMPARE(doc.pages.size(), 1);
            for (const Primitive &p : doc.pages.first().items)
                if (const auto *t = std::get_if<TextBox>(&p))
                    texts << t->lines.join(QString());
            TriggerPreviewAction(preview, QStringLiteral("导出PDF"));
        });
        Click(w, "btnYes");
    });
    TfrmBillReport form;
    Dataset header(d->fdCon), lines(d->fdCon);
    if (fromForm) {
        header.setSql(QStringLiteral("SELECT * FROM BUSBILL WHERE BILLCODE = :b"));
        header.setParam(QStringLiteral("b"), bill);
        header.open();
        lines.setSql(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE BILLCODE = :b ORDER BY SH"));
        lines.setParam(QStringLiteral("b"), bill);
        lines.open();
        form.ShowReport(BillType::SXCH, &header, &lines);
    } else {
        // as the delivery bill list asks: its header query and the bill's number
        WorkPages::RegisterReportForms();
        // The list path passes the list's header dataset and the bill number, with no lines
        // dataset.
        ReportHook::ShowReport(nullptr, {BillType::SXCH, dm->fdSXCH1, nullptr, bill});
        ReportHook::Set({});
    }
    // Every expected line, the spare field included, must be among the preview's texts.
    for (const QString &e : expected)
        QVERIFY2(texts.contains(e), qPrintable(e + QStringLiteral(" not in ") + texts.join(QLatin1Char('|'))));
    // poppler reads 角 of this font as the radical ⻆
    const QString text = pdfText(pdf).replace(QChar(0x2EC6), QChar(0x89D2));
    // Only the first four lines, the amounts, are looked for in the PDF; each is normalized the
    // way pdfText normalizes its output, so full-width characters such as ￥ and the colon compare
    // equal.
    for (const QString &e : expected.mid(0, 4))
        QVERIFY2(text.contains(e.normalized(QString::NormalizationForm_KC)), qPrintable(e + QStringLiteral(" not in the PDF: ") + text));
    QVERIFY(prompter.done());
}

void TestBillReport::billPictures_data()
{
    QTest::addColumn<QString>("from");   // "dialog": the report dialog's buttons; "list": the hook, no dialog
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("existing");   // -1: no file there; 0/1: one there, replacing declined/accepted
    QTest::newRow("dialog, copy") << "dialog" << true << -1;
    QTest::newRow("dialog, save") << "dialog" << false << -1;
    QTest::newRow("list, copy") << "list" << true << -1;
    QTest::newRow("list, save over a file, accepted") << "list" << false << 1;
    QTest::newRow("list, save over a file, declined") << "list" << false << 0;
}

// A bill as a picture is the printed page: the paper's size at the picture resolution, the same
// pixels as its PDF drawn at that resolution; no bill is marked printed.
void TestBillReport::billPictures()
{
    QFETCH(QString, from);
    QFETCH(bool, copy);
    QFETCH(int, existing);
    TempHome home;
    auto d = OpenTestDm();
    AddBalanceFixture();
    const QString bill = QStringLiteral("XS.20260105-100000");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("送货单.png"));
    const QByteArray old("not a picture");
    if (existing >= 0) {
        QFile f(png);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QGuiApplication::clipboard()->clear();

    // the reference: the same bill with the same (first) template as a PDF
    Dataset header(d->fdCon), lines(d->fdCon);
    // The reference reads the header with the outstanding amount NOGET computed as YSMONEY minus
    // GETEDMONEY, each NULL taken as 0, and the lines in SH order.
    header.setSql(QStringLiteral("SELECT B.*, COALESCE(B.YSMONEY, 0) - COALESCE(B.GETEDMONEY, 0) AS NOGET FROM BUSBILL B WHERE BILLCODE = :b"));
    header.setParam(QStringLiteral("b"), bill);
    header.open();
    lines.setSql(QStringLiteral("SELECT * FROM BUSBILL_2 WHERE BILLCODE = :b ORDER BY SH"));
    lines.setParam(QStringLiteral("b"), bill);
    lines.open();
    const QString pdf = dir.filePath(QStringLiteral("reference.pdf"));
    // WritePdf draws the same bill straight to a PDF with no dialog; pdfPageImage then draws its
    // first page at the picture resolution for comparison.
    TfrmBillReport::WritePdf({BillType::SXCH, &header, &lines, bill}, pdf);
    const QImage reference = pdfPageImage(pdf, report::PictureDpi);
    QVERIFY(!reference.isNull());

    ScriptedPrompter prompter;
    // Copying only reports success. Saving asks for a file name, answered without an extension,
    // and the picture lands as 送货单.png; it then asks about replacing a file already there and
    // reports success unless replacing was declined.
    if (copy) {
        prompter.expect(Prompter::Info, QStringLiteral("已复制为图片，可在聊天窗口中粘贴（Ctrl+V）发送。"));
    } else {
        prompter.expectSaveFile(dir.filePath(QStringLiteral("送货单")));
        if (existing >= 0)
            prompter.expect(Prompter::Ask, QStringLiteral("文件“%1”已经存在，是否替换？").arg(QDir::toNativeSeparators(png)), existing == 1);
        if (existing != 0)
            prompter.expect(Prompter::Info, QStringLiteral("已成功保存图片：") + QDir::toNativeSeparators(png));
    }
    if (from == QLatin1String("dialog")) {
        // From the dialog, its copy or save button is clicked once it shows; from the list,
        // ReportHook makes the picture with no dialog.
        OnModal(QStringLiteral("frmBillReport"), [&](QWidget *w) { Click(w, copy ? "btnCopyPic" : "btnSavePic"); });
        TfrmBillReport form;
        form.ShowReport(BillType::SXCH, bill);
    } else {
        WorkPages::RegisterReportForms();
        QVERIFY(ReportHook::CanMakePicture());
        ReportHook::MakePicture(nullptr, {BillType::SXCH, nullptr, nullptr, bill},
                                copy ? ReportHook::Picture::Copy : ReportHook::Picture::Save);
        ReportHook::Set({});
        ReportHook::SetPictureMaker({});
    }
    QVERIFY(prompter.done());
    // Making a picture is not printing, so no bill gets the printed flag.
    QCOMPARE(printedBills(), QStringList());
    // nothing but the reference, its drawing and the picture remain in the folder
    QStringList expectedFiles = {QStringLiteral("reference.pdf"), QStringLiteral("reference.pdf-page.png")};
    // A picture file is there when saving or when one already existed; a declined replace keeps
    // the old bytes, checked below, and ends the test.
    if (existing >= 0 || !copy)
        expectedFiles << QStringLiteral("送货单.png");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList(expectedFiles)));
    if (existing == 0) {
        QFile f(png);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        return;
    }

    const QImage picture = (copy ? QGuiApplication::clipboard()->image() : QImage(png)).convertToFormat(QImage::Format_RGB32);
    // the default delivery bill's paper, 210 × 148 mm, at the picture resolution
    QCOMPARE(picture.size(), QSize(qRound(210 * report::PictureDpi / 25.4), qRound(148 * report::PictureDpi / 25.4)));
    // the PDF writer keeps page sizes in whole points, so its drawing may be a pixel larger or smaller
    QVERIFY2(std::abs(picture.width() - reference.width()) <= 1 && std::abs(picture.height() - reference.height()) <= 1,
             qPrintable(QStringLiteral("PDF page drawn %1 × %2").arg(reference.width()).arg(reference.height())));
    // More than 0.5 % dark pixels shows that something was drawn, since two blank pages would
    // match perfectly.
    QVERIFY(inkShare(picture) > 0.005);
    const double differ = differentShare(picture, reference);
    qInfo("%dx%d at %d dpi; pixels differing from the PDF: %.4f%%", picture.width(), picture.height(), report::PictureDpi, differ * 100);
    // measured: 0.26 %, along the frame's edges and the right-aligned bill number; moved by 3 px: 8 %
    QVERIFY2(differ < 0.005, qPrintable(QString::number(differ * 100) + QStringLiteral("% of the pixels differ")));
}

// A bill deleted at another workstation after the list was read prints nothing, not the
// list's current bill under the gone bill's number.
void TestBillReport::billGoneMeanwhile()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    // Both bills are in the list when it opens; XS2 is deleted only afterwards, as another
    // workstation would.
    d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSNAME) VALUES ('XS1', 'XS', '甲店')"));
    d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSNAME) VALUES ('XS2', 'XS', '乙店')"));
    dm->fdSXCH1->open();
    QCOMPARE(dm->fdSXCH1->recordCount(), 2);
    d->fdCon->exec(QStringLiteral("DELETE FROM BUSBILL WHERE BILLCODE = 'XS2'"));
    prompter.expect(Prompter::Error, QStringLiteral("单据不存在，原因：没保存或已被删除。"));
    bool opened = false;
    QTimer closer; // gone with the test, whether it fired or not
    closer.setSingleShot(true);
    // If ShowReport opens any modal window, the single-shot timer fires inside its event loop,
    // records it and closes it; opened must stay false, with the expected error prompt shown
    // instead.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            opened = true;
            w->close();
        }
    });
    closer.start(0);
    TfrmBillReport form;
    form.ShowReport(BillType::SXCH, QStringLiteral("XS2"));
    QVERIFY(!opened);
    QVERIFY(prompter.done());
}

void TestBillReport::maintenance()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    ReportStore store(*d->fdCon);
    store.insert(QStringLiteral("日报甲"), BillType::DaySale, 2, titleTemplate(QStringLiteral("甲")));
    store.insert(QStringLiteral("日报乙"), BillType::DaySale, 3, titleTemplate(QStringLiteral("乙")));
    store.insert(QStringLiteral("月报"), BillType::MonthSale, 1, titleTemplate(QStringLiteral("月")));
    const QString exported = dir.filePath(QStringLiteral("日报"));
    const QString daySales = QStringLiteral("每日商品送货统计"); // the set's own template of the kind

    // The answers in order: a rename to the month report's name, refused; a rename to 日报丙, spaces
    // trimmed; a serial number that is not a digit, refused, then 9; an export path; the same path
    // again with replacing declined; a deletion declined and one accepted.
    prompter.expectInput(QStringLiteral("请输入报表名称："), QStringLiteral(" 月报 "))
        .expectStart(Prompter::Error, QStringLiteral("更改失败："))
        .expectInput(QStringLiteral("请输入报表名称："), QStringLiteral(" 日报丙 "))
        .expectInput(QStringLiteral("请输入序号数字："), QStringLiteral("二"))
        .expect(Prompter::Info, QStringLiteral("不是合法的数字，请输入数字。"))
        .expectInput(QStringLiteral("请输入序号数字："), QStringLiteral("9"))
        .expectSaveFile(exported)
        .expect(Prompter::Info, QStringLiteral("已成功导出到：") + exported + QStringLiteral(".fr3"))
        .expectSaveFile(exported) // again: asked, declined, the file stays
        .expect(Prompter::Ask, QStringLiteral("文件“%1.fr3”已经存在，是否替换？").arg(exported), false)
        .expect(Prompter::Ask, QStringLiteral("是否要删除？"), false)
        .expect(Prompter::Ask, QStringLiteral("是否要删除？"), true);

    OnModal(QStringLiteral("frmBillReport"), [&](QWidget *w) {
        auto *form = static_cast<TfrmBillReport *>(w);
        QCOMPARE(form->windowTitle(), QStringLiteral("送货单报表管理"));
        QCOMPARE(form->DBGrid->gridColumns(true).size(), 3); // the kind column stays hidden
        // The set's own day-sales template comes first, then the two inserted ones, order 2 before
        // 3; the month report of another kind is not listed.
        QCOMPARE(listedNames(), (QStringList{daySales, QStringLiteral("日报甲"), QStringLiteral("日报乙")}));
        // Row 1 is 日报甲; the two name clicks and two number clicks use the rename and renumber
        // answers in turn, and btnHi hides the row.
        dm->fdReports->setRecNo(1);
        Click(w, "btnEditName"); // a name another kind uses
        Click(w, "btnEditName");
        Click(w, "btnEditSN");
        Click(w, "btnEditSN");
        Click(w, "btnHi");
        // renamed, renumbered and hidden, the row keeps its place until the list is reloaded
        QCOMPARE(listedNames(), (QStringList{daySales, QStringLiteral("日报丙"), QStringLiteral("日报乙")}));
        QCOMPARE(dm->fdReports->displayText(1, dm->fdReports->fieldIndex(QStringLiteral("ISVISIBLE"))), QStringLiteral("隐藏"));
        // The first export writes row 1, 日报丙; the second, from row 0, targets the same path and is
        // declined, so the file keeps 日报丙's bytes, as checked after the dialog closes.
        Click(w, "btnOutFR");
        dm->fdReports->setRecNo(0);
        Click(w, "btnOutFR");
        dm->fdReports->setRecNo(1);
        QTest::mouseClick(form->btnState, Qt::LeftButton); // hidden ones too, in the new order
        // With hidden rows shown and the list reloaded, order 9 puts 日报丙 after 日报乙, which has
        // order 3.
        QCOMPARE(listedNames(), (QStringList{daySales, QStringLiteral("日报乙"), QStringLiteral("日报丙")}));
        QTest::mouseClick(form->btnState, Qt::LeftButton);
        // Toggling back leaves the hidden 日报丙 out again.
        QCOMPARE(listedNames(), (QStringList{daySales, QStringLiteral("日报乙")}));
        dm->fdReports->setRecNo(1);
        Click(w, "btnDel"); // answered no
        Click(w, "btnDel");
        QCOMPARE(listedNames(), QStringList{daySales});
        QVERIFY(form->btnDes->isEnabled());
    });
    TfrmBillReport form;
    form.ShowReport(BillType::DaySale, QString());
    QVERIFY(prompter.done());
    QVERIFY(!store.exists(QStringLiteral("日报乙")));
    // Hidden ones included, two day-sales templates remain: the set's own and 日报丙, second with
    // order number 9.
    QCOMPARE(store.list(BillType::DaySale, true).size(), 2);
    QCOMPARE(store.list(BillType::DaySale, true).value(1).orderNo, 9);
    QFile f(exported + QStringLiteral(".fr3"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), store.loadBytes(QStringLiteral("日报丙")));
    // The month report, whose name the refused rename asked for, is untouched.
    QVERIFY(store.exists(QStringLiteral("月报")));
}

void TestBillReport::import_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // "good", "foreign", "gone" or empty
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stored");
    // Names are trimmed, so blank is refused and " 新格式 " is stored as 新格式; only messages beginning
    // with 导入失败 come as error prompts, the others as information.
    QTest::newRow("no name") << "  " << "good" << "请输入报表格式名称。" << false;
    QTest::newRow("no file") << "新格式" << "" << "请选择格式文件。" << false;
    QTest::newRow("name of another kind") << "月报" << "good" << "已存在该格式名称，请重新输入另外一个名称。" << false;
    QTest::newRow("file gone") << "新格式" << "gone" << "选择的格式文件已不存在，请重新选择。" << false;
    QTest::newRow("foreign file") << "新格式" << "foreign" << "导入失败：该文件不是本软件的报表格式文件。" << false;
    QTest::newRow("truncated file") << "新格式" << "truncated" << "导入失败：报表格式文件无效：文件不完整，在第5行处中断。" << false;
    QTest::newRow("width not a number") << "新格式" << "abc" << "导入失败：报表格式文件无效：属性 width 不是数字。" << false;
    QTest::newRow("imported") << " 新格式 " << "good" << "导入成功，如需更改显示顺序，可点击更改序号进行排序" << true;
}

void TestBillReport::import()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    ReportStore store(*d->fdCon);
    store.insert(QStringLiteral("月报"), BillType::MonthSale, 1, titleTemplate(QStringLiteral("月")));
    const QByteArray bytes = titleTemplate(QStringLiteral("新"));
    const QString path = dir.filePath(QStringLiteral("x.fr3"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The foreign file is XML whose root is not the template format, truncated ends just before
    // the last </text>, and abc puts letters at the start of every width attribute's value; all
    // other cases, the removed one included, write the valid template.
    if (file == QLatin1String("foreign"))
        out.write("<TfrxReport Version=\"6\"/>");
    else if (file == QLatin1String("truncated"))
        out.write(bytes.left(bytes.lastIndexOf("</text>")));
    else if (file == QLatin1String("abc"))
        out.write(QByteArray(bytes).replace("width=\"", "width=\"abc"));
    else
        out.write(bytes);
    out.close();
    // No open-file prompt is expected when no file is chosen.
    if (!file.isEmpty())
        prompter.expectOpenFile(path);
    const bool error = message.startsWith(QStringLiteral("导入失败"));
    prompter.expect(error ? Prompter::Error : Prompter::Info, message);

    OnModal(QStringLiteral("frmBillReport"), [&](QWidget *w) {
        OnModal(QStringLiteral("frmImPortReport"), [&](QWidget *i) {
            auto *imp = static_cast<TfrmImPortReport *>(i);
            QCOMPARE(imp->windowTitle(), QStringLiteral("导入报表格式"));
            imp->edtName->setText(name); // Chinese comes through the input method, not as key presses
            if (!file.isEmpty())
                QTest::mouseClick(imp->btnFile, Qt::LeftButton);
            // The file is removed after it was chosen and before confirming, as if deleted in
            // between.
            if (file == QLatin1String("gone"))
                QFile::remove(path);
            QTest::mouseClick(imp->BitBtn1, Qt::LeftButton);
            QCOMPARE(imp->isVisible(), !(error || stored)); // only a refused input keeps it open
        });
        Click(w, "btnInFR");
        // The list behind the import window shows the new template at once when it was stored.
        QCOMPARE(listedNames().contains(QStringLiteral("新格式")), stored);
    });
    TfrmBillReport form;
    // Imported under the SXSK kind, where 月报 of the MonthSale kind still counts as a taken name.
    form.ShowReport(BillType::SXSK, QString());
    QVERIFY(prompter.done());
    QCOMPARE(store.exists(QStringLiteral("新格式")), stored);
    // A stored import keeps the file's exact bytes and comes in visible with order number 1.
    if (stored) {
        QCOMPARE(store.loadBytes(QStringLiteral("新格式")), bytes);
        for (const ReportEntry &e : store.list(BillType::SXSK, false))
            if (e.name == QLatin1String("新格式"))
                QVERIFY(e.visible && e.orderNo == 1);
    }
}

void TestBillReport::settingsWrittenAtOnce()
{
    TempHome home;
    auto d = OpenTestDm();
    ScriptedPrompter prompter;
    const QString section = QStringLiteral("SysSet");
    {
        TfrmBillReport form;
        form.show();
        // A fresh home has no printer chosen, so the combo shows its placeholder, and the
        // close-after-print button starts unchecked.
        QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("请选择打印机"));
        QVERIFY(!form.btnCloseFrm->isChecked());
        QTest::mouseClick(form.btnCloseFrm, Qt::LeftButton);
        // Clicking the button writes PRINTFCLOSEFRM to the ini at once, with the form still open;
        // the -1 default would show if nothing were written.
        QCOMPARE(SysIni().readInteger(section, QStringLiteral("PRINTFCLOSEFRM"), -1), 1);
        QCOMPARE(form.printfclosefrm, 1);
        form.ComboBox1->addItem(QStringLiteral("仓库打印机"));
        form.ComboBox1->setFocus();
        // Moving to the added printer with the Down key writes its name under Printer straight
        // away.
        QTest::keyClick(form.ComboBox1, Qt::Key_Down);
        QCOMPARE(SysIni().readString(section, QStringLiteral("Printer"), QString()), QStringLiteral("仓库打印机"));
    }
    // reportsstate is written directly to check that a new form reads it into btnState, as it
    // reads the printer and the close flag the first form saved.
    SysIni().writeInteger(section, QStringLiteral("reportsstate"), 1);
    TfrmBillReport again;
    QCOMPARE(again.ComboBox1->currentText(), QStringLiteral("仓库打印机"));
    QVERIFY(again.btnCloseFrm->isChecked());
    QVERIFY(again.btnState->isChecked());
    QVERIFY(prompter.done());
}

LANHE_TEST_CLASS(TestBillReport)
#include "tst_billreport.moc"
