#pragma once
#include "core/Money.h"
#include <QDate>
#include <QString>
#include <QVector>
#include <array>
#include <optional>

// The delivery bill's arithmetic on the texts of its grid and boxes, widget-free. Every value is
// a Money (exact ten-thousandths); products and quotients are rounded once, half away from zero,
// to the decimals of the display format they are shown with.

// Grid columns of a bill line.
enum BillCol {
    ColSh = 0, ColCode, ColName, ColKg, ColUnit, ColBarcode, ColBrand, ColColor,
    ColQty, ColPrice, ColRate, ColJkPrice, ColAmount, ColNote, ColCost, BillColCount
};

// The texts of one grid row, as shown.
using BillRow = std::array<QString, BillColCount>;

// Display patterns ("0.", "0.00", ... "0.0000") of the FloatSet settings.
struct BillFormats
{
    QString price = QStringLiteral("0.00");
    QString qty = QStringLiteral("0.00");
    QString money = QStringLiteral("0.00");
};

// a × b rounded once to the given decimals (0 to 4).
Money MulRound(Money a, Money b, int decimals);
// a ÷ b rounded once to the given decimals; raises std::domain_error when b is zero.
Money DivRound(Money a, Money b, int decimals);

// Price after discount: price × rate, rounded to the price format.
Money DiscountedPrice(Money price, Money rate, const BillFormats &f);
// Line amount: quantity × the rounded price after discount, rounded to the money format.
Money LineAmount(Money qty, Money jkPrice, const BillFormats &f);
// Cost of a line: cost price × quantity, to four decimals.
Money LineCost(Money cost, Money qty);


// A line counts when its goods code (column 1) is not blank.
bool IsFilled(const BillRow &row);

// A filled line sold below cost: its price after discount (column 11) is lower than the cost
// price (column 14), both readable.
bool BelowCost(const BillRow &row);

// Forward step of one row: when goods, quantity, price and rate are readable, writes the price
// after discount (column 11) and the amount (column 12) and returns true. Otherwise the row is
// incomplete: nothing is written and false returned. A row whose product cannot be held gets
// OutOfRangeText as its amount (never the old amount) and false. Never raises.
bool RecalcRow(BillRow &row, const BillFormats &f);

// Shown in the amount cell of a line whose quantity × price cannot be held.
inline const QString OutOfRangeText = QStringLiteral("超出范围");

// Goods, quantity, price and rate readable, but the price after discount, the amount or the
// line's cost too large to be stored.
bool RowOutOfRange(const BillRow &row, const BillFormats &f);

// Backward step, for the one row whose amount the user has just typed: quantity 0 becomes 1 and
// rate 0 becomes 1; price after discount = amount ÷ quantity, unit price = that rounded price ÷
// rate, both in the price format. The amount text stays as typed. Returns false (nothing
// written) when goods, quantity, price, rate or amount is blank or unreadable. Never raises.
bool BackwardRow(BillRow &row, const BillFormats &f);

struct BillTotals
{
    Money qty, money, yh, ys;
    QString qtyText, moneyText, ysText;
};

// Sums the rows whose goods, quantity, price and amount are readable; receivable = total −
// discount amount (unreadable discount counts as 0).
BillTotals SumRows(const QVector<BillRow> &rows, const QString &yhText, const BillFormats &f);

// Forward step over every row, then the totals. Never raises.
BillTotals RecalcBill(QVector<BillRow> &rows, const QString &yhText, const BillFormats &f);

// One stored line, read strictly from a row.
struct BillLine
{
    int sh = 0;
    QString code, name, kg, unit, barcode, brand, color, note;
    Money qty, price, rate, jkPrice, amount, cost;
};

// The header of a bill. Totals are not kept here: storage derives them from the lines.
struct BillHeader
{
    QString billCode; // empty for a new bill
    QString myCode;
    QDate date;
    QString handler, cusCode, cusName, cusAddr, cusPhone, cusMan;
    QString orderNo, invoiceNo, moneyType, shType, carNo, note;
    Money wlMoney, yhMoney, getedMoney;
    // The change stamp the bill had when it was opened (-1: not known); saving an edited bill
    // is refused once another user's write has moved it.
    int stamp = -1;
};

struct Bill
{
    BillHeader head;
    QVector<BillLine> lines;

    Money totalQty() const;
    Money totalMoney() const;
    Money receivable() const { return totalMoney() - head.yhMoney; }
};

// What the form shows, as texts: the header (its money fields are ignored), the customer box
// "code)name", the three money boxes and the grid rows.
struct BillEntry
{
    BillHeader head;
    QString customer;
    QString wlMoney, yhMoney, getedMoney;
    QVector<BillRow> rows;
};

struct BillCheck
{
    enum Target { None, Handler, Customer, WlMoney, YhMoney, GetedMoney, Grid };
    Target target = None;
    int row = -1; // index into rows, -1 when the grid holds no line at all
    int col = -1;
    QString message;
    bool ok() const { return target == None; }
};

// The first line (in order) or total of a bill that cannot be stored: quantity × price after
// discount, cost price × quantity, or a sum beyond the range of the stored decimals. Never raises.
struct RangeTrouble
{
    int line = -1; // index into bill.lines; -1 for the bill's totals
    QString message;
};
std::optional<RangeTrouble> CheckRange(const Bill &bill);

// The strict check before saving. On success fills bill (when given) with the lines in grid order
// and the customer split at the first ")". Blank money boxes count as 0.
BillCheck CheckBill(const BillEntry &entry, Bill *bill = nullptr);

// The parts of the customer box before and after the first ")".
void SplitCustomer(const QString &text, QString *code, QString *name);

// Price rule for a new line of a delivery or return bill.
struct GoodsPrices
{
    QString code;
    Money outPrice;
    QString field1, field2; // 送货单价二, 送货单价三 as stored (text)
};

struct PriceChoice
{
    QString price;  // text for the price cell; empty on error
    QString error;  // Chinese message when a level price is unreadable
    bool ok() const { return error.isEmpty(); }
};

// level: the customer's CUSFIELD1 (nullopt when the customer was not found); lastPrice: the price
// after discount of the last line the SXPrice setting looks at (nullopt when none).
PriceChoice ChoosePrice(const std::optional<QString> &level, const GoodsPrices &g, int sxPrice,
                        const std::optional<Money> &lastPrice, const BillFormats &f);
