// The goods list on a large account set:
//   - opening the list (class tree and page 1, until the page is painted);
//   - a search by input code with partial match (a key many rows have, and one only the last
//     row has, which makes the server look at every row);
//   - disabling and enabling one page of 500 rows (the batch of the "批量操作" menu), the page
//     reloaded afterwards.
//   bench_baseinfo [--home DIR] [--set NAME] [--rounds N]   (default /tmp/bighome, set "big")
// The account set is left as it was: every disabled row is enabled again.
#include "BenchTiming.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "baseinfo/UnitZlSp.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Answers every question with yes and shows nothing.
class YesPrompter : public Prompter
{
public:
    bool message(Kind, const QString &, const QString &) override { return true; }
    bool inputText(const QString &, const QString &, QString &, bool) override { return false; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
};

struct Figures
{
    double first = 0, best = 1e12, median = 0;
};

Figures measure(int rounds, const std::function<void()> &f)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    Figures r;
    r.first = ms.front();
    std::sort(ms.begin(), ms.end());
    r.best = ms.front();
    r.median = ms[ms.size() / 2];
    return r;
}

void print(const char *what, const Figures &f, const char *goal)
{
    std::printf("%-52s first %8.1f  median %8.1f  best %8.1f ms   %s\n", what, f.first, f.median, f.best, goal);
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder"), QStringLiteral("dir"), QStringLiteral("/tmp/bighome")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("runs of each figure"), QStringLiteral("n"), QStringLiteral("5")});
    p.setApplicationDescription(QStringLiteral("The goods list on a large account set:\n  - opening the list (class tree and page 1, until the page is painted);\n  - a search by input code with partial match (a key many rows have, and one only the last\n    row has, which makes the server look at every row);\n  - disabling and enabling one page of 500 rows (the batch of the \"批量操作\" menu), the page\n    reloaded afterwards.\n  bench_baseinfo [--home DIR] [--set NAME] [--rounds N]   (default /tmp/bighome, set \"big\")\nThe account set is left as it was: every disabled row is enabled again."));
    p.addHelpOption();
    p.process(app);
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());

    bench::useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    YesPrompter yes;
    Prompter::install(&yes);
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    d.vars.SpState = 0;
    d.vars.iPageSize = 100;
    DbQuery count = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO"));
    count.next();
    std::printf("ZLSPINFO: %lld rows\n", count.value(0).toLongLong());

    // 1. Opening the list: the tree is loaded, its root selected, page 1 read and painted.
    int rows = 0, classes = 0;
    print("open goods list (tree, page 1 of 100, painted)", measure(rounds, [&] {
              TfrmZlSp page;
              page.resize(1280, 800);
              page.show();
              const QPixmap shown = page.grab();
              rows = page.Query()->recordCount();
              classes = page.tvClass->topLevelItem(0)->childCount();
          }),
          "(goal < 300)");
    std::printf("  %d rows on page 1, %d classes in the tree\n", rows, classes);

    // 2. Searches by input code, containing the key (the check box "精确查询" off).
    {
        TfrmZlSp page;
        page.resize(1280, 800);
        page.show();
        for (const auto &[key, label] : {std::pair{QStringLiteral("SP12"), "search input code containing SP12 (many rows)"},
                                         std::pair{QStringLiteral("SP1000000"), "search input code containing SP1000000 (last row)"}}) {
            print(label, measure(rounds, [&] {
                      page.SearchRecord(QStringLiteral("IMCode"), key, false);
                      const QPixmap shown = page.DBGrid->grab();
                      rows = page.Query()->recordCount();
                  }),
                  "(goal < 1000)");
            std::printf("  %d rows found on page 1\n", rows);
            // The same statement matching the first input code only, as before IMCODE2.
            const QString both = page.Query()->sql();
            const QString firstOnly = QString(both).replace(QStringLiteral(" OR IMCODE2 LIKE '%%1%'").arg(key), QString());
            Dataset old(d.fdCon, QStringLiteral("old"));
            old.setSql(firstOnly);
            old.setFetch(0, d.vars.iPageSize);
            print("  the same, first input code only (query only)", measure(rounds, [&] {
                      old.close();
                      old.open();
                  }),
                  "");
            print("  both codes (query only)", measure(rounds, [&] {
                      page.Query()->close();
                      page.Query()->open();
                  }),
                  "");
        }
    }

    // 3. One page of 500 rows disabled and enabled again with "批量停用/启用当前表格中的商品".
    {
        d.vars.iPageSize = 500;
        TfrmZlSp page;
        page.resize(1280, 800);
        page.show();
        for (int i = 0; i < 20; ++i)
            page.btnNextPageClick(); // page 21: rows 10001 to 10500
        const QString first = page.Query()->fieldByName(QStringLiteral("SPCODE")).asString();
        Figures off, on;
        off.best = on.best = 1e12;
        std::vector<double> offs, ons;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            page.SetGoodsState(false);
            offs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            page.SetGoodsState(true);
            ons.push_back(t.nsecsElapsed() / 1e6);
        }
        auto fig = [](std::vector<double> ms) {
            Figures r;
            r.first = ms.front();
            std::sort(ms.begin(), ms.end());
            r.best = ms.front();
            r.median = ms[ms.size() / 2];
            return r;
        };
        std::printf("page of %d rows from %s\n", page.Query()->recordCount(), qPrintable(first));
        print("batch-disable the page (500 rows, page reloaded)", fig(offs), "(goal < 200)");
        print("batch-enable the page again", fig(ons), "");
    }
    DbQuery off = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO WHERE SPSTATE = FALSE"));
    off.next();
    std::printf("disabled goods left: %lld\n", off.value(0).toLongLong());
    return 0;
}
