// Figures of the data module's services on a large account set, and of the backup compression.
//   bench_db --home DIR --set NAME [--repeat N]
// Fill the set first with lanhe_demo (1,000,000 goods and bills for the stated goals).
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/AccountSets.h"
#include "db/IndexStatistics.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "app/UnitSelectDB.h"
#include "core/AppError.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <zlib.h>

namespace {
// Runs f repeat times and prints the median and the slowest run in milliseconds.
void measure(const char *what, int repeat, const std::function<void()> &f)
{
    // Each run's wall time is kept in milliseconds and sorted, so ms[size/2] is the median (the
    // upper middle for an even count: of 50 runs, the 26th fastest) and back() the slowest.
    // Expects repeat of at least 1.
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %8.3f ms   max %8.3f ms   (%d runs)\n", what, ms[ms.size() / 2], ms.back(), repeat);
}

// Fills the set inside the engine (EXECUTE BLOCK), far faster than row by row from the client:
// goods S00001.., bills over `days` days up to today with three lines each, a receipt for every
// third bill.
void run(DbConnection &c, const QString &block)
{
    c.exec(block); // no parameters: the block's ":variables" are its own
}

// Goods and bills are each written in chunks of 100,000 rows, one EXECUTE BLOCK and one committed
// transaction per chunk, with progress printed and flushed after each commit.
void bulkFill(DbConnection &c, int goods, int bills, int days)
{
    const int chunk = 100000;
    // Goods numbers run from 1 up to goods inclusive: for 250,000 goods the chunks are 1–100000,
    // 100001–200000 and 200001–250000.
    for (int from = 1; from <= goods; from += chunk) {
        TransactionGuard tx(c);
        run(c, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE i INTEGER = %1; BEGIN WHILE (i <= %2) DO BEGIN "
                   "INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPKG, SPDW, CLASSID, SPINPRICE, SPOUTPRICE, SPSTATE, SPLOW, SPHI, IMCODE, "
                   "INPUTDATE, LASTDATE, OPERMAN) VALUES ('S' || IIF(:i < 100000, LPAD(:i, 5, '0'), :i), '商品' || :i, 'M' || MOD(:i, 20), '个', MOD(:i, 4) + 1, "
                   "MOD(:i, 1000) * 0.1 + 1, MOD(:i, 1000) * 0.125 + 1.25, TRUE, 0, 0, 'SP' || :i, '2026-01-01 08:00:00', "
                   "'2026-01-01 08:00:00', 'admin'); i = i + 1; END END")
                   .arg(from).arg(std::min(goods, from + chunk - 1)));
        tx.commit();
        std::printf("goods %d\n", std::min(goods, from + chunk - 1));
        std::fflush(stdout);
    }
    // Bills per day, rounded up so that all bills fit in the days. With 1,000,000 bills over 1000
    // days it is 1000: bill 2500 is dated CURRENT_DATE - 1000 + 1 + 2, and its code's sequence is
    // MOD(2500, 1000) + 1 = 501, padded to 00501.
    const int perDay = std::max(1, (bills + days - 1) / days);
    // Bill numbers start at 0 and the block's upper bound is exclusive, unlike the goods loop
    // above.
    for (int from = 0; from < bills; from += chunk) {
        TransactionGuard tx(c);
        run(c, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE i INTEGER = %1; DECLARE d DATE; DECLARE code VARCHAR(50); BEGIN "
                   "WHILE (i < %2) DO BEGIN "
                   "d = CURRENT_DATE - %3 + 1 + i / %4; "
                   "code = 'XS.' || REPLACE(CAST(d AS VARCHAR(10)), '-', '') || '-' || LPAD(MOD(i, %4) + 1, 5, '0'); "
                   "INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, BILLMONEY, BILLQTY, YHMONEY, YSMONEY, "
                   "WLMONEY, GETEDMONEY, ISSH, ISPRINT, ISOVER, OPERMAN, INPUTDATE, LASTDATE) VALUES (:code, :d, 'XS', '张伟', "
                   "'K' || LPAD(MOD(:i, 2000) + 1, 5, '0'), '客户' || MOD(:i, 2000), 300, 6, 0, 300, 0, "
                   "IIF(MOD(:i, 3) = 0, 300, 0), TRUE, FALSE, MOD(:i, 3) = 0, 'admin', '2026-01-01 08:00:00', '2026-01-01 08:00:00'); "
                   "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPPRICE, JK, JKPRICE, SPMONEY, SPINPRICE, SPINMONEY) "
                   "VALUES (:code, 1, 'S' || LPAD(MOD(:i, 1000) + 1, 5, '0'), '商品', 1, 100, 1, 100, 100, 80, 80); "
                   "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPPRICE, JK, JKPRICE, SPMONEY, SPINPRICE, SPINMONEY) "
                   "VALUES (:code, 2, 'S' || LPAD(MOD(:i, 997) + 1, 5, '0'), '商品', 2, 50, 1, 50, 100, 40, 80); "
                   "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPPRICE, JK, JKPRICE, SPMONEY, SPINPRICE, SPINMONEY) "
                   "VALUES (:code, 3, 'S' || LPAD(MOD(:i, 991) + 1, 5, '0'), '商品', 3, 33.3333, 1, 33.3333, 100, 30, 90); "
                   "IF (MOD(i, 3) = 0) THEN INSERT INTO SKFKBILL (BILLCODE, DDATE, SKMAN, UNITCODE, BILLTYPE, BUSBILLCODE, BILLMONEY, ISSH) "
                   "VALUES ('SK' || SUBSTRING(:code FROM 3), :d, '张伟', 'K00001', '销售收款', :code, 300, TRUE); "
                   "i = i + 1; END END")
                   .arg(from).arg(std::min(bills, from + chunk)).arg(days).arg(perDay));
        tx.commit();
        std::printf("bills %d\n", std::min(bills, from + chunk));
        std::fflush(stdout);
    }
}

// Returns the first size bytes of the database file when the file opens and holds at least that
// many; otherwise builds a sample of that size.
QByteArray sampleBytes(const QString &dbFile, qint64 size)
{
    QFile f(dbFile);
    if (f.open(QIODevice::ReadOnly) && f.size() >= size)
        return f.read(size);
    // Not enough of a real database file: text-like records with some noise.
    QByteArray b(size, Qt::Uninitialized);
    // Fixed seed, so the made-up sample is the same on every run and figures can be compared
    // between runs.
    QRandomGenerator rng(1);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(i % 64 < 48 ? "XS.20261212-00001 客户 K00001"[i % 24] : rng.bounded(256));
    return b;
}
}

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the chooser form can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("big")});
    p.addOption({QStringLiteral("repeat"), QStringLiteral("runs per figure"), QStringLiteral("n"), QStringLiteral("50")});
    // With no value given the fill is skipped; its value is used both as the goods count and as
    // the bills count.
    p.addOption({QStringLiteral("fill"), QStringLiteral("first fill an empty set with N goods and N bills"), QStringLiteral("n")});
    p.setApplicationDescription(QStringLiteral("Figures of the data module's services on a large account set, and of the backup compression.\n  bench_db --home DIR --set NAME [--repeat N]\nFill the set first with lanhe_demo (1,000,000 goods and bills for the stated goals)."));
    p.addHelpOption();
    p.process(app);
    SetProgramDir(p.value(QStringLiteral("home")));
    const int repeat = p.value(QStringLiteral("repeat")).toInt();

    // The chooser, as a start with the data folder in place shows it.
    {
        // The time covers building the chooser, FormCreate, show and one pass of pending events.
        QElapsedTimer t;
        t.start();
        TfrmSelectDB chooser;
        chooser.FormCreate();
        chooser.show();
        QApplication::processEvents();
        std::printf("%-48s %8.3f ms (%d account sets)\n", "chooser shown (register opened, list loaded)",
                    t.nsecsElapsed() / 1e6, chooser.fdQuery->recordCount());
    }

    // The fill path below is taken from this name.
    G().CurDBName = p.value(QStringLiteral("set"));
    if (p.isSet(QStringLiteral("fill"))) {
        const QString path = AccountSets::LocalPath(G().CurDBName);
        // A new set is created through a separate connection to the register only when its file is
        // missing; an existing file is filled on top of what it holds.
        if (!QFile::exists(path)) {
            DbConnection reg(QStringLiteral("fill-register"));
            reg.setParams(AccountSets::LocalParams(AccountSets::RegisterPath()));
            reg.open();
            AccountSets::CreateAccountSet(reg, G().CurDBName, QString(), AccountSets::DefaultPassword());
        }
        DbConnection c(QStringLiteral("fill"));
        c.setParams(AccountSets::LocalParams(path));
        c.open();
        // The schema is brought up to date before the fill inserts into its tables.
        SchemaUpgrade::Upgrade(c, SchemaUpgrade::AccountSet);
        QElapsedTimer ft;
        ft.start();
        const int n = p.value(QStringLiteral("fill")).toInt();
        // Bills are spread over 1000 days ending today.
        bulkFill(c, n, n, 1000);
        std::printf("filled in %.1f s\n", ft.elapsed() / 1000.0);
        ft.restart();
        // Statistics are recomputed after the bulk insert, so the measured queries see the filled
        // tables.
        IndexStatistics::Recompute(c);
        std::printf("index statistics in %.1f s\n", ft.elapsed() / 1000.0);
    }
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    // Gives -1 when the query returns no row.
    auto count = [&](const char *sql) {
        DbQuery q = d.fdCon->exec(QString::fromLatin1(sql));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    std::printf("rows: goods %lld, bills %lld, lines %lld, receipts %lld\n", count("SELECT COUNT(*) FROM ZLSPINFO"),
                count("SELECT COUNT(*) FROM BUSBILL"), count("SELECT COUNT(*) FROM BUSBILL_2"), count("SELECT COUNT(*) FROM SKFKBILL"));

    measure("GetAutoCode goods (S)", repeat, [&] { d.GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S")); });
    // GetBillCode is measured under both BillCodeWay settings, labelled daily and monthly.
    d.vars.BillCodeWay = QStringLiteral("0");
    measure("GetBillCode delivery, daily sequence", repeat, [&] { d.GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")); });
    d.vars.BillCodeWay = QStringLiteral("1");
    measure("GetBillCode delivery, monthly sequence", repeat, [&] { d.GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")); });
    // The fill names goods below 100000 with five padded digits, so S54321 exists once at least
    // 54,321 goods were filled; S9999999 exists only with a fill of 9,999,999 or more.
    measure("HaveValue goods code (found)", repeat, [&] { d.HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S54321")); });
    measure("HaveValue goods code (missing)", repeat, [&] { d.HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S9999999")); });
    measure("HaveValue goods name", repeat, [&] { d.HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpName"), QStringLiteral("门锁77")); });
    // Page 0 is the first page of 100 rows; the same page is measured without and with an ORDER
    // BY.
    d.fdSpInfo->setSql(QStringLiteral("SELECT  * FROM ZLSPINFO"));
    measure("PageQuery goods list page 1 (100 rows)", repeat, [&] { d.PageQuery(d.fdSpInfo, 0); });
    d.fdSpInfo->setSql(QStringLiteral("SELECT  * FROM ZLSPINFO ORDER BY SPCODE"));
    measure("PageQuery goods list page 1, ordered by code", repeat, [&] { d.PageQuery(d.fdSpInfo, 0); });

    // Backup compression against plain zlib at level 9 on the same bytes.
    const QByteArray bytes = sampleBytes(DataDir() + G().CurDBName + QStringLiteral(".FDB"), 100 * 1024 * 1024);
    // Alternate the two three times and keep each one's best run, so that other load on the
    // machine does not favour either.
    double plain = 1e18, ours = 1e18;
    // len and ourSize keep the last round's sizes for the line printed after the loop.
    uLongf len = 0;
    qsizetype ourSize = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        // Reset each round, because compress2 overwrites len with the compressed size.
        len = compressBound(uLong(bytes.size()));
        QByteArray out(qsizetype(len), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), 9);
        plain = std::min(plain, t.nsecsElapsed() / 1e6);
        // CompressStream changes the array it is given, so each round compresses a fresh copy of
        // the same bytes; the copy is made before the timer restarts and is left out of the time.
        QByteArray stream = bytes;
        t.restart();
        CompressStream(stream);
        ours = std::min(ours, t.nsecsElapsed() / 1e6);
        ourSize = stream.size();
    }
    // A ratio below 1 means CompressStream was faster than plain zlib on its best run.
    std::printf("compress 100 MB (best of 3): plain zlib level 9 %.0f ms (%lld bytes), CompressStream %.0f ms (%lld bytes), ratio %.3f\n",
                plain, qint64(len), ours, qint64(ourSize), ours / plain);
    return 0;
}
