#pragma once
#include "ReportData.h"
#include "ReportExpr.h"
#include "ReportTemplate.h"
#include <QPointF>
#include <QVector>

// The designer's edits as pure functions over the template: each returns the changed copy.
namespace design {

struct ObjRef
{
    int band = -1;
    int object = -1;
    bool operator==(const ObjRef &) const = default;
};

enum Edge { AlignLeft, AlignRight, AlignTop, AlignBottom };

QString bandTitle(BandKind kind);
QString objectTitle(ObjectKind kind);

// v on the grid (to a ten-thousandth of a mm, so stored numbers stay short).
double snap(double v, double step);
QRectF snapped(const QRectF &r, double step);
// A position on the grid between 0 and the last grid line where an object of the size still fits.
double placed(double v, double size, double extent, double step);

const ReportObject *object(const ReportTemplate &t, ObjRef ref);

// Moves the objects by the delta, each landing on the grid and kept inside its band.
ReportTemplate moved(const ReportTemplate &t, const QVector<ObjRef> &refs, QPointF delta, double step, double contentWidth);
// The object's rectangle set (snapped; lines may be 0 high or wide, other objects one step at least).
ReportTemplate withRect(const ReportTemplate &t, ObjRef ref, QRectF rect, double step);
// Lines up the objects' edges with the outermost one of the selection.
ReportTemplate aligned(const ReportTemplate &t, const QVector<ObjRef> &refs, Edge edge);
ReportTemplate withoutObjects(const ReportTemplate &t, QVector<ObjRef> refs);
// A new object of the kind at the band's top left, named after its kind and a free number.
ReportTemplate withNewObject(const ReportTemplate &t, int band, ObjectKind kind, ObjRef *added = nullptr);
// A band of the kind, placed among the others in the order they print.
ReportTemplate withBand(const ReportTemplate &t, BandKind kind, int *added = nullptr);
ReportTemplate withoutBand(const ReportTemplate &t, int band);
ReportTemplate withBandHeight(const ReportTemplate &t, int band, double height, double step);

// The names expressions may use: the sources' fields (a null source offers the fields the
// template names), and the data's variables (the standard ones when it has none).
report::Schema schemaFor(const ReportTemplate &t, const ReportData &data);
// Field names of a source written in the template's texts, in their first order.
QStringList fieldsUsed(const ReportTemplate &t, const QString &source);

} // namespace design
