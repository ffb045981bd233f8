// The ageing page on a large account set: "生成报表" (page 1) as of the last bill's date and the
// whole result that printing and export read, beside isql-fb running the page's statement (its
// parameters written in, the page's FIRST) on a second copy of the file.
//   bench_ageing --home DIR --isql-db FILE [--set NAME] [--rounds N] [--no-prepare]
// Both copies are brought to the current schema and get fresh index statistics before timing.
#include "BenchIsql.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include "queries/UnitYsAge.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDateEdit>
#include <QPushButton>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace bench;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    addSetOptions(p, QStringLiteral("5"));
    p.addOption({QStringLiteral("no-prepare"), QStringLiteral("skip the schema upgrade and statistics of both copies")});
    p.setApplicationDescription(QStringLiteral("The ageing page on a large account set: \"生成报表\" (page 1) as of the last bill's date and the\nwhole result that printing and export read, beside isql-fb running the page's statement (its\nparameters written in, the page's FIRST) on a second copy of the file.\n  bench_ageing --home DIR --isql-db FILE [--set NAME] [--rounds N] [--no-prepare]\nBoth copies are brought to the current schema and get fresh index statistics before timing."));
    p.addHelpOption();
    p.process(app);
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());
    if (!p.isSet(QStringLiteral("home"))) {
        std::printf("--home DIR: a program folder holding a copy of the account set; --isql-db FILE: a second copy\n");
        return 2;
    }
    useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    const QString isqlDb = p.value(QStringLiteral("isql-db"));
    const bool prepared = !p.isSet(QStringLiteral("no-prepare"));
    if (prepared && !isqlDb.isEmpty())
        prepare(isqlDb);
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    if (prepared)
        IndexStatistics::Recompute(*d.fdCon);
    d.vars.iPageSize = 100;

    DbQuery last = d.fdCon->exec(QStringLiteral("SELECT MAX(DDATE), COUNT(*) FROM BUSBILL"));
    last.next();
    const QDate asOf = last.value(0).toDate();
    std::printf("BUSBILL: %lld bills, as of %s; %d rounds, ms\n", last.value(1).toLongLong(),
                qPrintable(asOf.toString(Qt::ISODate)), rounds);

    TfrmYsAge page;
    page.resize(1400, 900);
    page.show();
    QApplication::processEvents();
    page.dDate2->setDate(asOf);
    const Sample first = timed(rounds, [&] { page.btnCount->click(); });
    int all = 0;
    const Sample whole = timed(rounds, [&] {
        page.btnCount->click(); // a fresh run, so that the whole result is read again
        all = page.AllRows()->recordCount();
    });
    std::printf("%-40s %10s %10s %10s\n", "measure", "median", "max", "cpu");
    std::printf("%-40s %10.1f %10.1f %10.1f   (%d rows)\n", "page 1 (生成报表)", first.median(), first.max(), first.cpuMedian(),
                page.Query()->recordCount());
    std::printf("%-40s %10.1f %10.1f %10.1f   (%d rows)\n", "page 1 + whole result (print, export)", whole.median(), whole.max(),
                whole.cpuMedian(), all);

    if (!isqlDb.isEmpty()) {
        QVariantMap params;
        QString sql = TfrmYsAge::Statement(AgeBounds::Load(), asOf, QString(), params);
        for (const QString &name : params.keys())
            sql.replace(QLatin1Char(':') + name, literal(params.value(name)));
        const QString whole = sql;
        sql.insert(sql.indexOf(QLatin1String("SELECT")) + 6, QStringLiteral(" FIRST %1").arg(d.vars.iPageSize));
        const Sample isql = isqlTimes(isqlDb, sql, rounds);
        std::printf("%-40s %10.1f %10.1f %10.1f   ratio %.2f\n", "isql-fb, same statement (page 1)", isql.median(), isql.max(),
                    isql.cpuMedian(), isql.median() > 0 ? first.median() / isql.median() : 0.0);
        const Sample isqlAll = isqlTimes(isqlDb, whole, rounds);
        std::printf("%-40s %10.1f %10.1f %10.1f\n", "isql-fb, whole result", isqlAll.median(), isqlAll.max(), isqlAll.cpuMedian());
        std::printf("    %s\n", qPrintable(sql));
    }
    return first.median() < 2000 ? 0 : 1;
}
