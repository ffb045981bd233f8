#pragma once
#include "PreparedDocument.h"
#include "ReportData.h"
#include "ReportExpr.h"
#include "ReportTemplate.h"

// Fills a template with data. Bands go down the page in this order: report title (first page),
// page header and column header (every page), master data (主表: one row; 从表: every row in
// order), the blank-line filler (max(0, SumRow − 1 − RecordCount) rows numbered from
// RecordCount + 1), summary; page footers sit at the bottom of every page. SUM covers the rows
// of the page in page footers and all rows elsewhere. Two passes: TotalPages is known in the
// second.
namespace report {

// The names a run over this data offers.
Schema schemaOf(const ReportData &data);

// Compiles every expression of the template; raises AppError naming the band, the object and
// the line and column of the first unknown name or syntax error.
void checkTemplate(const ReportTemplate &t, const Schema &schema);

// Raises AppError on a template error or an evaluation error.
PreparedDocument prepareReport(const ReportTemplate &t, const ReportData &data);

// Text measured at one reference resolution: the lines of a text in a box width, and the
// distance between lines, in mm.
QStringList wrapText(const QString &text, const TextFont &font, double widthMm, bool wordWrap);
double lineHeightMm(const TextFont &font);

// A barcode encoded into its rectangle, or an error box when the data cannot be encoded.
Primitive barcodePrimitive(BarcodeType type, const QString &data, const QRectF &rect, bool showText);

} // namespace report
