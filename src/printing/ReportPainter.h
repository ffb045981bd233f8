#pragma once
#include "PreparedDocument.h"

class QImage;
class QPainter;

namespace report {

// Paints one prepared page. The painter's current transform maps the device; a world transform
// from millimetres is added on top, so a preview may scale first.
void paintPage(QPainter &painter, const PreparedPage &page);

// Writes the document as PDF, each page at its own size in mm. Raises AppError.
void writePdf(const PreparedDocument &doc, const QString &fileName);

// The resolution of pictures sent to a phone: text stays sharp, a bill stays small.
constexpr int PictureDpi = 150;

// One page as a white picture of the paper's size at dpi, painted as it prints.
QImage pageImage(const PreparedPage &page, int dpi);
// Every page as one picture, the pages one under the other, each at its own width.
QImage documentImage(const PreparedDocument &doc, int dpi);

// Writes every page as a PNG picture at dpi: one page into fileName, more pages into
// "name-1.png", "name-2.png" … beside it. Returns the files written; raises AppError.
QStringList writePng(const PreparedDocument &doc, const QString &fileName, int dpi = PictureDpi);
// The files writePng writes.
QStringList pngFileNames(const PreparedDocument &doc, const QString &fileName);


} // namespace report
