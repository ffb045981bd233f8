// The list framework on a large goods table:
//   - regenerating the input codes of one 500-row page;
//   - page 1 of the list: the query, then the grid until it has painted the page;
//   - the grid over every row of the table loaded at once (it must not touch rows it does not show);
//   - with --upgrade: the schema upgrade of the set, then the fill of the second input code of
//     every row again, in a transaction rolled back.
//   bench_lists [--home DIR --set NAME]   an existing account set (e.g. made by lanhe_demo)
//   bench_lists [--rows N]                a fresh account set with N goods (default 100000)
#include "core/AppGlobals.h"
#include "db/IMCodeRegen.h"
#include "db/SchemaUpgrade.h"
#include "db/AccountSets.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "bills/DemoData.h"
#include "forms/DbGrid.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
// Best of several runs, in milliseconds.
double bestMs(int rounds, const std::function<double()> &run)
{
    double best = 1e12;
    for (int i = 0; i < rounds; ++i)
        best = std::min(best, run());
    return best;
}

double elapsedMs(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("rows"), QStringLiteral("goods of a fresh account set"), QStringLiteral("n"), QStringLiteral("100000")});
    p.addOption({QStringLiteral("upgrade"), QStringLiteral("time the schema upgrade and the second input code's fill")});
    p.setApplicationDescription(QStringLiteral("The list framework on a large goods table:\n  - regenerating the input codes of one 500-row page;\n  - page 1 of the list: the query, then the grid until it has painted the page;\n  - the grid over every row of the table loaded at once (it must not touch rows it does not show);\n  - with --upgrade: the schema upgrade of the set, then the fill of the second input code of\n    every row again, in a transaction rolled back.\n  bench_lists [--home DIR --set NAME]   an existing account set (e.g. made by lanhe_demo)\n  bench_lists [--rows N]                a fresh account set with N goods (default 100000)"));
    p.addHelpOption();
    p.process(app);

    QTemporaryDir tmp;
    QString path;
    if (p.isSet(QStringLiteral("home"))) {
        SetProgramDir(p.value(QStringLiteral("home")));
        path = AccountSets::LocalPath(p.value(QStringLiteral("set")));
    } else {
        SetProgramDir(tmp.path());
        AccountSets::EnsureDataFolder();
        path = AccountSets::LocalPath(QStringLiteral("bench"));
        QFile::copy(AccountSets::TemplatePath(), path);
        DbConnection fill(QStringLiteral("fill"));
        fill.setParams(AccountSets::LocalParams(path));
        fill.open();
        DemoOptions opt;
        opt.goods = p.value(QStringLiteral("rows")).toInt();
        opt.customers = 1;
        opt.employees = 1;
        opt.bills = 0;
        std::printf("filling %d goods...\n", opt.goods);
        FillDemoData(fill, opt);
        fill.close();
    }
    DbConnection conn(QStringLiteral("bench"));
    conn.setParams(AccountSets::LocalParams(path));
    conn.open();
    if (p.isSet(QStringLiteral("upgrade"))) {
        const int from = SchemaUpgrade::FileVersion(conn);
        QElapsedTimer t;
        t.start();
        SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
        std::printf("schema upgrade from version %d to %d          %8.1f s\n", from, SchemaUpgrade::FileVersion(conn), t.nsecsElapsed() / 1e9);
        t.restart();
        int filled = 0;
        {
            TransactionGuard tx(conn);
            filled = SchemaUpgrade::FillIMCode2(conn);
        }
        std::printf("second input code of every row (rolled back) %8.1f s, %d rows given one\n", t.nsecsElapsed() / 1e9, filled);
    }
    DbQuery count = conn.exec(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO"));
    count.next();
    const qint64 total = count.value(0).toLongLong();
    std::printf("ZLSPINFO: %lld rows\n", static_cast<long long>(total));

    // 1. Input codes of page 2 at 500 rows a page.
    Dataset page(&conn, QStringLiteral("page"));
    page.setSql(QStringLiteral("SELECT * FROM ZLSPINFO ORDER BY SPCODE ASC"));
    page.setFetch(500, 500);
    page.open();
    const double regen = bestMs(7, [&] {
        QElapsedTimer t;
        t.start();
        RegenerateIMCodes(&page, QStringLiteral("ZLSPINFO"), QStringLiteral("SPNAME"), QStringLiteral("SPCODE"));
        return elapsedMs(t);
    });
    std::printf("regenerate input codes, %d-row page      %8.1f ms  (goal < 200)\n", page.recordCount(), regen);

    // 2. Page 1 of the list: the query, then the grid until page 1 is painted.
    const QString listSql = QStringLiteral("SELECT * FROM ZLSPINFO WHERE 1=1 ORDER BY SPCODE ASC");
    double queryMs = 1e12, gridMs = 1e12;
    for (int round = 0; round < 7; ++round) {
        auto ds = std::make_unique<Dataset>(&conn, QStringLiteral("fdSpInfo"));
        ds->setSql(listSql);
        ds->setFetch(0, 100);
        QElapsedTimer t;
        t.start();
        ds->open();
        queryMs = std::min(queryMs, elapsedMs(t));
        t.restart();
        DbGrid grid;
        grid.setDataset(ds.get());
        grid.resize(1200, 700);
        grid.show();
        const QPixmap shown = grid.grab();
        gridMs = std::min(gridMs, elapsedMs(t));
    }
    std::printf("page 1 (100 rows) of %lld: query         %8.1f ms\n", static_cast<long long>(total), queryMs);
    std::printf("  grid after the query returns           %8.1f ms  (goal < 100)\n", gridMs);

    // 3. Every row in memory at once: the grid's work does not grow with the rows.
    Dataset all(&conn, QStringLiteral("all"));
    all.setSql(QStringLiteral("SELECT SPCODE, SPNAME, SPKG, SPOUTPRICE, IMCODE FROM ZLSPINFO ORDER BY SPCODE ASC"));
    QElapsedTimer t;
    t.start();
    all.open();
    const double loadAll = elapsedMs(t);
    const double gridAll = bestMs(5, [&] {
        QElapsedTimer g;
        g.start();
        DbGrid grid;
        grid.setDataset(&all);
        grid.resize(1200, 700);
        grid.show();
        const QPixmap shown = grid.grab();
        return elapsedMs(g);
    });
    std::printf("all %d rows loaded in one dataset       %8.1f ms (the query)\n", all.recordCount(), loadAll);
    std::printf("  grid after the query returns           %8.1f ms\n", gridAll);
    return 0;
}
