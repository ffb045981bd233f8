/*
 * Pure edit functions for the report designer. Each one takes the template by const reference,
 * changes a copy and returns it, so the caller can compare the before and after states. Positions
 * and sizes are in millimetres and go through snap, which rounds to the grid step and then to four
 * decimals; placed also keeps an object inside its band. A band or object reference that is out of
 * range gives back an unchanged copy. schemaFor and fieldsUsed collect the names that expressions
 * may use.
 */
#include "DesignerEdit.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace design {

QString bandTitle(BandKind kind)
{
    // Indexed by int(kind) with no bounds check, so it needs one title per BandKind, in enum
    // order.
    static const char *const titles[] = {"报表标题", "页眉", "列标题", "主数据", "空行", "汇总", "页脚"};
    return QString::fromUtf8(titles[int(kind)]);
}

QString objectTitle(ObjectKind kind)
{
    // Indexed like bandTitle, so it needs one title per ObjectKind, in enum order.
    static const char *const titles[] = {"文本", "线条", "矩形框", "图片", "条码"};
    return QString::fromUtf8(titles[int(kind)]);
}

double snap(double v, double step)
{
    // A step of 0 or less skips the grid and keeps only the four-decimal rounding. Example:
    // snap(12.34, 5) gives round(2.468) * 5 = 10.
    if (step > 0)
        v = std::round(v / step) * step;
    return std::round(v * 10000) / 10000;
}

QRectF snapped(const QRectF &r, double step)
{
    return QRectF(snap(r.x(), step), snap(r.y(), step), snap(r.width(), step), snap(r.height(), step));
}

double placed(double v, double size, double extent, double step)
{
    double last = std::max(0.0, extent - size);
    if (step > 0)
        last = std::floor(last / step + 1e-9) * step;
    // The outer snap with step 0 only removes float noise left by the clamp.
    return snap(std::clamp(snap(v, step), 0.0, last), 0);
}

const ReportObject *object(const ReportTemplate &t, ObjRef ref)
{
    if (ref.band < 0 || ref.band >= t.bands.size())
        return nullptr;
    const auto &objects = t.bands[ref.band].objects;
    // Both indexes are checked, so the default {-1, -1} ref and stale refs give null.
    return ref.object >= 0 && ref.object < objects.size() ? &objects[ref.object] : nullptr;
}

namespace {
// Non-const access detaches the shared vectors, so only the copy changes.
ReportObject *object(ReportTemplate &t, ObjRef ref)
{
    // Reuses the const lookup for the bounds check, then takes the element through the copy being
    // edited.
    return design::object(std::as_const(t), ref) ? &t.bands[ref.band].objects[ref.object] : nullptr;
}
}

ReportTemplate moved(const ReportTemplate &t, const QVector<ObjRef> &refs, QPointF delta, double step, double contentWidth)
{
    ReportTemplate out = t;
    for (const ObjRef &ref : refs) {
        ReportObject *o = object(out, ref);
        // Refs that no longer name an object are skipped silently.
        if (!o)
            continue;
        const double bandHeight = out.bands[ref.band].height;
        // x is kept within contentWidth and y within the object's own band height, so objects in
        // different bands are limited separately.
        o->rect.moveTo(placed(o->rect.x() + delta.x(), o->rect.width(), contentWidth, step),
                       placed(o->rect.y() + delta.y(), o->rect.height(), bandHeight, step));
    }
    return out;
}

ReportTemplate withRect(const ReportTemplate &t, ObjRef ref, QRectF rect, double step)
{
    ReportTemplate out = t;
    ReportObject *o = object(out, ref);
    if (!o)
        return out;
    // normalized turns negative sizes from a drag past the opposite edge into positive ones.
    QRectF r = snapped(rect.normalized(), step);
    // Lines may be 0 in either direction. Other objects get at least max(step, 0.1) mm, so with
    // step 0 the minimum is 0.1.
    const double least = o->kind == ObjectKind::Line ? 0.0 : std::max(step, 0.1);
    r.setWidth(std::max(r.width(), least));
    r.setHeight(std::max(r.height(), least));
    // A line with both sizes 0 would be a point, so it gets a horizontal length instead.
    if (o->kind == ObjectKind::Line && r.width() == 0 && r.height() == 0)
        r.setWidth(std::max(step, 0.1));
    // Only the top-left corner is kept at or above 0; the right and bottom edges are not limited
    // here.
    r.moveTo(std::max(0.0, r.x()), std::max(0.0, r.y()));
    o->rect = r;
    return out;
}

ReportTemplate aligned(const ReportTemplate &t, const QVector<ObjRef> &refs, Edge edge)
{
    QVector<ReportObject *> objs;
    ReportTemplate out = t;
    for (const ObjRef &ref : refs)
        if (ReportObject *o = object(out, ref))
            objs << o;
    // With fewer than two valid objects there is nothing to line up.
    if (objs.size() < 2)
        return out;
    auto key = [edge](const ReportObject *o) {
        switch (edge) {
        case AlignLeft: return o->rect.left();
        case AlignRight: return o->rect.right();
        case AlignTop: return o->rect.top();
        default: return o->rect.bottom();
        }
    };
    double target = key(objs.first());
    for (const ReportObject *o : objs)
        target = (edge == AlignLeft || edge == AlignTop) ? std::min(target, key(o)) : std::max(target, key(o));
    for (ReportObject *o : objs) {
        switch (edge) {
        case AlignLeft: o->rect.moveLeft(target); break;
        // After moving the right edge, the left edge is rounded again to remove float noise, and
        // the width stays the same.
        case AlignRight: o->rect.moveRight(snap(target, 0)); o->rect.moveLeft(snap(o->rect.left(), 0)); break;
        case AlignTop: o->rect.moveTop(target); break;
        case AlignBottom: o->rect.moveBottom(target); o->rect.moveTop(snap(o->rect.top(), 0)); break;
        }
    }
    return out;
}

ReportTemplate withoutObjects(const ReportTemplate &t, QVector<ObjRef> refs)
{
    // Sorting by band and then object, both descending, means each removeAt works on a higher
    // index before a lower one and never shifts a ref still waiting. The sort also puts duplicates
    // next to each other, which std::unique needs.
    std::sort(refs.begin(), refs.end(), [](ObjRef a, ObjRef b) { return a.band != b.band ? a.band > b.band : a.object > b.object; });
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    ReportTemplate out = t;
    for (const ObjRef &ref : refs)
        if (object(out, ref))
            out.bands[ref.band].objects.removeAt(ref.object);
    return out;
}

ReportTemplate withNewObject(const ReportTemplate &t, int band, ObjectKind kind, ObjRef *added)
{
    ReportTemplate out = t;
    if (band < 0 || band >= out.bands.size())
        return out;
    ReportObject o;
    o.kind = kind;
    const QString base = objectTitle(kind);
    QStringList used;
    for (const ReportBand &b : out.bands)
        for (const ReportObject &x : b.objects)
            used << x.name;
    // Picks the smallest number not already used in any band: with base1 and base3 taken, the new
    // object is base2.
    int n = 1;
    while (used.contains(base + QString::number(n)))
        ++n;
    o.name = base + QString::number(n);
    // Default heights are capped at the band height so a new object fits its band. Widths are
    // fixed.
    const double h = out.bands[band].height;
    switch (kind) {
    case ObjectKind::Text: o.rect = QRectF(0, 0, 30, std::min(6.0, h)); o.text = QStringLiteral("文本"); break;
    case ObjectKind::Line: o.rect = QRectF(0, 0, 30, 0); break;
    case ObjectKind::Frame: o.rect = QRectF(0, 0, 30, std::min(10.0, h)); break;
    case ObjectKind::Image: o.rect = QRectF(0, 0, 20, std::min(20.0, h)); break;
    case ObjectKind::Barcode: o.rect = QRectF(0, 0, 40, std::min(15.0, h)); break;
    }
    out.bands[band].objects << o;
    if (added)
        *added = {band, int(out.bands[band].objects.size()) - 1};
    return out;
}

ReportTemplate withBand(const ReportTemplate &t, BandKind kind, int *added)
{
    ReportTemplate out = t;
    int at = 0;
    // Inserted after every band whose kind is the same or earlier in the enum, so a new band
    // follows the others of its kind.
    while (at < out.bands.size() && int(out.bands[at].kind) <= int(kind))
        ++at;
    ReportBand b;
    b.kind = kind;
    b.name = bandTitle(kind);
    out.bands.insert(at, b);
    if (added)
        *added = at;
    return out;
}

ReportTemplate withoutBand(const ReportTemplate &t, int band)
{
    ReportTemplate out = t;
    if (band >= 0 && band < out.bands.size())
        out.bands.removeAt(band);
    return out;
}

ReportTemplate withBandHeight(const ReportTemplate &t, int band, double height, double step)
{
    ReportTemplate out = t;
    if (band >= 0 && band < out.bands.size())
        out.bands[band].height = std::max(snap(height, step), std::max(step, 1.0));
    return out;
}

QStringList fieldsUsed(const ReportTemplate &t, const QString &source)
{
    // Matches a source name, a dot with optional spaces, and a quoted field. Group 1 is the source
    // and group 2 the field name.
    static const QRegularExpression field(QStringLiteral("(主表|从表)\\s*\\.\\s*\"([^\"]*)\""));
    QStringList out;
    for (const ReportBand &b : t.bands)
        for (const ReportObject &o : b.objects) {
            auto it = field.globalMatch(o.text);
            while (it.hasNext()) {
                const auto m = it.next();
                // Duplicates are compared case-insensitively, and the first spelling found is
                // kept.
                if (m.captured(1) == source && !out.contains(m.captured(2), Qt::CaseInsensitive))
                    out << m.captured(2);
            }
        }
    return out;
}

report::Schema schemaFor(const ReportTemplate &t, const ReportData &data)
{
    report::Schema s;
    s.masterFields = data.master ? data.master->fieldNames() : fieldsUsed(t, QStringLiteral("主表"));
    s.detailFields = data.detail ? data.detail->fieldNames() : fieldsUsed(t, QStringLiteral("从表"));
    // With no variables in the data, the names come from standardVariables called with zero and
    // empty arguments.
    const auto vars = data.variables.isEmpty() ? standardVariables(0, {}, {}, {}) : data.variables;
    for (const ReportVariable &v : vars)
        s.variables << v.name;
    return s;
}

} // namespace design
