// Customer balances on a large account set (run it on a copy: opening the set upgrades it):
//   - the balance variables of a delivery bill as the print dialog makes them (the customer's
//     approved bills before it), for the newest approved bills and for the newest bill of the
//     customer with the most bills;
//   - the bulk statement command's path: PDF statements of the last month of data for the first
//     N customers whose balance is not zero (default 1,000), written into a temporary folder.
//   bench_statement --home DIR [--set NAME] [--bills N] [--customers N]
#include "BenchTiming.h"
#include "app/WorkPages.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "printing/ReportData.h"
#include "queries/KhDzdData.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
using bench::cpuMs;
using bench::median;

// Milliseconds of the balance variables of each bill, its header read as the entry form reads it.
QVector<double> balanceTimes(Tdm &d, const QStringList &bills, QVector<double> *cpu = nullptr)
{
    QVector<double> ms;
    Dataset head(d.fdCon);
    head.setSql(QStringLiteral("SELECT * FROM BUSBILL WHERE BILLCODE=:b"));
    for (const QString &b : bills) {
        head.close();
        head.setParam(QStringLiteral("b"), b);
        head.open();
        const DatasetSource source(head);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        const QVector<ReportVariable> vars = balanceVariables(*d.fdCon, source, 0);
        ms << t.nsecsElapsed() / 1e6;
        if (cpu)
            *cpu << cpuMs() - c0;
        if (vars.size() != 8)
            std::abort();
    }
    return ms;
}

QStringList firstColumn(Tdm &d, const QString &sql, const QVariantMap &params = {})
{
    QStringList out;
    DbQuery q = d.fdCon->exec(sql, params);
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder holding a copy of the set"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("bills"), QStringLiteral("bills whose balance variables are timed"), QStringLiteral("n"),
                 QStringLiteral("200")});
    p.addOption({QStringLiteral("customers"), QStringLiteral("statements to write"), QStringLiteral("n"), QStringLiteral("1000")});
    p.setApplicationDescription(QStringLiteral("Customer balances on a large account set (run it on a copy: opening the set upgrades it):\n  - the balance variables of a delivery bill as the print dialog makes them (the customer's\n    approved bills before it), for the newest approved bills and for the newest bill of the\n    customer with the most bills;\n  - the bulk statement command's path: PDF statements of the last month of data for the first\n    N customers whose balance is not zero (default 1,000), written into a temporary folder.\n  bench_statement --home DIR [--set NAME] [--bills N] [--customers N]"));
    p.addHelpOption();
    p.process(app);
    if (!p.isSet(QStringLiteral("home"))) {
        std::fprintf(stderr, "--home DIR is needed (a program folder holding a copy of the account set)\n");
        return 2;
    }
    bench::useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    WorkPages::RegisterReportForms();

    // 1. Balance variables.
    const QStringList newest = firstColumn(d, QStringLiteral("SELECT FIRST %1 BILLCODE FROM BUSBILL WHERE ISSH=TRUE "
                                                             "ORDER BY BILLCODE DESC").arg(p.value(QStringLiteral("bills")).toInt()));
    balanceTimes(d, newest.mid(0, 5)); // warm the cache
    QVector<double> cpu;
    const QVector<double> ms = balanceTimes(d, newest, &cpu);
    std::printf("balance variables, %lld newest approved bills: median %.2f ms, max %.2f ms; processor median %.2f ms\n",
                static_cast<long long>(ms.size()), median(ms), ms.isEmpty() ? 0 : *std::max_element(ms.begin(), ms.end()),
                median(cpu));
    std::fflush(stdout);
    DbQuery heavy = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 CUSCODE, COUNT(*) FROM BUSBILL GROUP BY CUSCODE ORDER BY 2 DESC"));
    if (heavy.next()) {
        const QString cus = heavy.value(0).toString();
        const QStringList last = firstColumn(d, QStringLiteral("SELECT FIRST 20 BILLCODE FROM BUSBILL WHERE CUSCODE=:c "
                                                               "ORDER BY DDATE DESC, BILLCODE DESC"),
                                             {{QStringLiteral("c"), cus}});
        const QVector<double> h = balanceTimes(d, last);
        std::printf("balance variables, newest 20 bills of the customer with the most bills (%s, %lld bills): median %.2f ms, "
                    "max %.2f ms\n",
                    qPrintable(cus.trimmed()), heavy.value(1).toLongLong(), median(h),
                    h.isEmpty() ? 0 : *std::max_element(h.begin(), h.end()));
    }

    // 2. Statements of the last month of data.
    DbQuery lastBill = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 DDATE FROM BUSBILL ORDER BY BILLCODE DESC"));
    if (!lastBill.next())
        return 1;
    const QDate lastDate = lastBill.value(0).toDate();
    const QDate begin(lastDate.year(), lastDate.month(), 1), end = LastDayOfMonth(begin);
    const int wanted = p.value(QStringLiteral("customers")).toInt();
    QTemporaryDir out;
    QElapsedTimer t;
    t.start();
    const double c0 = cpuMs();
    qint64 ownersMs = -1;
    const KhDzd::BatchResult r = KhDzd::WriteAll(*d.fdCon, out.path(), begin, end, [&](int done, int) {
        if (ownersMs < 0)
            ownersMs = t.elapsed(); // the customers with a balance are known before the first file
        return done < wanted;
    });
    const double s = t.elapsed() / 1000.0, cpuS = (cpuMs() - c0) / 1000.0;
    qint64 bytes = 0;
    for (const QString &f : r.files)
        bytes += QFileInfo(f).size();
    std::printf("statements %s .. %s: %lld customers owe; finding them %.2f s; %lld PDFs (%.1f MB) in %.2f s (processor %.2f s), "
                "%.1f ms each%s\n",
                qPrintable(begin.toString(Qt::ISODate)), qPrintable(end.toString(Qt::ISODate)), static_cast<long long>(r.total),
                ownersMs / 1000.0, static_cast<long long>(r.files.size()), bytes / 1e6, s, cpuS,
                r.files.isEmpty() ? 0 : s * 1000 / r.files.size(), r.error.isEmpty() ? "" : qPrintable(QStringLiteral("; error: ") + r.error));
    if (!r.error.isEmpty())
        return 1;

    // 3. Where one statement's time goes: its data, then its PDF from that data.
    const QVector<CustomerBalance::CustomerAmount> owing = CustomerBalance::CustomersOwing(*d.fdCon, end);
    const int n = std::min<int>(100, owing.size());
    QVector<CustomerBalance::Statement> statements;
    double c1 = cpuMs();
    t.restart();
    for (int i = 0; i < n; ++i)
        statements << CustomerBalance::StatementOf(*d.fdCon, owing[i].code, begin, end);
    const double dataMs = t.nsecsElapsed() / 1e6 / std::max(1, n), dataCpu = (cpuMs() - c1) / std::max(1, n);
    c1 = cpuMs();
    t.restart();
    for (int i = 0; i < n; ++i)
        KhDzd::WritePdf(statements[i], out.filePath(QStringLiteral("split_%1.pdf").arg(i)));
    std::printf("one statement of %d: data %.1f ms (processor %.1f ms), PDF %.1f ms (processor %.1f ms)\n", n, dataMs, dataCpu,
                t.nsecsElapsed() / 1e6 / std::max(1, n), (cpuMs() - c1) / std::max(1, n));
    return 0;
}
