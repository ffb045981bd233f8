// The server kinds over loopback beside the embedded engine, on the private test server:
//   - page 1 of the delivery bill list (a month) and saving a bill of 20 lines, embedded and
//     through the server (goal: server <= 2 x embedded);
//   - "DBK" download of an account set (goal >= 50 MB/s);
//   - 1,000 "dir" requests from 20 clients at once (goal: no failure).
//   bash tools/test-server.sh start /tmp/fb.env
//   LANHE_TEST_SERVER_ENV=/tmp/fb.env bench_server [--bills N] [--rounds N]
#include "../tests/server/ServerTestBill.h"
#include "../tests/server/ServerTestSupport.h"
#include "bills/BillPosting.h"
#include "bills/Unit_SXCH.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/AccountSets.h"
#include "db/FolderClient.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
double median(int rounds, const std::function<void()> &f)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

struct Figures { double page = 0, save = 0; };

// Fills the data module's set with `bills` bills (first run only), then times page 1 and a save.
Figures measure(Tdm &d, int bills, int rounds)
{
    PostingContext ctx = DmPosting(d);
    ctx.operatorName = QStringLiteral("admin");
    const Bill b = ServerTestBill(5, QStringLiteral("3"), QStringLiteral("1.25"));
    auto n = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    n.next();
    for (int i = n.value(0).toInt(); i < bills; ++i)
        if (!SaveNewBill(*d.fdCon, b, ctx).ok)
            qFatal("fill failed");
    Figures f;
    TfrmSXCH page;
    page.resize(1400, 900);
    page.show();
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    f.page = median(rounds, [&] {
        page.SearchRecord(month.toString(Qt::ISODate), LastDayOfMonth(month).toString(Qt::ISODate), {}, {}, true, bsAll);
    });
    const Bill big = ServerTestBill(20, QStringLiteral("3"), QStringLiteral("1.25"));
    f.save = median(rounds, [&] {
        if (!SaveNewBill(*d.fdCon, big, ctx).ok)
            qFatal("save failed");
    });
    return f;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("bills"), QStringLiteral("bills in each set"), QStringLiteral("n"), QStringLiteral("20000")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("rounds"), QStringLiteral("n"), QStringLiteral("30")});
    p.process(app);
    const int bills = p.value(QStringLiteral("bills")).toInt(), rounds = p.value(QStringLiteral("rounds")).toInt();
    try {
        ServerSite site;
        if (site.admin({QStringLiteral("create"), QStringLiteral("bench")}) != 0)
            qFatal("create failed");
        QTemporaryDir home;
        SetProgramDir(home.path());
        AccountSets::EnsureDataFolder();

        Figures local, server;
        {
            G().DBType = DbLocal;
            G().CurDBName = QStringLiteral("001");
            Tdm d;
            if (!d.DataModuleCreate())
                return 1;
            local = measure(d, bills, rounds);
        }
        {
            site.useNetwork(site.secret);
            G().ServerDataDir = site.dataDir;
            G().CurDBName = QStringLiteral("bench");
            Tdm d;
            if (!d.DataModuleCreate())
                return 1;
            server = measure(d, bills, rounds);
        }
        std::printf("%d bills in each set, %d rounds, medians\n", bills, rounds);
        std::printf("page 1 of a month:   embedded %8.2f ms   server %8.2f ms   ratio %.2f (goal <= 2)\n", local.page, server.page,
                    server.page / local.page);
        std::printf("save of 20 lines:    embedded %8.2f ms   server %8.2f ms   ratio %.2f (goal <= 2)\n", local.save, server.save,
                    server.save / local.save);

        FolderClient::Endpoint e;
        e.host = QStringLiteral("127.0.0.1");
        e.port = site.servicePort;
        e.secret = site.secret;
        e.readMs = 600000;
        const QString target = home.filePath(QStringLiteral("bench.fbz"));
        QElapsedTimer t;
        t.start();
        FolderClient::Download(e, QStringLiteral("bench"), target);
        const double all = t.nsecsElapsed() / 1e9;
        const qint64 size = QFileInfo(site.dataDir + QStringLiteral("bench.FDB")).size();
        std::printf("DBK of a %.1f MB set (%.1f MB compressed): %.2f s in all, %.1f MB/s of database "
                    "(backup on the server included; goal >= 50)\n",
                    size / 1e6, QFileInfo(target).size() / 1e6, all, size / 1e6 / all);

        std::atomic<int> failures{0};
        std::vector<QThread *> clients;
        t.restart();
        for (int c = 0; c < 20; ++c)
            clients.push_back(QThread::create([&] {
                for (int i = 0; i < 50; ++i) {
                    try {
                        if (FolderClient::AskDataDir(e) != site.dataDir)
                            ++failures;
                    } catch (const std::exception &) {
                        ++failures;
                    }
                }
            }));
        for (QThread *c : clients)
            c->start();
        for (QThread *c : clients) {
            c->wait();
            delete c;
        }
        std::printf("1,000 \"dir\" from 20 clients: %.2f s, %d failures (goal 0)\n", t.nsecsElapsed() / 1e9, failures.load());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 1;
    }
    return 0;
}
