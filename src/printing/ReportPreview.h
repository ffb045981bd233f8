#pragma once
#include "PreparedDocument.h"
#include <QWidget>
#include <functional>

class QLabel;
class QPrinter;
class QScrollArea;

namespace report {

// Paints the pages on a printer already set up: each page at its own size in mm over the whole
// sheet, within the printer's page range when one was chosen. Raises AppError.
void printOn(QPrinter &printer, const PreparedDocument &doc);

// Prints to the printer of exactly that name without asking; any other name (or none) shows the
// print dialog first. False when the dialog was cancelled. Raises AppError.
bool printDocument(const PreparedDocument &doc, const QString &printerName, QWidget *parent = nullptr);

// Sets up the printer when the name is not an installed printer's: the print dialog, unless a
// test installed its own step (which then picks, say, a PDF file as output). False: cancelled.
using ChoosePrinterFn = std::function<bool(QPrinter &printer, int pageCount, QWidget *parent)>;
// Installs fn (empty: the print dialog again); returns the one installed before.
ChoosePrinterFn setChoosePrinter(ChoosePrinterFn fn);

// "复制为图片": every page, as printed, at PictureDpi on the clipboard as one picture (several
// pages one under the other), then tells the user. False when there was nothing to copy.
bool copyPicture(const PreparedDocument &doc);
// "保存为图片": asks for a PNG file name, asks before replacing any of the files, writes one
// picture per page at PictureDpi and tells the user which files it wrote.
void savePicture(const PreparedDocument &doc);

} // namespace report

class PreviewCanvas;

// The pages of a prepared report, one at a time, zoomed; prints, exports PDF, copies and saves
// the pages as pictures.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPreview(QWidget *parent = nullptr);

    void setDocument(PreparedDocument doc);
    const PreparedDocument &document() const { return m_doc; }
    // The printer asked for first when printing from the preview.
    void setPrinterName(const QString &name) { m_printerName = name; }

    int pageCount() const { return m_doc.pages.size(); }
    int currentPage() const { return m_page; } // from 0
    void setCurrentPage(int page);
    double zoom() const { return m_zoom; } // 1: the paper's own size on the screen
    void setZoom(double zoom);
    // The size of the shown page in pixels.
    QSize pageSizePixels() const;

public slots:
    void zoomIn();
    void zoomOut();
    void fitPage();
    void fitWidth();
    void nextPage() { setCurrentPage(m_page + 1); }
    void previousPage() { setCurrentPage(m_page - 1); }
    // A real print; emits printed() when the pages went to the printer.
    bool print();
    void exportPdf();
    void copyPicture() { report::copyPicture(m_doc); }
    void savePicture() { report::savePicture(m_doc); }

signals:
    void printed();

private:
    void updateView();

    PreparedDocument m_doc;
    QString m_printerName;
    int m_page = 0;
    double m_zoom = 1;
    QScrollArea *m_scroll;
    PreviewCanvas *m_canvas;
    QLabel *m_pageLabel;
};
