/*
 * Gathers text, date, money and compression helpers used across the program. None of them touches
 * widgets. CompressStream and DecompressStream share one format: a 4-byte little-endian length of
 * the original bytes, then a zlib stream. Both Chinese amount writers go through twoDecimalDigits,
 * so an amount is rounded to cents first. Their double overloads convert through Money's fixed
 * scale.
 */
#include "CommonRoutines.h"
#include "Money.h"
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <zlib.h>

QString GetParamValue(const QString &name, const QString &paramList)
{
    // Items without '=' are skipped and the first match wins. The value keeps any later '=', so
    // "a=1=2" gives "1=2".
    const QStringList items = paramList.split(QLatin1Char(';'));
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (item.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return QString();
}

bool CompressStream(QByteArray &stream)
{
    // The length header is a qint32, so larger input cannot be described and is refused.
    if (stream.isEmpty() || stream.size() > std::numeric_limits<qint32>::max())
        return false;
    uLongf bound = compressBound(uLong(stream.size()));
    QByteArray out;
    // Four spare bytes in front hold the length, which is written after compressing succeeds.
    out.resize(qsizetype(bound) + 4);
    uLongf destLen = bound;
    if (compress2(reinterpret_cast<Bytef *>(out.data() + 4), &destLen,
                  reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    qToLittleEndian<qint32>(qint32(stream.size()), out.data());
    out.resize(qsizetype(destLen) + 4);
    stream = std::move(out);
    return true;
}

bool DecompressStream(QByteArray &stream)
{
    if (stream.size() < 4)
        return false;
    const qint32 length = qFromLittleEndian<qint32>(stream.constData());
    if (length < 0)
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    QByteArray out;
    // Grow the buffer as data arrives, so that a forged length cannot claim memory up front.
    out.resize(std::min<qint64>(length, 64 << 20));
    zs.next_in = reinterpret_cast<Bytef *>(stream.data() + 4);
    zs.avail_in = uInt(stream.size() - 4);
    int rc = Z_OK;
    while (rc == Z_OK) {
        // When the buffer is full, decoding stops if the promised length is already reached.
        // Otherwise the buffer doubles plus one, capped at the length. For example, a 200 MiB
        // claim starts at 64 MiB, then grows to 128 MiB+1, then to 200 MiB.
        if (qint64(zs.total_out) == out.size()) {
            if (out.size() >= length)
                break; // more data than the length promised
            out.resize(std::min<qint64>(length, out.size() * 2 + 1));
        }
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + zs.total_out);
        zs.avail_out = uInt(out.size() - qint64(zs.total_out));
        rc = inflate(&zs, Z_NO_FLUSH);
    }
    const qint64 produced = qint64(zs.total_out);
    inflateEnd(&zs);
    // The stream must end and yield exactly the stored length. With too little or too much output,
    // the input stays as it was.
    if (rc != Z_STREAM_END || produced != length)
        return false;
    out.resize(length);
    stream = std::move(out);
    return true;
}

bool IsDateText(const QString &text)
{
    const QString t = text.trimmed();
    // Month and day may have one or two digits. Blanks around the text are ignored.
    return QDate::fromString(t, QStringLiteral("yyyy-M-d")).isValid();
}

QDate LastDayOfMonth(const QDate &date)
{
    // Going to the first of the month, one month on, then one day back handles month lengths and
    // leap years.
    return QDate(date.year(), date.month(), 1).addMonths(1).addDays(-1);
}

QString CutWhereClause(const QString &sql)
{
    const QString upper = sql.toUpper();
    const int at = upper.indexOf(QLatin1String("WHERE"));
    return at < 0 ? sql : upper.left(at);
}

QString TextBefore(const QString &text, const QString &separator)
{
    // With no separator the result is empty, not the whole text.
    const int at = text.indexOf(separator);
    return at < 0 ? QString() : text.left(at);
}

QString TextAfter(const QString &text, const QString &separator)
{
    const int at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + 1);
}

namespace {
const QString kNumerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kUnits = QStringLiteral("分角元拾佰仟万拾佰仟亿拾佰仟");

// The digits of |value| with two decimals (half away from zero), decimal point removed.
QString twoDecimalDigits(Money value)
{
    // The sign is dropped here, and each caller adds 负 itself.
    const Money m = value.isNegative() ? -value : value;
    return m.format(2).remove(QLatin1Char('.'));
}

Money fromDouble(double value)
{
    // llround rounds halves away from zero to the nearest Money unit.
    return Money::fromRaw(qint64(std::llround(value * Money::Scale)));
}
}

// The usual way of writing an amount on a Chinese invoice or cheque: one 零 for a run of zeros
// inside the number, none at the end of a group, "整" after whole yuan ("壹万零壹拾元整",
// "叁万伍仟柒佰贰拾元贰角叁分", "伍分").
QString MoneyToChinese(Money value)
{
    const QString digits = twoDecimalDigits(value);
    // The last two digits are jiao and fen. Leading zeros are then stripped from the yuan part, so
    // for 0.05 it is empty.
    const int jiao = digits[digits.size() - 2].unicode() - '0';
    const int fen = digits[digits.size() - 1].unicode() - '0';
    QString whole = digits.left(digits.size() - 2);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    static const QStringList groupUnits = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万亿")};
    static const QString placeUnits = QStringLiteral(" 拾佰仟");
    QString result;
    bool zeroPending = false;
    for (int i = 0; i < whole.size(); ++i) {
        // Places count from the right: 0 is units, 4 the 万 position, 8 the 亿 position.
        const int place = whole.size() - 1 - i;
        const int d = whole[i].unicode() - '0';
        // A zero is not written at once. One 零 goes before the next non-zero digit, so 1001 reads
        // 壹仟零壹.
        if (d == 0) {
            zeroPending = true;
        } else {
            if (zeroPending)
                result += u'零';
            zeroPending = false;
            result += kNumerals[d];
            if (place % 4)
                result += placeUnits[place % 4];
        }
        // A group's name follows it unless the whole group is zero.
        if (place % 4 == 0 && place > 0) {
            // Up to four digits ending here form the group. For 100000000 the 亿 group is named,
            // but the all-zero 万 group is not, giving 壹亿元整.
            const int from = std::max(0, i - 3);
            if (whole.mid(from, i - from + 1).count(QLatin1Char('0')) != i - from + 1) {
                result += groupUnits[place / 4];
                zeroPending = false; // zeros closing a group are not read
            }
        }
    }
    if (!whole.isEmpty())
        result += u'元';
    // 0.00 reads 零元整, and whole yuan with no cents end in 整.
    if (jiao == 0 && fen == 0) {
        result += whole.isEmpty() ? QStringLiteral("零元整") : QStringLiteral("整");
    } else {
        if (jiao > 0)
            result += kNumerals[jiao] + QStringLiteral("角");
        else if (!whole.isEmpty())
            result += u'零';
        if (fen > 0)
            result += kNumerals[fen] + QStringLiteral("分");
    }
    // 负 is added only when something non-zero was written, so an amount rounding to 0.00 gives an
    // unsigned 零元整.
    return value.isNegative() && (jiao || fen || !whole.isEmpty()) ? QStringLiteral("负") + result : result;
}

QString MoneyToChinese(double value)
{
    return MoneyToChinese(fromDouble(value));
}

QString DigitsToChinese(Money value, int blankCount)
{
    const QString digits = twoDecimalDigits(value);
    // A negative blankCount counts as none.
    const QString gap(std::max(blankCount, 0), QLatin1Char(' '));
    QString result;
    for (QChar d : digits)
        result += kNumerals[d.unicode() - '0'] + gap;
    // As in MoneyToChinese, an amount whose digits are all zero gets no 负.
    return value.isNegative() && digits.count(QLatin1Char('0')) != digits.size() ? QStringLiteral("负") + result : result;
}

QString DigitsToChinese(double value, int blankCount)
{
    return DigitsToChinese(fromDouble(value), blankCount);
}

QString QuotedStr(const QString &text)
{
    QString t = text;
    // Doubling each quote keeps the text one literal: it's becomes 'it''s'.
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString GetFileVersion4()
{
    QStringList parts = QStringLiteral(LANHE_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

QString GetFileVersion2()
{
    return GetFileVersion4().section(QLatin1Char('.'), 0, 1);
}
