/*
 * Converts a ReportTemplate to and from its XML document and checks whether bytes carry that
 * format. toXml walks the page, each band and each object, writing one element per item; through
 * Writer it writes only attributes that differ from a default-constructed page, band or object.
 * fromXml reads the same names back through Reader, which falls back to those same defaults when
 * an attribute is absent. Band, object and barcode kinds are written as names from fixed tables
 * whose positions match the enum values. Every problem found while reading ends in refuse, which
 * throws AppError.
 */
#include "ReportTemplate.h"
#include "core/AppError.h"
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>

namespace {

// Indexed by int(BandKind), so this order must stay that of the enum. enumByName maps a name back
// by the same position: "masterData" is index 3 and becomes BandKind::MasterData.
const char *const kBandNames[] = {"reportTitle", "pageHeader", "columnHeader", "masterData",
                                  "blankLines", "summary", "pageFooter"};
// Same rule as the band table: positions follow ObjectKind, and kBarcodeNames follows BarcodeType.
const char *const kObjectNames[] = {"text", "line", "frame", "image", "barcode"};
const char *const kBarcodeNames[] = {"code128", "ean13", "qr"};

// Linear search over the table. It returns the enum whose value is the matched index, or nullopt
// for an unknown name, which every caller turns into a refusal.
template <typename E, size_t N>
std::optional<E> enumByName(const char *const (&names)[N], QStringView name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

// Twelve significant digits in the shortest form, so 297 is written as "297" and 0.2 as "0.2",
// without trailing zeros.
QString num(double v) { return QString::number(v, 'g', 12); }

struct Writer
{
    QXmlStreamWriter &w;
    // An attribute equal to its default is left out. Reading restores it only because fromXml
    // starts from the same defaults.
    void attr(const char *name, const QString &v, const QString &def)
    {
        if (v != def)
            w.writeAttribute(QLatin1String(name), v);
    }
    void attr(const char *name, double v, double def)
    {
        if (v != def)
            w.writeAttribute(QLatin1String(name), num(v));
    }
    // Booleans are written as "1" or "0". Reader::flag reads them through number, so any nonzero
    // number reads back as true.
    void attr(const char *name, bool v, bool def)
    {
        if (v != def)
            w.writeAttribute(QLatin1String(name), v ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

// Every reading error goes through here, so all messages shown to the user share this prefix.
[[noreturn]] void refuse(const QString &why)
{
    throw AppError(QStringLiteral("报表格式文件无效：") + why);
}

struct Reader
{
    QXmlStreamReader &r;
    QString str(const char *name, const QString &def) const
    {
        const auto a = r.attributes();
        return a.hasAttribute(QLatin1String(name)) ? a.value(QLatin1String(name)).toString() : def;
    }
    // An absent attribute yields the default. One that is present but not a number refuses the
    // whole document instead of falling back.
    double number(const char *name, double def) const
    {
        const auto a = r.attributes();
        if (!a.hasAttribute(QLatin1String(name)))
            return def;
        bool ok = false;
        const double v = a.value(QLatin1String(name)).toDouble(&ok);
        if (!ok)
            refuse(QStringLiteral("属性 %1 不是数字").arg(QLatin1String(name)));
        return v;
    }
    // The default becomes 1 or 0, so an absent flag keeps its default value.
    bool flag(const char *name, bool def) const { return number(name, def ? 1 : 0) != 0; }
};

} // namespace

QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    Writer a{w};
    // These default-constructed values are the baselines each attribute is compared against, the
    // same values fromXml starts from.
    const ReportPage defPage;
    const ReportBand defBand;
    const ReportObject defObj;
    w.writeStartDocument();
    w.writeStartElement(RootName);
    // The version is written as text and compared as text when read back. With Version 1 only
    // exactly "1" is accepted, not "01".
    w.writeAttribute(QStringLiteral("version"), QString::number(Version));
    w.writeStartElement(QStringLiteral("page"));
    a.attr("width", page.paper.width(), defPage.paper.width());
    a.attr("height", page.paper.height(), defPage.paper.height());
    a.attr("left", page.margins.left(), defPage.margins.left());
    a.attr("top", page.margins.top(), defPage.margins.top());
    a.attr("right", page.margins.right(), defPage.margins.right());
    a.attr("bottom", page.margins.bottom(), defPage.margins.bottom());
    a.attr("landscape", page.landscape, defPage.landscape);
    a.attr("printer", page.printerName, defPage.printerName);
    a.attr("copies", double(page.copies), double(defPage.copies));
    w.writeEndElement();
    for (const ReportBand &b : bands) {
        w.writeStartElement(QLatin1String(kBandNames[int(b.kind)]));
        a.attr("name", b.name, defBand.name);
        a.attr("height", b.height, defBand.height);
        a.attr("dataSource", b.dataSource, defBand.dataSource);
        for (const ReportObject &o : b.objects) {
            w.writeStartElement(QLatin1String(kObjectNames[int(o.kind)]));
            a.attr("name", o.name, defObj.name);
            // Geometry has no default in ReportObject, so zero is the baseline here and in
            // fromXml.
            a.attr("x", o.rect.x(), 0);
            a.attr("y", o.rect.y(), 0);
            a.attr("width", o.rect.width(), 0);
            a.attr("height", o.rect.height(), 0);
            a.attr("font", o.fontFamily, defObj.fontFamily);
            a.attr("size", o.fontSize, defObj.fontSize);
            a.attr("bold", o.bold, defObj.bold);
            a.attr("italic", o.italic, defObj.italic);
            a.attr("align", double(o.align.toInt()), double(defObj.align.toInt()));
            a.attr("wordWrap", o.wordWrap, defObj.wordWrap);
            a.attr("grow", o.grow, defObj.grow);
            a.attr("format", o.format, defObj.format);
            a.attr("pen", o.penWidth, defObj.penWidth);
            a.attr("border", o.border, defObj.border);
            a.attr("keepRatio", o.keepRatio, defObj.keepRatio);
            a.attr("type", QLatin1String(kBarcodeNames[int(o.barcode)]), QLatin1String(kBarcodeNames[int(defObj.barcode)]));
            a.attr("showText", o.showText, defObj.showText);
            // An empty image gives an empty string, which compares equal to the null default and
            // is therefore left out.
            a.attr("image", QString::fromLatin1(o.image.toBase64()), QString());
            // The text is the element's content rather than an attribute. An object without text
            // gives an empty element.
            if (!o.text.isEmpty())
                w.writeCharacters(o.text);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool ReportTemplate::isOurFormat(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // Only the first start element is read and the body is never checked, so a true result does
    // not mean fromXml will succeed.
    if (!r.readNextStartElement() || r.name() != RootName)
        return false;
    return r.attributes().value(QLatin1String("version")) == QString::number(Version);
}

ReportTemplate ReportTemplate::fromXml(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    Reader a{r};
    if (!r.readNextStartElement() || r.name() != RootName)
        refuse(QStringLiteral("不是本软件的报表格式"));
    if (r.attributes().value(QLatin1String("version")) != QString::number(Version))
        refuse(QStringLiteral("不支持的版本 %1").arg(r.attributes().value(QLatin1String("version"))));
    ReportTemplate t;
    // Each direct child of the root is either "page" or a band named in kBandNames; anything else
    // refuses. Bands are kept in document order.
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("page")) {
            ReportPage &p = t.page;
            // Each page attribute defaults to the value the default ReportPage already holds, so a
            // "page" element without attributes leaves the default page unchanged.
            p.paper = QSizeF(a.number("width", p.paper.width()), a.number("height", p.paper.height()));
            p.margins = QMarginsF(a.number("left", p.margins.left()), a.number("top", p.margins.top()),
                                  a.number("right", p.margins.right()), a.number("bottom", p.margins.bottom()));
            p.landscape = a.flag("landscape", p.landscape);
            p.printerName = a.str("printer", p.printerName);
            // copies is truncated to int before the range check: "2.7" gives 2, while "0" or "11"
            // refuse.
            p.copies = int(a.number("copies", p.copies));
            if (p.copies < 1 || p.copies > 10)
                refuse(QStringLiteral("每页份数须在 1 到 10 之间"));
            // Skips whatever the page element contains, so the next readNextStartElement moves on
            // to its sibling.
            r.skipCurrentElement();
            continue;
        }
        const auto kind = enumByName<BandKind>(kBandNames, r.name());
        if (!kind)
            refuse(QStringLiteral("未知的元素 %1").arg(r.name()));
        ReportBand b;
        b.kind = *kind;
        b.name = a.str("name", b.name);
        b.height = a.number("height", b.height);
        b.dataSource = a.str("dataSource", b.dataSource);
        // Every child of a band must be an object element named in kObjectNames.
        while (r.readNextStartElement()) {
            const auto ok = enumByName<ObjectKind>(kObjectNames, r.name());
            if (!ok)
                refuse(QStringLiteral("未知的元素 %1").arg(r.name()));
            ReportObject o;
            o.kind = *ok;
            o.name = a.str("name", o.name);
            o.rect = QRectF(a.number("x", 0), a.number("y", 0), a.number("width", 0), a.number("height", 0));
            o.fontFamily = a.str("font", o.fontFamily);
            o.fontSize = a.number("size", o.fontSize);
            o.bold = a.flag("bold", o.bold);
            o.italic = a.flag("italic", o.italic);
            o.align = Qt::Alignment(int(a.number("align", o.align.toInt())));
            o.wordWrap = a.flag("wordWrap", o.wordWrap);
            o.grow = a.flag("grow", o.grow);
            o.format = a.str("format", o.format);
            o.penWidth = a.number("pen", o.penWidth);
            o.border = a.number("border", o.border);
            o.keepRatio = a.flag("keepRatio", o.keepRatio);
            // A missing type reads as the first name, code128. An unknown name refuses rather than
            // falling back.
            const auto bc = enumByName<BarcodeType>(kBarcodeNames, a.str("type", QLatin1String(kBarcodeNames[0])));
            if (!bc)
                refuse(QStringLiteral("未知的条码类型"));
            o.barcode = *bc;
            o.showText = a.flag("showText", o.showText);
            o.image = QByteArray::fromBase64(a.str("image", QString()).toLatin1());
            // Reads the text and leaves the reader at the object's end tag. A child element inside
            // an object sets a reader error, which ends both loops and is reported by the check
            // below.
            o.text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            b.objects << o;
        }
        t.bands << b;
    }
    // On malformed XML, readNextStartElement returns false and the loops stop without raising
    // anything. This check turns that into a refusal: a cut-off file reports the line where it
    // ended, and any other error reports line and column.
    if (r.hasError())
        refuse(r.error() == QXmlStreamReader::PrematureEndOfDocumentError
                   ? QStringLiteral("文件不完整，在第%1行处中断").arg(r.lineNumber())
                   : QStringLiteral("第%1行第%2列的XML有误").arg(r.lineNumber()).arg(r.columnNumber()));
    return t;
}
