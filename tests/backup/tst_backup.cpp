#include "BackupTestSupport.h"
#include "TestSupport.h"
#include "admin/BackupCommands.h"
#include "app/UnitClose.h"
#include "app/UnitMain.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/FbzStream.h"
#include "db/AccountBackup.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include <QAction>
#include <QBuffer>
#include <QtEndian>
#include <zlib.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
const QString Done = QStringLiteral("已成功备份当前账套。");
const QString Restored = QStringLiteral("数据恢复成功，请重新启动本软件。");

int goodsCount() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(); }

// Leftovers of a restore beside the account set.
QStringList partFiles()
{
    return QDir(DataDir()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
}

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void init() { G().CurUserCode = G().CurUserName = QStringLiteral("admin"); }
    void backupRestoreByteIdentical();
    void backupIsOneZlibStream_data();
    void backupIsOneZlibStream();
    void backupNames_data();
    void backupNames();
    void refusedSources_data();
    void refusedSources();
    void safetyCopyFailureKeepsCurrent();
    void tooLargeRefused();
    void maintenanceRefusesReconnect();
    void attachmentLeftOpenStopsBackup();
    void exitBackupRestoresAndOpens();
    void exitBackupMissingFolderStillExits();
    void exitBackupMakesDefaultFolder();
    void restoreEndsProgramWithoutExitDialog();
    void serverKindsHonest();
};

void TestBackup::backupIsOneZlibStream_data()
{
    QTest::addColumn<qint64>("size");
    for (qint64 n : {qint64(0), qint64(1), qint64(1 << 20), qint64((1 << 20) + 1), qint64(5 * (1 << 20) + 12345)})
        QTest::addRow("%lld bytes", qlonglong(n)) << n;
}

// Deflated on two threads, a backup is still one zlib stream that plain inflate reads back byte
// for byte, hardly larger than one deflate of level 9 makes.
void TestBackup::backupIsOneZlibStream()
{
    QFETCH(qint64, size);
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs that repeat across the blocks' borders, and noise.
        data[i] = (i / 4096) % 3 == 0 ? char(x >> 24) : char("goods 1001 O'Brien "[i % 19]);
    }
    QBuffer in(&data);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray packed;
    QBuffer out(&packed);
    QVERIFY(out.open(QIODevice::WriteOnly));
    FbzStream::Compress(in, size, out, 9);
    QCOMPARE(qFromLittleEndian<qint32>(packed.constData()), qint32(size));
    uLongf len = uLongf(size);
    QByteArray plain(size + 1, '\0');
    QCOMPARE(uncompress(reinterpret_cast<Bytef *>(plain.data()), &len, reinterpret_cast<const Bytef *>(packed.constData() + 4),
                        uLong(packed.size() - 4)),
             Z_OK);
    QCOMPARE(qint64(len), size);
    QVERIFY(plain.left(size) == data);
    QBuffer back(&packed);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(FbzStream::Decompress(back, nullptr), size);
    uLongf single = compressBound(uLong(size));
    QByteArray one(qsizetype(single), '\0');
    QCOMPARE(compress2(reinterpret_cast<Bytef *>(one.data()), &single, reinterpret_cast<const Bytef *>(data.constData()), uLong(size), 9), Z_OK);
    QVERIFY2(packed.size() - 4 <= qint64(single) * 101 / 100 + 64, qPrintable(QStringLiteral("%1 against %2").arg(packed.size()).arg(single)));
}

// A 10 MB set backed up through the menu command and restored over a changed set comes back
// byte for byte; the file taken over is the one that was there when the backup ran.
void TestBackup::backupRestoreByteIdentical()
{
    TempHome home;
    auto d = OpenTestDm();
    GrowAccountSet(10);
    const int goods = goodsCount();
    QVERIFY(QFileInfo(AccountBackup::CurrentFile()).size() >= 10 * 1000 * 1000);
    const QByteArray before = ClosedHash(); // connection left closed: the backup reads these bytes
    QVERIFY(!before.isEmpty());

    ScriptedPrompter p;
    const QString target = AccountBackup::BackupDir() + QStringLiteral("/full");
    p.expectSaveFile(target).expect(Prompter::Info, Done);
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());
    QVERIFY(dm->fdCon->isOpen()); // reopened after the backup
    // The file holds the layout: length, then one zlib stream that the in-memory reader takes.
    QByteArray packed = readAll(target + QStringLiteral(".fbz"));
    QVERIFY(DecompressStream(packed));
    QCOMPARE(qint64(packed.size()), QFileInfo(AccountBackup::CurrentFile()).size());

    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    QCOMPARE(goodsCount(), 0);
    p.expectOpenFile(target + QStringLiteral(".fbz")).expect(Prompter::Info, Restored);
    QVERIFY(BackupCommands::mmRestClick(nullptr));
    QVERIFY(p.done());
    QVERIFY(dm->InMaintenance()); // nothing touches the restored file before the program ends
    QCOMPARE(FileHash(AccountBackup::CurrentFile()), before);
    QVERIFY(partFiles().isEmpty());
    // The replaced set was kept as a backup of its own.
    const QStringList safety = QDir(AccountBackup::BackupDir()).entryList({QStringLiteral("恢复前_001_*.fbz")});
    QCOMPARE(safety.size(), 1);

    dm->EndMaintenance(true);
    QCOMPARE(goodsCount(), goods);
}

void TestBackup::backupNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "x" << "x.fbz";
    QTest::newRow("database extension") << "x.FDB" << "x.fbz";
    QTest::newRow("backup extension") << "x.fbz" << "x.fbz";
    QTest::newRow(".fdb inside a folder name") << "d.fdb.d/x" << "d.fdb.d/x.fbz";
    QTest::newRow("quote and blank") << "it's a b" << "it's a b.fbz";
}

// The name chosen in the dialog gives exactly one backup file and nothing else in the folder; the
// same name again is refused and the first file kept.
void TestBackup::backupNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TempHome home;
    auto d = OpenTestDm();
    const QString dir = home.path() + QStringLiteral("out/");
    QDir().mkpath(dir + QStringLiteral("d.fdb.d"));
    ScriptedPrompter p;
    p.expectSaveFile(dir + chosen).expect(Prompter::Info, Done);
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());
    QByteArray packed = readAll(dir + written);
    QVERIFY(DecompressStream(packed));
    const QString folder = QFileInfo(dir + written).absolutePath();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(written).fileName()});

    const QByteArray first = FileHash(dir + written);
    p.expectSaveFile(dir + chosen).expect(Prompter::Error, QStringLiteral("数据备份失败，可能指定目录下已存在相同文件名的数据文件。"));
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());
    QCOMPARE(FileHash(dir + written), first);
}

void TestBackup::refusedSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString bad = QStringLiteral("恢复失败。备份文件已损坏或不是本软件的备份文件。");
    QTest::newRow("damaged .fbz") << "flipped" << bad;
    QTest::newRow("truncated .fbz") << "truncated" << bad;
    QTest::newRow("length larger than the data") << "longer" << bad;
    QTest::newRow("negative length") << "negative" << bad;
    QTest::newRow("bytes after the stream") << "trailing" << bad;
    QTest::newRow("text file as .fdb") << "text" << QStringLiteral("恢复失败。所选文件不是本软件的账套文件。");
    QTest::newRow("database of another program") << "foreign" << QStringLiteral("恢复失败。所选文件不是本软件的账套文件。");
    QTest::newRow("current file") << "current" << AccountBackup::SourceIsCurrent;
    QTest::newRow("current file by another path") << "current2" << AccountBackup::SourceIsCurrent;
    QTest::newRow("missing file") << "missing" << AccountBackup::SourceMissing;
}

// A bad source is refused with its message; the current file keeps its checksum and no
// temporary file stays behind.
void TestBackup::refusedSources()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TempHome home;
    auto d = OpenTestDm();
    const QString dir = home.path() + QStringLiteral("src/");
    QDir().mkpath(dir);
    QString source;
    if (kind == QLatin1String("current") || kind == QLatin1String("current2")) {
        source = kind == QLatin1String("current") ? AccountBackup::CurrentFile()
                                                  : DataDir() + QStringLiteral("../data/./001.FDB");
    } else if (kind == QLatin1String("text")) {
        source = dir + QStringLiteral("x.fdb");
        writeAll(source, QByteArray("not a database\n").repeated(1000));
    } else if (kind == QLatin1String("foreign")) {
        // A real database, but without the tables of an account set: the register.
        source = dir + QStringLiteral("register.fdb");
        QVERIFY(QFile::copy(DataDir() + QStringLiteral("MUTILDB.FDB"), source));
    } else if (kind == QLatin1String("missing")) {
        source = dir + QStringLiteral("none.fbz");
    } else {
        source = dir + QStringLiteral("x.fbz");
        QVERIFY(QFile::copy(AccountBackup::CurrentFile(), dir + QStringLiteral("copy.fdb")));
        AccountBackup::WriteFbz(dir + QStringLiteral("copy.fdb"), source);
        QByteArray b = readAll(source);
        if (kind == QLatin1String("flipped"))
            for (int i = 0; i < 64; ++i)
                b[b.size() / 2 + i] = char(~b[b.size() / 2 + i]);
        else if (kind == QLatin1String("truncated"))
            b.chop(b.size() / 3);
        else if (kind == QLatin1String("longer"))
            b[0] = char(b[0] + 1);
        else if (kind == QLatin1String("negative"))
            b[3] = char(0x80);
        else if (kind == QLatin1String("trailing"))
            b.append("tail");
        writeAll(source, b);
    }
    const int goods = goodsCount();
    const QByteArray before = ClosedHash();
    ScriptedPrompter p;
    p.expectOpenFile(source).expect(Prompter::Error, message);
    QVERIFY(!BackupCommands::mmRestClick(nullptr));
    QVERIFY(p.done());
    QCOMPARE(FileHash(AccountBackup::CurrentFile()), before);
    QVERIFY(partFiles().isEmpty());
    QVERIFY(!dm->InMaintenance());
    dm->ConnToLocalFireBird();
    QCOMPARE(goodsCount(), goods);
}

// When the current file cannot be kept as a backup first, nothing is replaced.
void TestBackup::safetyCopyFailureKeepsCurrent()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString source = home.path() + QStringLiteral("other.fbz");
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('OLD', 'o')"));
    {
        ScriptedPrompter p;
        p.expectSaveFile(source).expect(Prompter::Info, Done);
        BackupCommands::mmBackupClick(nullptr);
        QVERIFY(p.done());
    }
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('NEW', 'n')"));
    // A file where the backup folder should be: the safety copy cannot be written.
    QDir(AccountBackup::BackupDir()).removeRecursively();
    writeAll(AccountBackup::BackupDir(), "blocked");
    ScriptedPrompter p;
    p.expectOpenFile(source).expectStart(Prompter::Error, QStringLiteral("恢复失败。当前账套无法先行备份："));
    QVERIFY(!BackupCommands::mmRestClick(nullptr));
    QVERIFY(p.done());
    QVERIFY(!dm->InMaintenance());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO WHERE SPCODE = 'NEW'")).toInt(), 1);
    QVERIFY(partFiles().isEmpty());
}

// A database file of 2 GiB or more does not fit the length field: refused, no file written.
void TestBackup::tooLargeRefused()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.FDB"));
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(1) << 31)); // sparse: no disk space used
    }
    const QString target = dir.filePath(QStringLiteral("big.fbz"));
    try {
        AccountBackup::WriteFbz(big, target);
        QFAIL("a 2 GiB file was accepted");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), AccountBackup::BackupFailed);
    }
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.FDB")});
}

// While the file is being worked on, a statement after the idle release does not reconnect, and
// neither does an explicit open; afterwards the connection comes back.
void TestBackup::maintenanceRefusesReconnect()
{
    TempHome home;
    auto d = OpenTestDm();
    for (int i = 0; i < 90; ++i)
        d->conOfflineTimerTimer();
    QVERIFY(d->fdCon->isOffline());
    QVERIFY(d->BeginMaintenance());
    QCOMPARE(DbConnection::attachedTo(AccountBackup::CurrentFile()), 0);
    QVERIFY_THROWS_EXCEPTION(AppError, d->fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")));
    d->fdSpInfo->setSql(QStringLiteral("SELECT * FROM ZLSPINFO"));
    QVERIFY_THROWS_EXCEPTION(AppError, d->fdSpInfo->open());
    QVERIFY_THROWS_EXCEPTION(AppError, d->fdCon->open());
    QVERIFY_THROWS_EXCEPTION(AppError, d->fdCon->beginTransaction());
    for (int i = 0; i < 5; ++i)
        d->conOfflineTimerTimer();
    QCOMPARE(DbConnection::attachedTo(AccountBackup::CurrentFile()), 0);
    QVERIFY(!d->fdCon->isOpen());
    d->EndMaintenance(true);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).toInt() >= 0, true);
    QCOMPARE(DbConnection::attachedTo(AccountBackup::CurrentFile()), 1);
}

// Another attachment of this process to the set stops the backup with the message, writes no
// file and leaves the connection working.
void TestBackup::attachmentLeftOpenStopsBackup()
{
    TempHome home;
    auto d = OpenTestDm();
    auto peer = PeerConnection(d.get());
    const QString target = home.path() + QStringLiteral("peer");
    ScriptedPrompter p;
    p.expectSaveFile(target).expect(Prompter::Warn, AccountBackup::CloseFailed);
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".fbz")));
    QVERIFY(!d->InMaintenance());
    QVERIFY(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).isValid());
    peer->close();
    p.expectSaveFile(target).expect(Prompter::Info, Done);
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());
    QVERIFY(QFileInfo::exists(target + QStringLiteral(".fbz")));
}

// "备份退出" writes a stamped backup into AutoDir with its progress bar moving; that backup
// restores and the restored set opens with the data of the moment of the exit.
void TestBackup::exitBackupRestoresAndOpens()
{
    TempHome home;
    auto d = OpenTestDm();
    GrowAccountSet(3);
    const int goods = goodsCount();
    const QString autoDir = home.path() + QStringLiteral("auto");
    QDir().mkpath(autoDir);
    d->vars.AutoDir = autoDir;

    TfrmClose dlg;
    ProgressWatch watch(dlg.ProgressBar1, dlg.Label1);
    QVERIFY(dlg.SpeedButton3->isEnabled());
    ScriptedPrompter p;
    p.expectStart(Prompter::Info, QStringLiteral("数据已成功备份至：") + QDir::toNativeSeparators(autoDir));
    QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton3, Qt::LeftButton); });
    dlg.exec();
    QVERIFY(p.done());
    QCOMPARE(dlg.FisClose, 1);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(watch.shownWhileMoving);
    QCOMPARE(watch.maxValue, dlg.ProgressBar1->maximum());
    QVERIFY(dlg.ProgressBar1->isHidden());
    const QStringList made = QDir(autoDir).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(made.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d_\\d\\d_\\d\\d\\.fbz$")).match(made[0]).hasMatch());

    dm->fdCon->exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    p.expectOpenFile(autoDir + QLatin1Char('/') + made[0]).expect(Prompter::Info, Restored);
    QVERIFY(BackupCommands::mmRestClick(nullptr));
    QVERIFY(p.done());
    dm->EndMaintenance(true);
    QCOMPARE(goodsCount(), goods);
}

// A backup folder that no longer exists: the message, no backup, and the program still ends.
void TestBackup::exitBackupMissingFolderStillExits()
{
    TempHome home;
    auto d = OpenTestDm();
    d->vars.AutoDir = home.path() + QStringLiteral("gone");
    TfrmClose dlg;
    ScriptedPrompter p;
    p.expect(Prompter::Info, QStringLiteral("指定的备份目录不存在，请在系统管理-系统设置窗口重新设置备份目录。"));
    QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton3, Qt::LeftButton); });
    dlg.exec();
    QVERIFY(p.done());
    QCOMPARE(dlg.FisClose, 1);
    QVERIFY(!QFileInfo::exists(d->vars.AutoDir));
    QVERIFY(QDir(AccountBackup::BackupDir()).entryList(QDir::Files).isEmpty());
}

// A fresh program folder has its default backup folder set but not made yet: the exit backup
// makes it and writes there.
void TestBackup::exitBackupMakesDefaultFolder()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString folder = AccountBackup::BackupDir();
    QDir(folder).removeRecursively();
    d->vars.AutoDir = folder;
    TfrmClose dlg;
    ScriptedPrompter p;
    p.expectStart(Prompter::Info, QStringLiteral("数据已成功备份至：") + QDir::toNativeSeparators(folder));
    QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.SpeedButton3, Qt::LeftButton); });
    dlg.exec();
    QVERIFY(p.done());
    QCOMPARE(dlg.FisClose, 1);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.fbz")}, QDir::Files).size(), 1);
}

// After a restore from the menu the program ends at once: no exit dialog, the window gone.
void TestBackup::restoreEndsProgramWithoutExitDialog()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString source = home.path() + QStringLiteral("b.fbz");
    ScriptedPrompter p;
    p.expectSaveFile(source).expect(Prompter::Info, Done);
    BackupCommands::mmBackupClick(nullptr);
    QVERIFY(p.done());

    TfrmMain main;
    main.FormCreate();
    main.show();
    bool ended = false, exitDialog = false;
    main.endApplication = [&ended] { ended = true; };
    AnswerModal<TfrmClose>([&exitDialog](TfrmClose *dlg) {
        exitDialog = true;
        dlg->SpeedButton1->click();
    });
    p.expectOpenFile(source).expect(Prompter::Info, Restored);
    main.entry(QStringLiteral("mmRest"))->trigger();
    QVERIFY(p.done());
    QVERIFY(ended);
    QVERIFY(!main.isVisible());
    QTest::qWait(20);
    QVERIFY(!exitDialog);
}

// The server kinds: the network kind's backup is made by the server (menu entry and exit button
// on), the internet kind has only the exit download; restore points to the server's own tool.
void TestBackup::serverKindsHonest()
{
    TempHome home;
    auto d = OpenTestDm();
    G().DBType = DbNetwork;
    {
        TfrmMain main;
        main.FormCreate();
        QCOMPARE(main.entryState(QStringLiteral("mmBackup")), TfrmMain::Allowed);
        TfrmClose dlg;
        QVERIFY(dlg.SpeedButton3->isEnabled());
        ScriptedPrompter p;
        p.expect(Prompter::Warn, QStringLiteral("提示：网络版请在服务器端的帐套管理程序中恢复帐套信息。"));
        main.entry(QStringLiteral("mmRest"))->trigger();
        QVERIFY(p.done());
    }
    G().DBType = DbInternet;
    {
        TfrmMain main;
        main.FormCreate();
        QCOMPARE(main.entryState(QStringLiteral("mmBackup")), TfrmMain::Unavailable);
        TfrmClose dlg;
        QVERIFY(dlg.SpeedButton3->isEnabled());
    }
    G().DBType = DbLocal;
}

LANHE_TEST_CLASS(TestBackup)
#include "tst_backup.moc"
