#pragma once
#include "PreparedDocument.h"

class QPainter;

namespace report {

// Paints one prepared page. The painter's current transform maps the device; a world transform
// from millimetres is added on top, so a preview may scale first.
void paintPage(QPainter &painter, const PreparedPage &page);

// Writes the document as PDF, each page at its own size in mm. Raises AppError.
void writePdf(const PreparedDocument &doc, const QString &fileName);

// Writes every page as a PNG picture at dpi: one page into fileName, more pages into
// "name-1.png", "name-2.png" … beside it. Returns the files written; raises AppError.
QStringList writePng(const PreparedDocument &doc, const QString &fileName, int dpi = 150);
// The files writePng writes.
QStringList pngFileNames(const PreparedDocument &doc, const QString &fileName);


} // namespace report
