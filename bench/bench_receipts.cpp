// Receipts on a large account set (write benchmark: run it on a copy):
//   - approving and withdrawing one receipt of a delivery bill;
//   - the outstanding-bill picker for a customer with 10,000 outstanding bills (made on first run).
//   bench_receipts --home DIR [--set NAME] [--rounds N]
#include "BenchTiming.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "db/AccountSets.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/SchemaUpgrade.h"
#include "receipts/ReceiptPosting.h"
#include "receipts/UnitSelectBill.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
// Receipt timings on an account set copy. main upgrades the schema, makes sure the customer with
// Bills outstanding bills exists, then times the picker query loading them all. It then saves one
// 0.01 receipt on another customer's bill and times approving and withdrawing it in turn for each
// round, deleting it at the end. Each step wraps a Clock around one call and adds it to a Figures,
// which prints wall and processor medians. Cus is the fixed code of the customer made for the
// picker.
const QString Cus = QStringLiteral("KBENCH10K");
const int Bills = 10000;

// Wall time, and the process's processor time (the embedded engine works in this process), which
// other work on a busy machine does not inflate.
struct Clock
{
    QElapsedTimer wall;
    double cpu0;
    // Both clocks start at construction, so a Clock must be created immediately before the timed
    // call.
    Clock() : cpu0(bench::cpuMs()) { wall.start(); }
};

struct Figures
{
    QVector<double> ms, cpu;
    // Records wall and processor time elapsed since the given Clock was created, one sample per
    // call.
    void add(const Clock &c)
    {
        ms << c.wall.nsecsElapsed() / 1e6;
        cpu << bench::cpuMs() - c.cpu0;
    }
    void print(const char *what) const
    {
        // Needs at least one sample, since the max is taken by dereferencing max_element. The
        // clamped round count guarantees one.
        std::printf("%-40s wall median %8.2f ms  max %8.2f ms   processor median %8.2f ms   (%lld runs)\n", what, bench::median(ms),
                    *std::max_element(ms.begin(), ms.end()), bench::median(cpu), static_cast<long long>(ms.size()));
    }
};

qint64 count(DbConnection &c, const QString &sql)
{
    DbQuery q = c.exec(sql);
    // Gives 0 when the query returns no row.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The benchmark customer and its approved bills with money outstanding.
void ensureCustomer(DbConnection &c)
{
    // Counts as already made once the customer has at least Bills bills, so only the first run
    // pays for the inserts.
    if (count(c, QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE CUSCODE='%1'").arg(Cus)) >= Bills)
        return;
    std::printf("making customer %s with %d outstanding bills...\n", qPrintable(Cus), Bills);
    // The customer and all 10,000 bills are committed together in one transaction.
    TransactionGuard tx(c);
    c.exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID) VALUES (:c, '基准测试客户', TRUE, 0)"),
           {{QStringLiteral("c"), Cus}});
    // Codes run XS.BENCH-00001 to XS.BENCH-10000, with dates cycling over 1500 days. Each bill
    // owes 500 with nothing received, is approved (ISSH) and not over (ISOVER), so every one
    // counts as outstanding for the picker.
    for (int i = 1; i <= Bills; ++i)
        c.exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, BILLMONEY, YHMONEY, "
                              "YSMONEY, GETEDMONEY, ISSH, ISOVER, ISPRINT) VALUES (:b, :d, 'XS', '张伟', :c, '基准测试客户', "
                              "500, 0, 500, 0, TRUE, FALSE, FALSE)"),
               {{QStringLiteral("b"), QStringLiteral("XS.BENCH-%1").arg(i, 5, 10, QLatin1Char('0'))},
                {QStringLiteral("d"), QDate(2020, 1, 1).addDays(i % 1500)},
                {QStringLiteral("c"), Cus}});
    tx.commit();
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder (a copy: the benchmark writes)"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("runs of each step"), QStringLiteral("n"), QStringLiteral("30")});
    p.setApplicationDescription(QStringLiteral("Receipts on a large account set (write benchmark: run it on a copy):\n  - approving and withdrawing one receipt of a delivery bill;\n  - the outstanding-bill picker for a customer with 10,000 outstanding bills (made on first run).\n  bench_receipts --home DIR [--set NAME] [--rounds N]"));
    p.addHelpOption();
    p.process(app);
    if (!p.isSet(QStringLiteral("home"))) {
        std::fprintf(stderr, "--home DIR is needed (a copy of an account set: the benchmark writes)\n");
        return 2;
    }
    SetProgramDir(p.value(QStringLiteral("home")));
    // At least one round, which Figures::print relies on.
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());
    try {
        DbConnection conn(QStringLiteral("bench"));
        conn.setParams(AccountSets::LocalParams(AccountSets::LocalPath(p.value(QStringLiteral("set")))));
        conn.open();
        // The schema is upgraded before anything is counted or written.
        SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
        std::printf("BUSBILL: %lld rows, SKFKBILL: %lld rows\n", count(conn, QStringLiteral("SELECT COUNT(*) FROM BUSBILL")),
                    count(conn, QStringLiteral("SELECT COUNT(*) FROM SKFKBILL")));
        ensureCustomer(conn);

        // 1. The picker's query, loaded whole.
        Figures picker;
        // One dataset is reused, and each round reopens it with the outstanding bills of the
        // benchmark customer.
        Dataset q(&conn, QStringLiteral("fdSelectBill"));
        for (int i = 0; i < rounds; ++i) {
            Clock c;
            TfrmSelectBill::OpenOutstanding(&q, Cus, QStringLiteral("0.00"));
            picker.add(c);
        }
        std::printf("picker rows: %d\n", q.recordCount());
        picker.print("outstanding-bill picker, 10,000 bills");

        // 2. Approve and withdraw one receipt of an ordinary bill of the set.
        DbQuery b = conn.exec(QStringLiteral("SELECT FIRST 1 BILLCODE, CUSCODE, CUSNAME FROM BUSBILL WHERE ISSH=TRUE AND "
                                             "ISOVER=FALSE AND CUSCODE<>:c"),
                              {{QStringLiteral("c"), Cus}});
        if (!b.next())
            throw AppError(QStringLiteral("no outstanding bill"));
        PostingContext ctx;
        ctx.operatorName = QStringLiteral("bench");
        // Receipt codes come from the current time in ms, so receipts saved by repeated runs get
        // different codes.
        ctx.nextReceiptCode = [] { return QStringLiteral("SK.BENCH-%1").arg(QDateTime::currentMSecsSinceEpoch()); };
        Receipt r;
        r.handler = QStringLiteral("张伟");
        r.busBillCode = b.value(0).toString().trimmed();
        r.unitCode = b.value(1).toString().trimmed();
        r.unitName = b.value(2).toString().trimmed();
        // 0.01 is the receipt amount.
        r.money = Money::fromText(QStringLiteral("0.01"));
        const PostResult saved = SaveNewReceipt(conn, r, ctx);
        if (!saved.ok)
            throw AppError(saved.message);
        Figures approve, withdraw;
        // Each approve is followed by a withdraw, so every round starts from the same unapproved
        // receipt. Results are checked after both timings, and the first failure ends the run
        // through the catch.
        for (int i = 0; i < rounds; ++i) {
            Clock ca;
            PostResult a = ApproveReceipt(conn, saved.billCode, ctx);
            approve.add(ca);
            Clock cw;
            PostResult w = WithdrawReceipt(conn, saved.billCode, ctx);
            withdraw.add(cw);
            if (!a.ok || !w.ok)
                throw AppError(a.ok ? w.message : a.message);
        }
        // The receipt is deleted afterwards. The customer and its 10,000 bills stay for later
        // runs.
        DeleteReceipt(conn, saved.billCode, ctx);
        std::printf("bill %s\n", qPrintable(r.busBillCode));
        approve.print("approve a receipt");
        withdraw.print("withdraw a receipt");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 1;
    }
    return 0;
}
