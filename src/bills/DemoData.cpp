/*
 * Fills an empty account set with generated reference lists, goods, customers, employees and
 * delivery bills, using a random generator seeded from the options so the same options give the
 * same data. Goods, customers and employees are written in batches through prepared inserts, and
 * each is also kept in memory so the bills can reuse their codes, names and prices. Bills are not
 * inserted directly: each one is built as a Bill, saved through SaveNewBill and, for most of them,
 * approved through the bill storage's own calls. Every batch commits separately, so a failure
 * keeps the batches already written. The options supply all counts, and the result reports what
 * was written.
 */
#include "DemoData.h"
#include "BillPosting.h"
#include "baseinfo/InputCode.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Money.h"
#include "db/DbConnection.h"
#include <QDate>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

namespace {
// Names are built by cycling through these lists by index, so their sizes decide when a number
// must be appended to keep names distinct (see the goods, customer and employee names below).
const QStringList kGoods = {QStringLiteral("螺丝钉"), QStringLiteral("六角螺母"), QStringLiteral("平垫圈"), QStringLiteral("膨胀螺栓"),
                            QStringLiteral("不锈钢合页"), QStringLiteral("门锁"), QStringLiteral("水龙头"), QStringLiteral("角阀"),
                            QStringLiteral("PVC水管"), QStringLiteral("电线"), QStringLiteral("开关面板"), QStringLiteral("插座"),
                            QStringLiteral("LED灯泡"), QStringLiteral("胶带"), QStringLiteral("玻璃胶"), QStringLiteral("油漆刷"),
                            QStringLiteral("乳胶漆"), QStringLiteral("瓷砖胶"), QStringLiteral("石膏板"), QStringLiteral("木工板")};
const QStringList kSpecs = {QStringLiteral("M6"), QStringLiteral("M8"), QStringLiteral("M10"), QStringLiteral("4分"),
                            QStringLiteral("6分"), QStringLiteral("2.5平方"), QStringLiteral("5米"), QStringLiteral("20kg"),
                            QStringLiteral("1200*2400")};
const QStringList kUnits = {QStringLiteral("个"), QStringLiteral("只"), QStringLiteral("套"), QStringLiteral("米"),
                            QStringLiteral("卷"), QStringLiteral("桶"), QStringLiteral("张"), QStringLiteral("箱")};
const QStringList kBrands = {QStringLiteral("东升"), QStringLiteral("宏达"), QStringLiteral("金鼎"), QStringLiteral("永固")};
const QStringList kColors = {QStringLiteral("白色"), QStringLiteral("黑色"), QStringLiteral("银色"), QStringLiteral("本色")};
const QStringList kPlaces = {QStringLiteral("城东"), QStringLiteral("城西"), QStringLiteral("南湖"), QStringLiteral("北港"),
                             QStringLiteral("新区"), QStringLiteral("老街"), QStringLiteral("江滨"), QStringLiteral("开发区")};
const QStringList kTrades = {QStringLiteral("装饰工程"), QStringLiteral("五金店"), QStringLiteral("建材商行"),
                             QStringLiteral("水电安装"), QStringLiteral("家具厂"), QStringLiteral("物业公司")};
const QStringList kSurnames = {QStringLiteral("张"), QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("赵"),
                               QStringLiteral("陈"), QStringLiteral("刘"), QStringLiteral("周"), QStringLiteral("吴")};
const QStringList kGiven = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"),
                            QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("洋"), QStringLiteral("静")};

// A prepared insert; money goes in as an exact count of ten-thousandths, scaled by the database.
class Inserter
{
public:
    // Each "?" of the statement becomes the named parameter of its position.
    Inserter(DbConnection &c, const QString &sql) : m_conn(c)
    {
        // Renames placeholders in order of appearance: "VALUES (?, ?, ?)" becomes "VALUES (:p0,
        // :p1, :p2)", matching the keys that run builds.
        int n = 0;
        for (const QChar ch : sql)
            m_sql += ch == QLatin1Char('?') ? QStringLiteral(":p%1").arg(n++) : QString(ch);
    }
    // Values are positional: the i-th value binds :pi. A Money value is replaced by its raw
    // integer so that a "CAST(? AS BIGINT) * 0.0001" slot rebuilds the exact amount; 12.50 goes in
    // as 125000.
    void run(const QVariantList &values)
    {
        QVariantMap params;
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = values[i];
            params.insert(QStringLiteral("p%1").arg(i), v.metaType() == QMetaType::fromType<Money>() ? QVariant(v.value<Money>().raw()) : v);
        }
        m_conn.exec(m_sql, params); // prepared once by the connection, then only executed
    }

private:
    DbConnection &m_conn;
    QString m_sql;
};

// Runs body for indexes 0 to count-1 in slices of 5000, one transaction per slice, reporting after
// each commit.
template <typename Body>
void batched(DbConnection &conn, qint64 count, const QString &what, const std::function<void(const QString &)> &progress, Body body)
{
    const qint64 batch = 5000;
    // Example: count 12000 gives three transactions, over indexes 0–4999, 5000–9999 and
    // 10000–11999, with progress lines "… 5000 / 12000", "… 10000 / 12000" and "… 12000 / 12000".
    for (qint64 start = 0; start < count; start += batch) {
        TransactionGuard tx(conn);
        for (qint64 i = start; i < std::min(count, start + batch); ++i)
            body(i);
        tx.commit();
        if (progress)
            progress(QStringLiteral("%1 %2 / %3").arg(what).arg(std::min(count, start + batch)).arg(count));
    }
}
}

DemoCounts FillDemoData(DbConnection &conn, const DemoOptions &opt, const std::function<void(const QString &)> &progress)
{
    // Every random choice below draws from this generator in a fixed order, so changing the order
    // of draws changes all data that follows.
    QRandomGenerator rng(opt.randomStart);
    DemoCounts counts;
    const QString now = NowText();
    // SQL slot for an amount passed as a raw count of ten-thousandths; spliced into the goods
    // insert for both prices.
    const QString m = QStringLiteral("CAST(? AS BIGINT) * 0.0001");

    {
        // The reference lists go in first, in one transaction, each list under its own TYPE
        // number. The category tables each get root entries with PARENTID 0.
        TransactionGuard tx(conn);
        for (int t = 0; t < kColors.size(); ++t)
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 1)"), {{QStringLiteral("n"), kColors[t]}});
        for (const QString &b : kBrands)
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 2)"), {{QStringLiteral("n"), b}});
        for (const QString &s : kSpecs)
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 3)"), {{QStringLiteral("n"), s}});
        for (const QString &u : kUnits)
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 6)"), {{QStringLiteral("n"), u}});
        for (const char *s : {"现金", "转账", "月结"})
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 7)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        for (const char *s : {"送货上门", "客户自提", "物流托运"})
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 8)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        for (const char *s : {"粤A12345", "粤A67890"})
            conn.exec(QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES (:n, 9)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        for (const char *s : {"五金配件", "水暖材料", "电工电料", "装饰材料"})
            conn.exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (0, :n)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        for (const char *s : {"零售客户", "工程客户"})
            conn.exec(QStringLiteral("INSERT INTO ZLCUSTOMCLASS (PARENTID, CLASSNAME) VALUES (0, :n)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        for (const char *s : {"销售部", "仓储部"})
            conn.exec(QStringLiteral("INSERT INTO ZLEMPLOYEECLASS (PARENTID, CLASSNAME) VALUES (0, :n)"), {{QStringLiteral("n"), QString::fromUtf8(s)}});
        // This statement has no WHERE clause, so it rewrites every company row.
        conn.exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYNAME=:n, COMPANYPHONE=:p"),
                  {{QStringLiteral("n"), QStringLiteral("岚禾五金建材商行")}, {QStringLiteral("p"), QStringLiteral("0755-12345678")}});
        tx.commit();
    }

    // Kept for the bills, which copy code, name, specification, unit, brand, colour and both
    // prices into their lines.
    struct Good { QString code, name, kg, unit, brand, color; Money in, out; };
    QVector<Good> goods;
    goods.reserve(opt.goods);
    {
        Inserter ins(conn, QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPKG, SPDW, SPPINPAI, SPCOLOR, CLASSID, SPINPRICE, "
                                          "SPOUTPRICE, SPSTATE, SPLOW, SPHI, IMCODE, IMCODE2, SPFIELD1, SPFIELD2, INPUTDATE, LASTDATE, OPERMAN) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, %1, %1, TRUE, 0, 0, ?, ?, ?, ?, ?, ?, 'admin')").arg(m));
        batched(conn, opt.goods, QStringLiteral("商品"), progress, [&](qint64 i) {
            Good g;
            // Codes run S00001, S00002 and so on: index plus one, padded to five digits.
            g.code = QStringLiteral("S%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            // The name cycles through the 20 goods and appends the round: i = 0 gives the first
            // goods item with "1", and i = 20 gives the same item with "2".
            g.name = kGoods[int(i % kGoods.size())] + QString::number(i / kGoods.size() + 1);
            g.kg = kSpecs[rng.bounded(int(kSpecs.size()))];
            g.unit = kUnits[rng.bounded(int(kUnits.size()))];
            g.brand = kBrands[rng.bounded(int(kBrands.size()))];
            g.color = kColors[rng.bounded(int(kColors.size()))];
            // Cost is a whole number of cents from 0.50 to 499.99. For example, a draw of 1000
            // gives raw 100000, so cost is 10.00 and sale price is 12.50.
            g.in = Money::fromRaw(qint64(rng.bounded(50, 50000)) * 100);
            g.out = (g.in * Money::fromRaw(12500)).rounded(2); // 25 % over cost
            // Besides the names, this binds CLASSID to a value from 1 to 4 (four goods classes
            // were inserted above), SPFIELD1 to the sale price as text and SPFIELD2 to 95 % of it.
            ins.run({g.code, g.name, g.kg, g.unit, g.brand, g.color, rng.bounded(1, 5), QVariant::fromValue(g.in),
                     QVariant::fromValue(g.out), GetIMCode(g.name).trimmed(), IMCode2Value(g.name, GetIMCode(g.name).trimmed()), g.out.format(2), (g.out * Money::fromRaw(9500)).format(2), now, now});
            goods.append(g);
        });
        counts.goods = opt.goods;
    }

    struct Cust { QString code, name, addr, phone, man; };
    QVector<Cust> customers;
    {
        Inserter ins(conn, QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSADDR, CUSPHONE, CUSMAN, CUSSTATE, CLASSID, "
                                          "YSMONEY, YFMONEY, CUSFIELD1, IMCODE, IMCODE2, INPUTDATE, LASTDATE, OPERMAN) "
                                          "VALUES (?, ?, ?, ?, ?, TRUE, ?, 0, 0, '', ?, ?, ?, ?, 'admin')"));
        batched(conn, opt.customers, QStringLiteral("客户"), progress, [&](qint64 i) {
            Cust c;
            c.code = QStringLiteral("K%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            // Place cycles fastest and trade changes every 8 customers. That gives 8 × 6 = 48
            // distinct names; from index 48 on, the index is appended to keep names distinct.
            c.name = kPlaces[int(i % kPlaces.size())] + kTrades[int((i / kPlaces.size()) % kTrades.size())]
                     + (i >= kPlaces.size() * kTrades.size() ? QString::number(i) : QString());
            c.addr = kPlaces[int(i % kPlaces.size())] + QStringLiteral("%1号").arg(rng.bounded(1, 300));
            // The result is "13" followed by nine drawn digits, an eleven-digit number.
            c.phone = QStringLiteral("13%1").arg(rng.bounded(100000000, 999999999));
            c.man = kSurnames[rng.bounded(int(kSurnames.size()))] + QStringLiteral("先生");
            ins.run({c.code, c.name, c.addr, c.phone, c.man, rng.bounded(1, 3), GetIMCode(c.name).trimmed(),
                     IMCode2Value(c.name, GetIMCode(c.name).trimmed()), now, now});
            customers.append(c);
        });
        counts.customers = opt.customers;
    }

    QStringList employees;
    {
        Inserter ins(conn, QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSEX, EMPPHONE, EMPINDATE, EMPSTATE, CLASSID, "
                                          "IMCODE, IMCODE2, INPUTDATE, LASTDATE, OPERMAN) VALUES (?, ?, ?, ?, ?, TRUE, 1, ?, ?, ?, ?, 'admin')"));
        batched(conn, opt.employees, QStringLiteral("员工"), progress, [&](qint64 i) {
            // Surname cycles fastest and given name changes every 8 employees, giving 64 distinct
            // names before the index is appended.
            const QString name = kSurnames[int(i % kSurnames.size())] + kGiven[int((i / kSurnames.size()) % kGiven.size())]
                                 + (i >= kSurnames.size() * kGiven.size() ? QString::number(i) : QString());
            // Odd indexes get the female value, even ones the male. The hire date is 30 to 1999
            // days before today.
            ins.run({QStringLiteral("E%1").arg(i + 1, 5, 10, QLatin1Char('0')), name,
                     i % 2 ? QStringLiteral("女性") : QStringLiteral("男性"), QStringLiteral("139%1").arg(rng.bounded(10000000, 99999999)),
                     QDate::currentDate().addDays(-rng.bounded(30, 2000)), GetIMCode(name).trimmed(),
                     IMCode2Value(name, GetIMCode(name).trimmed()), now, now});
            employees << name;
        });
        counts.employees = opt.employees;
    }

    // Bills need at least one goods item, one customer and one employee to draw from; otherwise
    // none are made and counts.bills stays 0.
    if (opt.bills > 0 && !goods.isEmpty() && !customers.isEmpty() && !employees.isEmpty()) {
        // Bills and approvals go through the bill storage, so a demo set obeys its rules. The
        // generator is the only writer: numbers come from its own count per day.
        const BillFormats formats;
        // code and day are set by each loop pass before any storage call, and the context's code
        // callbacks read them through their captures.
        QString code;
        QDate day;
        QHash<QDate, int> receiptSeq;
        PostingContext ctx;
        ctx.operatorName = QStringLiteral("admin");
        ctx.now = now;
        // Returns the number prepared for the current bill, so SaveNewBill stores the generator's
        // number rather than one of its own.
        ctx.nextBillCode = [&code] { return code; };
        // Receipt numbers count per day separately from bills, for example "SK.<yyyyMMdd>-00001"
        // for the day's first receipt.
        ctx.nextReceiptCode = [&] {
            return QStringLiteral("SK.%1-%2").arg(day.toString(QStringLiteral("yyyyMMdd"))).arg(++receiptSeq[day], 5, 10, QLatin1Char('0'));
        };
        const QDate today = QDate::currentDate();
        // At least one day, so that days − 1 is never negative.
        const int days = std::max(1, opt.days);
        QHash<QDate, int> billSeq;
        batched(conn, opt.bills, QStringLiteral("送货单"), progress, [&](qint64 i) {
            // Evenly over the days, the last bill today.
            day = today.addDays(-(days - 1) + int(opt.bills > 1 ? i * (days - 1) / (opt.bills - 1) : days - 1));
            // Bill numbers restart at 00001 for each day.
            code = QStringLiteral("XS.%1-%2").arg(day.toString(QStringLiteral("yyyyMMdd"))).arg(++billSeq[day], 5, 10, QLatin1Char('0'));
            const Cust &c = customers[rng.bounded(int(customers.size()))];
            Bill bill;
            BillHeader &h = bill.head;
            h.date = day;
            h.handler = employees[rng.bounded(int(employees.size()))];
            h.cusCode = c.code;
            h.cusName = c.name;
            h.cusAddr = c.addr;
            h.cusPhone = c.phone;
            h.cusMan = c.man;
            h.moneyType = QStringLiteral("现金");
            h.shType = QStringLiteral("送货上门");
            // Each bill has one to five lines, each line a quantity from 1 to 49 of a randomly
            // drawn goods item at its sale price.
            const int lineCount = rng.bounded(1, 6);
            for (int l = 0; l < lineCount; ++l) {
                const Good &g = goods[rng.bounded(int(goods.size()))];
                BillLine line;
                line.sh = l + 1;
                line.code = g.code;
                line.name = g.name;
                line.kg = g.kg;
                line.unit = g.unit;
                line.brand = g.brand;
                line.color = g.color;
                line.qty = Money::fromInt(rng.bounded(1, 50));
                line.price = g.out;
                // One line in four gets rate 0.95; the rest keep 1.0000.
                line.rate = Money::fromRaw(rng.bounded(4) == 0 ? 9500 : 10000);
                // Net price and amount come from the same calculation routines the bill form uses,
                // with default formats.
                line.jkPrice = DiscountedPrice(line.price, line.rate, formats);
                line.amount = LineAmount(line.qty, line.jkPrice, formats);
                line.cost = g.in;
                bill.lines.append(line);
            }
            const Money total = bill.totalMoney();
            // Bills totalling over 100.00 get the units digit of the whole amount as a discount.
            // For example, 1234.56 is raw 12345600; 12345600 % 100000 = 45600, and 45600 / 10000 ×
            // 10000 = 40000, so the discount is 4.00. Smaller bills get none.
            h.yhMoney = total.raw() > 1000000 ? Money::fromRaw((total.raw() % 100000) / 10000 * 10000) : Money();
            const Money receivable = bill.receivable();
            // Eight bills in ten are approved. Half of those are paid, and a third of the paid
            // ones get half the receivable. Unapproved bills are never paid.
            const bool approved = rng.bounded(10) < 8;
            if (approved && rng.bounded(2) == 0)
                h.getedMoney = rng.bounded(3) == 0 ? Money::fromRaw(receivable.raw() / 2) : receivable;
            // A failed save or approval throws and ends the fill; transactions committed by
            // earlier batches remain.
            const PostResult saved = SaveNewBill(conn, bill, ctx);
            if (!saved.ok)
                throw AppError(saved.message);
            counts.lines += bill.lines.size();
            if (approved) {
                // Approvals are dated on the bill's own day.
                ctx.today = day;
                // Some bills are approved from the list instead of the form, and some of those
                // withdrawn and approved again, as operators do.
                const bool fromList = i % 5 == 0;
                // Approved bills with i divisible by 5 go through the list call. Those with i
                // divisible by 25 (for example i = 25, but not i = 10) are also withdrawn and
                // approved again.
                PostResult done = fromList ? ApproveListedBill(conn, code, ctx) : ApproveBill(conn, code, ctx);
                if (done.ok && fromList && i % 25 == 0) {
                    done = WithdrawBill(conn, code, ctx);
                    if (done.ok)
                        done = ApproveListedBill(conn, code, ctx);
                }
                if (!done.ok)
                    throw AppError(done.message);
                // Only approved bills with a payment count as receipts.
                if (!h.getedMoney.isZero())
                    ++counts.receipts;
            }
        });
        counts.bills = opt.bills;
    }
    return counts;
}
