#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// Exact money, prices, quantities and rates: a signed 64-bit count of ten-thousandths.
// Values never pass through floating point on their way to or from the database.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(qint64 raw) { Money m; m.m_raw = raw; return m; }
    static Money fromInt(qint64 units);

    // Parses "12", "-12.3456", "+0.5", " 1,234.50 " (thousands separators allowed).
    // More than four decimals are rounded half away from zero. Empty or bad text gives nullopt.
    static std::optional<Money> parse(const QString &text);
    // Like parse, but raises std::overflow_error / std::invalid_argument on bad input.
    static Money fromText(const QString &text);

    qint64 raw() const { return m_raw; }
    bool isZero() const { return m_raw == 0; }
    bool isNegative() const { return m_raw < 0; }

    // Rounds half away from zero to the given number of decimals (0 to 4).
    Money rounded(int decimals) const;
    // Formats with a display pattern "0." followed by 0 to 4 zeros ("0.", "0.00", "0.0000");
    // "0" alone is taken as no decimals. Rounding is half away from zero.
    QString format(const QString &pattern) const;
    QString format(int decimals) const;
    // The full value with four decimals, e.g. "-12.3400"; safe to put into SQL text.
    QString toString() const;
    double toDouble() const { return double(m_raw) / Scale; }

    static int decimalsOfPattern(const QString &pattern);

    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator-() const { return fromRaw(-m_raw); }
    Money &operator+=(Money o) { *this = *this + o; return *this; }
    Money &operator-=(Money o) { *this = *this - o; return *this; }
    // Product of two fixed-point values, rounded half away from zero to four decimals.
    Money operator*(Money o) const;
    // Quotient rounded half away from zero to four decimals; division by zero raises.
    Money operator/(Money o) const;
    auto operator<=>(const Money &) const = default;

private:
    qint64 m_raw = 0;
};

// A text for a stored value that keeps every non-zero digit: the format when it shows the value
// exactly, else the value with as many decimals as it needs (2.5 under "0." gives "2.5").
QString StoredText(Money v, const QString &pattern);

// A number typed into a cell or box, as it is kept: full-width digits, sign and point read as
// their ordinary forms, thousands separators only in groups of three ("1,234.5"), "-0" as "0",
// more decimals than `decimals` rounded half away from zero ("0.00001" with 4 gives "0.0000").
// Empty text is an empty cell. nullopt for anything else ("1e20", "12abc", "1,2", out of range).
std::optional<QString> ReadTypedNumber(const QString &typed, int decimals);
// The hint shown where such a text cannot be read.
extern const QString TypedNumberHint;
