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

// Reports are drawn in a CJK font with TrueType outlines: a PDF writer embeds such a font with a
// text layer that reads back as printed, where fonts with CFF outlines ("Noto Sans CJK SC") lose
// digits and turn characters into look-alike radicals in Qt's writer.
namespace report {
inline const QString PrintFamily = QStringLiteral("WenQuanYi Micro Hei");
// The family a template's font is drawn in: PrintFamily in place of any family with CFF outlines
// (or none at all), when PrintFamily is installed; other families as they are.
QString printFamily(const QString &family);
}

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
    double narrowest = 0;   // mm, the thinnest bar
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
    QString title; // the PDF's title: a bill's number, "客户对账单 K00085 …", a report's name
    QString printerName;
    QVector<PreparedPage> pages;
};
