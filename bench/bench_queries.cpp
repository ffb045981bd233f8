// The query pages on a large account set: "生成报表" (page 1) of each page for the last month of
// the bills and for the twelve months up to it, and one filtered case per filter that narrows the
// read (a customer's year, a handler's year, a goods item's month), each beside isql-fb running
// the same statement (parameters written in, the page's FIRST) on a second copy of the file.
//   bench_queries --home DIR --isql-db FILE [--set NAME] [--rounds N] [--only PAGE,...] [--cases month,...]
//                 [--isql-timeout S] [--no-prepare] [--fold] [--post N] [--keeper]
// Both copies are brought to the current schema and get fresh index statistics before timing, and
// are kept in the same state: the sales totals' unmerged rows as they are (or, with --fold,
// merged in both first); with --post, N three-line bills saved and approved through the postings
// in both (in the program's copy in the timed session). --keeper runs the program's background
// merge during the timings as the program does after login: the copies then differ, and the
// counts of unmerged rows printed before and after say by how much.
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "bills/BillPosting.h"
#include "db/IndexStatistics.h"
#include "db/SaleSummary.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "BenchIsql.h"
#include "queries/UnitBillLRSum.h"
#include "queries/UnitEmpSum.h"
#include "queries/UnitKhSum.h"
#include "queries/UnitSXCHDetail.h"
#include "queries/UnitSaleBillReport.h"
#include "queries/UnitSaleReport.h"
#include "queries/UnitSpLR.h"
#include "queries/UnitYsGetCount.h"
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {
using namespace bench;

// SET PLANONLY ON makes isql compile the statement without running it. Only the lines starting
// with PLAN are kept, trimmed. They are joined with a newline and four spaces, matching the indent
// of the print that shows them under each result row.
QString isqlPlan(const QString &dbPath, const QString &statement)
{
    const QString out = runIsql(dbPath, "SET PLANONLY ON;\n" + statement.toUtf8() + ";\n");
    QStringList plans;
    for (const QString &l : out.split(QLatin1Char('\n')))
        if (l.trimmed().startsWith(QLatin1String("PLAN")))
            plans << l.trimmed();
    return plans.join(QLatin1String("\n    "));
}

// Returns the first field of /proc/loadavg, the one-minute load average. Returns -1 when the file
// cannot be opened, so the column still prints.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Counts sales-total rows whose FOLD is still NULL, meaning not yet merged. Returns -1 if the
// count query returns no row.
int unmerged(DbConnection &c)
{
    DbQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM SALESUM WHERE FOLD IS NULL"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Saves and approves n bills of three lines dated `date` through the postings, numbered the same
// in every copy.
void postBills(DbConnection &c, int n, const QDate &date)
{
    // Both code lambdas share next. A bill code pre-increments it and a receipt code reuses the
    // current value, so a bill and its receipt share a number: XT.<stem>-00001 and
    // ST.<stem>-00001. The counter restarts at 0 on every call, which is why both copies get the
    // same codes. The lambdas capture next and stem by reference, so ctx must not be used after
    // this function returns.
    int next = 0;
    PostingContext ctx;
    ctx.operatorName = QStringLiteral("admin");
    // The credit check is switched off for these postings.
    ctx.credit.check = false;
    const QString stem = date.toString(QStringLiteral("yyyyMMdd"));
    ctx.nextBillCode = [&] { return QStringLiteral("XT.%1-%2").arg(stem).arg(++next, 5, 10, QLatin1Char('0')); };
    ctx.nextReceiptCode = [&] { return QStringLiteral("ST.%1-%2").arg(stem).arg(next, 5, 10, QLatin1Char('0')); };
    for (int i = 0; i < n; ++i) {
        Bill b;
        b.head.date = date;
        b.head.handler = QStringLiteral("张伟");
        b.head.cusCode = QStringLiteral("K00001");
        b.head.cusName = QStringLiteral("客户1");
        b.head.moneyType = QStringLiteral("现金");
        for (int k = 0; k < 3; ++k) {
            BillLine l;
            l.sh = k + 1;
            // Goods codes spread over 1 to 1000: (i * 7 + k * 13) % 1000 + 1, zero-padded to five
            // digits. i = 0, k = 2 gives "S00027".
            l.code = QStringLiteral("S%1").arg((i * 7 + k * 13) % 1000 + 1, 5, 10, QLatin1Char('0'));
            l.name = QStringLiteral("商品");
            l.qty = Money::fromInt(k + 1);
            // Price 10 and quantity k + 1 give an amount of 10 * (k + 1), so amount equals
            // quantity times price on every line.
            l.price = l.jkPrice = Money::fromInt(10);
            l.rate = Money::fromInt(1);
            l.amount = Money::fromInt(10 * (k + 1));
            b.lines << l;
        }
        const PostResult saved = SaveNewBill(c, b, ctx);
        // Approval runs only when the save succeeded. The first failure stops the loop, and bills
        // already posted stay in the copy.
        if (!saved.ok || !ApproveBill(c, saved.billCode, ctx).ok) {
            std::printf("posting bill %d failed: %s\n", i, qPrintable(saved.message));
            return;
        }
    }
}

// The isql copy made ready as the program's will be: merged with --fold, the same bills posted.
void sameStateOnIsqlCopy(const QString &path, bool fold, int post, const QDate &date)
{
    // A separate named connection to the isql copy. It is opened, brought to state and closed
    // before any timing starts.
    DbConnection c(QStringLiteral("bench-isql-copy"));
    ConnectionParams cp;
    cp.database = path;
    c.setParams(cp);
    c.open();
    if (fold)
        SaleSummary::FoldAll(c);
    if (post > 0)
        postBills(c, post, date);
    std::printf("isql copy: %d unmerged rows of the sales totals\n", unmerged(c));
    c.close();
}

// Pairs a page class name, which is matched against --only, with a factory returning a new page.
// The caller takes ownership of that page.
struct PageKind
{
    const char *name;
    std::function<TfrmBaseQueryLeftManager *()> make;
};
}

int main(int argc, char **argv)
{
    // A platform chosen in the environment is kept; offscreen is only the fallback.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    // The home, set, rounds and isql-db values read below are not added in this function. This
    // call is passed "3" as its argument.
    addSetOptions(p, QStringLiteral("3"));
    p.addOption({QStringLiteral("only"), QStringLiteral("pages to run (class names, comma-separated)"), QStringLiteral("list")});
    p.addOption({QStringLiteral("cases"), QStringLiteral("cases to run (month, year, customer, handler, goods)"),
                 QStringLiteral("list"), QStringLiteral("month,year,customer,handler,goods")});
    p.addOption({QStringLiteral("isql-timeout"), QStringLiteral("seconds isql-fb may take for one case"),
                 QStringLiteral("s"), QStringLiteral("300")});
    p.addOption({QStringLiteral("no-prepare"), QStringLiteral("skip the schema upgrade and statistics of both copies")});
    p.addOption({QStringLiteral("fold"), QStringLiteral("merge the sales totals of both copies before timing")});
    p.addOption({QStringLiteral("post"), QStringLiteral("save and approve N bills in both copies first"), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("keeper"), QStringLiteral("run the program's background merge during the timings")});
    p.setApplicationDescription(QStringLiteral("The query pages on a large account set: \"生成报表\" (page 1) of each page for the last month of\nthe bills and for the twelve months up to it, and one filtered case per filter that narrows the\nread (a customer's year, a handler's year, a goods item's month), each beside isql-fb running\nthe same statement (parameters written in, the page's FIRST) on a second copy of the file.\n  bench_queries --home DIR --isql-db FILE [--set NAME] [--rounds N] [--only PAGE,...] [--cases month,...]\n                [--isql-timeout S] [--no-prepare]\nBoth copies are brought to the current schema and get fresh index statistics before timing."));
    p.addHelpOption();
    p.process(app);
    // Clamped to at least one round, so every median and max has a sample.
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());
    if (!p.isSet(QStringLiteral("home")) || !p.isSet(QStringLiteral("isql-db"))) {
        std::printf("--home DIR: a program folder holding a copy of the account set; --isql-db FILE: a second copy\n");
        return 2;
    }
    useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    const QString dbPath = p.value(QStringLiteral("isql-db"));
    // The isql copy is upgraded and analysed before the data module opens the program's copy. Both
    // are then in the same schema when timing starts.
    if (!p.isSet(QStringLiteral("no-prepare"))) {
        QElapsedTimer t;
        t.start();
        bench::prepare(dbPath);
        std::printf("isql copy upgraded, statistics recomputed (%.1f s)\n", t.elapsed() / 1000.0);
    }
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    if (!p.isSet(QStringLiteral("no-prepare"))) {
        QElapsedTimer t;
        t.start();
        IndexStatistics::Recompute(*d.fdCon);
        std::printf("program copy statistics recomputed (%.1f s)\n", t.elapsed() / 1000.0);
    }
    // Sets the page size in the data module's variables to 100. Each page's fetchLimit is later
    // written into the isql statement as FIRST.
    d.vars.iPageSize = 100;

    // The latest bill by code, not by date, defines the cases: its date fixes the month, and its
    // customer and handler fix the filters. With no bills, main returns 1.
    DbQuery last = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 BILLCODE, DDATE, CUSNAME, BILLMAN FROM BUSBILL ORDER BY BILLCODE DESC"));
    if (!last.next())
        return 1;
    const QString lastBill = last.value(0).toString();
    const QDate lastDate = last.value(1).toDate();
    const QString customer = last.value(2).toString();
    const QString handler = last.value(3).toString();
    // The goods filter uses the first goods code on that bill's lines.
    DbQuery g = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 SPCODE FROM BUSBILL_2 WHERE BILLCODE=:b"),
                              {{QStringLiteral("b"), lastBill}});
    g.next();
    const QString goods = g.value(0).toString();
    DbQuery n = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    n.next();
    std::printf("BUSBILL: %lld bills, last %s dated %s; customer '%s', handler '%s', goods '%s'\n",
                n.value(0).toLongLong(), qPrintable(lastBill.trimmed()), qPrintable(lastDate.toString(Qt::ISODate)),
                qPrintable(customer), qPrintable(handler), qPrintable(goods));

    const bool fold = p.isSet(QStringLiteral("fold"));
    const int post = p.value(QStringLiteral("post")).toInt();
    // The isql copy is changed first, with the same fold and the same bills dated in the measured
    // month. Both copies then hold matching rows before the program's copy is touched.
    if (fold || post > 0)
        sameStateOnIsqlCopy(dbPath, fold, post, lastDate);
    if (fold) {
        QElapsedTimer t;
        t.start();
        // FoldAll returns how many rows it merged.
        const int merged = SaleSummary::FoldAll(*d.fdCon);
        std::printf("program copy: %d rows merged (%.1f s)\n", merged, t.elapsed() / 1000.0);
    }
    if (post > 0) {
        QElapsedTimer t;
        const double cpu0 = bench::cpuMs();
        t.start();
        postBills(*d.fdCon, post, lastDate);
        std::printf("program copy: %d bills saved and approved in %.1f s (processor %.1f s)\n", post, t.elapsed() / 1000.0,
                    (bench::cpuMs() - cpu0) / 1000.0);
    }
    std::printf("program copy: %d unmerged rows of the sales totals; load average %.2f\n", unmerged(*d.fdCon), loadAverage());
    // The keeper starts only after the unmerged count is printed. StopKeeper at the end is called
    // whether or not it was started.
    if (p.isSet(QStringLiteral("keeper")))
        SaleSummary::StartKeeper(d.fdCon->params());

    const QDate month(lastDate.year(), lastDate.month(), 1);
    // The year spans twelve months ending with the month of the last bill. If that bill is from
    // May, yearBegin is June 1 of the year before and monthEnd is May 31.
    const QDate monthEnd = LastDayOfMonth(month), yearBegin = month.addMonths(-11);
    // key is matched against --cases and what is the printed label. check names the page's filter
    // box (null for an unfiltered case), and value is typed into that filter's combo.
    struct Case
    {
        const char *key;
        const char *what;
        QDate begin, end;
        const char *check; // filter's check box, or none
        QString value;
    };
    const std::vector<Case> cases = {
        {"month", "month", month, monthEnd, nullptr, {}},
        {"year", "year", yearBegin, monthEnd, nullptr, {}},
        {"customer", "customer's year", yearBegin, monthEnd, "btnUnit", customer},
        {"handler", "handler's year", yearBegin, monthEnd, "btnMan", handler},
        {"goods", "goods item's month", month, monthEnd, "btnSpCode", goods},
    };
    const std::vector<PageKind> pages = {
        {"TfrmYsGetCount", [] { return new TfrmYsGetCount; }},
        {"TfrmSXCHDetail", [] { return new TfrmSXCHDetail; }},
        {"TfrmDaySale", [] { return new TfrmDaySale; }},
        {"TfrmMonthSale", [] { return new TfrmMonthSale; }},
        {"TfrmYearSale", [] { return new TfrmYearSale; }},
        {"TfrmDaySaleBill", [] { return new TfrmDaySaleBill; }},
        {"TfrmMonthSaleBill", [] { return new TfrmMonthSaleBill; }},
        {"TfrmYearSaleBill", [] { return new TfrmYearSaleBill; }},
        {"TfrmKhSum", [] { return new TfrmKhSum; }},
        {"TfrmEmpSum", [] { return new TfrmEmpSum; }},
        {"TfrmBillLRSum", [] { return new TfrmBillLRSum; }},
        {"TfrmSpLR", [] { return new TfrmSpLR; }},
    };
    std::printf("month %s..%s, year %s..%s; %d rounds, medians in ms; goal ratio <= 1.2, month < 500, year < 5000\n",
                qPrintable(month.toString(Qt::ISODate)), qPrintable(monthEnd.toString(Qt::ISODate)),
                qPrintable(yearBegin.toString(Qt::ISODate)), qPrintable(monthEnd.toString(Qt::ISODate)), rounds);
    std::printf("%-18s %-20s %5s %10s %10s %10s %10s %6s %10s %10s %5s\n", "page", "case", "rows", "ours 1st", "ours", "ours max",
                "isql", "ratio", "ours CPU", "isql CPU", "load");
    // With the default --cases, all five cases run.
    const QStringList wanted = p.value(QStringLiteral("cases")).split(QLatin1Char(','));
    const int isqlTimeout = p.value(QStringLiteral("isql-timeout")).toInt();
    bool ok = true;
    for (const PageKind &k : pages) {
        if (p.isSet(QStringLiteral("only"))
            && !p.value(QStringLiteral("only")).split(QLatin1Char(',')).contains(QLatin1String(k.name)))
            continue;
        // Each page is built fresh and shown, and pending events are processed before its first
        // case is timed.
        std::unique_ptr<TfrmBaseQueryLeftManager> page(k.make());
        page->resize(1400, 900);
        page->show();
        QApplication::processEvents();
        for (const Case &c : cases) {
            if (!wanted.contains(QLatin1String(c.key)))
                continue;
            // A page without that filter gets nullptr, and the case is skipped for it.
            QCheckBox *check = c.check ? page->FilterCheck(QLatin1String(c.check)) : nullptr;
            if (c.check && !check)
                continue;
            if (check) {
                check->setChecked(true);
                page->FilterCombo(QLatin1String(c.check))->setEditText(c.value);
            }
            page->dDate1->setDate(c.begin);
            page->dDate2->setDate(c.end);
            Sample ours;
            int rows = 0;
            // Every round clicks the count button on the same settings. The first round's time is
            // printed separately as "ours 1st". rows keeps the record count of the last round.
            for (int i = 0; i < rounds; ++i) {
                QElapsedTimer t;
                const double cpu0 = bench::cpuMs();
                t.start();
                page->btnCount->click();
                rows = page->Query()->recordCount();
                ours.ms.push_back(t.nsecsElapsed() / 1e6);
                ours.cpu.push_back(bench::cpuMs() - cpu0);
            }
            // The filter is unchecked again so the next case on the same page starts unfiltered.
            if (check)
                check->setChecked(false);
            // A page whose query is not open after the clicks fails the run (exit 1), and no isql
            // comparison is made for that case.
            if (!page->Query()->isOpen()) {
                std::printf("%-18s %-20s the page did not open its statement\n", k.name, c.what);
                ok = false;
                continue;
            }
            QString sql = page->Query()->sql();
            // Every parameter written in, longer names first (":f10" before ":f1").
            QStringList names = page->Query()->params().keys();
            // Longer names are replaced first. Otherwise ":f1" would match inside ":f10", leaving
            // the literal of f1 followed by a stray "0".
            std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
            for (const QString &name : names)
                sql.replace(QLatin1Char(':') + name, literal(page->Query()->params().value(name)));
            // FIRST goes right after the first "SELECT" (six characters). "SELECT A FROM T" with a
            // limit of 100 becomes "SELECT FIRST 100 A FROM T", so isql reads no more rows than
            // the page does.
            sql.insert(sql.indexOf(QLatin1String("SELECT")) + 6,
                       QStringLiteral(" FIRST %1").arg(page->Query()->fetchLimit()));
            const Sample isql = isqlTimes(dbPath, sql, rounds, isqlTimeout);
            // A zero isql median prints a ratio of 0 instead of dividing by zero.
            const double ratio = isql.median() > 0 ? ours.median() / isql.median() : 0.0;
            std::printf("%-18s %-20s %5d %10.1f %10.1f %10.1f %10.1f %6.2f %10.1f %10.1f %5.2f\n", k.name, c.what, rows,
                        ours.ms.front(), ours.median(), ours.max(), isql.median(), ratio, ours.cpuMedian(), isql.cpuMedian(),
                        loadAverage());
            std::printf("    %s\n    %s\n", qPrintable(isqlPlan(dbPath, sql)), qPrintable(sql));
            // Each row is flushed at once, so results survive a long run cut short or read through
            // a pipe.
            std::fflush(stdout);
        }
    }
    std::printf("program copy: %d unmerged rows of the sales totals at the end; load average %.2f\n", unmerged(*d.fdCon),
                loadAverage());
    SaleSummary::StopKeeper();
    return ok ? 0 : 1;
}
