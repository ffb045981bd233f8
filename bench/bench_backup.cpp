// Backup, restore and initialisation of an account set.
//   bench_backup --home DIR [--set NAME] [--rounds N] [--bills N]
//       DIR's set (made with demo data when missing, about 100 MB with the default --bills):
//       the backup command against plain zlib level 9 on the same file, and the restore's
//       unpacking against plain inflate of the same backup, measured alternately.
//   bench_backup --init-home DIR --set NAME
//       empties the delivery bills, their lines and receipts of DIR's set in one transaction, as
//       the initialisation does. DIR must hold a copy: the set is emptied.
#include "BenchTiming.h"
#include "bills/DemoData.h"
#include "core/AppGlobals.h"
#include "db/AccountBackup.h"
#include "db/AccountInit.h"
#include "db/AccountSets.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>
#include <zlib.h>

namespace {
using bench::median;

// Plain zlib: the whole file read, compressed at level 9 in one call, written.
void plainCompress(const QString &source, const QString &target)
{
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    const QByteArray data = in.readAll();
    // compressBound gives the largest size zlib level 9 can produce for this input, so one
    // compress2 call always has room; compress2 then lowers len to the real compressed size, and
    // only that many bytes are written.
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9);
    QFile o(target);
    o.open(QIODevice::WriteOnly);
    o.write(out.constData(), qint64(len));
}

// Plain zlib: the whole backup read, inflated in one call into the known length, written.
void plainInflate(const QString &fbz, const QString &target)
{
    QFile in(fbz);
    in.open(QIODevice::ReadOnly);
    const QByteArray data = in.readAll();
    // The backup's first 4 bytes are read as a little-endian length of the unpacked file, which
    // sizes the output buffer; the zlib stream is taken to start right after them, at data + 4.
    uLongf len = uLongf(qFromLittleEndian<qint32>(data.constData()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    // uncompress sets len to the bytes it produced, so the write below uses the unpacked size, not
    // the size of the buffer.
    uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData() + 4), uLong(data.size() - 4));
    QFile o(target);
    o.open(QIODevice::WriteOnly);
    o.write(out.constData(), qint64(len));
}

// Makes the set when its file is missing, then each round times four steps on the same file: the
// program's backup, plain compress2, the restore's unpacking and plain inflate. The medians are
// printed, and finally one whole restore is run. Returns 1 when the data module cannot open the
// set, otherwise 0.
int backupAndRestore(const QString &set, int rounds, int bills)
{
    const QString path = AccountSets::LocalPath(set);
    DbConnection reg(QStringLiteral("register"));
    // The register connection is needed to make a missing set and is closed before Tdm opens the
    // set itself.
    AccountSets::EnsureDataFolder(&reg);
    if (!QFileInfo::exists(path)) {
        AccountSets::CreateAccountSet(reg, set, QStringLiteral("备份测试"), AccountSets::DefaultPassword());
        DbConnection conn(QStringLiteral("fill"));
        conn.setParams(AccountSets::LocalParams(path));
        conn.open();
        // The new file gets the current schema before FillDemoData writes the demo goods,
        // customers, employees and bills into it.
        SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
        DemoOptions opt;
        opt.goods = 20000;
        opt.customers = 2000;
        opt.employees = 20;
        opt.bills = bills;
        FillDemoData(conn, opt);
        conn.close();
    }
    reg.close();
    G().CurDBName = set;
    G().DBType = DbLocal;
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    const qint64 size = QFileInfo(path).size();
    // 1048576 bytes = 1 MB, so a 104857600-byte file prints as 100.0 MB.
    std::printf("account set %s: %.1f MB\n", qPrintable(path), size / 1048576.0);

    const QString dir = ProgramDir() + QStringLiteral("bench-out/");
    // Clears output left by an earlier run; the folder is removed again when the whole restore is
    // finished.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    std::vector<double> ours, plain, unpack, inflate;
    qint64 packed = 0;
    QString lastBackup;
    // With --rounds 0, or a value that is not a number, no round runs, every median is 0 and
    // lastBackup stays empty.
    for (int r = 0; r < rounds; ++r) {
        // One backup file per round: b0.fbz, b1.fbz and so on.
        const QString target = dir + QStringLiteral("b%1.fbz").arg(r);
        QElapsedTimer t;
        t.start();
        AccountBackup::BackupCurrent(d, target);
        ours.push_back(t.nsecsElapsed() / 1e6);
        // Once the loop ends, packed holds the size of the last round's backup.
        packed = QFileInfo(target).size();
        lastBackup = target;

        t.restart();
        plainCompress(path, dir + QStringLiteral("plain.z"));
        plain.push_back(t.nsecsElapsed() / 1e6);

        // The restore's unpacking: the backup into a temporary file beside the set.
        t.restart();
        {
            // The temporary file sits in the set's own folder, so the unpacking writes to the same
            // disk a real restore would. It is deleted when the block ends, so that deletion
            // counts inside the timed span.
            QTemporaryFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/.bench.XXXXXX.part"));
            temp.open();
            AccountBackup::ReadFbz(target, temp);
            // Flushing makes sure the buffered bytes are written before the timer is read.
            temp.flush();
        }
        unpack.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        plainInflate(target, dir + QStringLiteral("plain.fdb"));
        inflate.push_back(t.nsecsElapsed() / 1e6);
        // The plain outputs are removed each round, so the next round writes new files rather than
        // overwriting existing ones.
        QFile::remove(dir + QStringLiteral("plain.fdb"));
        QFile::remove(dir + QStringLiteral("plain.z"));
        // Every backup except the last one is removed. With 3 rounds, b0 and b1 go, and b2 stays
        // for the whole restore below.
        if (r + 1 < rounds)
            QFile::remove(target);
    }
    std::printf("backup (close, compress level 9 into the file, reopen): median %.0f ms  (%.1f MB written)\n", median(ours), packed / 1048576.0);
    std::printf("plain zlib level 9 on the same file:                    median %.0f ms\n", median(plain));
    std::printf("ratio backup / plain: %.3f (goal <= 1.1)\n", median(ours) / median(plain));
    std::printf("restore unpacking beside the set:                       median %.0f ms\n", median(unpack));
    std::printf("plain inflate of the same backup:                       median %.0f ms\n", median(inflate));
    std::printf("ratio unpacking / plain: %.3f (goal <= 1.1)\n", median(unpack) / median(inflate));

    // The whole restore once: unpack, check, safety copy of the current file, replace.
    QElapsedTimer t;
    t.start();
    // RestoreCurrent gives the path of the safety copy it made; that copy is removed after the
    // restore.
    const QString safety = AccountBackup::RestoreCurrent(d, lastBackup);
    std::printf("whole restore (unpack, check, safety copy, replace): %.0f ms\n", t.nsecsElapsed() / 1e6);
    d.EndMaintenance(true);
    QFile::remove(safety);
    QDir(dir).removeRecursively();
    return 0;
}

// Prints the row count of each business table, then clears them all in one AccountInit::Clear call
// and reports wall time and this process's CPU time. After that it tries a backup of the emptied
// file.
int initialise(const QString &set)
{
    G().CurDBName = set;
    G().DBType = DbLocal;
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    const QStringList tables = AccountInit::BusinessTables();
    for (const QString &t : tables) {
        // The table names come from AccountInit::BusinessTables and are placed directly into the
        // statement text.
        auto q = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t));
        q.next();
        std::printf("%s: %lld rows\n", qPrintable(t), q.value(0).toLongLong());
    }
    // The CPU reading is taken just before Clear, so the difference counts only the processor time
    // spent clearing.
    const double cpu = bench::cpuMs();
    QElapsedTimer t;
    t.start();
    // The callback runs when each table starts and when it is done; row indexes
    // AccountInit::Tables(), not the local list. The flush makes each progress line show while
    // Clear is still running.
    AccountInit::Clear(*d.fdCon, tables, [&](int row, bool done) {
        std::printf("  %7.1f s %s %s\n", t.elapsed() / 1000.0, done ? "done " : "start", qPrintable(AccountInit::Tables()[row].name));
        std::fflush(stdout);
    }, nullptr, AccountBackup::CurrentFile());
    std::printf("initialisation (business data, one transaction): %.1f s wall, %.1f s CPU of this process (goal < 30 s)\n",
                t.elapsed() / 1000.0, (bench::cpuMs() - cpu) / 1000);
    // WriteFbz can throw. Its message is printed together with the file's size in GB (1073741824
    // bytes each), and initialise still returns 0.
    try {
        AccountBackup::WriteFbz(AccountBackup::CurrentFile(), ProgramDir() + QStringLiteral("too-large.fbz"));
        std::printf("safety backup of this set: written\n");
    } catch (const std::exception &e) {
        std::printf("safety backup of this set (%.2f GB): %s\n", QFileInfo(AccountBackup::CurrentFile()).size() / 1073741824.0, e.what());
    }
    return 0;
}
}

// --init-home is checked first and wins when both folders are given. Exit codes: 2 when neither
// option is set, 1 on an exception or when the data module fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("home"), QStringLiteral("program folder for backup and restore"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("init-home"), QStringLiteral("program folder holding a copy to empty"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("account set"), QStringLiteral("name"), QStringLiteral("bench100")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("rounds"), QStringLiteral("n"), QStringLiteral("3")});
    p.addOption({QStringLiteral("bills"), QStringLiteral("demo bills when the set is made"), QStringLiteral("n"), QStringLiteral("45000")});
    p.setApplicationDescription(QStringLiteral("Backup, restore and initialisation of an account set.\n  bench_backup --home DIR [--set NAME] [--rounds N] [--bills N]\n      DIR's set (made with demo data when missing, about 100 MB with the default --bills):\n      the backup command against plain zlib level 9 on the same file, and the restore's\n      unpacking against plain inflate of the same backup, measured alternately.\n  bench_backup --init-home DIR --set NAME\n      empties the delivery bills, their lines and receipts of DIR's set in one transaction, as\n      the initialisation does. DIR must hold a copy: the set is emptied."));
    p.addHelpOption();
    p.process(app);
    // A std::exception from either path ends up here, is printed to stderr and gives exit code 1.
    try {
        if (p.isSet(QStringLiteral("init-home"))) {
            SetProgramDir(p.value(QStringLiteral("init-home")));
            return initialise(p.value(QStringLiteral("set")));
        }
        if (!p.isSet(QStringLiteral("home"))) {
            std::fprintf(stderr, "--home or --init-home is required\n");
            return 2;
        }
        SetProgramDir(p.value(QStringLiteral("home")));
        return backupAndRestore(p.value(QStringLiteral("set")), p.value(QStringLiteral("rounds")).toInt(),
                                p.value(QStringLiteral("bills")).toInt());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
