/*
 * Seeds the open data module's account set with customers, delivery bills and receipts by running
 * SQL directly on `dm->fdCon`. `bill` copies the customer's code and name from ZLCUSTOM, and
 * `receipt` copies customer and bill columns from BUSBILL, both through INSERT … SELECT. So a
 * customer must be stored before its bills, and a bill before its receipts, or the SELECT finds no
 * row and nothing is written. A bill's received amount is passed in by hand rather than summed
 * from its receipts, so each call to `bill` must match the approved receipts written for it.
 */
#include "BalanceFixture.h"
#include "core/Money.h"
#include "db/UnitDm.h"
#include <QDate>

namespace {
// Every customer gets the same phone and address, is active, and is in class 0. The statement test
// reads the phone back.
void customer(const QString &code, const QString &name)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSPHONE, CUSADDR, CUSSTATE, CLASSID) "
                                   "VALUES (:c, :n, '0571-88886666', '杭州市西湖区文三路100号', TRUE, 0)"),
                    {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
}

// `ys` is both the billed and the receivable amount, with no discount. `geted` becomes GETEDMONEY
// as given. Amounts come in as text so that four-decimal values such as 0.0001 stay exact.
void bill(const QString &code, const QDate &date, const QString &cus, const char *ys, const char *geted, bool approved)
{
    const Money y = Money::fromText(QLatin1String(ys)), g = Money::fromText(QLatin1String(geted));
    // The bill's customer name is taken from ZLCUSTOM, not from an argument, so a name with a
    // quote in it is stored without being spliced into the SQL.
    dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, BILLMONEY, "
                                   "YHMONEY, YSMONEY, GETEDMONEY, ISSH, ISOVER, ISPRINT, OPERMAN, INPUTDATE, LASTDATE) "
                                   "SELECT :b, :d, 'XS', '张伟', CUSCODE, CUSNAME, :y, 0, :y, :g, :sh, :over, FALSE, 'admin', "
                                   "'2026-01-01 08:00:00', '2026-01-01 08:00:00' FROM ZLCUSTOM WHERE CUSCODE=:c"),
                    {{QStringLiteral("b"), code},
                     {QStringLiteral("d"), date},
                     {QStringLiteral("c"), cus},
                     {QStringLiteral("y"), QVariant::fromValue(y)},
                     {QStringLiteral("g"), QVariant::fromValue(g)},
                     {QStringLiteral("sh"), approved},
                     {QStringLiteral("over"), approved && y == g}});
}

// A receipt takes its unit, unit name and linked bill code from the stored bill. Writing it does
// not touch that bill's GETEDMONEY.
void receipt(const QString &code, const QDate &date, const QString &busBill, const char *money, bool approved)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, DDATE, SKMAN, UNITCODE, UNITNAME, BILLTYPE, BUSBILLCODE, "
                                   "BILLMONEY, ISSH, SHMAN, OPERMAN, BILLNOTE) SELECT :r, :d, '张伟', CUSCODE, CUSNAME, '销售收款', "
                                   "BILLCODE, :m, :sh, 'admin', 'admin', '' FROM BUSBILL WHERE BILLCODE=:b"),
                    {{QStringLiteral("r"), code},
                     {QStringLiteral("d"), date},
                     {QStringLiteral("b"), busBill},
                     {QStringLiteral("m"), QVariant::fromValue(Money::fromText(QLatin1String(money)))},
                     {QStringLiteral("sh"), approved}});
}

// Builds a January day of the fixture's year.
QDate jan(int day) { return QDate(2026, 1, day); }
} // namespace

// The call order matters: customers come first, and each receipt comes after the bill it names.
void AddBalanceFixture()
{
    // The apostrophe in this name checks that text with a quote survives parameter binding.
    customer(QStringLiteral("K001"), QStringLiteral("甲'记商行"));
    // Codes with '/', '_' and '..' check that lookups treat customer codes literally, '_' being a
    // LIKE wildcard.
    for (const char *c : {"K002", "K003", "K004", "K005", "A/1", "A_1", ".."})
        customer(QLatin1String(c), QStringLiteral("客户") + QLatin1String(c));
    // 30000.5 equals the approved receipt below. The later unapproved receipt of 10 is left out of
    // the received amount.
    bill(QStringLiteral("XS.20260103-00001"), jan(3), QStringLiteral("K001"), "100000", "30000.5", true);
    receipt(QStringLiteral("SK.20260110-00001"), jan(10), QStringLiteral("XS.20260103-00001"), "30000.5", true);
    receipt(QStringLiteral("SK.20260111-00001"), jan(11), QStringLiteral("XS.20260103-00001"), "10", false);
    bill(QStringLiteral("XS.20260104-00001"), jan(4), QStringLiteral("K001"), "500", "0", false);
    // the same day: by number, the six-digit one last
    bill(QStringLiteral("XS.20260105-100000"), jan(5), QStringLiteral("K001"), "300", "50", true);
    receipt(QStringLiteral("SK.20260105-00001"), jan(5), QStringLiteral("XS.20260105-100000"), "50", true);
    // The smallest amount four decimals can hold, so rounding errors in a running balance would
    // show.
    bill(QStringLiteral("XS.20260105-99999"), jan(5), QStringLiteral("K001"), "0.0001", "0", true);
    // An unapproved bill on the same day. It must not enter the balance of any bill after it.
    bill(QStringLiteral("XS.20260105-00008"), jan(5), QStringLiteral("K001"), "999", "0", false);
    bill(QStringLiteral("XS.20260105-00007"), jan(5), QStringLiteral("K001"), "200", "0", true);
    bill(QStringLiteral("XS.20260120-00001"), jan(20), QStringLiteral("K001"), "123.4567", "123.4567", true);
    receipt(QStringLiteral("SK.20260120-00001"), jan(20), QStringLiteral("XS.20260120-00001"), "123.4567", true);
    bill(QStringLiteral("XS.20260202-00001"), QDate(2026, 2, 2), QStringLiteral("K001"), "1000", "0", true);

    bill(QStringLiteral("XS.20260105-00003"), jan(5), QStringLiteral("K002"), "777", "0", true);
    bill(QStringLiteral("XS.20260106-00001"), jan(6), QStringLiteral("K003"), "500", "500", true);
    receipt(QStringLiteral("SK.20260107-00001"), jan(7), QStringLiteral("XS.20260106-00001"), "500", true);
    bill(QStringLiteral("XS.20260106-00002"), jan(6), QStringLiteral("K004"), "250", "0", false);
    // Received exceeds the bill, giving this customer a negative balance of -50.
    bill(QStringLiteral("XS.20260108-00001"), jan(8), QStringLiteral("K005"), "100", "150", true);
    receipt(QStringLiteral("SK.20260109-00001"), jan(9), QStringLiteral("XS.20260108-00001"), "150", true);
    bill(QStringLiteral("XS.20260108-00002"), jan(8), QStringLiteral("A/1"), "10", "0", true);
    bill(QStringLiteral("XS.20260108-00003"), jan(8), QStringLiteral("A_1"), "20", "0", true);
    // The last three bills belong to the customers with unusual codes. They feed the owing list,
    // whose order they test.
    bill(QStringLiteral("XS.20260108-00004"), jan(8), QStringLiteral(".."), "5", "0", true);
}
