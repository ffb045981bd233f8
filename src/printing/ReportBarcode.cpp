/*
 * Turns barcode data into a BarcodePrim by having zint encode the data and lay out a vector
 * symbol, then scaling that symbol's rectangles and strings into the caller's rect in millimetres.
 * Any failure along the way returns an ErrorBoxPrim with a short reason instead. The zint symbol
 * is created per call and deleted on every return path after creation, so nothing is kept between
 * calls.
 */
#include "ReportFiller.h"
#include <zint.h>
#include <algorithm>
#include <cctype>

namespace report {

Primitive barcodePrimitive(BarcodeType type, const QString &data, const QRectF &rect, bool showText)
{
    zint_symbol *sym = ZBarcode_Create();
    if (!sym)
        return ErrorBoxPrim{rect, QStringLiteral("条码库不可用")};
    // Ean13 maps to BARCODE_EANX and QrCode to QR; every other type falls through to Code 128.
    sym->symbology = type == BarcodeType::Ean13 ? BARCODE_EANX : type == BarcodeType::QrCode ? BARCODE_QRCODE : BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    // A QR symbol never gets a human-readable line, whatever showText says.
    sym->show_hrt = showText && type != BarcodeType::QrCode ? 1 : 0;
    const QByteArray utf8 = data.toUtf8();
    QString error;
    // Short reasons that fit a small label (the library's own texts are long and English).
    auto reason = [](int rc) {
        switch (rc) {
        case ZINT_ERROR_TOO_LONG: return QStringLiteral("条码太长");
        case ZINT_ERROR_INVALID_DATA: return QStringLiteral("条码含无效字符");
        case ZINT_ERROR_INVALID_CHECK: return QStringLiteral("校验位错误");
        default: return QStringLiteral("条码无法生成");
        }
    };
    int rc = 0;
    // EAN input is checked before zint sees it: exactly 12 or 13 bytes, all digits. For example,
    // an 11-digit string gets the length message without encoding. Otherwise rc takes Encode's
    // result and, if that passes, Buffer_Vector's; codes below ZINT_ERROR are warnings and count
    // as success.
    if (type == BarcodeType::Ean13 && ((utf8.size() != 12 && utf8.size() != 13) || !std::all_of(utf8.begin(), utf8.end(), ::isdigit)))
        error = QStringLiteral("须为12或13位数字");
    else if ((rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size())) >= ZINT_ERROR
             || (rc = ZBarcode_Buffer_Vector(sym, 0)) >= ZINT_ERROR)
        error = reason(rc);
    // Even without an error code, a missing or empty vector gives the generic error box.
    if (!error.isEmpty() || !sym->vector || sym->vector->width <= 0 || sym->vector->height <= 0) {
        ZBarcode_Delete(sym);
        return ErrorBoxPrim{rect, error.isEmpty() ? QStringLiteral("条码无法生成") : error};
    }
    const zint_vector *v = sym->vector;
    // The x and y scales are separate, so the symbol stretches to fill rect. For example, 100
    // units across a 50 mm rect give 0.5 mm per unit.
    const double sx = rect.width() / v->width, sy = rect.height() / v->height;
    BarcodePrim b;
    b.rect = rect;
    b.data = data;
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) {
            b.bars << QRectF(rect.x() + r->x * sx, rect.y() + r->y * sy, r->width * sx, r->height * sy);
            b.narrowest = b.narrowest > 0 ? std::min(b.narrowest, r->width * sx) : r->width * sx;
        }
    for (const zint_vector_string *s = v->strings; s; s = s->next) {
        // fsize is scaled to mm, then converted to points by 72/25.4 and multiplied by 0.8. For
        // example, 3 mm becomes about 8.5 pt, then about 6.8 pt.
        const double size = s->fsize * sy; // mm
        TextBox t;
        t.font = TextFont{PrintFamily, size / 25.4 * 72 * 0.8};
        t.lines = {QString::fromUtf8(reinterpret_cast<const char *>(s->text), s->length)};
        const double w = s->width > 0 ? s->width * sx : rect.width();
        // s->x is the anchor: halign 1 puts the left edge there, 2 the right edge, anything else
        // the centre. The width falls back to the whole rect when zint gives none.
        const double left = s->halign == 1 ? s->x * sx : s->halign == 2 ? s->x * sx - w : s->x * sx - w / 2;
        // s->y is treated as the baseline, so the box starts one font size above it and is 1.2
        // sizes tall.
        t.rect = QRectF(rect.x() + left, rect.y() + s->y * sy - size, w, size * 1.2);
        t.align = (s->halign == 1 ? Qt::AlignLeft : s->halign == 2 ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop;
        t.lineHeight = size * 1.2;
        b.texts << t;
    }
    ZBarcode_Delete(sym);
    return b;
}

} // namespace report
