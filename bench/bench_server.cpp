// The server kinds over loopback beside the embedded engine, on the private test server:
//   - page 1 of the delivery bill list (a month) and saving a bill of 20 lines, embedded and
//     through the server (goal: server <= 2 x embedded);
//   - "DBK" download of an account set against the same file over a plain loopback socket
//     (goal: at most 1.5 x);
//   - 1,000 "dir" requests from 20 clients at once (goal: no failure).
//   bash tools/test-server.sh start /tmp/fb.env
//   LANHE_TEST_SERVER_ENV=/tmp/fb.env bench_server [--bills N] [--rounds N] [--dbk-mb MB] [--dbk-rounds N]
#include "BenchTiming.h"
#include "../tests/server/ServerTestBill.h"
#include "../tests/server/ServerTestSupport.h"
#include "bills/BillPosting.h"
#include "bills/Unit_SXCH.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QDir>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>
#include <ctime>
#include <linux/tcp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using bench::cpuMs;

// Data segments this process has sent to the database server: one per request that waits for an
// answer (the requests here are small), so the growth over an operation counts its round trips.
qint64 requestsSent(int port)
{
    // Embedded runs pass port 0, so no round trips are counted for them.
    if (port <= 0)
        return 0;
    qint64 n = 0;
    // Each entry under /proc/self/fd is an open descriptor of this process. Its name is the
    // descriptor number that fstat and getpeername are called on.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const int f = fd.fileName().toInt();
        struct stat st{};
        if (fstat(f, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // Only IPv4 sockets whose peer port is the server's are counted; ntohs converts the peer
        // port from network byte order.
        if (getpeername(f, reinterpret_cast<sockaddr *>(&peer), &len) != 0 || peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
            continue;
        tcp_info info{};
        socklen_t il = sizeof info;
        if (getsockopt(f, IPPROTO_TCP, TCP_INFO, &info, &il) == 0)
            n += info.tcpi_data_segs_out;
    }
    return n;
}

// CPU time of the database server process (the private server's pid), in ms; 10 ms resolution,
// so it is read over all rounds.
double serverCpuMs()
{
    // The server's pid is read once from the LANHE_FB_PID= line of the environment file; mid(13)
    // drops that 13-character prefix. When the file or the line is missing, the function returns
    // 0.
    static const QByteArray pid = [] {
        QFile env(qEnvironmentVariable("LANHE_TEST_SERVER_ENV"));
        if (env.open(QIODevice::ReadOnly))
            for (const QByteArray &l : env.readAll().split('\n'))
                if (l.startsWith("LANHE_FB_PID="))
                    return l.mid(13).trimmed();
        return QByteArray();
    }();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return 0;
    // The text is split at ')' because the process name in parentheses can contain spaces.
    const QList<QByteArray> f = stat.readAll().split(')').value(1).split(' ');
    // after ") ": state is field 3; utime and stime are fields 14 and 15
    return (f.value(12).toLongLong() + f.value(13).toLongLong()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

struct Timing { double ms = 0, cpu = 0, serverCpu = 0; qint64 trips = 0; };

// Runs f rounds times and returns the median wall and own processor time. The median is the middle
// element after sorting, so 30 rounds take index 15; rounds must be at least 1. Round trips come
// from the last round only. Server CPU is taken over all rounds and divided by their count,
// because of its 10 ms resolution.
Timing median(int rounds, int port, const std::function<void()> &f)
{
    std::vector<double> ms, cpu;
    qint64 trips = 0;
    const double server0 = serverCpuMs();
    for (int i = 0; i < rounds; ++i) {
        const qint64 before = requestsSent(port);
        const double c = cpuMs();
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - c);
        trips = requestsSent(port) - before;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return {ms[ms.size() / 2], cpu[cpu.size() / 2], port > 0 ? (serverCpuMs() - server0) / rounds : 0, trips};
}

struct Figures { Timing page, save, trip, wide, narrow; };

// Fills the data module's set with `bills` bills (first run only), then times page 1 and a save.
Figures measure(Tdm &d, int bills, int rounds, int port)
{
    // The data module's posting context is used, with the operator name set for the saves.
    PostingContext ctx = DmPosting(d);
    ctx.operatorName = QStringLiteral("admin");
    const Bill b = ServerTestBill(5, QStringLiteral("3"), QStringLiteral("1.25"));
    auto n = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    n.next();
    // The fill is not measured: a few hundred bills a commit.
    for (int i = n.value(0).toInt(); i < bills;) {
        TransactionGuard tx(*d.fdCon);
        for (int k = 0; k < 500 && i < bills; ++k, ++i)
            if (!SaveNewBill(*d.fdCon, b, ctx).ok)
                qFatal("fill failed");
        tx.commit();
    }
    Figures f;
    TfrmSXCH page;
    page.resize(1400, 900);
    page.show();
    // The page is searched over the current month.
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    f.page = median(rounds, port, [&] {
        page.SearchRecord(month.toString(Qt::ISODate), LastDayOfMonth(month).toString(Qt::ISODate), {}, {}, true, bsAll);
    });
    // The smallest statement, one request and answer, gives the cost of a single round trip.
    f.trip = median(rounds, port, [&] { d.fdCon->exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
    // The page's statement alone with every column (as the list read before it left out the spare
    // ones) and with four: the row's declared width is what the server moves per row.
    const QVariantMap range{{QStringLiteral("b"), month}, {QStringLiteral("e"), LastDayOfMonth(month)}};
    f.wide = median(rounds, port, [&] {
        d.fdCon->exec(QStringLiteral("SELECT FIRST 200 * FROM BUSBILL WHERE BILLTYPE='XS' AND DDATE BETWEEN :b AND :e ORDER BY BILLCODE DESC"), range);
    });
    f.narrow = median(rounds, port, [&] {
        d.fdCon->exec(QStringLiteral("SELECT FIRST 200 BILLCODE, DDATE, CUSNAME, BILLMONEY FROM BUSBILL WHERE BILLTYPE='XS' "
                                     "AND DDATE BETWEEN :b AND :e ORDER BY BILLCODE DESC"), range);
    });
    const Bill big = ServerTestBill(20, QStringLiteral("3"), QStringLiteral("1.25"));
    // Every round adds a 20-line bill, so the set grows by rounds bills while the save is timed.
    f.save = median(rounds, port, [&] {
        if (!SaveNewBill(*d.fdCon, big, ctx).ok)
            qFatal("save failed");
    });
    return f;
}

void line(const char *what, const Timing &local, const Timing &server, bool goal = true)
{
    // The ratio is server over embedded wall time. With goal set, the line also prints the "<= 2"
    // target.
    std::printf("%-18s embedded %8.2f ms (cpu %6.2f)   server %8.2f ms (cpu %6.2f + server's %6.2f, %lld round trips)   "
                "ratio %.2f%s\n",
                what, local.ms, local.cpu, server.ms, server.cpu, server.serverCpu, static_cast<long long>(server.trips),
                server.ms / local.ms, goal ? " (goal <= 2)" : "");
}

// Grows an account set on the server to about `mb` megabytes with bills of 20 lines.
// Seconds to send a file over a plain loopback TCP connection into another file, as
// "cat FILE | nc" into "nc > COPY" would: the floor of any download of it.
double plainTransfer(const QString &source, const QString &copy)
{
    // The address is zeroed, so the bind is to loopback port 0 and the system picks a free port.
    // getsockname reads that port back into a for the connect below.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        qFatal("no loopback socket");
    QElapsedTimer t;
    // The timer starts before the sender thread, so accepting the connection is counted in the
    // transfer.
    t.start();
    QThread *sender = QThread::create([&] {
        const int s = ::accept(listener, nullptr, nullptr);
        QFile in(source);
        if (s < 0 || !in.open(QIODevice::ReadOnly))
            qFatal("plain transfer: no connection or no file");
        QByteArray buf;
        // The file is read in 1 MiB chunks. send may take only part of a chunk, so the inner loop
        // resends the rest until the whole chunk is out.
        while (!(buf = in.read(1 << 20)).isEmpty())
            for (qsizetype sent = 0; sent < buf.size();) {
                const ssize_t n = ::send(s, buf.constData() + sent, size_t(buf.size() - sent), 0);
                if (n <= 0)
                    qFatal("plain transfer: send failed");
                sent += n;
            }
        ::close(s);
    });
    sender->start();
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        qFatal("plain transfer: connect failed");
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("plain transfer: cannot write");
    QByteArray buf(1 << 20, Qt::Uninitialized);
    ssize_t n;
    // recv returns 0 once the sender closes its socket, which ends the copy.
    while ((n = ::recv(c, buf.data(), size_t(buf.size()), 0)) > 0)
        out.write(buf.constData(), n);
    out.close();
    // Time is read after the copy is closed, so the written file is included.
    const double s = t.nsecsElapsed() / 1e9;
    ::close(c);
    sender->wait();
    delete sender;
    ::close(listener);
    return s;
}

void growSet(const ServerSite &site, const QString &name, int mb)
{
    const PrivateServer &fb = TestServer();
    DbConnection c(QStringLiteral("grow"));
    ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = fb.port;
    // The file is named on the server's side and sized with QFileInfo directly, so the server and
    // this process must see the same path.
    p.database = site.dataDir + name + QStringLiteral(".FDB");
    p.password = fb.password;
    c.setParams(p);
    c.open();
    int round = 0;
    // Stops once the file reaches mb × 1,000,000 bytes. Each round inserts 2,000 bills of 20
    // lines, so the set may end up one round's growth beyond the target.
    while (QFileInfo(p.database).size() < qint64(mb) * 1000 * 1000) {
        TransactionGuard tx(c);
        // Codes 'G.<round>.<i>' stay unique across rounds, and dates spread over 700 days back
        // from the current date. The customer name contains a quote, doubled inside the SQL
        // literal.
        c.exec(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE k INTEGER; DECLARE code VARCHAR(50); BEGIN "
                   "WHILE (i < 2000) DO BEGIN code = 'G." ) + QString::number(round) + QStringLiteral(".' || i; "
                   "INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, CUSCODE, CUSNAME, BILLMONEY) VALUES (:code, CURRENT_DATE - MOD(:i, 700), 'XS', 'K00001', 'O''Brien 五金', 60); "
                   "k = 0; WHILE (k < 20) DO BEGIN "
                   "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPPRICE, SPMONEY, SPNOTE) VALUES (:code, :k, 'S' || :k, "
                   "'螺丝 ' || :i || '-' || :k, 3, 1.25, 3.75, LPAD(:i * 20 + :k, 40, 'x')); k = k + 1; END "
                   "i = i + 1; END END"));
        tx.commit();
        ++round;
    }
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("bills"), QStringLiteral("bills in each set"), QStringLiteral("n"), QStringLiteral("20000")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("rounds"), QStringLiteral("n"), QStringLiteral("30")});
    p.addOption({QStringLiteral("no-dbk"), QStringLiteral("skip the download")});
    p.addOption({QStringLiteral("dbk-mb"), QStringLiteral("size of the downloaded set"), QStringLiteral("MB"), QStringLiteral("100")});
    p.addOption({QStringLiteral("dbk-rounds"), QStringLiteral("downloads (and plain transfers) to take the median of"), QStringLiteral("N"),
                 QStringLiteral("8")});
    p.setApplicationDescription(QStringLiteral("The server kinds over loopback beside the embedded engine, on the private test server:\n  - page 1 of the delivery bill list (a month) and saving a bill of 20 lines, embedded and\n    through the server (goal: server <= 2 x embedded);\n  - \"DBK\" download of an account set beside a plain socket transfer of the same file\n    (goal: download <= 1.5 x plain transfer);\n  - 1,000 \"dir\" requests from 20 clients at once (goal: no failure).\n  bash tools/test-server.sh start /tmp/fb.env\n  LANHE_TEST_SERVER_ENV=/tmp/fb.env bench_server [--bills N] [--rounds N] [--dbk-mb MB]"));
    p.addHelpOption();
    p.process(app);
    const int bills = p.value(QStringLiteral("bills")).toInt(), rounds = p.value(QStringLiteral("rounds")).toInt(),
              dbkMb = p.value(QStringLiteral("dbk-mb")).toInt();
    // At least one download, so the medians below have a sample.
    const int dbkRounds = qMax(1, p.value(QStringLiteral("dbk-rounds")).toInt());
    try {
        ServerSite site;
        // Creates the "bench" account set on the server; a non-zero answer ends the run.
        if (site.admin({QStringLiteral("create"), QStringLiteral("bench")}) != 0)
            qFatal("create failed");
        // The embedded set lives in a temporary program folder, removed when home goes out of
        // scope.
        QTemporaryDir home;
        SetProgramDir(home.path());
        AccountSets::EnsureDataFolder();

        Figures local, server;
        {
            // The embedded run goes first with port 0, so its round trips and server CPU stay 0.
            G().DBType = DbLocal;
            G().CurDBName = QStringLiteral("001");
            Tdm d;
            if (!d.DataModuleCreate())
                return 1;
            local = measure(d, bills, rounds, 0);
        }
        {
            // The second data module connects through the network with the site's secret and
            // counts trips on the test server's port.
            site.useNetwork(site.secret);
            G().ServerDataDir = site.dataDir;
            G().CurDBName = QStringLiteral("bench");
            Tdm d;
            if (!d.DataModuleCreate())
                return 1;
            server = measure(d, bills, rounds, TestServer().port);
        }
        std::printf("%d bills in each set, %d rounds, medians\n", bills, rounds);
        line("page 1 of a month", local.page, server.page);
        line("save of 20 lines", local.save, server.save);
        line("one small select", local.trip, server.trip, false);
        line("SELECT * of it", local.wide, server.wide, false);
        line("4 columns of it", local.narrow, server.narrow, false);

        FolderClient::Endpoint e;
        e.host = QStringLiteral("127.0.0.1");
        e.port = site.servicePort;
        e.secret = site.secret;
        // A 600,000 ms (ten-minute) read timeout, enough for a large download.
        e.readMs = 600000;
        QElapsedTimer t;
        if (!p.isSet(QStringLiteral("no-dbk"))) {
            if (site.admin({QStringLiteral("create"), QStringLiteral("dbk")}) != 0)
                qFatal("create failed");
            growSet(site, QStringLiteral("dbk"), dbkMb);
            const QString source = site.dataDir + QStringLiteral("dbk.FDB");
            const QString target = home.filePath(QStringLiteral("dbk.fbz")), plain = home.filePath(QStringLiteral("plain.fdb"));
            std::vector<double> dbk, nc, first;
            // Each round downloads the set and then copies the same file over a plain socket, so
            // both see a similar machine state. firstChunk keeps the time of the first progress
            // callback.
            for (int r = 0; r < dbkRounds; ++r) {
                t.start();
                double firstChunk = 0;
                FolderClient::Download(e, QStringLiteral("dbk"), target, [&](qint64, qint64) {
                    if (firstChunk == 0)
                        firstChunk = t.nsecsElapsed() / 1e9;
                });
                dbk.push_back(t.nsecsElapsed() / 1e9);
                first.push_back(firstChunk);
                nc.push_back(plainTransfer(source, plain));
            }
            // The throughput is the database file size over the median download time. The packed
            // .fbz size is printed beside it.
            const qint64 size = QFileInfo(source).size(), packed = QFileInfo(target).size();
            const double d = bench::median(dbk), n = bench::median(nc);
            std::printf("DBK of a %.1f MB set (%.1f MB .fbz), median of %d: %.2f s (first chunk after %.2f s), %.1f MB/s of database;\n"
                        "    the same file over a plain loopback socket (as cat | nc): %.2f s; DBK / plain = %.2f (goal <= 1.5)\n",
                        size / 1e6, packed / 1e6, dbkRounds, d, bench::median(first), size / 1e6 / d, n, d / n);
        }

        // Twenty threads each ask for the data folder 50 times, 1,000 requests in all. An answer
        // different from the site's folder, or any exception, counts as a failure in the shared
        // atomic counter.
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
        // Every thread is joined before deletion, and before e, site and failures, which the
        // threads use by reference, go out of scope.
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
