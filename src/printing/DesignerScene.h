#pragma once
#include "DesignerEdit.h"
#include <QGraphicsScene>

// The template drawn for editing, in millimetres: the bands as strips from the top down (a caption
// above each), the objects in them. Drags and handle resizes land on the grid and come out as
// edited(); the scene shows a template and never changes it itself.
class DesignerScene : public QGraphicsScene
{
    Q_OBJECT
public:
    static constexpr double CaptionHeight = 5; // mm above each band
    static constexpr double BandGap = 2;       // mm between a band and the next caption

    explicit DesignerScene(QObject *parent = nullptr);

    // Rebuilds every item; the selection stays on the same objects or band where they still exist.
    void setTemplate(const ReportTemplate &t);
    const ReportTemplate &model() const { return m_t; }
    void setGridStep(double mm);
    double gridStep() const { return m_step; }
    double contentWidth() const;

    QVector<design::ObjRef> selectedObjects() const;
    // The selected band, else the band of the first selected object, else -1.
    int currentBand() const;
    void selectObjects(const QVector<design::ObjRef> &refs);
    void selectBand(int band);
    // Scene position of the top left corner of a band's body.
    QPointF bandOrigin(int band) const;

    // Handed on after the current mouse event, so no item is rebuilt while it handles one.
    void requestEdit(const ReportTemplate &after, const QString &text);
    void requestOpen(design::ObjRef ref) { emit objectActivated(ref); }
    // Screen pixels per mm of the first view.
    double pixelsPerMm() const;

signals:
    void edited(const ReportTemplate &after, const QString &text);
    void objectActivated(design::ObjRef ref);

private:
    void rebuild();

    ReportTemplate m_t;
    double m_step = 1;
    QVector<double> m_tops;
};
