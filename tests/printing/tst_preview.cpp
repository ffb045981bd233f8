/*
 * Checks ReportPreview and the report painting helpers against synthetic documents from pages().
 * Each page has a numbered text box and a frame 5 mm in from every edge, which gives known dark
 * and white pixels to probe. Millimetres become pixels as mm × dpi / 25.4, and PDF page sizes are
 * read back by running pdfinfo and converted to mm. ScriptedPrompter stands in for save dialogs
 * and message boxes, with each expected prompt queued before the action that shows it.
 */
#include "TestMain.h"
#include "TestSupport.h"
#include "printing/ReportPainter.h"
#include "printing/ReportPreview.h"
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pages of the given sizes in mm, each with its number in a frame.
PreparedDocument pages(const QVector<QSizeF> &sizes)
{
    PreparedDocument doc;
    for (int i = 0; i < sizes.size(); ++i) {
        PreparedPage pg;
        pg.size = sizes[i];
        TextBox t;
        // The page-number text sits at (10, 10) mm, clear of the page centre that the pixel checks
        // expect to be white.
        t.rect = QRectF(10, 10, 60, 8);
        t.lines = {QStringLiteral("第%1页").arg(i + 1)};
        t.font = TextFont{QStringLiteral("Noto Sans CJK SC"), 12};
        t.align = Qt::AlignLeft;
        t.lineHeight = 6;
        // The frame runs 5 mm in from each edge with a 0.3 mm pen.
        pg.items << t << RectPrim{QRectF(5, 5, sizes[i].width() - 10, sizes[i].height() - 10), 0.3};
        doc.pages << pg;
    }
    return doc;
}

// "Page N size: W x H pts" of every page, in mm.
QVector<QSizeF> pdfPageSizes(const QString &pdf)
{
    QProcess info;
    // The -f/-l page range makes pdfinfo print a "Page N size" line for each page up to 99, not
    // one size for the whole file.
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("99"), pdf});
    info.waitForFinished(30000);
    QVector<QSizeF> out;
    auto it = QRegularExpression(QStringLiteral("Page +\\d+ size: +([0-9.]+) x ([0-9.]+) pts")).globalMatch(QString::fromUtf8(info.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        // Points become mm as pt × 25.4 / 72; 595.28 pt gives 210 mm. If pdfinfo cannot run, the
        // list comes back empty and the size checks fail.
        out << QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
    }
    return out;
}

// Allows 0.2 mm per side for rounding in the PDF page box.
bool near(const QSizeF &a, const QSizeF &b) { return std::abs(a.width() - b.width()) <= 0.2 && std::abs(a.height() - b.height()) <= 0.2; }

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT
private slots:
    void pagesAndZoom();
    void exportsAreNoPrint();
    void pngPages();
    void picturesFromTheKeyboard();
    void printerGetsEveryPageAtItsSize();
};

void TestReportPreview::pagesAndZoom()
{
    ReportPreview preview;
    preview.resize(900, 700);
    preview.show();
    // Two landscape A5 pages and one portrait page.
    preview.setDocument(pages({{210, 148}, {210, 148}, {148, 210}}));
    QCOMPARE(preview.pageCount(), 3);
    QCOMPARE(preview.currentPage(), 0);
    // Navigation is clamped: going back from page 0 stays at 0, and asking for page 9 lands on the
    // last page, 2.
    preview.previousPage();
    QCOMPARE(preview.currentPage(), 0);
    preview.setCurrentPage(9);
    QCOMPARE(preview.currentPage(), 2);
    QVERIFY(preview.pageSizePixels().height() > preview.pageSizePixels().width()); // the last page stands
    preview.setCurrentPage(0);

    const QSize real = preview.pageSizePixels();
    QCOMPARE(real.width(), qRound(210 * preview.logicalDpiX() / 25.4));
    preview.zoomIn();
    QCOMPARE(preview.zoom(), 1.25);
    QCOMPARE(preview.pageSizePixels().width(), qRound(210 * preview.logicalDpiX() / 25.4 * 1.25));
    preview.zoomOut();
    preview.zoomOut();
    // Two zoomOut steps from 1.25 land on 0.75.
    QCOMPARE(preview.zoom(), 0.75);
    QVERIFY(preview.pageSizePixels().width() < real.width());

    // Starting from zoom 4, fitPage must shrink the page until it fits the viewport and fill at
    // least one side to within 10 px.
    preview.setZoom(4);
    preview.fitPage();
    const QSize fitted = preview.pageSizePixels();
    const QSize room = preview.findChild<QScrollArea *>()->viewport()->size();
    QVERIFY(fitted.width() <= room.width() && fitted.height() <= room.height());
    QVERIFY(fitted.width() >= room.width() - 10 || fitted.height() >= room.height() - 10);

    // the shown page is painted: its frame runs along the left edge at 5 mm
    const QImage shown = preview.findChild<QScrollArea *>()->widget()->grab().toImage();
    QCOMPARE(shown.size(), fitted);
    // The frame's x in pixels: 5 mm at 96 dpi and zoom 1 is about 19 px. The search covers ±2 px
    // for anti-aliasing.
    const int frameX = qRound(5 * preview.logicalDpiX() / 25.4 * preview.zoom());
    int darkest = 255;
    for (int x = frameX - 2; x <= frameX + 2; ++x)
        darkest = std::min(darkest, qGray(shown.pixel(x, shown.height() / 2)));
    QVERIFY(darkest < 160);
    // The page centre has nothing drawn on it, so it must be pure white.
    QCOMPARE(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

void TestReportPreview::exportsAreNoPrint()
{
    QTemporaryDir dir;
    ReportPreview preview;
    preview.setDocument(pages({{210, 148}, {210, 148}}));
    QSignalSpy printed(&preview, &ReportPreview::printed);
    ScriptedPrompter prompts;
    // The base name is given without an extension, and the export appends ".pdf"; the second save
    // dialog returns an empty path, which cancels the picture.
    prompts.expectSaveFile(dir.filePath(QStringLiteral("账单")))
        .expect(Prompter::Info, QStringLiteral("已成功导出到：") + dir.filePath(QStringLiteral("账单.pdf")))
        .expectSaveFile(QString());
    preview.exportPdf();
    preview.savePicture(); // cancelled
    QVERIFY(prompts.done());
    QCOMPARE(pdfPageSizes(dir.filePath(QStringLiteral("账单.pdf"))).size(), 2);
    // Exporting does not count as printing, so the printed signal never fires.
    QCOMPARE(printed.count(), 0);
}

void TestReportPreview::pngPages()
{
    QTemporaryDir dir;
    const QStringList one = report::writePng(pages({{40, 30}}), dir.filePath(QStringLiteral("标签.png")), 254);
    QCOMPARE(one, QStringList{dir.filePath(QStringLiteral("标签.png"))});
    // 40 mm at 254 dpi is 40 / 25.4 × 254 = 400 px, and 30 mm is 300 px.
    QCOMPARE(QImage(one.first()).size(), QSize(400, 300));

    const QStringList two = report::writePng(pages({{210, 148}, {148, 210}}), dir.filePath(QStringLiteral("单.png")), 100);
    // A document with more than one page gets "-1", "-2" suffixes before the extension.
    QCOMPARE(two, (QStringList{dir.filePath(QStringLiteral("单-1.png")), dir.filePath(QStringLiteral("单-2.png"))}));
    QCOMPARE(QImage(two[1]).size(), QSize(qRound(148 * 100 / 25.4), qRound(210 * 100 / 25.4)));
    // the frame is drawn: a dark pixel on it, white inside
    const QImage first(two[0]);
    int darkest = 255;
    // At 100 dpi the column at x 100 mm is 394 px, and rows 17–22 bracket the frame's top edge at
    // 5 mm ≈ 19.7 px.
    for (int y = 17; y <= 22; ++y)
        darkest = std::min(darkest, qGray(first.pixel(qRound(100 * 100 / 25.4), y)));
    QVERIFY(darkest < 128);
    QCOMPARE(qGray(first.pixel(qRound(100 * 100 / 25.4), qRound(70 * 100 / 25.4))), 255);
}

// Ctrl+Shift+C puts all pages, one under the other, on the clipboard; Ctrl+Shift+S writes one
// picture per page; both at the picture resolution, wherever the focus is in the preview.
void TestReportPreview::picturesFromTheKeyboard()
{
    QTemporaryDir dir;
    ReportPreview preview;
    preview.resize(900, 700);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QVector<QSizeF> sizes = {{210, 148}, {148, 210}};
    preview.setDocument(pages(sizes));
    QWidget *canvas = preview.findChild<QScrollArea *>()->widget();
    // The canvas gets strong focus so the shortcuts are tried from inside the scroll area, not
    // from the preview itself.
    canvas->setFocusPolicy(Qt::StrongFocus);
    canvas->setFocus();
    // Converts mm to pixels at report::PictureDpi, the resolution both shortcuts use.
    auto px = [](double mm) { return qRound(mm * report::PictureDpi / 25.4); };

    ScriptedPrompter prompts;
    prompts.expect(Prompter::Info, QStringLiteral("已将 2 页复制为一张图片，可在聊天窗口中粘贴（Ctrl+V）发送。"));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The copied picture is as wide as the widest page, with the page heights stacked.
    QCOMPARE(copied.size(), QSize(px(210), px(148) + px(210)));
    // the second page begins under the first: its frame's top edge at 5 mm below the join
    const QImage second = report::pageImage(pages(sizes).pages[1], report::PictureDpi).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32).copy(0, px(148), px(148), px(210)), second);
    // To the right of the narrower second page the picture is padded with white.
    QCOMPARE(qGray(copied.pixel(px(148) + 20, px(148) + 20)), 255); // beside the narrower page: white

    const QString file = dir.filePath(QStringLiteral("单"));
    prompts.expectSaveFile(file)
        .expect(Prompter::Info, QStringLiteral("已成功保存图片：%1、%2").arg(QDir::toNativeSeparators(file + QStringLiteral("-1.png")),
                                                                    QDir::toNativeSeparators(file + QStringLiteral("-2.png"))));
    // Each page goes to its own file, and the message lists both paths with native separators.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(prompts.done());
    QCOMPARE(QImage(file + QStringLiteral("-1.png")).size(), QSize(px(210), px(148)));
    QCOMPARE(QImage(file + QStringLiteral("-2.png")).size(), QSize(px(148), px(210)));
    QCOMPARE(QImage(file + QStringLiteral("-2.png")).convertToFormat(QImage::Format_RGB32), second);
}

void TestReportPreview::printerGetsEveryPageAtItsSize()
{
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    // Three different page sizes go to one printer run, and each must keep its own size in the
    // PDF.
    const QVector<QSizeF> sizes = {{241, 140}, {210, 148}, {40, 30}};
    report::printOn(printer, pages(sizes));
    const QVector<QSizeF> got = pdfPageSizes(printer.outputFileName());
    QCOMPARE(got.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(near(got[i], sizes[i]), qPrintable(QStringLiteral("%1 × %2").arg(got[i].width()).arg(got[i].height())));
}

LANHE_TEST_CLASS(TestReportPreview)
#include "tst_preview.moc"
