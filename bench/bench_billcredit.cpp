// Price memory and credit limits on a large account set. A set without customers gets one per
// customer code of its bills, each with a credit limit: run it on a copy of the set.
//   bench_billcredit --home DIR [--set big] [--runs 30]
// Measures, each as median and max over the runs:
//   - the last three prices of a goods item to a customer (the panel beside the bill grid), for
//     goods the customer has bought and for goods it never bought (every bill of it looked at);
//   - the credit check of a save (customer row taken, balance re-read) inside a transaction;
//   - a 100-row page of the customer list with and without the balance column (the page's
//     balances read in one grouped statement), and the same balances read one by one.
#include "BenchTiming.h"
#include "baseinfo/UnitZlCustom.h"
#include "bills/BillPosting.h"
#include "core/AppGlobals.h"
#include "db/CustomerBalance.h"
#include "db/CustomerCredit.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
using bench::Figures;
using bench::measure;
void line(const char *what, const Figures &f, double goal) { bench::report(what, f, goal, 52); }

int scalar(const QString &sql)
{
    DbQuery q = dm->fdCon->exec(sql);
    return q.next() ? q.value(0).toInt() : 0;
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Price memory and credit limits on a large account set. A set without customers gets one per\ncustomer code of its bills, each with a credit limit: run it on a copy of the set.\n  bench_billcredit --home DIR [--set big] [--runs 30]\nMeasures, each as median and max over the runs:\n  - the last three prices of a goods item to a customer (the panel beside the bill grid), for\n    goods the customer has bought and for goods it never bought (every bill of it looked at);\n  - the credit check of a save (customer row taken, balance re-read) inside a transaction;\n  - a 100-row page of the customer list with and without the balance column (the page's\n    balances read in one grouped statement), and the same balances read one by one."));
    const int runs = bench::setUp(p, app, "bench_billcredit --home DIR [--set big] [--runs 30]");
    if (runs == 0)
        return 2;
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;

    if (scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM")) == 0) {
        std::printf("adding a customer with a credit limit for every customer code of the bills...\n");
        TransactionGuard tx(*dm->fdCon);
        dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID, CREDITLIMIT) "
                                       "SELECT CUSCODE, MAX(CUSNAME), TRUE, 0, 50000 FROM BUSBILL GROUP BY CUSCODE"));
        tx.commit();
    }
    std::printf("%d customers, %d bills, %d lines\n", scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM")),
                scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")), scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")));

    // Customers and goods of stored lines, and goods at random.
    auto *rng = QRandomGenerator::global();
    const int lineCount = scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2"));
    const int goodsCount = scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO"));
    QStringList soldGoods, buyers, anyGoods, customers;
    for (int i = 0; i < runs; ++i) {
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT A.SPCODE, B.CUSCODE FROM (SELECT FIRST 1 SKIP %1 SPCODE, BILLCODE "
                                                   "FROM BUSBILL_2) A JOIN BUSBILL B ON B.BILLCODE=A.BILLCODE")
                                        .arg(rng->bounded(std::max(1, lineCount))));
        if (q.next()) {
            soldGoods << q.value(0).toString().trimmed();
            buyers << q.value(1).toString().trimmed();
        }
        anyGoods << QStringLiteral("S%1").arg(rng->bounded(1, goodsCount + 1), 5, 10, QLatin1Char('0'));
    }
    {
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT CUSCODE FROM ZLCUSTOM WHERE CREDITLIMIT IS NOT NULL"));
        while (q.next())
            customers << q.value(0).toString().trimmed();
    }

    line("last 3 prices, goods the customer bought", measure(runs, [&](int i) {
               if (LastPrices(*dm->fdCon, buyers.value(i), soldGoods.value(i), QString()).isEmpty())
                   std::printf("no price found for %s / %s\n", qPrintable(buyers.value(i)), qPrintable(soldGoods.value(i)));
           }), 20);
    line("last 3 prices, goods the customer never bought", measure(runs, [&](int i) {
               LastPrices(*dm->fdCon, buyers.value(i), anyGoods.value(i), QString());
           }), 50);

    CreditRule rule;
    rule.accepted = Money::fromInt(1000000000);
    line("credit check of a save (in its transaction)", measure(runs, [&](int i) {
               TransactionGuard tx(*dm->fdCon);
               CheckCredit(*dm->fdCon, customers.value(i % std::max<int>(1, customers.size())), Money::fromInt(100), false, rule);
           }), 20);

    // The list page: the same statement with and without the page's balance column.
    Dataset *q = dm->fdZlCustom;
    auto page = [&](int i) {
        q->close();
        q->setSql(QStringLiteral("SELECT * FROM ZLCUSTOM WHERE 1=1 ORDER BY CUSCODE ASC"));
        q->setFetch((i % 10) * 100, 100);
        q->open();
    };
    line("customer list page of 100, without balances", measure(runs, page), 0);
    // For comparison: the page's balances one statement per customer.
    line("100 balances one statement each (comparison)", measure(runs, [&](int i) {
               for (int k = 0; k < 100; ++k)
                   CustomerBalance::Owed(*dm->fdCon, customers.value(((i % 10) * 100 + k) % std::max<int>(1, customers.size())));
           }), 0);
    {
        TfrmZlCustom list; // installs the balance column
        line("customer list page of 100, with balances", measure(runs, page), 300);
    }
    return 0;
}
