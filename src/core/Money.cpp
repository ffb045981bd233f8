/*
 * Implements the fixed-point arithmetic of Money and the text conversions around it. Products,
 * quotients and rounding pass through divRound on 128-bit intermediates, and sums pass through
 * checkedAdd, so a result outside the 64-bit range raises std::overflow_error instead of wrapping.
 * parse reads text digit by digit straight into the raw count. format, StoredText and
 * ReadTypedNumber turn the count back into text; ReadTypedNumber first checks input against a
 * stricter shape and then reuses parse and format.
 */
#include "Money.h"
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {
// Indexed by 4 - decimals to get the raw size of the last shown digit: 2 decimals give 100.
constexpr qint64 kPow10[] = {1, 10, 100, 1000, 10000};

qint64 checkedAdd(qint64 a, qint64 b)
{
    qint64 r;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("金额超出范围");
    return r;
}

// a / b rounded half away from zero, for a 128-bit numerator.
qint64 divRound(__int128 a, __int128 b)
{
    if (b == 0)
        throw std::domain_error("除数为零");
    bool neg = (a < 0) != (b < 0);
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    __int128 q = a / b, r = a % b;
    // A half rounds up on the magnitude, so ties move away from zero: 25/10 gives 3 and -25/10
    // gives -3.
    if (r * 2 >= b)
        ++q;
    // The negative range reaches one further than the positive one.
    const __int128 limit = __int128(std::numeric_limits<qint64>::max()) + (neg ? 1 : 0);
    if (q > limit)
        throw std::overflow_error("金额超出范围");
    return qint64(neg ? -q : q);
}
} // namespace

Money Money::fromInt(qint64 units)
{
    qint64 r;
    // units times 10000 must fit in 64 bits, so any magnitude above 922337203685477 raises.
    if (__builtin_mul_overflow(units, Scale, &r))
        throw std::overflow_error("金额超出范围");
    return fromRaw(r);
}

namespace {
// Only the digits 0 to 9 count: other scripts' digits are no number the caller could see.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}

std::optional<Money> Money::parse(const QString &input)
{
    QString t = input.trimmed();
    // Commas are dropped wherever they stand, so parse reads "1,2" as 12.
    t.remove(QLatin1Char(','));
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        i = 1;
    }
    __int128 intPart = 0;
    int intDigits = 0;
    for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++intDigits) {
        intPart = intPart * 10 + (t[i].unicode() - '0');
        // Stops as soon as the integer part alone is out of range, which also keeps the 128-bit
        // accumulator from overflowing on long digit runs.
        if (intPart > __int128(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        for (; i < t.size() && isAsciiDigit(t[i]); ++i) {
            int d = t[i].unicode() - '0';
            // Only the fifth decimal decides rounding; later digits are checked and then ignored,
            // so "0.00004999" gives 0.
            if (fracDigits < 4) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = d >= 5;
                ++fracDigits;
            }
        }
    }
    // Rejects trailing text and a sign or point with no digits ("-", "."), while "5." and ".5"
    // pass.
    if (i != t.size() || (intDigits == 0 && fracDigits == 0))
        return std::nullopt;
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    // "1.23456": intPart 1, frac 2345, and the fifth digit 6 rounds up, so raw is 10000 + 2345 + 1
    // = 12346.
    __int128 raw = intPart * Scale + frac + (roundUp ? 1 : 0);
    // "-922337203685477.5808" parses, but the same text without the sign does not.
    if (raw > __int128(std::numeric_limits<qint64>::max()) + (neg ? 1 : 0))
        return std::nullopt;
    return fromRaw(qint64(neg ? -raw : raw));
}

Money Money::fromText(const QString &text)
{
    auto m = parse(text);
    if (!m)
        throw std::invalid_argument(QStringLiteral("“%1”不是有效的数值").arg(text).toStdString());
    return *m;
}

Money Money::rounded(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    qint64 unit = kPow10[4 - decimals];
    // Raw 12350 to 2 decimals: with unit 100, 123.5 rounds to 124, giving raw 12400 (1.24).
    return fromRaw(divRound(m_raw, unit) * unit);
}

int Money::decimalsOfPattern(const QString &pattern)
{
    const int dot = pattern.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    return std::clamp(int(pattern.size() - dot - 1), 0, 4);
}

QString Money::format(const QString &pattern) const
{
    return format(decimalsOfPattern(pattern));
}

QString Money::format(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    // Rounded in 128 bits, so that the ends of the range format without overflow.
    const bool neg = m_raw < 0;
    const __int128 unit = kPow10[4 - decimals];
    // Rounds the magnitude and then splits it: raw -12345 with 2 decimals gives 12300, whole part
    // 1, fraction "2300" cut to "23", and so "-1.23".
    const __int128 a = ((neg ? -__int128(m_raw) : __int128(m_raw)) + unit / 2) / unit * unit;
    QString s = QString::number(quint64(a / Scale));
    if (decimals > 0) {
        QString f = QStringLiteral("%1").arg(qint64(a % Scale), 4, 10, QLatin1Char('0'));
        s += QLatin1Char('.') + f.left(decimals);
    }
    // No minus sign when the value rounds to zero: raw -1 with 0 decimals gives "0".
    return neg && a != 0 ? QLatin1Char('-') + s : s;
}

QString Money::toString() const
{
    return format(4);
}

Money Money::operator+(Money o) const
{
    return fromRaw(checkedAdd(m_raw, o.m_raw));
}

Money Money::operator-(Money o) const
{
    if (o.m_raw == std::numeric_limits<qint64>::min())
        throw std::overflow_error("金额超出范围");
    return fromRaw(checkedAdd(m_raw, -o.m_raw));
}

Money Money::operator*(Money o) const
{
    // The raw product carries Scale twice, so one division removes it: 1.5 * 2 is 15000 * 20000 /
    // 10000 = 30000.
    return fromRaw(divRound(__int128(m_raw) * o.m_raw, Scale));
}

Money Money::operator/(Money o) const
{
    // The dividend is scaled up first so four decimals survive: 1 / 3 is 10000 * 10000 / 30000 =
    // 3333.33, rounded to 3333.
    return fromRaw(divRound(__int128(m_raw) * Scale, o.m_raw));
}

QString StoredText(Money v, const QString &pattern)
{
    const QString shown = v.format(pattern);
    // The display text is kept only when reading it back gives the same value; 1.2340 under "0.00"
    // shows "1.23", so the result is "1.234".
    if (Money::parse(shown) == v)
        return shown;
    QString t = v.toString();
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

const QString TypedNumberHint = QStringLiteral("不能识别为数字，请输入数字（如 12、1,234 或 0.5）");

std::optional<QString> ReadTypedNumber(const QString &typed, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    QString t;
    for (QChar c : typed) {
        const char16_t u = c.unicode();
        // Maps U+FF01 to U+FF5E onto '!' to '~', so a full-width "１２" reads as "12".
        if (u >= 0xFF01 && u <= 0xFF5E) // full-width forms of ASCII
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
        t += c;
    }
    t = t.trimmed();
    if (t.isEmpty())
        return QString();
    static const QRegularExpression shape(
        QStringLiteral("^([+-]?)([0-9]{1,3}(?:,[0-9]{3})+|[0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2).remove(QLatin1Char(','));
    QString frac = m.captured(3);
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    // The digit just past the kept decimals decides rounding: "1.25" with 1 decimal keeps "2" and
    // rounds up.
    const bool roundUp = frac.size() > decimals && frac[decimals] >= QLatin1Char('5');
    const int shown = std::min<int>(frac.size(), decimals);
    frac.truncate(shown);
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    std::optional<Money> v = Money::parse(sign + (whole.isEmpty() ? QStringLiteral("0") : whole)
                                          + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac));
    if (!v)
        return std::nullopt;
    // Rounding moves one step of the last kept decimal away from zero: for "1.25" the step is
    // 1000, and raw 12000 becomes 13000, "1.3".
    if (roundUp) {
        static constexpr qint64 unit[] = {10000, 1000, 100, 10, 1};
        const qint64 step = unit[decimals];
        if ((v->raw() >= 0 && v->raw() > std::numeric_limits<qint64>::max() - step)
            || (v->raw() < 0 && v->raw() < std::numeric_limits<qint64>::min() + step))
            return std::nullopt;
        *v = Money::fromRaw(v->raw() + (sign.isEmpty() ? step : -step));
    }
    // Formatted with no more decimals than were typed, so "1.5" with 4 decimals stays "1.5".
    return v->format(shown);
}
