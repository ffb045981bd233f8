/*
 * Prints a prepared document, copies or saves it as pictures, and shows it page by page in a
 * zoomable preview widget. printDocument picks the printer (an installed name, else a replaceable
 * chooser, else the print dialog) and hands it to printOn, which paints the chosen range through
 * paintPage. ReportPreview holds the document, current page and zoom; every change goes through
 * updateView, which sizes the canvas from pageSizePixels and repaints it. PreviewCanvas reads page
 * and zoom back from its owner in paintEvent, so its fixed size and its drawing use the same
 * logical DPI and zoom.
 */
#include "ReportPreview.h"
#include "ReportPainter.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace report {

void printOn(QPrinter &printer, const PreparedDocument &doc)
{
    if (doc.pages.isEmpty())
        throw AppError(QStringLiteral("没有可打印的页面"));
    int from = 1, to = doc.pages.size();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        // Both ends are clamped into the document: with 3 pages, a range 2–9 prints 2–3, a start
        // of 5 prints only page 3, and a missing end runs to the last page.
        from = std::clamp(printer.fromPage(), 1, int(doc.pages.size()));
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() : to, from, int(doc.pages.size()));
    }
    auto pageSize = [](const PreparedPage &pg) {
        return QPageSize(pg.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    // Full page with zero margins puts the painter's origin at the paper's corner, where page
    // coordinates begin.
    printer.setFullPage(true);
    printer.setPageOrientation(QPageLayout::Portrait); // page sizes carry the orientation
    // The first printed page's size must be in place before the painter begins.
    printer.setPageSize(pageSize(doc.pages[from - 1]));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(QStringLiteral("无法打印到：") + printer.printerName());
    for (int i = from - 1; i < to; ++i) {
        if (i > from - 1) {
            printer.setPageSize(pageSize(doc.pages[i]));
            printer.newPage();
        }
        paintPage(painter, doc.pages[i]);
    }
    if (!painter.end())
        throw AppError(QStringLiteral("无法打印到：") + printer.printerName());
}

namespace {
// One chooser for the whole program, kept in a function-local static; empty means the print dialog
// is used.
ChoosePrinterFn &choosePrinter()
{
    static ChoosePrinterFn fn;
    return fn;
}
}

ChoosePrinterFn setChoosePrinter(ChoosePrinterFn fn)
{
    // The old chooser is moved out before the new one is stored, so the caller gets it back
    // intact.
    ChoosePrinterFn previous = std::move(choosePrinter());
    choosePrinter() = std::move(fn);
    return previous;
}

bool printDocument(const PreparedDocument &doc, const QString &printerName, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    const QString name = printerName.trimmed();
    // Only a name matching an installed printer skips every question; a blank or unknown name
    // falls through to the chooser or dialog.
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name)) {
        printer.setPrinterName(name);
    } else if (choosePrinter()) {
        if (!choosePrinter()(printer, int(doc.pages.size()), parent))
            return false;
    } else {
        QPrintDialog dialog(&printer, parent);
        // At least 1 so the dialog still opens for a document without pages; printOn then raises
        // AppError.
        dialog.setMinMax(1, std::max(1, int(doc.pages.size())));
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    printOn(printer, doc);
    return true;
}

bool copyPicture(const PreparedDocument &doc)
{
    if (doc.pages.isEmpty()) {
        ShowWarnMsg(QStringLiteral("没有可复制的页面。"));
        return false;
    }
    QGuiApplication::clipboard()->setImage(documentImage(doc, PictureDpi));
    ShowInfoMsg(doc.pages.size() == 1
                    ? QStringLiteral("已复制为图片，可在聊天窗口中粘贴（Ctrl+V）发送。")
                    : QStringLiteral("已将 %1 页复制为一张图片，可在聊天窗口中粘贴（Ctrl+V）发送。").arg(doc.pages.size()));
    return true;
}

void savePicture(const PreparedDocument &doc)
{
    if (doc.pages.isEmpty()) {
        ShowWarnMsg(QStringLiteral("没有可保存的页面。"));
        return;
    }
    // The bill's number as the offered name, without characters a file name cannot hold.
    QString offered = doc.title.trimmed();
    offered.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    QString file = Prompter::instance()->saveFileName(QStringLiteral("保存为图片"), offered, QStringLiteral("PNG图片 (*.png)"));
    if (file.trimmed().isEmpty())
        return;
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    // Asks about every file the write will produce, so with several pages the numbered names are
    // checked, not the typed one.
    if (!AskReplaceFiles(pngFileNames(doc, file)))
        return;
    try {
        const QStringList files = writePng(doc, file, PictureDpi);
        QStringList shown;
        for (const QString &f : files)
            shown << QDir::toNativeSeparators(f);
        ShowInfoMsg(QStringLiteral("已成功保存图片：") + shown.join(QStringLiteral("、")));
    } catch (const AppError &e) {
        // Errors are shown to the user here rather than raised to the caller.
        ShowErrorMsg(QStringLiteral("保存图片失败：") + e.message() + QStringLiteral("\n请换一个文件夹或文件名再试。"));
    }
}

} // namespace report

class PreviewCanvas : public QWidget
{
public:
    // No parent here; the scroll area takes the canvas as its widget and becomes its parent.
    explicit PreviewCanvas(ReportPreview *owner) : QWidget(nullptr), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const PreparedDocument &doc = m_owner->document();
        // No document or no pages: only the white fill is shown.
        if (m_owner->currentPage() >= doc.pages.size())
            return;
        // Zoom is applied first; paintPage then adds the millimetre mapping from the canvas's
        // logical DPI, the same one pageSizePixels uses.
        p.scale(m_owner->zoom(), m_owner->zoom());
        report::paintPage(p, doc.pages[m_owner->currentPage()]);
    }

private:
    ReportPreview *m_owner;
};

namespace {
// Steps for zoomIn and zoomOut, ascending; zoomIn scans forward and zoomOut backward, so the order
// matters.
const double kZoomSteps[] = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 2, 3, 4};
}

ReportPreview::ReportPreview(QWidget *parent) : QWidget(parent)
{
    auto *bar = new QToolBar(this);
    bar->addAction(QStringLiteral("打印"), this, [this] { print(); });
    bar->addAction(QStringLiteral("导出PDF"), this, &ReportPreview::exportPdf);
    QAction *copy = bar->addAction(QStringLiteral("复制为图片"), this, &ReportPreview::copyPicture);
    copy->setObjectName(QStringLiteral("actCopyPicture"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setToolTip(QStringLiteral("把打印页面复制为图片，可粘贴到聊天窗口（Ctrl+Shift+C）"));
    QAction *save = bar->addAction(QStringLiteral("保存为图片"), this, &ReportPreview::savePicture);
    save->setObjectName(QStringLiteral("actSavePicture"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    save->setToolTip(QStringLiteral("把打印页面保存为PNG图片，每页一个文件（Ctrl+Shift+S）"));
    for (QAction *a : {copy, save}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Added to the preview itself with a widget-with-children context, so the shortcuts fire
        // from any focused child, not only the toolbar.
        addAction(a); // the keys work wherever the focus is in the preview
    }
    bar->addSeparator();
    bar->addAction(QStringLiteral("放大"), this, &ReportPreview::zoomIn);
    bar->addAction(QStringLiteral("缩小"), this, &ReportPreview::zoomOut);
    bar->addAction(QStringLiteral("整页"), this, &ReportPreview::fitPage);
    bar->addAction(QStringLiteral("页宽"), this, &ReportPreview::fitWidth);
    bar->addSeparator();
    bar->addAction(QStringLiteral("首页"), this, [this] { setCurrentPage(0); });
    bar->addAction(QStringLiteral("上一页"), this, &ReportPreview::previousPage);
    bar->addAction(QStringLiteral("下一页"), this, &ReportPreview::nextPage);
    bar->addAction(QStringLiteral("末页"), this, [this] { setCurrentPage(pageCount() - 1); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);

    m_canvas = new PreviewCanvas(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_canvas);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll);
    updateView();
}

void ReportPreview::setDocument(PreparedDocument doc)
{
    m_doc = std::move(doc);
    m_page = 0;
    // A name given through setPrinterName wins; the document's own printer is used only while none
    // has been set.
    if (m_printerName.isEmpty())
        m_printerName = m_doc.printerName;
    updateView();
}

void ReportPreview::setCurrentPage(int page)
{
    // Empty document clamps to 0. An unchanged page returns early, so the scroll position stays.
    const int p = std::clamp(page, 0, std::max(0, pageCount() - 1));
    if (p == m_page)
        return;
    m_page = p;
    updateView();
    // After a page change the new page is shown from its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void ReportPreview::setZoom(double zoom)
{
    // Fitting can produce any zoom inside 0.1–8; the step buttons only reach 0.25–4.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    updateView();
}

QSize ReportPreview::pageSizePixels() const
{
    if (m_page >= pageCount())
        return QSize();
    const QSizeF mm = m_doc.pages[m_page].size;
    // 210 mm wide at 96 dpi and zoom 1 gives qRound(793.7) = 794 pixels.
    return QSize(qRound(mm.width() * m_canvas->logicalDpiX() / 25.4 * m_zoom),
                 qRound(mm.height() * m_canvas->logicalDpiY() / 25.4 * m_zoom));
}

void ReportPreview::zoomIn()
{
    // First step above the current zoom: 1.1 goes to 1.25. The 1e-6 margin keeps a step equal to
    // the current zoom from being chosen again through rounding; at 4 or above nothing happens.
    for (double z : kZoomSteps)
        if (z > m_zoom + 1e-6)
            return setZoom(z);
}

void ReportPreview::zoomOut()
{
    // First step below the current zoom, scanning from the largest; at 0.25 or below nothing
    // happens.
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < m_zoom - 1e-6)
            return setZoom(*it);
}

void ReportPreview::fitPage()
{
    if (m_page >= pageCount())
        return;
    // Dividing by the zoom gives the page at zoom 1. A 794×1123 page in an 808×600 viewport has
    // 800×592 of room, so zoom becomes min(1.008, 0.527) = 0.527.
    const QSize at1 = pageSizePixels() / m_zoom;
    const QSize room = m_scroll->viewport()->size() - QSize(8, 8);
    setZoom(std::min(double(room.width()) / at1.width(), double(room.height()) / at1.height()));
}

void ReportPreview::fitWidth()
{
    if (m_page >= pageCount())
        return;
    const QSize at1 = pageSizePixels() / m_zoom;
    // The vertical scrollbar's width is kept free as well as 8 pixels of margin.
    const int room = m_scroll->viewport()->width() - m_scroll->verticalScrollBar()->sizeHint().width() - 8;
    setZoom(double(room) / at1.width());
}

bool ReportPreview::print()
{
    try {
        if (!report::printDocument(m_doc, m_printerName, this))
            return false;
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("错误信息：") + e.message());
        return false;
    }
    // Emitted only after the pages reached the printer; a cancel or error returns false without
    // it.
    emit printed();
    return true;
}

void ReportPreview::exportPdf()
{
    QString file = Prompter::instance()->saveFileName(QStringLiteral("导出PDF"), QString(), QStringLiteral("PDF文件 (*.pdf)"));
    if (file.trimmed().isEmpty())
        return;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    if (!AskReplaceFiles({file}))
        return;
    try {
        report::writePdf(m_doc, file);
        ShowInfoMsg(QStringLiteral("已成功导出到：") + QDir::toNativeSeparators(file));
    } catch (const AppError &e) {
        ShowErrorMsg(QStringLiteral("导出失败：") + e.message());
    }
}

void ReportPreview::updateView()
{
    const QSize size = pageSizePixels();
    // Without a page the canvas keeps a 1×1 size, since pageSizePixels returns an invalid size.
    m_canvas->setFixedSize(size.isValid() ? size : QSize(1, 1));
    m_canvas->update();
    m_pageLabel->setText(pageCount() ? QStringLiteral(" 第 %1 / %2 页 ").arg(m_page + 1).arg(pageCount())
                                     : QStringLiteral(" 无页面 "));
}
