#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <variant>

// A prepared report: pages of simple primitives positioned in millimetres from the page's top
// left. Text is already broken into lines, so every device shows the same lines.

struct TextFont
{
    QString family;
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const TextFont &) const = default;
};

struct TextBox
{
    QRectF rect;
    QStringList lines;
    TextFont font;
    Qt::Alignment align;
    double lineHeight = 0; // mm between baselines
    double padding = 0;    // mm kept free inside the rect on the left and the right
};

struct LinePrim
{
    QPointF from, to;
    double width = 0.2; // mm
};

struct RectPrim
{
    QRectF rect;
    double width = 0.2; // mm
};

struct ImagePrim
{
    QRectF rect;
    QImage image;
};

struct BarcodePrim
{
    QRectF rect;
    QString data;
    QVector<QRectF> bars;   // filled, in mm
    QVector<TextBox> texts; // the human-readable line
};

// Barcode data that cannot be encoded: a crossed frame with the reason.
struct ErrorBoxPrim
{
    QRectF rect;
    QString message;
};

using Primitive = std::variant<TextBox, LinePrim, RectPrim, ImagePrim, BarcodePrim, ErrorBoxPrim>;

struct PreparedPage
{
    QSizeF size; // mm
    QVector<Primitive> items;
};

struct PreparedDocument
{
    QString printerName;
    QVector<PreparedPage> pages;
};
