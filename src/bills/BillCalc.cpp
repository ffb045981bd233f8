/*
 * Implements the delivery bill's arithmetic on Money values held as ten-thousandths. roundDiv and
 * fromUnits do the single rounding behind MulRound and DivRound, and the row steps (RecalcRow
 * forward, BackwardRow backward) and the totals build on those two. Row steps read cells through
 * read, so a blank or unreadable cell makes a row incomplete rather than raising. CheckBill turns
 * the form texts into a Bill strictly, then CheckRange recomputes the stored products and totals.
 */
#include "BillCalc.h"
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {
// Indexed by a decimal count from 0 to 4; callers clamp through clampDecimals first, so fromUnits'
// index 4 - d stays inside the table.
constexpr qint64 kPow10[] = {1, 10, 100, 1000, 10000};

int clampDecimals(int d) { return d < 0 ? 0 : (d > 4 ? 4 : d); }

// n / d rounded half away from zero; raises on overflow.
qint64 roundDiv(__int128 n, __int128 d)
{
    // The sign is set aside and the division done on magnitudes, so rounding is half away from
    // zero for both signs: -7 / 2 gives 3 rem 1, 1 × 2 ≥ 2 rounds to 4, so -4.
    const bool neg = (n < 0) != (d < 0);
    if (n < 0) n = -n;
    if (d < 0) d = -d;
    __int128 q = n / d;
    if ((n % d) * 2 >= d)
        ++q;
    if (q > __int128(std::numeric_limits<qint64>::max()))
        throw std::overflow_error("金额超出范围");
    return qint64(neg ? -q : q);
}

// A count of 10^-d units as ten-thousandths.
Money fromUnits(qint64 q, int d)
{
    qint64 r;
    // Scales a count of 10^-d units up to ten-thousandths: 247 hundredths (d = 2) times 100 is raw
    // 24700, that is 2.47.
    if (__builtin_mul_overflow(q, kPow10[4 - d], &r))
        throw std::overflow_error("金额超出范围");
    return Money::fromRaw(r);
}

// The value of a cell, or nullopt when blank or unreadable.
std::optional<Money> read(const QString &text)
{
    try {
        return Money::parse(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

const QString kIncomplete = QStringLiteral("表格中的商品资料填写不完整。如：数量、单价等商品信息");

QString lineOutOfRange(const QString &sh) { return QStringLiteral("第%1行金额超出范围，请修改该行的数量或单价。").arg(sh); }
} // namespace

Money MulRound(Money a, Money b, int decimals)
{
    // Example at d = 2: 1.2345 × 2 is raw 12345 × 20000 = 246900000; the divisor 10^8 / 100 = 10^6
    // gives 246.9, rounded to 247 hundredths, so 2.47.
    const int d = clampDecimals(decimals);
    // a·b has eight decimals; keep d of them, then scale back to four.
    const qint64 q = roundDiv(__int128(a.raw()) * b.raw(), __int128(Money::Scale) * Money::Scale / kPow10[d]);
    return fromUnits(q, d);
}

Money DivRound(Money a, Money b, int decimals)
{
    if (b.isZero())
        throw std::domain_error("除数为零");
    const int d = clampDecimals(decimals);
    // The raw scales of a and b cancel, so multiplying by 10^d yields 10^-d units: 10 ÷ 3 at d = 2
    // is 100000 × 100 / 30000 = 333.33, rounded to 333, so 3.33.
    const qint64 q = roundDiv(__int128(a.raw()) * kPow10[d], b.raw());
    return fromUnits(q, d);
}

Money DiscountedPrice(Money price, Money rate, const BillFormats &f)
{
    return MulRound(price, rate, Money::decimalsOfPattern(f.price));
}

Money LineAmount(Money qty, Money jkPrice, const BillFormats &f)
{
    return MulRound(qty, jkPrice, Money::decimalsOfPattern(f.money));
}

Money LineCost(Money cost, Money qty) { return MulRound(cost, qty, 4); }

bool BelowCost(const BillRow &row)
{
    // An unreadable price after discount or cost counts as not below cost, so a half-typed row is
    // not flagged.
    if (!IsFilled(row))
        return false;
    const auto price = read(row[ColJkPrice]), cost = read(row[ColCost]);
    return price && cost && *price < *cost;
}

bool IsFilled(const BillRow &row) { return !blank(row[ColCode]); }

bool RecalcRow(BillRow &row, const BillFormats &f)
{
    if (!IsFilled(row))
        return false;
    const auto qty = read(row[ColQty]), price = read(row[ColPrice]), rate = read(row[ColRate]);
    if (!qty || !price || !rate)
        return false;
    try {
        const Money jk = DiscountedPrice(*price, *rate, f);
        const QString jkText = jk.format(f.price);
        // The amount multiplies the price as shown.
        const Money amount = LineAmount(*qty, Money::parse(jkText).value_or(jk), f);
        // Cells are written only after both products succeeded; on failure the old price after
        // discount stays and only the amount cell changes.
        row[ColJkPrice] = jkText;
        row[ColAmount] = amount.format(f.money);
        return true;
    } catch (const std::exception &) {
        row[ColAmount] = OutOfRangeText; // never the amount of the values before
        return false;
    }
}

bool RowOutOfRange(const BillRow &row, const BillFormats &f)
{
    if (!IsFilled(row))
        return false;
    // Repeats RecalcRow's chain, including the round trip through the shown price text, without
    // writing; the cost product is checked only when the cost cell is readable.
    const auto qty = read(row[ColQty]), price = read(row[ColPrice]), rate = read(row[ColRate]);
    if (!qty || !price || !rate)
        return false;
    try {
        const Money jk = DiscountedPrice(*price, *rate, f);
        LineAmount(*qty, Money::parse(jk.format(f.price)).value_or(jk), f);
        if (const auto cost = read(row[ColCost]))
            LineCost(*cost, *qty);
        return false;
    } catch (const std::exception &) {
        return true;
    }
}

std::optional<RangeTrouble> CheckRange(const Bill &bill)
{
    for (int i = 0; i < bill.lines.size(); ++i) {
        const BillLine &l = bill.lines[i];
        try {
            // Checks the stored values at four decimals, not the display formats; results are
            // discarded, only a raised exception counts.
            MulRound(l.qty, l.jkPrice, 4);
            LineCost(l.cost, l.qty);
        } catch (const std::exception &) {
            return RangeTrouble{i, lineOutOfRange(QString::number(l.sh))};
        }
    }
    try {
        // Each sum is evaluated only for the exception it may raise; the last covers a receivable
        // minus collected amount too large to hold.
        bill.totalQty();
        bill.receivable();
        bill.receivable() - bill.head.getedMoney;
    } catch (const std::exception &) {
        return RangeTrouble{-1, QStringLiteral("单据合计金额超出范围，请把商品分开录入多张单据。")};
    }
    return std::nullopt;
}

bool BackwardRow(BillRow &row, const BillFormats &f)
{
    if (!IsFilled(row) || blank(row[ColPrice]))
        return false;
    auto qty = read(row[ColQty]), rate = read(row[ColRate]);
    const auto amount = read(row[ColAmount]);
    if (!qty || !rate || !amount)
        return false;
    try {
        const int pd = Money::decimalsOfPattern(f.price);
        // A zero quantity or rate would make DivRound raise, so each is replaced by 1 and, once
        // both divisions succeed, written back into its cell.
        const bool oneQty = qty->isZero(), oneRate = rate->isZero();
        if (oneQty)
            qty = Money::fromInt(1);
        if (oneRate)
            rate = Money::fromInt(1);
        // Example with a two-decimal price format: amount 100, quantity 3, rate 0.8 gives 33.33
        // after discount, then 33.33 ÷ 0.8 = 41.6625, so unit price 41.66.
        const Money jk = DivRound(*amount, *qty, pd);
        const Money price = DivRound(jk, *rate, pd);
        if (oneQty)
            row[ColQty] = qty->format(f.qty);
        if (oneRate)
            row[ColRate] = QStringLiteral("1");
        row[ColJkPrice] = jk.format(f.price);
        row[ColPrice] = price.format(f.price);
        return true;
    } catch (const std::exception &) {
        // Both divisions happen before any write, so a failure leaves the row untouched.
        return false;
    }
}

BillTotals SumRows(const QVector<BillRow> &rows, const QString &yhText, const BillFormats &f)
{
    BillTotals t;
    for (const BillRow &row : rows) {
        if (!IsFilled(row) || blank(row[ColPrice]))
            continue;
        const auto qty = read(row[ColQty]), amount = read(row[ColAmount]);
        if (!qty || !amount)
            continue;
        try {
            t.qty += *qty;
            t.money += *amount;
        } catch (const std::exception &) {
        }
    }
    t.yh = read(yhText).value_or(Money());
    try {
        // The discount is subtracted from the total as shown, rounded to the money format, not
        // from the unrounded sum; if that raises, the receivable is 0.
        t.ys = Money::parse(t.money.format(f.money)).value_or(t.money) - t.yh;
    } catch (const std::exception &) {
        t.ys = Money();
    }
    t.qtyText = t.qty.format(f.qty);
    t.moneyText = t.money.format(f.money);
    t.ysText = t.ys.format(f.money);
    return t;
}

BillTotals RecalcBill(QVector<BillRow> &rows, const QString &yhText, const BillFormats &f)
{
    // Each row's result is ignored: incomplete rows keep their old cells and still reach SumRows.
    for (BillRow &row : rows)
        RecalcRow(row, f);
    return SumRows(rows, yhText, f);
}

Money Bill::totalQty() const
{
    Money m;
    for (const BillLine &l : lines)
        m += l.qty;
    return m;
}

Money Bill::totalMoney() const
{
    Money m;
    for (const BillLine &l : lines)
        m += l.amount;
    return m;
}

void SplitCustomer(const QString &text, QString *code, QString *name)
{
    // Example: "K001)Acme" gives code K001 and name Acme; without ")" the whole text is the code
    // and the name is empty.
    const int p = text.indexOf(QLatin1Char(')'));
    *code = (p < 0 ? text : text.left(p)).trimmed();
    *name = (p < 0 ? QString() : text.mid(p + 1)).trimmed();
}

BillCheck CheckBill(const BillEntry &entry, Bill *bill)
{
    BillCheck c;
    auto fail = [&c](BillCheck::Target t, const QString &msg, int row = -1, int col = -1) {
        c.target = t;
        c.message = msg;
        c.row = row;
        c.col = col;
        return c;
    };
    if (blank(entry.head.handler))
        return fail(BillCheck::Handler, QStringLiteral("请选择经手人。"));
    if (blank(entry.customer))
        return fail(BillCheck::Customer, QStringLiteral("请选择客户。"));
    Bill b;
    b.head = entry.head;
    SplitCustomer(entry.customer, &b.head.cusCode, &b.head.cusName);
    const struct { const QString &text; Money *to; BillCheck::Target target; const char *caption; } boxes[] = {
        {entry.wlMoney, &b.head.wlMoney, BillCheck::WlMoney, "运输费用"},
        {entry.yhMoney, &b.head.yhMoney, BillCheck::YhMoney, "优惠金额"},
        {entry.getedMoney, &b.head.getedMoney, BillCheck::GetedMoney, "收款金额"},
    };
    for (const auto &box : boxes) {
        // A blank box stores 0; a non-blank unreadable one fails and names the box.
        if (blank(box.text)) {
            *box.to = Money();
            continue;
        }
        const auto v = read(box.text);
        if (!v)
            return fail(box.target, QStringLiteral("%1不是有效的金额。").arg(QString::fromUtf8(box.caption)));
        *box.to = *v;
    }
    QVector<int> rowOf; // the grid row of each line
    for (int r = 0; r < entry.rows.size(); ++r) {
        const BillRow &row = entry.rows[r];
        if (!IsFilled(row))
            continue;
        // Required texts are checked before the out-of-range marker, so a row with a blank cell
        // reports incomplete first.
        for (int col : {ColName, ColQty, ColPrice, ColRate, ColJkPrice, ColAmount})
            if (blank(row[col]))
                return fail(BillCheck::Grid, kIncomplete, r, col);
        if (row[ColAmount].trimmed() == OutOfRangeText)
            return fail(BillCheck::Grid, lineOutOfRange(row[ColSh].trimmed()),
                        r, ColQty);
        BillLine l;
        Money *numbers[] = {&l.qty, &l.price, &l.rate, &l.jkPrice, &l.amount};
        // Relies on ColQty to ColAmount being consecutive in BillCol, so col - ColQty indexes
        // numbers in the same order.
        for (int col = ColQty; col <= ColAmount; ++col) {
            const auto v = read(row[col]);
            if (!v)
                return fail(BillCheck::Grid, kIncomplete, r, col);
            *numbers[col - ColQty] = *v;
        }
        if (!blank(row[ColCost])) {
            const auto v = read(row[ColCost]);
            if (!v)
                return fail(BillCheck::Grid, kIncomplete, r, ColCost);
            l.cost = *v;
        }
        bool ok = false;
        // A line number that is not an integer falls back to the one-based grid row.
        l.sh = row[ColSh].trimmed().toInt(&ok);
        if (!ok)
            l.sh = r + 1;
        l.code = row[ColCode].trimmed();
        l.name = row[ColName].trimmed();
        l.kg = row[ColKg].trimmed();
        l.unit = row[ColUnit].trimmed();
        l.barcode = row[ColBarcode].trimmed();
        l.brand = row[ColBrand].trimmed();
        l.color = row[ColColor].trimmed();
        l.note = row[ColNote].trimmed();
        b.lines.append(l);
        rowOf.append(r);
    }
    if (b.lines.isEmpty())
        return fail(BillCheck::Grid, kIncomplete);
    // rowOf turns CheckRange's line index back into a grid row; a problem in the totals leaves row
    // and col at -1.
    if (const auto trouble = CheckRange(b))
        return fail(BillCheck::Grid, trouble->message, trouble->line < 0 ? -1 : rowOf[trouble->line],
                    trouble->line < 0 ? -1 : ColQty);
    if (bill)
        *bill = std::move(b);
    return c;
}

PriceChoice ChoosePrice(const std::optional<QString> &level, const GoodsPrices &g, int sxPrice,
                        const std::optional<Money> &lastPrice, const BillFormats &f)
{
    PriceChoice p;
    p.price = StoredText(g.outPrice, QStringLiteral("0."));
    if (level) {
        const QString lv = level->trimmed();
        const bool two = lv == QStringLiteral("送货单价二"), three = lv == QStringLiteral("送货单价三");
        if (two || three) {
            // An empty level field keeps the out price; a non-empty unreadable one clears the
            // price, and the early return skips the last-price rule.
            const QString text = (two ? g.field1 : g.field2).trimmed();
            if (!text.isEmpty()) {
                const auto v = read(text);
                if (!v) {
                    p.price.clear();
                    p.error = QStringLiteral("商品“%1”的%2“%3”不是有效的价格。").arg(g.code, lv, text);
                    return p;
                }
                p.price = v->format(f.price);
            }
        }
    }
    // SXPrice 2 or 3 with a last price replaces both the out price and any level price.
    if ((sxPrice == 2 || sxPrice == 3) && lastPrice)
        p.price = lastPrice->format(f.price);
    return p;
}

