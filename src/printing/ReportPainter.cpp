/*
 * Draws prepared pages made of text, line, rectangle, image, barcode and error-box primitives,
 * with page coordinates in millimetres, and sends them to a PDF file or to PNG pictures. paintPage
 * is the single drawing path: the PDF writer, the page images and every caller elsewhere go
 * through it, so a page looks the same on every output. It maps millimetres to the device from the
 * device's logical DPI, so an output only has to give its device the right resolution before
 * painting. Text is drawn in a finer unit of its own, matching the one it was measured in when the
 * pages were prepared.
 */
#include "ReportPainter.h"
#include "core/AppError.h"
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QSaveFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace report {

// Result cached per thread and per requested family. The family is replaced by PrintFamily only
// when PrintFamily is installed and the requested one is empty, cannot be loaded as a raw font, or
// carries a CFF or CFF2 outline table.
QString printFamily(const QString &family)
{
    static thread_local QHash<QString, QString> resolved;
    if (auto it = resolved.constFind(family); it != resolved.constEnd())
        return *it;
    QString use = family;
    if (QFontDatabase::families().contains(PrintFamily)) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        if (family.isEmpty() || !raw.isValid() || !raw.fontTable("CFF ").isEmpty() || !raw.fontTable("CFF2").isEmpty())
            use = PrintFamily;
    }
    resolved.insert(family, use);
    return use;
}

namespace {

// 720 units per inch, about 28.35 per mm.
constexpr double kUnitsPerMm = 720 / 25.4; // text is drawn in the units it was measured in

// Flat caps and mitre joins keep a line's ends and corners on its given coordinates instead of
// growing past them by half the width.
QPen penMm(double width)
{
    QPen pen(Qt::black, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

void drawText(QPainter &p, const TextBox &t)
{
    if (t.lines.isEmpty())
        return;
    QFont font(t.font.family);
    // Pixel size is the point size times ten: with the painter scaled to 720 units per inch, size
    // 9 gives 90 units, 90/720 inch, which is exactly 9 pt. Never below 1, so a zero size still
    // makes a font.
    font.setPixelSize(std::max(1, int(std::lround(t.font.size * 10))));
    font.setBold(t.font.bold);
    font.setItalic(t.font.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    // The block of lines is placed as a whole: two lines of 4 mm centred in a 12 mm box start 2 mm
    // below its top.
    const double total = t.lines.size() * t.lineHeight;
    double top = t.rect.top();
    if (t.align & Qt::AlignVCenter)
        top += (t.rect.height() - total) / 2;
    else if (t.align & Qt::AlignBottom)
        top += t.rect.height() - total;
    p.save();
    p.scale(1 / kUnitsPerMm, 1 / kUnitsPerMm);
    p.setFont(font);
    p.setPen(Qt::black);
    // Each line sits vertically centred in its own slot of lineHeight; horizontal alignment comes
    // from the box, and text wider than the slot is not clipped.
    const int flags = int(t.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextDontClip;
    for (int i = 0; i < t.lines.size(); ++i) {
        const QRectF line((t.rect.left() + t.padding) * kUnitsPerMm, (top + i * t.lineHeight) * kUnitsPerMm,
                          (t.rect.width() - 2 * t.padding) * kUnitsPerMm, t.lineHeight * kUnitsPerMm);
        p.drawText(line, flags, t.lines[i]);
    }
    p.restore();
}

} // namespace

void paintPage(QPainter &p, const PreparedPage &page)
{
    p.save();
    const QPaintDevice *dev = p.device();
    // Combined with the current transform rather than replacing it, so a zoom the caller set
    // stays. At 1200 dpi one millimetre becomes about 47.24 device units.
    p.setWorldTransform(QTransform::fromScale(dev->logicalDpiX() / 25.4, dev->logicalDpiY() / 25.4), true);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Primitive &item : page.items) {
        // Only the alternatives tested below are drawn; any other alternative draws nothing.
        std::visit([&p](const auto &prim) {
            using T = std::decay_t<decltype(prim)>;
            if constexpr (std::is_same_v<T, TextBox>) {
                drawText(p, prim);
            } else if constexpr (std::is_same_v<T, LinePrim>) {
                p.setPen(penMm(prim.width));
                p.drawLine(prim.from, prim.to);
            } else if constexpr (std::is_same_v<T, RectPrim>) {
                p.setPen(penMm(prim.width));
                p.setBrush(Qt::NoBrush);
                p.drawRect(prim.rect);
            } else if constexpr (std::is_same_v<T, ImagePrim>) {
                p.drawImage(prim.rect, prim.image);
            } else if constexpr (std::is_same_v<T, BarcodePrim>) {
                // Bars are filled without a pen, so each stays exactly its rectangle's width.
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                for (const QRectF &bar : prim.bars)
                    p.drawRect(bar);
                p.setBrush(Qt::NoBrush);
                for (const TextBox &t : prim.texts)
                    drawText(p, t);
            } else if constexpr (std::is_same_v<T, ErrorBoxPrim>) {
                p.setPen(penMm(0.3));
                p.setBrush(Qt::NoBrush);
                p.drawRect(prim.rect);
                p.drawLine(prim.rect.topLeft(), prim.rect.bottomRight());
                p.drawLine(prim.rect.topRight(), prim.rect.bottomLeft());
                // Message centred in the crossed box at size 7 on 3.5 mm lines.
                TextBox t;
                t.rect = prim.rect;
                t.lines = {prim.message};
                t.font = TextFont{PrintFamily, 7};
                t.align = Qt::AlignCenter;
                t.lineHeight = 3.5;
                drawText(p, t);
            }
        }, item);
    }
    p.restore();
}

void writePdf(const PreparedDocument &doc, const QString &fileName)
{
    if (doc.pages.isEmpty())
        throw AppError(QStringLiteral("没有可输出的页面"));
    // Written under a temporary name and renamed when complete: a failure never leaves half a
    // file, nor harms the file it was to replace.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(fileName));
    QPdfWriter writer(&file);
    // 1200 dpi; paintPage reads this back as the logical DPI to scale millimetres.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("lanhe"));
    writer.setTitle(doc.title);
    auto pageSize = [](const PreparedPage &pg) {
        // ExactMatch keeps the page's own size instead of snapping to a nearby standard paper.
        return QPageSize(pg.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    };
    // The first page's size must be set before the painter begins; later sizes are set before each
    // newPage so each page keeps its own.
    writer.setPageSize(pageSize(doc.pages.first()));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer))
        throw AppError(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(fileName));
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(pageSize(doc.pages[i]));
            writer.newPage();
        }
        paintPage(painter, doc.pages[i]);
    }
    // Without commit the save file is discarded, so any earlier failure leaves the target
    // untouched.
    if (!painter.end() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(fileName));
}

QImage pageImage(const PreparedPage &page, int dpi)
{
    // 210 mm at 150 dpi gives qRound(1240.16) = 1240 pixels.
    QImage image(qRound(page.size.width() * dpi / 25.4), qRound(page.size.height() * dpi / 25.4), QImage::Format_RGB32);
    // Set before painting: paintPage derives its millimetre scale from the image's logical DPI,
    // which comes from these values (150 dpi is about 5906 dots per metre).
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page);
    return image;
}

QImage documentImage(const PreparedDocument &doc, int dpi)
{
    if (doc.pages.size() == 1)
        return pageImage(doc.pages.first(), dpi);
    QVector<QImage> pages;
    int width = 0, height = 0;
    for (const PreparedPage &pg : doc.pages) {
        pages << pageImage(pg, dpi);
        width = std::max(width, pages.last().width());
        height += pages.last().height();
    }
    // Narrower pages leave white on their right. With no pages, width and height stay 0 and a 1×1
    // white picture is returned.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    int top = 0;
    for (const QImage &pg : pages) {
        painter.drawImage(0, top, pg);
        top += pg.height();
    }
    return image;
}

QStringList pngFileNames(const PreparedDocument &doc, const QString &fileName)
{
    if (doc.pages.size() <= 1)
        return {fileName};
    const QFileInfo fi(fileName);
    QStringList names;
    for (int i = 0; i < doc.pages.size(); ++i)
        names << fi.dir().filePath(QStringLiteral("%1-%2.%3").arg(fi.completeBaseName()).arg(i + 1).arg(fi.suffix()));
    return names;
}

QStringList writePng(const PreparedDocument &doc, const QString &fileName, int dpi)
{
    if (doc.pages.isEmpty())
        throw AppError(QStringLiteral("没有可输出的页面"));
    const QStringList names = pngFileNames(doc, fileName);
    QStringList written;
    for (int i = 0; i < doc.pages.size(); ++i) {
        const QImage image = pageImage(doc.pages[i], dpi);
        // Each page is its own save file; when a later page fails, files already committed stay
        // written.
        QSaveFile file(names[i]);
        if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
            throw AppError(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(names[i]));
        written << names[i];
    }
    return written;
}

} // namespace report
