/*
 * Shows the report template as a graphics scene measured in millimetres. rebuild stacks one
 * BandItem per band, each with a caption strip above and a gap below, and gives each band one
 * ObjectItem child per object. Item data 0 and 1 hold the band and object indexes, so selected
 * items map back to ObjRefs. Items paint from copies taken when they were built. A drag or resize
 * changes only the items until mouse release, when the item builds a new template with the design
 * functions and passes it to requestEdit. The scene never changes m_t itself: setTemplate installs
 * a template, rebuilds every item and restores the selection by index.
 */
#include "DesignerScene.h"
#include "ReportFiller.h"
#include "ReportPainter.h"
#include <QCursor>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPaintDevice>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

using design::ObjRef;

namespace {

void paintPrimitives(QPainter *p, const QVector<Primitive> &items)
{
    // paintPage maps mm to the device itself; the scene already works in mm.
    const QPaintDevice *dev = p->device();
    p->save();
    // paintPage scales millimetres to the device by its DPI. Scaling by 25.4/dpi cancels that, so
    // one millimetre stays one scene unit. Example: at 96 dpi the factor is about 0.2646.
    p->scale(25.4 / dev->logicalDpiX(), 25.4 / dev->logicalDpiY());
    // The page size is empty because only the primitives are drawn.
    report::paintPage(*p, PreparedPage{QSizeF(), items});
    p->restore();
}

void drawSmallText(QPainter *p, const QRectF &rectMm, const QString &text, int flags)
{
    p->save();
    // Drawing at tenfold scale with a 30-pixel font gives text 3 mm high in scene units, instead
    // of a font sized in fractions of a unit. The rectangle is scaled by 10 to match.
    p->scale(0.1, 0.1);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(30);
    p->setFont(f);
    p->setPen(QColor(60, 60, 60));
    const QRectF r(rectMm.x() * 10, rectMm.y() * 10, rectMm.width() * 10, rectMm.height() * 10);
    p->drawText(r, flags, text);
    p->restore();
}

QPen cosmetic(const QColor &c, Qt::PenStyle style = Qt::SolidLine)
{
    // A cosmetic pen of width 0 is one device pixel wide at any zoom.
    QPen pen(c, 0, style);
    pen.setCosmetic(true);
    return pen;
}

// What an object looks like in the designer: its own text, not its values.
QVector<Primitive> looks(const ReportObject &o)
{
    // Primitives use object-local coordinates starting at 0,0, and the item's position supplies
    // the offset.
    const QRectF r(QPointF(0, 0), o.rect.size());
    QVector<Primitive> out;
    switch (o.kind) {
    case ObjectKind::Text: {
        TextBox t;
        t.font = TextFont{o.fontFamily, o.fontSize, o.bold, o.italic};
        t.align = o.align;
        t.lineHeight = report::lineHeightMm(t.font);
        t.lines = report::wrapText(o.text, t.font, r.width(), o.wordWrap);
        // Keeps as many lines as fit, and at least one. Example: height 10 with line height 4.2
        // keeps 2. The 1e-6 stops a ratio like 2.9999999 from flooring to 2.
        const int fit = std::max(1, int(std::floor(r.height() / t.lineHeight + 1e-6)));
        t.lines = t.lines.mid(0, fit);
        t.rect = r;
        if (o.border > 0)
            out << RectPrim{r, o.border};
        out << t;
        break;
    }
    case ObjectKind::Line: out << LinePrim{r.topLeft(), r.bottomRight(), o.penWidth}; break;
    case ObjectKind::Frame: out << RectPrim{r, o.penWidth}; break;
    case ObjectKind::Image: {
        const QImage img = QImage::fromData(o.image);
        if (img.isNull()) {
            out << ErrorBoxPrim{r, QStringLiteral("图片")};
            break;
        }
        QRectF target = r;
        if (o.keepRatio) {
            const QSizeF s = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
        }
        out << ImagePrim{target, img};
        break;
    }
    case ObjectKind::Barcode: {
        static const char *const samples[] = {"12345678", "6901234567892", "QR"};
        // Empty text, or text containing '[', is drawn with the sample for its barcode type. The
        // table follows the BarcodeType order.
        const QString data = o.text.isEmpty() || o.text.contains(QLatin1Char('[')) ? QString::fromLatin1(samples[int(o.barcode)]) : o.text;
        out << report::barcodePrimitive(o.barcode, data, r, o.showText);
        break;
    }
    }
    return out;
}

class BandItem : public QGraphicsItem
{
public:
    BandItem(DesignerScene *scene, int band) : m_scene(scene), m_band(band)
    {
        // Height and title are copied when the item is built, so a model change shows only after a
        // rebuild.
        const ReportBand &b = scene->model().bands[band];
        m_height = b.height;
        m_title = design::bandTitle(b.kind) + QStringLiteral("：") + b.name;
        if (b.kind == BandKind::MasterData)
            m_title += QStringLiteral("（%1）").arg(b.dataSource);
        setFlag(ItemIsSelectable);
        setAcceptHoverEvents(true);
        // Data 0 holds the band index. Having no parent item is what marks an item as a band
        // elsewhere in the scene.
        setData(0, band);
    }
    int band() const { return m_band; }

    QRectF boundingRect() const override
    {
        // The bounds include the caption above the origin and 1 mm below the body so the bottom
        // border repaints.
        return QRectF(0, -DesignerScene::CaptionHeight, m_scene->contentWidth(), m_height + DesignerScene::CaptionHeight + 1);
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const double w = m_scene->contentWidth();
        const QRectF caption(0, -DesignerScene::CaptionHeight, w, DesignerScene::CaptionHeight);
        p->fillRect(caption, isSelected() ? QColor(255, 220, 150) : QColor(225, 230, 238));
        drawSmallText(p, caption.adjusted(1, 0, 0, 0), m_title, Qt::AlignLeft | Qt::AlignVCenter);
        const QRectF body(0, 0, w, m_height);
        p->fillRect(body, Qt::white);
        const double step = m_scene->gridStep();
        // Grid dots only where they stay apart on the screen.
        double dot = step;
        // The dot spacing grows fivefold until dots are at least 6 pixels apart. Example: step 1
        // at 2 px/mm becomes 5 mm, which is 10 px.
        while (dot * m_scene->pixelsPerMm() < 6)
            dot *= 5;
        p->setPen(cosmetic(QColor(190, 190, 190)));
        for (double y = 0; y <= m_height + 1e-9; y += dot)
            for (double x = 0; x <= w + 1e-9; x += dot)
                p->drawPoint(QPointF(x, y));
        p->setPen(cosmetic(isSelected() ? QColor(230, 140, 0) : QColor(150, 160, 175)));
        p->setBrush(Qt::NoBrush);
        p->drawRect(body);
    }

protected:
    // Within 4 screen pixels of the bottom edge, converted to millimetres by the current zoom.
    bool nearBottom(const QPointF &pos) const { return std::abs(pos.y() - m_height) * m_scene->pixelsPerMm() <= 4; }

    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        setCursor(nearBottom(e->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_resizing = e->button() == Qt::LeftButton && nearBottom(e->pos());
        QGraphicsItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (!m_resizing)
            return;
        prepareGeometryChange();
        // While dragging, the height is snapped and kept at 1 mm or more, but only on the item;
        // the model stays as it is until release.
        m_height = std::max(design::snap(e->pos().y(), m_scene->gridStep()), 1.0);
        update();
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsItem::mouseReleaseEvent(e);
        // An edit is requested only when the height differs from the model. withBandHeight applies
        // the same minimum again.
        if (m_resizing && m_height != m_scene->model().bands[m_band].height)
            m_scene->requestEdit(design::withBandHeight(m_scene->model(), m_band, m_height, m_scene->gridStep()), QStringLiteral("区高度"));
        m_resizing = false;
    }

private:
    DesignerScene *m_scene;
    int m_band;
    double m_height;
    QString m_title;
    bool m_resizing = false;
};

class ObjectItem : public QGraphicsItem
{
public:
    ObjectItem(DesignerScene *scene, BandItem *band, ObjRef ref)
        : QGraphicsItem(band), m_scene(scene), m_ref(ref), m_obj(*design::object(scene->model(), ref))
    {
        m_rect = QRectF(QPointF(0, 0), m_obj.rect.size());
        m_looks = looks(m_obj);
        // The position is relative to the parent band, so object coordinates are band-local
        // millimetres.
        setPos(m_obj.rect.topLeft());
        // ItemSendsGeometryChanges is what makes itemChange receive ItemPositionChange.
        setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
        setData(0, ref.band);
        setData(1, ref.object);
    }
    ObjRef ref() const { return m_ref; }

    QRectF boundingRect() const override
    {
        const double hs = handleSize();
        // The bounds grow by a handle size so handles drawn over the edges repaint.
        return m_rect.adjusted(-hs, -hs, hs, hs);
    }
    QPainterPath shape() const override
    {
        QPainterPath path;
        // When selected, the hit area takes in half a handle plus 0.5 mm, so thin lines and
        // handles can be grabbed.
        const double pad = isSelected() ? handleSize() / 2 : 0;
        path.addRect(m_rect.adjusted(-pad - 0.5, -pad - 0.5, pad + 0.5, pad + 0.5));
        return path;
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (m_obj.kind == ObjectKind::Text && m_obj.border <= 0) {
            p->setPen(cosmetic(QColor(170, 170, 200), Qt::DotLine));
            p->drawRect(m_rect);
        }
        paintPrimitives(p, m_looks);
        if (!isSelected())
            return;
        p->setPen(cosmetic(QColor(0, 90, 200), Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(m_rect);
        p->setPen(cosmetic(Qt::black));
        p->setBrush(QColor(0, 90, 200));
        for (const QPointF &h : handles())
            p->drawRect(handleRect(h));
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Plain moves are snapped and kept inside the band. During a resize m_handle is set, so
        // setPos keeps the raw value. Example: content width 190, width 40, step 5, x 163 gives
        // last 150, snap 165, clamped to 150.
        if (change == ItemPositionChange && m_handle < 0) {
            const QPointF p = value.toPointF();
            const double step = m_scene->gridStep();
            const double bandHeight = m_scene->model().bands[m_ref.band].height;
            return QPointF(design::placed(p.x(), m_rect.width(), m_scene->contentWidth(), step),
                           design::placed(p.y(), m_rect.height(), bandHeight, step));
        }
        if (change == ItemSelectedChange)
            prepareGeometryChange();
        return QGraphicsItem::itemChange(change, value);
    }

    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        const int h = handleAt(e->pos());
        // Handles run clockwise from top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4
        // bottom-right, 5 bottom, 6 bottom-left, 7 left. h % 4 gives opposite handles the same
        // cursor.
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(h < 0 ? Qt::SizeAllCursor : shapes[h % 4]);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        m_handle = e->button() == Qt::LeftButton ? handleAt(e->pos()) : -1;
        if (m_handle >= 0) {
            // The start rectangle is kept in band coordinates so every mouse move resizes from the
            // same base.
            m_start = QRectF(pos(), m_rect.size());
            e->accept();
            return;
        }
        QGraphicsItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_handle < 0) {
            QGraphicsItem::mouseMoveEvent(e);
            return;
        }
        const QPointF at = mapToParent(e->pos());
        const double step = m_scene->gridStep();
        QRectF r = m_start;
        const double x = design::snap(at.x(), step), y = design::snap(at.y(), step);
        const int h = m_handle;
        // Handles 0, 6 and 7 move the left edge, 2, 3 and 4 the right, 0, 1 and 2 the top, and 4,
        // 5 and 6 the bottom. An edge is stopped at the opposite one, so sizes never go negative.
        if (h == 0 || h == 6 || h == 7)
            r.setLeft(std::min(x, r.right()));
        if (h == 2 || h == 3 || h == 4)
            r.setRight(std::max(x, r.left()));
        if (h == 0 || h == 1 || h == 2)
            r.setTop(std::min(y, r.bottom()));
        if (h == 4 || h == 5 || h == 6)
            r.setBottom(std::max(y, r.top()));
        prepareGeometryChange();
        m_rect = QRectF(QPointF(0, 0), r.size());
        setPos(r.topLeft());
        // The looks are rebuilt from a temporary copy. m_obj keeps the model's state until the
        // next rebuild.
        m_looks = looks([&] { ReportObject o = m_obj; o.rect = r; return o; }());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (m_handle >= 0) {
            m_handle = -1;
            const QRectF r(pos(), m_rect.size());
            if (r != m_obj.rect)
                m_scene->requestEdit(design::withRect(m_scene->model(), m_ref, r, m_scene->gridStep()), QStringLiteral("改变大小"));
            return;
        }
        QGraphicsItem::mouseReleaseEvent(e);
        // Every selected object gets this item's delta. The step is 0 because itemChange already
        // snapped positions during the drag; moved still keeps each object inside its band.
        const QPointF delta = pos() - m_obj.rect.topLeft();
        if (!delta.isNull())
            m_scene->requestEdit(design::moved(m_scene->model(), m_scene->selectedObjects(), delta, 0, m_scene->contentWidth()),
                                 QStringLiteral("移动"));
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *) override { m_scene->requestOpen(m_ref); }

private:
    // Seven screen pixels expressed in millimetres, so handles keep their on-screen size at any
    // zoom.
    double handleSize() const { return 7 / m_scene->pixelsPerMm(); }
    QVector<QPointF> handles() const
    {
        const QRectF r = m_rect;
        if (m_obj.kind == ObjectKind::Line)
            return {r.topLeft(), {}, {}, {}, r.bottomRight()};
        return {r.topLeft(), {r.center().x(), r.top()}, r.topRight(), {r.right(), r.center().y()},
                r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
    }
    QRectF handleRect(const QPointF &c) const
    {
        const double hs = handleSize();
        return QRectF(c.x() - hs / 2, c.y() - hs / 2, hs, hs);
    }
    int handleAt(const QPointF &pos) const
    {
        if (!isSelected())
            return -1;
        const QVector<QPointF> hs = handles();
        for (int i = 0; i < hs.size(); ++i)
            if ((m_obj.kind != ObjectKind::Line || i == 0 || i == 4) && handleRect(hs[i]).adjusted(-0.3, -0.3, 0.3, 0.3).contains(pos))
                return i;
        return -1;
    }

    DesignerScene *m_scene;
    ObjRef m_ref;
    ReportObject m_obj;
    QRectF m_rect;
    QVector<Primitive> m_looks;
    int m_handle = -1;
    QRectF m_start;
};

} // namespace

DesignerScene::DesignerScene(QObject *parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(QColor(200, 204, 210));
}

double DesignerScene::contentWidth() const
{
    const QSizeF size = m_t.page.size();
    // The width is never below 10 mm, even for odd page sizes or margins.
    return std::max(10.0, size.width() - m_t.page.margins.left() - m_t.page.margins.right());
}

double DesignerScene::pixelsPerMm() const
{
    const QList<QGraphicsView *> v = views();
    // The zoom is read from the first view's horizontal scale. With no view, 4 pixels per
    // millimetre is assumed.
    return v.isEmpty() ? 4 : std::max(0.1, v.first()->transform().m11());
}

void DesignerScene::setTemplate(const ReportTemplate &t)
{
    // The selection is read before rebuild deletes all items, then restored by band and object
    // index.
    const QVector<ObjRef> objects = selectedObjects();
    int band = -1;
    for (QGraphicsItem *item : selectedItems())
        if (!item->parentItem())
            band = item->data(0).toInt();
    m_t = t;
    rebuild();
    // The blocker hides the selectionChanged signals from clearing and selecting, and a single
    // selectionChanged is emitted afterwards.
    const QSignalBlocker block(this);
    if (!objects.isEmpty())
        selectObjects(objects);
    else if (band >= 0)
        selectBand(band);
    blockSignals(false);
    emit selectionChanged();
}

void DesignerScene::setGridStep(double mm)
{
    // A step of 0 or less falls back to 1 mm.
    m_step = mm > 0 ? mm : 1;
    update();
}

void DesignerScene::rebuild()
{
    // Blocked so clear does not emit a selection change for every removed item.
    const QSignalBlocker block(this);
    clear();
    m_tops.clear();
    double y = 0;
    for (int b = 0; b < m_t.bands.size(); ++b) {
        // Each band starts after its caption strip. Example: heights 20 and 30 put band 0 at
        // CaptionHeight and band 1 at 2 * CaptionHeight + 20 + BandGap.
        y += CaptionHeight;
        auto *band = new BandItem(this, b);
        band->setPos(0, y);
        addItem(band);
        m_tops << y;
        for (int o = 0; o < m_t.bands[b].objects.size(); ++o)
            new ObjectItem(this, band, {b, o});
        y += m_t.bands[b].height + BandGap;
    }
    // Adds a 5 mm margin on each side of the content.
    setSceneRect(QRectF(-5, -5, contentWidth() + 10, y + 10));
}

QVector<ObjRef> DesignerScene::selectedObjects() const
{
    QVector<ObjRef> out;
    for (QGraphicsItem *item : selectedItems())
        if (item->parentItem())
            out << ObjRef{item->data(0).toInt(), item->data(1).toInt()};
    // Sorted by band and then object, so the order does not depend on the order of selectedItems.
    std::sort(out.begin(), out.end(), [](ObjRef a, ObjRef b) { return a.band != b.band ? a.band < b.band : a.object < b.object; });
    return out;
}

int DesignerScene::currentBand() const
{
    // A selected band takes precedence over the bands of selected objects.
    for (QGraphicsItem *item : selectedItems())
        if (!item->parentItem())
            return item->data(0).toInt();
    const QVector<ObjRef> objects = selectedObjects();
    return objects.isEmpty() ? -1 : objects.first().band;
}

void DesignerScene::selectObjects(const QVector<ObjRef> &refs)
{
    clearSelection();
    for (QGraphicsItem *item : items())
        if (item->parentItem() && refs.contains(ObjRef{item->data(0).toInt(), item->data(1).toInt()}))
            item->setSelected(true);
}

void DesignerScene::selectBand(int band)
{
    clearSelection();
    for (QGraphicsItem *item : items())
        if (!item->parentItem() && item->data(0).toInt() == band)
            item->setSelected(true);
}

QPointF DesignerScene::bandOrigin(int band) const
{
    // An out-of-range band gives 0 through QVector::value.
    return QPointF(0, m_tops.value(band));
}

void DesignerScene::requestEdit(const ReportTemplate &after, const QString &text)
{
    // Emitting on the next event-loop turn lets a receiver call setTemplate, which deletes every
    // item, without deleting the item that is still inside its mouse handler.
    QTimer::singleShot(0, this, [this, after, text] { emit edited(after, text); });
}
