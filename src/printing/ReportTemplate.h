#pragma once
#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

// A report template: page, bands and the objects in them, all measures in millimetres.
// Stored as one UTF-8 XML document; toXml writes only what differs from the defaults below.

enum class ObjectKind { Text, Line, Frame, Image, Barcode };
enum class BarcodeType { Code128, Ean13, QrCode };

struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;
    // Relative to the band's top left. A line runs from the top left to the bottom right corner.
    QRectF rect;
    // Text objects: literal text with [expressions]. Barcodes: the expression text of the data.
    QString text;
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    bool grow = false;        // the object (and its band) grows to show every line
    QString format;           // display format of the values: "0.00", "#,##0.00", "yyyy-mm-dd"
    double penWidth = 0.2;    // lines and frames; text objects with border > 0 draw a frame
    double border = 0;        // text objects: frame width, 0 for none
    QByteArray image;         // images: the encoded picture (PNG, JPEG)
    bool keepRatio = true;
    BarcodeType barcode = BarcodeType::Code128;
    bool showText = true;     // barcodes: human-readable text under the bars

    bool operator==(const ReportObject &) const = default;
};

enum class BandKind { ReportTitle, PageHeader, ColumnHeader, MasterData, BlankLines, Summary, PageFooter };

struct ReportBand
{
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 10;
    QString dataSource = QStringLiteral("从表"); // master data bands: "主表" or "从表"
    QVector<ReportObject> objects;

    bool operator==(const ReportBand &) const = default;
};

struct ReportPage
{
    QSizeF paper{210, 297};          // as the paper is named (portrait measures)
    QMarginsF margins{10, 10, 10, 10};
    bool landscape = false;
    QString printerName;
    int copies = 1;                  // copies of each page on one sheet, one below the other

    QSizeF size() const { return landscape ? paper.transposed() : paper; }
    bool operator==(const ReportPage &) const = default;
};

struct ReportTemplate
{
    static constexpr int Version = 1;
    static inline const QString RootName = QStringLiteral("lanhe-report");

    ReportPage page;
    QVector<ReportBand> bands;

    QByteArray toXml() const;
    // Refuses (AppError) a document whose root is not ours or whose version we do not know.
    static ReportTemplate fromXml(const QByteArray &xml);
    // True when the bytes carry our root element with a known version; nothing else is read.
    static bool isOurFormat(const QByteArray &xml);

    bool operator==(const ReportTemplate &) const = default;
};
