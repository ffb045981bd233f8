/*
 * Table-driven tests of the bill calculation functions. They cover forward recalculation of a row
 * from quantity, price and rate, and backward derivation from a typed amount. They also cover bill
 * totals after a discount, the entry check that turns grid rows into a Bill, out-of-range amounts,
 * stored number text, the price chosen for a customer level, and the reading of typed numbers.
 * Rows come from line and patterns from formats. Each case compares cell texts, so an expected
 * string fixes both the value and its number of decimals.
 */
#include "bills/BillCalc.h"
#include <QTest>
#include "TestMain.h"

namespace {
// A grid row with serial 1 and a fixed code and name, plus the given quantity, price, rate and
// amount texts. An omitted amount leaves the cell empty for the calculation to fill.
BillRow line(const QString &qty, const QString &price, const QString &rate, const QString &amount = QString())
{
    BillRow r;
    r[ColSh] = QStringLiteral("1");
    r[ColCode] = QStringLiteral("S1");
    r[ColName] = QStringLiteral("螺丝钉");
    r[ColQty] = qty;
    r[ColPrice] = price;
    r[ColRate] = rate;
    r[ColAmount] = amount;
    return r;
}

BillFormats formats(const QString &price, const QString &qty, const QString &money)
{
    BillFormats f;
    f.price = price;
    f.qty = qty;
    f.money = money;
    return f;
}
}

class TestBillCalc : public QObject
{
    Q_OBJECT
private slots:
    void forward_data();
    void forward();
    void backward_data();
    void backward();
    void backwardOnlyForTheEditedRow();
    void unreadableTextNeverRaises();
    void totalsOverAllRows();
    void check_data();
    void check();
    void overflowShowsInTheCell();
    void storedTextKeepsDigits_data();
    void storedTextKeepsDigits();
    void priceRule_data();
    void priceRule();
    void typedNumber_data();
    void typedNumber();
};

void TestBillCalc::forward_data()
{
    QTest::addColumn<QString>("priceFormat");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("jkPrice");
    QTest::addColumn<QString>("amount");
    QTest::newRow("discount 0.8") << "0.00" << "3" << "10" << "0.8" << "8.00" << "24.00";
    // jkPrice is price times rate rounded to the price pattern, and the amount is quantity times
    // that rounded jkPrice. Here 10 × 0.3333 shows as 3.33, and 3 × 3.33 = 9.99 rather than 10.00.
    QTest::newRow("rounded price multiplied") << "0.00" << "3" << "10" << "0.3333" << "3.33" << "9.99";
    // 0.9899 × 0.5 = 0.49495 rounds straight to 0.49. Rounding first to 0.4950 and then to two
    // places would give 0.50.
    QTest::newRow("rounded once, not twice") << "0.00" << "1" << "0.9899" << "0.5" << "0.49" << "0.49";
    // 0.005 rounds away from zero to 0.01. In the next row a negative quantity keeps the positive
    // jkPrice and makes the amount -0.01.
    QTest::newRow("half away from zero") << "0.00" << "1" << "0.01" << "0.5" << "0.01" << "0.01";
    QTest::newRow("return, negative quantity") << "0.00" << "-1" << "0.01" << "0.5" << "0.01" << "-0.01";
    QTest::newRow("negative quantity") << "0.00" << "-2" << "10" << "0.8" << "8.00" << "-16.00";
    QTest::newRow("large") << "0.00" << "100000" << "100000" << "1" << "100000.00" << "10000000000.00";
    // Four price decimals keep the price 0.0001, but the amount uses the money pattern 0.00. So 1
    // × 0.0001 is 0.00, while 5000 × 0.0001 is 0.50.
    QTest::newRow("smallest price") << "0.0000" << "1" << "0.0001" << "1" << "0.0001" << "0.00";
    QTest::newRow("smallest price, many") << "0.0000" << "5000" << "0.0001" << "1" << "0.0001" << "0.50";
    // Pattern "0." keeps no decimals, so 10 × 0.35 = 3.5 becomes 4 and the amount is 3 × 4 =
    // 12.00.
    QTest::newRow("no decimals") << "0." << "3" << "10" << "0.35" << "4" << "12.00";
    // 3 × 3.3330 = 9.999, which rounds to 10.00 at two decimals.
    QTest::newRow("four decimals") << "0.0000" << "3" << "10" << "0.3333" << "3.3330" << "10.00";
    QTest::newRow("quantity zero") << "0.00" << "0" << "10" << "1" << "10.00" << "0.00";
}

void TestBillCalc::forward()
{
    QFETCH(QString, priceFormat);
    QFETCH(QString, qty);
    QFETCH(QString, price);
    QFETCH(QString, rate);
    BillRow r = line(qty, price, rate);
    // Quantity and money stay at two decimals; only the price pattern varies by row.
    QVERIFY(RecalcRow(r, formats(priceFormat, QStringLiteral("0.00"), QStringLiteral("0.00"))));
    QTEST(r[ColJkPrice], "jkPrice");
    QTEST(r[ColAmount], "amount");
    QCOMPARE(r[ColPrice], price); // inputs untouched
    QCOMPARE(r[ColQty], qty);
}

void TestBillCalc::backward_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("qty");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("newQty");
    QTest::addColumn<QString>("newRate");
    QTest::addColumn<QString>("jkPrice");
    QTest::addColumn<QString>("price");
    // From the typed amount, jkPrice is amount divided by quantity and price is jkPrice divided by
    // rate: 100 / 4 = 25.00 and 25 / 0.5 = 50.00.
    QTest::newRow("amount typed") << "100" << "4" << "0.5" << "4" << "0.5" << "25.00" << "50.00";
    // A zero quantity or rate is replaced by 1 and written back. The quantity comes back as
    // "1.00", but the rate as "1", and the whole 100 becomes the jkPrice.
    QTest::newRow("quantity 0 becomes 1") << "100" << "0" << "0.5" << "1.00" << "0.5" << "100.00" << "200.00";
    QTest::newRow("rate 0 becomes 1") << "30" << "2" << "0" << "2" << "1" << "15.00" << "15.00";
    // 100 / 3 is rounded to 33.33 first, and the price 33.33 / 0.3333 = 100.00 is taken from that
    // rounded value.
    QTest::newRow("rounded price divided") << "100" << "3" << "0.3333" << "3" << "0.3333" << "33.33" << "100.00";
    QTest::newRow("return") << "-50" << "-2" << "1" << "-2" << "1" << "25.00" << "25.00";
    // 0.0001 / 3 rounds to 0.00, so both prices become 0.00 while the amount keeps the typed
    // 0.0001.
    QTest::newRow("small") << "0.0001" << "3" << "1" << "3" << "1" << "0.00" << "0.00";
}

void TestBillCalc::backward()
{
    QFETCH(QString, amount);
    QFETCH(QString, qty);
    QFETCH(QString, rate);
    // The starting price 7 does not enter the result. The default BillFormats gives the
    // two-decimal prices the rows expect.
    BillRow r = line(qty, QStringLiteral("7"), rate, amount);
    QVERIFY(BackwardRow(r, BillFormats()));
    QTEST(r[ColQty], "newQty");
    QTEST(r[ColRate], "newRate");
    QTEST(r[ColJkPrice], "jkPrice");
    QTEST(r[ColPrice], "price");
    // The typed amount stays exactly as typed and is not reformatted.
    QCOMPARE(r[ColAmount], amount);
}

// The amount typed into one row re-derives that row only; a later recalculation of the whole
// bill keeps every price and makes the amounts follow them.
void TestBillCalc::backwardOnlyForTheEditedRow()
{
    QVector<BillRow> rows{line(QStringLiteral("4"), QStringLiteral("10"), QStringLiteral("0.8"), QStringLiteral("32.00")),
                          line(QStringLiteral("3"), QStringLiteral("12.5"), QStringLiteral("1"), QStringLiteral("37.50"))};
    rows[1][ColAmount] = QStringLiteral("40");
    QVERIFY(BackwardRow(rows[1], BillFormats()));
    const BillTotals t = RecalcBill(rows, QStringLiteral("0.5"), BillFormats());
    QCOMPARE(rows[0][ColPrice], QStringLiteral("10"));
    QCOMPARE(rows[0][ColJkPrice], QStringLiteral("8.00"));
    // 40 / 3 gives jkPrice and price 13.33 at rate 1. RecalcBill then computes the amount forward
    // as 3 × 13.33 = 39.99, for totals of 32.00 + 39.99 = 71.99 and 71.49 after the 0.5 discount.
    QCOMPARE(rows[1][ColPrice], QStringLiteral("13.33"));
    QCOMPARE(rows[1][ColAmount], QStringLiteral("39.99"));
    QCOMPARE(t.moneyText, QStringLiteral("71.99"));
    QCOMPARE(t.ysText, QStringLiteral("71.49"));
    // Unchanged on a second pass: nothing drifts.
    const QVector<BillRow> before = rows;
    RecalcBill(rows, QStringLiteral("0.5"), BillFormats());
    QCOMPARE(rows, before);
}

void TestBillCalc::unreadableTextNeverRaises()
{
    // Each text is used as row 0's quantity, as row 1's price and as the discount. Whether
    // Money::parse reads a text decides which checks apply below.
    const QStringList bad{QStringLiteral("abc"), QStringLiteral("1e5"), QStringLiteral("--1"), QStringLiteral("1.2.3"),
                          QStringLiteral("99999999999999999999"), QStringLiteral("922337203685477")};
    for (const QString &b : bad) {
        QVector<BillRow> rows{line(b, QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("5.00")),
                              line(QStringLiteral("2"), b, QStringLiteral("1"), QStringLiteral("6.00")),
                              line(QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("6.00"))};
        // For the last text, row 1 gets quantity 100 instead of 2, so its price times quantity is
        // far larger.
        rows[1][ColQty] = b == QStringLiteral("922337203685477") ? QStringLiteral("100") : QStringLiteral("2");
        BillTotals t;
        try {
            t = RecalcBill(rows, b, BillFormats());
            // BackwardRow on row 0 may succeed only when the text parses as Money. Any exception
            // thrown by either call fails the case.
            QVERIFY2(!BackwardRow(rows[0], BillFormats()) || Money::parse(b), qPrintable(b));
        } catch (...) {
            QFAIL(qPrintable(QStringLiteral("raised on ") + b));
        }
        if (!Money::parse(b)) {
            QCOMPARE(rows[0][ColAmount], QStringLiteral("5.00")); // incomplete: left as it was
            QCOMPARE(t.moneyText, QStringLiteral("12.00"));       // discount unreadable: 0
            QCOMPARE(t.ysText, QStringLiteral("12.00"));
        }
        // Row 2 is fully readable and must come out the same whatever the other rows and the
        // discount hold.
        QCOMPARE(rows[2][ColAmount], QStringLiteral("6.00"));
    }
}

void TestBillCalc::totalsOverAllRows()
{
    QVector<BillRow> rows;
    // Every 50th row from index 7 is empty, 5 of the 250. The other 245 lines of 0.01 total 2.45,
    // or 1.95 after the 0.5 discount, and the empty rows get no amount.
    for (int i = 0; i < 250; ++i)
        rows.append(i % 50 == 7 ? BillRow() : line(QStringLiteral("1"), QStringLiteral("0.01"), QStringLiteral("1")));
    const BillTotals t = RecalcBill(rows, QStringLiteral("0.5"), BillFormats());
    QCOMPARE(t.qty, Money::fromInt(245));
    QCOMPARE(t.moneyText, QStringLiteral("2.45"));
    QCOMPARE(t.ysText, QStringLiteral("1.95"));
    QCOMPARE(rows[240][ColAmount], QStringLiteral("0.01"));
    QVERIFY(rows[7][ColAmount].isEmpty());
}

void TestBillCalc::check_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("yh");
    QTest::addColumn<int>("badRow");
    QTest::addColumn<int>("badCol");
    QTest::addColumn<QString>("badText");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("message");
    const QString incomplete = QStringLiteral("表格中的商品资料填写不完整。如：数量、单价等商品信息");
    const QString h = QStringLiteral("张伟"), c = QStringLiteral("K1)客户");
    // A badRow of -1 changes nothing, and -2 replaces the grid with two empty rows. Otherwise the
    // cell at badRow, badCol gets badText. Target, row and column give where the check points the
    // user, with -1 meaning no cell.
    QTest::newRow("ok") << h << c << "" << -1 << 0 << "" << int(BillCheck::None) << -1 << -1 << "";
    // A handler of only blanks counts as missing.
    QTest::newRow("no handler") << " " << c << "" << -1 << 0 << "" << int(BillCheck::Handler) << -1 << -1 << "请选择经手人。";
    QTest::newRow("no customer") << h << "" << "" << -1 << 0 << "" << int(BillCheck::Customer) << -1 << -1 << "请选择客户。";
    QTest::newRow("bad discount") << h << c << "1o" << -1 << 0 << "" << int(BillCheck::YhMoney) << -1 << -1 << "优惠金额不是有效的金额。";
    // Row and column are grid indices, so row 4 is the line with serial 5.
    QTest::newRow("no name") << h << c << "" << 4 << int(ColName) << " " << int(BillCheck::Grid) << 4 << int(ColName) << incomplete;
    QTest::newRow("no amount") << h << c << "" << 1 << int(ColAmount) << "" << int(BillCheck::Grid) << 1 << int(ColAmount) << incomplete;
    QTest::newRow("bad quantity") << h << c << "" << 4 << int(ColQty) << "3x" << int(BillCheck::Grid) << 4 << int(ColQty) << incomplete;
    QTest::newRow("bad cost") << h << c << "" << 0 << int(ColCost) << "?" << int(BillCheck::Grid) << 0 << int(ColCost) << incomplete;
    // Empty rows are not lines, so a grid of only empty rows fails without a cell to point at.
    QTest::newRow("no line") << h << c << "" << -2 << 0 << "" << int(BillCheck::Grid) << -1 << -1 << incomplete;
    // 10^14 × 10 cannot be held; the stale amount of the line is not believed.
    QTest::newRow("line out of range") << h << c << "" << 4 << int(ColQty) << "100000000000000" << int(BillCheck::Grid) << 4
                                       << int(ColQty) << "第5行金额超出范围，请修改该行的数量或单价。";
    // An amount cell holding the out-of-range text sends the cursor to that row's quantity, and
    // the message counts rows from 1.
    QTest::newRow("marked out of range") << h << c << "" << 1 << int(ColAmount) << "超出范围" << int(BillCheck::Grid) << 1
                                         << int(ColQty) << "第2行金额超出范围，请修改该行的数量或单价。";
}

void TestBillCalc::check()
{
    QFETCH(QString, handler);
    QFETCH(QString, customer);
    QFETCH(QString, yh);
    QFETCH(int, badRow);
    QFETCH(int, badCol);
    QFETCH(QString, badText);
    BillEntry e;
    e.head.handler = handler;
    e.customer = customer;
    e.yhMoney = yh;
    // Received money of only blanks must read as zero, as the isZero check below requires.
    e.getedMoney = QStringLiteral(" ");
    e.rows.resize(6);
    // Rows 0, 1 and 4 are lines of 2 × 10 = 20.00 with cost 6.5 and serials 1, 2 and 5. Rows 2, 3
    // and 5 stay empty, so a passing check yields three lines totalling 60.
    for (int r : {0, 1, 4}) {
        e.rows[r] = line(QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("1"));
        e.rows[r][ColSh] = QString::number(r + 1);
        e.rows[r][ColCost] = QStringLiteral("6.5");
        RecalcRow(e.rows[r], BillFormats());
    }
    if (badRow >= 0)
        e.rows[badRow][badCol] = badText;
    if (badRow == -2)
        e.rows = {BillRow(), BillRow()};
    Bill bill;
    const BillCheck res = CheckBill(e, &bill);
    QTEST(int(res.target), "target");
    QTEST(res.row, "row");
    QTEST(res.col, "col");
    QTEST(res.message, "message");
    if (res.ok()) {
        QCOMPARE(bill.lines.size(), 3);
        QCOMPARE(bill.lines[2].sh, 5);
        // Money's raw value has four decimals, so 6.5 is 65000.
        QCOMPARE(bill.lines[2].cost, Money::fromRaw(65000));
        QCOMPARE(bill.totalMoney(), Money::fromInt(60));
        // The customer text is split at ')' into the code K1 and the name after it.
        QCOMPARE(bill.head.cusCode, QStringLiteral("K1"));
        QCOMPARE(bill.head.cusName, QStringLiteral("客户"));
        QVERIFY(bill.head.getedMoney.isZero());
    }
}

// Quantity 5 at 99999999, then 999999999999: the amount cell never keeps the old amount.
void TestBillCalc::overflowShowsInTheCell()
{
    // 5 × 99999999 = 499999995.00 still fits. Quantity 999999999999 does not, so RecalcRow fails
    // and writes OutOfRangeText into the cell, which SumRows then counts as nothing.
    BillRow r = line(QStringLiteral("5"), QStringLiteral("99999999"), QStringLiteral("1"));
    QVERIFY(RecalcRow(r, BillFormats()));
    QCOMPARE(r[ColAmount], QStringLiteral("499999995.00"));
    r[ColQty] = QStringLiteral("999999999999");
    QVERIFY(RowOutOfRange(r, BillFormats()));
    QVERIFY(!RecalcRow(r, BillFormats()));
    QCOMPARE(r[ColAmount], OutOfRangeText);
    const BillTotals t = SumRows({r}, QString(), BillFormats());
    QCOMPARE(t.moneyText, QStringLiteral("0.00"));
    // Back at quantity 9 the row is in range again, and the amount 899999991.00 replaces the
    // marker.
    r[ColQty] = QStringLiteral("9");
    QVERIFY(!RowOutOfRange(r, BillFormats()));
    QVERIFY(RecalcRow(r, BillFormats()));
    QCOMPARE(r[ColAmount], QStringLiteral("899999991.00"));
    // The cost of the line counts too.
    r[ColQty] = QStringLiteral("100000000000");
    r[ColPrice] = QStringLiteral("1");
    // The amount 10^11 × 1 fits, but 10^11 × a cost of 100000 does not, and that alone puts the
    // row out of range.
    r[ColCost] = QStringLiteral("100000");
    QVERIFY(RowOutOfRange(r, BillFormats()));
}

void TestBillCalc::storedTextKeepsDigits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // StoredText pads a value to the pattern but never drops a significant digit. So 3 becomes
    // 3.00 under 0.00, 1.2345 stays whole, and reading the text back gives the same Money.
    QTest::newRow("2.5 under 0.") << "2.5" << "0." << "2.5";
    QTest::newRow("0.8 under 0.") << "0.8" << "0." << "0.8";
    QTest::newRow("3 under 0.00") << "3" << "0.00" << "3.00";
    QTest::newRow("1.2345 under 0.00") << "1.2345" << "0.00" << "1.2345";
    QTest::newRow("-0.0001") << "-0.0001" << "0.00" << "-0.0001";
    QTest::newRow("100000") << "100000" << "0." << "100000";
}

void TestBillCalc::storedTextKeepsDigits()
{
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    const Money v = Money::fromText(value);
    const QString t = StoredText(v, pattern);
    QTEST(t, "text");
    QCOMPARE(Money::fromText(t), v);
}

void TestBillCalc::priceRule_data()
{
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::addColumn<int>("sx");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("error");
    const QString two = QStringLiteral("送货单价二"), three = QStringLiteral("送货单价三");
    // found tells whether the customer has a price level. No level, or level one, uses outPrice
    // 12.5; level two reads field1 and level three reads field2, with the price shown at two
    // decimals, as 11.456 to 11.46 shows.
    QTest::newRow("no customer") << false << "" << "11" << "10" << 1 << "" << "12.5" << false;
    QTest::newRow("level 1") << true << "" << "11" << "10" << 1 << "" << "12.5" << false;
    QTest::newRow("level 2") << true << two << "11.456" << "10" << 1 << "" << "11.46" << false;
    QTest::newRow("level 3") << true << three << "11" << " 10 " << 1 << "" << "10.00" << false;
    // An empty level field falls back to outPrice. An unreadable one gives no price and an error
    // naming the goods and the text.
    QTest::newRow("level 3 empty") << true << three << "11" << "" << 1 << "" << "12.5" << false;
    QTest::newRow("level 2 unreadable") << true << two << "十一" << "10" << 1 << "" << "" << true;
    // With setting 2 a last price wins, and with setting 3 and no last price the level price is
    // used. Setting 1 ignores the last price.
    QTest::newRow("last price") << true << three << "11" << "10" << 2 << "9.9" << "9.90" << false;
    QTest::newRow("no last price") << true << three << "11" << "10" << 3 << "" << "10.00" << false;
    QTest::newRow("last ignored by setting 1") << true << "" << "11" << "10" << 1 << "9.9" << "12.5" << false;
}

void TestBillCalc::priceRule()
{
    QFETCH(bool, found);
    QFETCH(QString, level);
    QFETCH(int, sx);
    QFETCH(QString, last);
    GoodsPrices g;
    g.code = QStringLiteral("S'1");
    g.outPrice = Money::fromText(QStringLiteral("12.5"));
    QFETCH(QString, field1);
    QFETCH(QString, field2);
    g.field1 = field1;
    g.field2 = field2;
    // An empty last text passes no last price at all, not a zero.
    const PriceChoice p = ChoosePrice(found ? std::optional<QString>(level) : std::nullopt, g, sx,
                                      last.isEmpty() ? std::nullopt : Money::parse(last), BillFormats());
    QTEST(p.price, "price");
    QTEST(!p.ok(), "error");
    if (!p.ok())
        QCOMPARE(p.error, QStringLiteral("商品“S'1”的送货单价二“十一”不是有效的价格。"));
}

// The reading of a typed cell: what it keeps, or nothing (shown as "-") when it cannot read it.
void TestBillCalc::typedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "12.5" << 4 << "12.5";
    QTest::newRow("trailing zeros kept") << "1.50" << 2 << "1.50";
    QTest::newRow("blanks around") << " 7 " << 0 << "7";
    QTest::newRow("empty clears") << "" << 2 << "";
    QTest::newRow("point first") << ".5" << 2 << "0.5";
    QTest::newRow("point last") << "3." << 2 << "3";
    QTest::newRow("plus sign") << "+3" << 0 << "3";
    QTest::newRow("negative zero") << "-0" << 2 << "0";
    QTest::newRow("negative zero rounded") << "-0.001" << 2 << "0.00";
    QTest::newRow("thousands") << "1,234,567.5" << 4 << "1234567.5";
    QTest::newRow("full-width") << "－１２．５" << 4 << "-12.5";
    QTest::newRow("full-width separator") << "１，２３４" << 0 << "1234";
    // Rounding is half away from zero, for negative values too.
    QTest::newRow("half up") << "2.345" << 2 << "2.35";
    QTest::newRow("half away below zero") << "-2.345" << 2 << "-2.35";
    // Rounding happens once, from the typed digits. 1.49995 to no decimals is 1, whereas rounding
    // to 1.5000 first would give 2.
    QTest::newRow("rounded once, from the typed digits") << "1.49995" << 0 << "1";
    QTest::newRow("carry") << "9.9999" << 0 << "10";
    // Only four decimals are held, so 0.00001 reads as 0.0000 even when four decimals are asked
    // for.
    QTest::newRow("beyond the stored four") << "0.00001" << 4 << "0.0000";
    QTest::newRow("largest stored") << "922337203685477.5807" << 4 << "922337203685477.5807";
    // One past the row called the largest stored cannot be read.
    QTest::newRow("too large") << "922337203685478" << 4 << "-";
    QTest::newRow("exponent") << "1e20" << 4 << "-";
    QTest::newRow("letters") << "12abc" << 4 << "-";
    // Thousands separators must sit before the point and group three digits; otherwise reading
    // fails.
    QTest::newRow("short group") << "1,23" << 4 << "-";
    QTest::newRow("separator in the decimals") << "1.234,5" << 4 << "-";
    QTest::newRow("sign alone") << "-" << 4 << "-";
    QTest::newRow("two points") << "1.2.3" << 4 << "-";
    // An Arabic-Indic digit is rejected, while the full-width digits above are read.
    QTest::newRow("arabic-indic digit") << "\u0663" << 4 << "-";
}

void TestBillCalc::typedNumber()
{
    QFETCH(QString, typed);
    QFETCH(int, decimals);
    QFETCH(QString, kept);
    // A failed reading shows as "-" so it compares with the column. An empty text reads as an
    // empty string, not as a failure.
    QCOMPARE(ReadTypedNumber(typed, decimals).value_or(QStringLiteral("-")), kept);
}

LANHE_TEST_CLASS(TestBillCalc)
#include "tst_billcalc.moc"
