// The server kinds against a real Firebird server and the folder service: connecting, listing,
// logging in and saving; refusals; consistent server backups; downloads that fail half-way.
#include "ServerTestSupport.h"
#include "ServerTestBill.h"
#include "TestSupport.h"
#include "app/UnitLogin.h"
#include "app/UnitNetConfig.h"
#include "app/UnitYunConfig.h"
#include "app/UnitSelectDB.h"
#include "bills/BillPosting.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/FbzStream.h"
#include "core/IniFile.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "server/ServerAdmin.h"
#include "server/ServerBackup.h"
#include <QBuffer>
#include <QElapsedTimer>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <atomic>
#include "TestMain.h"

namespace {
// Chooser, data module and login as the program runs them; the data module stays for the test.
std::unique_ptr<Tdm> enterSet(const QString &name, QStringList *listed = nullptr)
{
    DbConnection *reg = nullptr;
    {
        TfrmSelectDB chooser;
        if (!chooser.FormCreate())
            return nullptr;
        if (listed) {
            auto *model = chooser.DBGrid->model();
            for (int r = 0; r < model->rowCount(); ++r)
                *listed << model->index(r, 2).data().toString().trimmed();
            listed->sort();
        }
        // Only "登陆账套" on the server kinds.
        if (chooser.btnNew->isVisibleTo(&chooser) || chooser.btnDel->isVisibleTo(&chooser) || chooser.btnMod->isVisibleTo(&chooser))
            return nullptr;
        auto *model = chooser.DBGrid->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 2).data().toString().trimmed() == name)
                chooser.DBGrid->selectRow(r);
        chooser.btnInClick();
        if (!chooser.CanLogin || G().CurDBName != name)
            return nullptr;
        reg = chooser.takeRegister();
    }
    auto d = std::make_unique<Tdm>(reg);
    if (!d->DataModuleCreate())
        return nullptr;
    TfrmLogin login;
    login.show();
    login.cbbName->clear();
    login.cbbName->addItem(QStringLiteral("admin"));
    login.edtPassWord->clear();
    QTest::keyClick(login.edtPassWord, Qt::Key_Return);
    if (!login.CanLogin())
        return nullptr;
    return d;
}

QString failure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return ErrorText(e);
    }
    return QString();
}

FolderClient::Endpoint endpoint(const ServerSite &site, const QByteArray &secret)
{
    FolderClient::Endpoint e;
    e.host = QStringLiteral("127.0.0.1");
    e.port = site.servicePort;
    e.secret = secret;
    e.readMs = 120000;
    return e;
}

// The bills of a database file that lack lines, or whose line count differs from `lines`.
int billsWithoutTheirLines(DbConnection &c, int lines)
{
    auto q = c.exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL b WHERE (SELECT COUNT(*) FROM BUSBILL_2 l "
                                   "WHERE l.BILLCODE = b.BILLCODE) <> %1").arg(lines));
    return q.next() ? q.value(0).toInt() : -1;
}

// Unpacks a backup file into dir and opens the database in it with the embedded engine.
void openRestored(const QString &fbzPath, const QString &dir, DbConnection &c)
{
    QFile fbz(fbzPath);
    QVERIFY(fbz.open(QIODevice::ReadOnly));
    QFile db(dir + QStringLiteral("restored.fdb"));
    QVERIFY(db.open(QIODevice::WriteOnly));
    FbzStream::Decompress(fbz, &db);
    db.close();
    c.setParams(AccountSets::LocalParams(db.fileName()));
    c.open();
}

// Writes bills of three lines on its own connection until told to stop.
class BillWriter : public QThread
{
public:
    explicit BillWriter(ConnectionParams p) : m_params(std::move(p)) {}
    std::atomic<bool> stop{false};
    std::atomic<int> saved{0};
    QString error;

protected:
    void run() override
    {
        try {
            DbConnection c(QStringLiteral("writer"));
            c.setParams(m_params);
            c.open();
            PostingContext ctx;
            ctx.operatorName = QStringLiteral("admin");
            int n = 0;
            ctx.nextBillCode = [&n] { return QStringLiteral("XS.W-%1").arg(++n, 5, 10, QLatin1Char('0')); };
            while (!stop) {
                const PostResult r = SaveNewBill(c, ServerTestBill(3), ctx);
                if (!r.ok)
                    throw AppError(r.message);
                ++saved;
            }
        } catch (const std::exception &e) {
            error = ErrorText(e);
        }
    }

private:
    ConnectionParams m_params;
};

// A folder service that greets, takes any authentication and answers "DBK" with a script.
class FakeService : public QThread
{
public:
    explicit FakeService(QByteArray countLine, QByteArray payload) : m_count(std::move(countLine)), m_payload(std::move(payload))
    {
        m_server.listen(QHostAddress::LocalHost);
        m_server.moveToThread(this);
    }
    int port() const { return m_server.serverPort(); }

protected:
    void run() override
    {
        if (!m_server.waitForNewConnection(20000))
            return;
        QTcpSocket *s = m_server.nextPendingConnection();
        s->write("LANHE 00\r\n");
        auto line = [s] {
            while (!s->canReadLine() && s->waitForReadyRead(5000)) {
            }
            return s->readLine();
        };
        line(); // AUTH
        line(); // DBK
        s->write(m_count + "\r\n");
        s->waitForBytesWritten(5000);
        qint64 sent = 0;
        while (sent < m_payload.size() && !line().isEmpty()) {
            const QByteArray chunk = m_payload.mid(sent, 1 << 20);
            s->write(chunk);
            s->waitForBytesWritten(5000);
            sent += chunk.size();
        }
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(2000);
        delete s;
    }

private:
    QTcpServer m_server;
    QByteArray m_count, m_payload;
};

QByteArray fbzOf(const QByteArray &data)
{
    QByteArray out;
    QBuffer in(const_cast<QByteArray *>(&data));
    in.open(QIODevice::ReadOnly);
    QBuffer o(&out);
    o.open(QIODevice::WriteOnly);
    FbzStream::Compress(in, data.size(), o, 1);
    return out;
}
}

class TestServerKinds : public QObject
{
    Q_OBJECT
private slots:
    void networkKindWorks();
    void internetKindSeesOnlyItsOwnSets();
    void refusals_data();
    void refusals();
    void serverBackupWhileWriting();
    void brokenDownloadsLeaveNoFile_data();
    void brokenDownloadsLeaveNoFile();
    void lostConnectionRetriesOnlyOutsideTransaction();
    void adminCommands();
    void subscriberUserSeesOnlyItsOwn();
    void subscriberSetUpgradedByAdministrator();
    void twoWorkstationsSaveAtOnce();
    void configDialogs();
    void emptyFolderReplyFails();
    void backupSizeLimit();
    void strangersCannotHoldSlots();
    void unreadDownloadStaysBounded();
    void weakKeysRefused();
    void serverBackupsKeptPrivateAndApart();
    void restoreAndImport();
    void setupPrintoutConnects();
};

void TestServerKinds::networkKindWorks()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("总店"), QStringLiteral("说明 'x'")}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("分店")}), 0);
    TempHome home;
    site.useNetwork(site.secret);
    ScriptedPrompter prompts;
    QStringList listed;
    auto d = enterSet(QStringLiteral("总店"), &listed);
    QVERIFY(d);
    QCOMPARE(listed, QStringList({QStringLiteral("分店"), QStringLiteral("总店")}));
    QCOMPARE(G().ServerDataDir, site.dataDir);
    QCOMPARE(d->fdCon->params().port, TestServer().port);
    const PostResult r = SaveNewBill(*d->fdCon, ServerTestBill(201), DmPosting(*d));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 WHERE BILLCODE='%1'").arg(r.billCode)).toInt(), 201);
    // The statement really went through the server.
    QVERIFY(!Scalar(QStringLiteral("SELECT MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")).isNull());
    QVERIFY(prompts.done());
}

void TestServerKinds::internetKindSeesOnlyItsOwnSets()
{
    ServerSite site;
    const QString mine = site.key(QStringLiteral("seven")), theirs = site.key(QStringLiteral("eight"));
    QCOMPARE(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("7"), mine}), 0);
    QCOMPARE(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("8"), theirs}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("s7a"), QStringLiteral("--subscriber"), QStringLiteral("7")}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("s7b"), QStringLiteral("--subscriber"), QStringLiteral("7")}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("s8a"), QStringLiteral("--subscriber"), QStringLiteral("8")}), 0);
    TempHome home;
    site.useInternet(mine);
    ScriptedPrompter prompts;
    QStringList listed;
    auto d = enterSet(QStringLiteral("s7b"), &listed);
    QVERIFY(d);
    QCOMPARE(listed, QStringList({QStringLiteral("s7a"), QStringLiteral("s7b")}));
    const PostResult r = SaveNewBill(*d->fdCon, ServerTestBill(2), DmPosting(*d));
    QVERIFY2(r.ok, qPrintable(r.message));

    // The download of its own set arrives whole and holds the bill.
    const QString target = home.path() + QStringLiteral("DBK_s7b.fbz");
    qint64 last = 0;
    FolderClient::Download(FolderClient::InternetEndpoint(mine), QStringLiteral("s7b"), target, [&](qint64 done, qint64) { last = done; });
    QCOMPARE(last, QFileInfo(target).size());
    DbConnection c(QStringLiteral("restored"));
    openRestored(target, home.path(), c);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(billsWithoutTheirLines(c, 2), 0);
    auto q = c.exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(prompts.done());
}

void TestServerKinds::refusals_data()
{
    QTest::addColumn<QString>("who");      // secret, wrong, key7, key8, nokey
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("expected"); // start of the error; empty: accepted
    QTest::newRow("network secret, dir") << "secret" << QByteArray("dir") << "";
    QTest::newRow("wrong secret") << "wrong" << QByteArray("dir") << "连接到远程服务器失败。身份验证失败。";
    QTest::newRow("unknown key") << "nokey" << QByteArray("dir") << "连接到远程服务器失败。身份验证失败。";
    QTest::newRow("no authentication") << "none" << QByteArray("dir") << "连接到远程服务器失败。身份验证失败。";
    QTest::newRow("walk out of the folder") << "key7" << QByteArray("DBK../x") << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("absolute path") << "secret" << QByteArray("DBK/etc/passwd") << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("NUL and bytes that are no UTF-8") << "key7" << QByteArray("DBKs7a\0\xff\xfe", 9) << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("another subscriber's set") << "key7" << QByteArray("DBKs8a") << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("unregistered name") << "secret" << QByteArray("DBKlhSale") << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("register itself") << "secret" << QByteArray("bakMutildb") << "连接到远程服务器失败。没有这个账套。";
    QTest::newRow("subscriber may not back up on the server") << "key7" << QByteArray("baks7a") << "连接到远程服务器失败。没有在服务器上备份账套的权限。";
    QTest::newRow("unknown request") << "secret" << QByteArray("list") << "连接到远程服务器失败。不能识别的请求。";
    QTest::newRow("over-long request") << "secret" << QByteArray("DBK") + QByteArray(5000, 'a') << "连接到远程服务器失败。请求过长。";
}

void TestServerKinds::refusals()
{
    QFETCH(QString, who);
    QFETCH(QByteArray, request);
    QFETCH(QString, expected);
    static std::unique_ptr<ServerSite> site;
    static QString key7, key8;
    if (!site) {
        site = std::make_unique<ServerSite>();
        key7 = site->key(QStringLiteral("seven"));
        key8 = site->key(QStringLiteral("eight"));
        QCOMPARE(site->admin({QStringLiteral("add-subscriber"), QStringLiteral("7"), key7}), 0);
        QCOMPARE(site->admin({QStringLiteral("add-subscriber"), QStringLiteral("8"), key8}), 0);
        QCOMPARE(site->admin({QStringLiteral("create"), QStringLiteral("s7a"), QStringLiteral("--subscriber"), QStringLiteral("7")}), 0);
        QCOMPARE(site->admin({QStringLiteral("create"), QStringLiteral("s8a"), QStringLiteral("--subscriber"), QStringLiteral("8")}), 0);
    }
    const QByteArray secret = who == QLatin1String("secret") ? site->secret
                              : who == QLatin1String("wrong") ? QByteArray("not the secret")
                              : who == QLatin1String("key7")  ? key7.toLatin1()
                              : who == QLatin1String("key8")  ? key8.toLatin1()
                                                              : site->key(QStringLiteral("nobody")).toLatin1();
    // Raw exchange, so that names the client itself would refuse reach the service.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(site->servicePort));
    QVERIFY(s.waitForConnected(5000));
    auto line = [&s] {
        while (!s.canReadLine() && s.waitForReadyRead(10000)) {
        }
        return s.readLine().trimmed();
    };
    const QByteArray hello = line();
    QVERIFY(hello.startsWith("LANHE "));
    if (who != QLatin1String("none"))
        s.write("AUTH " + FolderClient::Proof(secret, hello.mid(6)) + "\r\n");
    s.write(request + "\r\n");
    const QByteArray raw = line();
    const QString reply = QString::fromUtf8(raw);
    if (expected.isEmpty()) {
        QCOMPARE(reply, site->dataDir);
    } else {
        // A fixed answer: the refusal never repeats what came.
        QVERIFY2(reply.startsWith(QStringLiteral("ERR ")), qPrintable(reply));
        QCOMPARE(QStringLiteral("连接到远程服务器失败。") + reply.mid(4), expected);
        QVERIFY2(request.size() <= 3 || !raw.contains(request.mid(3)), raw.constData());
    }
    // Nothing was written outside the backup folder by a refused request.
    QVERIFY(!QFileInfo::exists(site->dataDir + QStringLiteral("../x")));
    if (QByteArray(QTest::currentDataTag()) == "over-long request")
        site.reset();
}

void TestServerKinds::serverBackupWhileWriting()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("busy")}), 0);
    const PrivateServer &fb = TestServer();
    ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = fb.port;
    p.password = fb.password;
    p.database = site.dataDir + QStringLiteral("busy.FDB");
    BillWriter writer(p);
    writer.start();
    QTRY_VERIFY_WITH_TIMEOUT(writer.saved > 20, 60000);
    // Two at once on one set: one is refused while the other runs (or comes after it).
    QString replies[2], errors[2];
    auto request = [&](int i) {
        errors[i] = failure([&] { replies[i] = FolderClient::RequestBackup(endpoint(site, site.secret), QStringLiteral("busy")); });
    };
    QThread *other = QThread::create([&] { request(1); });
    other->start();
    request(0);
    other->wait();
    delete other;
    const int savedDuring = writer.saved;
    writer.stop = true;
    writer.wait();
    QVERIFY2(writer.error.isEmpty(), qPrintable(writer.error));
    const QString done = QStringLiteral("账套已成功备份至服务器：");
    QString fbzPath;
    for (int i = 0; i < 2; ++i) {
        if (errors[i].isEmpty()) {
            QVERIFY2(replies[i].startsWith(done), qPrintable(replies[i]));
            fbzPath = replies[i].mid(done.size());
        } else {
            QVERIFY2(errors[i].contains(QStringLiteral("该账套正在备份")), qPrintable(errors[i]));
        }
    }
    QVERIFY(!fbzPath.isEmpty());
    QVERIFY(fbzPath.startsWith(site.dataDir + QStringLiteral("Backup/busy_")));

    TempHome home;
    DbConnection c(QStringLiteral("restored"));
    openRestored(fbzPath, home.path(), c);
    if (QTest::currentTestFailed())
        return;
    auto q = c.exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    QVERIFY(q.next());
    QVERIFY2(q.value(0).toInt() > 20 && q.value(0).toInt() <= savedDuring + 1, qPrintable(q.value(0).toString()));
    QCOMPARE(billsWithoutTheirLines(c, 3), 0);
    // No work files stay behind.
    QCOMPARE(QDir(site.dataDir + QStringLiteral(".work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestServerKinds::brokenDownloadsLeaveNoFile_data()
{
    QByteArray db(3 << 20, Qt::Uninitialized);
    for (int i = 0; i < db.size(); ++i)
        db[i] = char((i * 7919) >> 3);
    const QByteArray good = fbzOf(db);
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << QByteArray::number(good.size()) << good << "";
    QTest::newRow("cut off in the middle") << QByteArray::number(good.size()) << good.left(good.size() / 2) << "连接到远程服务器失败。";
    QTest::newRow("count with letters") << QByteArray("12x") << good << "服务器返回的备份大小不正确。";
    QTest::newRow("negative count") << QByteArray("-5") << good << "服务器返回的备份大小不正确。";
    QTest::newRow("empty count") << QByteArray("") << good << "服务器返回的备份大小不正确。";
    QTest::newRow("count over the limit") << QByteArray("99999999999") << good << "服务器返回的备份大小不正确。";
    QByteArray spoilt = good;
    spoilt[spoilt.size() / 2] = char(spoilt[spoilt.size() / 2] ^ 0x55);
    QTest::newRow("damaged layout") << QByteArray::number(spoilt.size()) << spoilt << "备份文件已损坏";
    QByteArray truncatedStream = good.left(good.size() - 10);
    QTest::newRow("stream ends early") << QByteArray::number(truncatedStream.size()) << truncatedStream << "备份文件已损坏";
}

void TestServerKinds::brokenDownloadsLeaveNoFile()
{
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, payload);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    FakeService fake(count, payload);
    fake.start();
    FolderClient::Endpoint e;
    e.host = QStringLiteral("127.0.0.1");
    e.port = fake.port();
    e.readMs = 5000;
    const QString target = dir.filePath(QStringLiteral("DBK_x.fbz"));
    const QString why = failure([&] { FolderClient::Download(e, QStringLiteral("x"), target, {}, qint64(100) << 20); });
    fake.wait();
    if (expected.isEmpty()) {
        QCOMPARE(why, QString());
        QCOMPARE(QFileInfo(target).size(), payload.size());
    } else {
        QVERIFY2(why.startsWith(expected), qPrintable(why));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    }
}

void TestServerKinds::lostConnectionRetriesOnlyOutsideTransaction()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("lost")}), 0);
    const PrivateServer &fb = TestServer();
    ConnectionParams p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = fb.port;
    p.password = fb.password;
    p.database = site.dataDir + QStringLiteral("lost.FDB");
    DbConnection c(QStringLiteral("victim")), killer(QStringLiteral("killer"));
    c.setParams(p);
    killer.setParams(p);
    c.open();
    killer.open();
    auto cut = [&] {
        auto id = c.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        QVERIFY(id.next());
        killer.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :i"), {{QStringLiteral("i"), id.value(0)}});
    };
    // Outside a transaction the statement is repeated on a new connection.
    cut();
    auto q = c.exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    QVERIFY(q.next());
    // Inside one, the earlier writes died with the old connection: the statement fails, nothing is repeated.
    c.beginTransaction();
    c.exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, CUSCODE) VALUES ('XS.LOST-1', CURRENT_DATE, 'K1')"));
    cut();
    QVERIFY(!failure([&] { c.exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, CUSCODE) VALUES ('XS.LOST-2', CURRENT_DATE, 'K1')")); }).isEmpty());
    c.rollback();
    auto none = killer.exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL WHERE BILLCODE STARTING WITH 'XS.LOST'"));
    QVERIFY(none.next());
    QCOMPARE(none.value(0).toInt(), 0);
}

void TestServerKinds::adminCommands()
{
    ServerSite site;
    QString out;
    QCOMPARE(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("3"), site.key(QStringLiteral("t"))}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("a1"), QStringLiteral("门店"), QStringLiteral("--subscriber"), QStringLiteral("3")}), 0);
    const struct { QStringList args; bool ok; } cases[] = {
        {{QStringLiteral("create"), QStringLiteral("../evil")}, false},
        {{QStringLiteral("create"), QStringLiteral("a1")}, false},
        {{QStringLiteral("create"), QStringLiteral("lhsale")}, false},
        {{QStringLiteral("create"), QStringLiteral("b"), QStringLiteral("--subscriber"), QStringLiteral("99")}, false},
        {{QStringLiteral("delete"), QStringLiteral("nosuch")}, false},
        {{QStringLiteral("delete-subscriber"), QStringLiteral("3")}, false}, // still owns a1
    };
    for (const auto &c : cases)
        QVERIFY2((site.admin(c.args, &out) == 0) == c.ok, qPrintable(c.args.join(QLatin1Char(' ')) + QStringLiteral(": ") + out));
    QVERIFY(!QFileInfo::exists(site.dataDir + QStringLiteral("../evil.FDB")));
    QCOMPARE(site.admin({QStringLiteral("list")}, &out), 0);
    QVERIFY2(out.startsWith(QStringLiteral("a1\t%1\t3\t门店").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))), qPrintable(out));
    // A set in use is not deleted; once free it goes with its file.
    {
        const PrivateServer &fb = TestServer();
        DbConnection user(QStringLiteral("user"));
        user.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, site.dataDir + QStringLiteral("a1.FDB"), QStringLiteral("SYSDBA"), fb.password});
        user.open();
        QVERIFY(site.admin({QStringLiteral("delete"), QStringLiteral("a1")}, &out) != 0);
        QVERIFY2(out.contains(QStringLiteral("正在使用")), qPrintable(out));
        QVERIFY(QFileInfo::exists(site.dataDir + QStringLiteral("a1.FDB")));
    }
    QCOMPARE(site.admin({QStringLiteral("delete"), QStringLiteral("a1")}, &out), 0);
    QVERIFY(!QFileInfo::exists(site.dataDir + QStringLiteral("a1.FDB")));
    QCOMPARE(site.admin({QStringLiteral("delete-subscriber"), QStringLiteral("3")}), 0);
    QCOMPARE(site.admin({QStringLiteral("subscribers")}, &out), 0);
    QCOMPARE(out.trimmed(), QString());
}

// A key with its own database user (word 6): the register and the sets of other subscribers stay
// closed to it, while its own set works as with SYSDBA.
void TestServerKinds::subscriberUserSeesOnlyItsOwn()
{
    ServerSite site;
    const QString key7 = site.key(QStringLiteral("seven"), QStringLiteral("sub7"), QStringLiteral("pw7'x-Long-Secret-1"));
    const QString key8 = site.key(QStringLiteral("eight"), QStringLiteral("sub8"), QStringLiteral("pw8-Long-Secret-22"));
    QString out;
    QVERIFY2(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("7"), key7}, &out) == 0, qPrintable(out));
    QVERIFY2(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("8"), key8}, &out) == 0, qPrintable(out));
    QVERIFY2(site.admin({QStringLiteral("create"), QStringLiteral("s7a"), QStringLiteral("--subscriber"), QStringLiteral("7")}, &out) == 0, qPrintable(out));
    QVERIFY2(site.admin({QStringLiteral("create"), QStringLiteral("s8a"), QStringLiteral("--subscriber"), QStringLiteral("8")}, &out) == 0, qPrintable(out));
    TempHome home;
    site.useInternet(key7);
    ScriptedPrompter prompts;
    QStringList listed;
    auto d = enterSet(QStringLiteral("s7a"), &listed);
    QVERIFY(d);
    QCOMPARE(listed, QStringList({QStringLiteral("s7a")}));
    QCOMPARE(d->fdCon->params().user, QStringLiteral("sub7"));
    const PostResult r = SaveNewBill(*d->fdCon, ServerTestBill(3), DmPosting(*d));
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(prompts.done());

    const PrivateServer &fb = TestServer();
    auto as7 = [&](const QString &file, const QString &sql) {
        DbConnection c(QStringLiteral("sub7"));
        c.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, file.startsWith(QLatin1Char('/')) ? file : site.dataDir + file,
                                     QStringLiteral("sub7"), QStringLiteral("pw7'x-Long-Secret-1")});
        return failure([&] {
            c.open();
            auto q = c.exec(sql);
            q.next();
        });
    };
    QCOMPARE(as7(QStringLiteral("s7a.FDB"), QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")), QString());
    for (const auto &[file, sql] : {std::pair{QStringLiteral("s8a.FDB"), QStringLiteral("SELECT COUNT(*) FROM BUSBILL")},
                                    std::pair{QStringLiteral("s8a.FDB"), QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")},
                                    std::pair{QStringLiteral("Mutildb.FDB"), QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE")},
                                    std::pair{QStringLiteral("Mutildb.FDB"), QStringLiteral("SELECT COUNT(*) FROM ZLCUSTOM")}})
        QVERIFY2(as7(file, sql).contains(QStringLiteral("no permission"), Qt::CaseInsensitive), qPrintable(file + QLatin1Char(' ') + sql));
    // The wrong password is not let in.
    DbConnection wrong(QStringLiteral("wrong"));
    wrong.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, site.dataDir + QStringLiteral("s7a.FDB"), QStringLiteral("sub7"),
                                     QStringLiteral("pw8-Long-Secret-22")});
    QVERIFY(!failure([&] { wrong.open(); }).isEmpty());
    // Nothing outside the server's data folder opens, and the answer does not tell whether the file
    // exists: an account set copied out of the folder, a system file, a made-up name.
    const QString outside = QDir::tempPath() + QStringLiteral("/lanhe-outside-%1.FDB").arg(QCoreApplication::applicationPid());
    QVERIFY(QFile::copy(site.dataDir + QStringLiteral("s7a.FDB"), outside));
    const QString refusal = as7(outside, QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    QFile::remove(outside);
    QVERIFY2(refusal.contains(QStringLiteral("not allowed by server configuration")), qPrintable(refusal));
    for (const QString &path : {QStringLiteral("/etc/hostname"), QStringLiteral("/no/such/file.fdb")})
        QCOMPARE(as7(path, QStringLiteral("SELECT 1 FROM RDB$DATABASE")), QString(refusal).replace(outside, path));
}

// A subscriber's set from before the program's newer steps: the subscriber's own user may not
// change the schema, so the workstation says who can and changes nothing; the administrator's
// upgrade brings every set up and gives the subscriber the new objects as well.
void TestServerKinds::subscriberSetUpgradedByAdministrator()
{
    ServerSite site;
    const QString key = site.key(QStringLiteral("nine"), QStringLiteral("sub9"), QStringLiteral("pw9-Long-Secret-333"));
    QString out;
    QVERIFY2(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("9"), key}, &out) == 0, qPrintable(out));
    QVERIFY2(site.admin({QStringLiteral("create"), QStringLiteral("s9"), QStringLiteral("--subscriber"), QStringLiteral("9")}, &out) == 0, qPrintable(out));
    const PrivateServer &fb = TestServer();
    const QString file = site.dataDir + QStringLiteral("s9.FDB");
    auto version = [&] {
        DbConnection c(QStringLiteral("sys"));
        c.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, file, QStringLiteral("SYSDBA"), fb.password});
        c.open();
        auto q = c.exec(QStringLiteral("SELECT VERSION FROM LHSCHEMA"));
        return q.next() ? q.value(0).toInt() : -1;
    };
    {
        // as it was before the kept sales totals (16) and the customer-date index (17)
        DbConnection c(QStringLiteral("sys"));
        c.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, file, QStringLiteral("SYSDBA"), fb.password});
        c.open();
        for (const char *sql : {"DROP TRIGGER BUSBILL_SALESUM", "DROP TRIGGER BUSBILL_2_SALESUM", "DROP PROCEDURE SALESUM_LEN_ADD",
                                "DROP PROCEDURE SALESUM_ADD", "DROP TABLE SALESUM", "DROP TABLE SALESUM_LEN", "DROP INDEX IX_BUSBILL_CUS_DATE",
                                "UPDATE LHSCHEMA SET VERSION = 15"})
            c.exec(QString::fromLatin1(sql));
    }
    TempHome home;
    site.useInternet(key);
    {
        ScriptedPrompter prompts;
        prompts.expectStart(Prompter::Error, QStringLiteral("本账套需要升级到新版本的结构"));
        QVERIFY(!enterSet(QStringLiteral("s9")));
        QVERIFY(prompts.done());
        QCOMPARE(version(), 15);
    }
    QVERIFY2(site.admin({QStringLiteral("upgrade")}, &out) == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("s9\t15 -> %1").arg(SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet))), qPrintable(out));
    QCOMPARE(version(), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    ScriptedPrompter prompts;
    auto d = enterSet(QStringLiteral("s9"));
    QVERIFY(d);
    QCOMPARE(d->fdCon->params().user, QStringLiteral("sub9"));
    const PostResult r = SaveNewBill(*d->fdCon, ServerTestBill(2), DmPosting(*d)); // writes the kept totals
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM SALESUM")).toInt() > 0, true);
    QVERIFY(prompts.done());
    // A second run finds nothing to do.
    QVERIFY2(site.admin({QStringLiteral("upgrade")}, &out) == 0, qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("->")), qPrintable(out));
}

// Two workstation processes save 200 bills each on one server account set at once.
void TestServerKinds::twoWorkstationsSaveAtOnce()
{
    // Without the numbering lock the slower workstation kept reading a maximum the faster one's
    // next uncommitted bill had passed, and gave up after every try.
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("shared")}), 0);
    TempHome home;
    site.useNetwork(site.secret);
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QStringLiteral(LANHE_WRITER), {home.path(), site.dataDir, QStringLiteral("shared"), QStringLiteral("200")});
    }
    for (QProcess *p : {&a, &b}) {
        QVERIFY(p->waitForFinished(600000));
        QCOMPARE(p->exitCode(), 0);
    }
    const PrivateServer &fb = TestServer();
    DbConnection c(QStringLiteral("check"));
    c.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, site.dataDir + QStringLiteral("shared.FDB"), QStringLiteral("SYSDBA"), fb.password});
    c.open();
    auto q = c.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT BILLCODE) FROM BUSBILL"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 400);
    QCOMPARE(q.value(1).toInt(), 400);
    QCOMPARE(billsWithoutTheirLines(c, 3), 0);
}

// The two settings dialogs write what the connections read; a key pasted over several lines
// (bare LF, bare CR, CR LF) is stored as one line.
void TestServerKinds::configDialogs()
{
    TempHome home;
    {
        ScriptedPrompter prompts;
        prompts.expect(Prompter::Info, QStringLiteral("请输入密匙。"));
        prompts.expect(Prompter::Info, QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"));
        TfrmYunConfig dlg;
        dlg.show();
        dlg.Memo1->setPlainText(QStringLiteral(" \r\n "));
        QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        dlg.Memo1->setPlainText(QStringLiteral("YWJj\nZGVm\r\nZ2hp\rams=\n"));
        QTest::mouseClick(dlg.BitBtn1, Qt::LeftButton);
        QVERIFY(!dlg.isVisible());
        QVERIFY(prompts.done());
    }
    QCOMPARE(SysIni().readString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QString()), QStringLiteral("YWJjZGVmZ2hpams="));
    {
        ScriptedPrompter prompts;
        prompts.expect(Prompter::Warn, QStringLiteral("服务器名或IP地址不能为空。"));
        prompts.expect(Prompter::Warn, QStringLiteral("数据库用户名不能为空。默认为：SYSDBA"));
        prompts.expect(Prompter::Info, QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"));
        TfrmNetConfig dlg;
        dlg.show();
        QVERIFY(!dlg.pnlMore->isVisible());
        QCOMPARE(dlg.height(), 285);
        dlg.edtIP->clear();
        QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
        QCOMPARE(dlg.focusWidget(), dlg.edtIP);
        QTest::keyClicks(dlg.edtIP, QStringLiteral("10.1.2.3"));
        QTest::mouseClick(dlg.btnMore, Qt::LeftButton);
        QVERIFY(dlg.pnlMore->isVisible());
        QCOMPARE(dlg.height(), 446);
        dlg.edtName->clear();
        QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
        QCOMPARE(dlg.focusWidget(), dlg.edtName);
        QTest::keyClicks(dlg.edtName, QStringLiteral("sysdba"));
        dlg.edtPort->setText(QStringLiteral("3050"));
        dlg.edtPwd->setText(QStringLiteral("密码 'x'"));
        dlg.edtSecret->setText(QStringLiteral("s3cret"));
        QTest::mouseClick(dlg.btnYes, Qt::LeftButton);
        QVERIFY(prompts.done());
    }
    const auto a = AccountSets::NetworkAccess();
    QCOMPARE(a.host, QStringLiteral("10.1.2.3"));
    QCOMPARE(a.port, 3050);
    QCOMPARE(a.user, QStringLiteral("sysdba"));
    QCOMPARE(a.password, QStringLiteral("密码 'x'"));
    QCOMPARE(FolderClient::NetworkEndpoint().secret, QByteArray("s3cret"));
    QCOMPARE(FolderClient::NetworkEndpoint().port, FolderClient::DefaultPort);
    // Key words: "host/port" names the database port; a sixth word is the database user.
    const auto k = AccountSets::InternetAccess(QString::fromLatin1(QByteArray("a b c srv.example/3051 pw u7").toBase64()));
    QCOMPARE(k.host, QStringLiteral("srv.example"));
    QCOMPARE(k.port, 3051);
    QCOMPARE(k.user, QStringLiteral("u7"));
    // A key of the old format (no own user: it connected as SYSDBA) is read, and says what to do.
    QCOMPARE(AccountSets::InternetAccess(QString::fromLatin1(QByteArray("a b c srv pw").toBase64())).error,
             QStringLiteral("云端身份验证密匙是旧的格式，已停用。请向服务器管理员索取新的密匙。"));
    QVERIFY(!AccountSets::InternetAccess(QString::fromLatin1(QByteArray("a b c srv").toBase64())).error.isEmpty());
}

// The "dir" reply: an empty one builds no path, one without the trailing separator gets it.
void TestServerKinds::emptyFolderReplyFails()
{
    const struct { QByteArray reply; QString result; } cases[] = {
        {QByteArray(), QStringLiteral("连接到远程服务器失败。服务器没有返回数据目录。")},
        {QByteArray("/srv/data"), QStringLiteral("/srv/data/")},
        {QByteArray("D:\\lanhe\\data"), QStringLiteral("D:\\lanhe\\data\\")},
        {QByteArray("/srv/data/"), QStringLiteral("/srv/data/")},
    };
    for (const auto &c : cases) {
        FakeService fake(c.reply, QByteArray());
        fake.start();
        FolderClient::Endpoint e;
        e.host = QStringLiteral("127.0.0.1");
        e.port = fake.port();
        e.readMs = 5000;
        QString got;
        const QString why = failure([&] { got = FolderClient::AskDataDir(e); });
        fake.wait();
        QCOMPARE(why.isEmpty() ? got : why, c.result);
    }
}

// The size limit of the service's configuration: a set over it is neither backed up on the server
// nor sent, and neither the client nor the server keeps a file of it.
void TestServerKinds::backupSizeLimit()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("big")}), 0);
    QVERIFY(QFileInfo(site.dataDir + QStringLiteral("big.FDB")).size() > (1 << 20));
    site.stopService();
    IniFile(site.configPath).writeInteger(QStringLiteral("Service"), QStringLiteral("MaxBackupMB"), 1);
    site.startService();
    const FolderClient::Endpoint e = endpoint(site, site.secret);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("DBK_big.fbz"));
    QString why = failure([&] { FolderClient::Download(e, QStringLiteral("big"), target); });
    QVERIFY2(why.contains(QStringLiteral("账套过大")), qPrintable(why));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    why = failure([&] { FolderClient::RequestBackup(e, QStringLiteral("big")); });
    QVERIFY2(why.contains(QStringLiteral("账套过大")), qPrintable(why));
    QCOMPARE(QDir(site.dataDir + QStringLiteral("Backup")).entryList({QStringLiteral("*.fbz")}, QDir::Files), QStringList());
    // The set itself is left as it was: no backup mode, nothing beside it.
    QCOMPARE(QDir(site.dataDir).entryList({QStringLiteral("big*")}, QDir::Files), QStringList{QStringLiteral("big.FDB")});
}

namespace {
// A session with the folder service from the given local address, its greeting read and (unless
// secret is empty) its AUTH line sent.
void rawSession(QTcpSocket &s, int port, const QByteArray &secret, const QString &from = QStringLiteral("127.0.0.1"))
{
    QVERIFY(s.bind(QHostAddress(from)));
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    QVERIFY(s.waitForConnected(5000));
    while (!s.canReadLine() && s.waitForReadyRead(5000)) {
    }
    const QByteArray hello = s.readLine().trimmed();
    QVERIFY2(hello.startsWith("LANHE "), hello.constData());
    if (!secret.isEmpty())
        s.write("AUTH " + FolderClient::Proof(secret, hello.mid(6)) + "\r\n");
}

QByteArray readLineOf(QTcpSocket &s, int ms = 10000)
{
    while (!s.canReadLine() && s.waitForReadyRead(ms)) {
    }
    return s.readLine().trimmed();
}

qint64 residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

ConnectionParams sysParams(const QString &path)
{
    const PrivateServer &fb = TestServer();
    return ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, path, QStringLiteral("SYSDBA"), fb.password};
}

int countOf(const QString &path, const QString &sql)
{
    DbConnection c(QStringLiteral("count"));
    c.setParams(sysParams(path));
    c.open();
    auto q = c.exec(sql);
    const int n = q.next() ? q.value(0).toInt() : -1;
    c.close();
    return n;
}

void addBill(const QString &path, const QString &code)
{
    DbConnection c(QStringLiteral("bill"));
    c.setParams(sysParams(path));
    c.open();
    c.exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, CUSCODE) VALUES ('%1', CURRENT_DATE, 'K1')").arg(code));
    c.close();
}
}

// Connections that never prove a secret: one address holds only a few slots, each for a fixed
// time from connecting however it trickles bytes, while a workstation is served at once.
void TestServerKinds::strangersCannotHoldSlots()
{
    ServerSite site;
    site.stopService();
    site.setServiceValue(QStringLiteral("AuthSeconds"), QStringLiteral("2"));
    site.setServiceValue(QStringLiteral("MaxPerAddress"), QStringLiteral("3"));
    site.startService();
    std::vector<std::unique_ptr<QTcpSocket>> strangers;
    QElapsedTimer clock;
    clock.start();
    int greeted = 0, full = 0;
    for (int i = 0; i < 10; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QVERIFY(s->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
        s->connectToHost(QStringLiteral("127.0.0.1"), quint16(site.servicePort));
        QVERIFY(s->waitForConnected(5000));
        const QByteArray first = readLineOf(*s, 3000);
        if (first.startsWith("LANHE ")) {
            ++greeted;
            strangers.push_back(std::move(s));
        } else {
            QCOMPARE(QString::fromUtf8(first), QStringLiteral("ERR 服务器连接数已满，请稍后再试。"));
            ++full;
        }
    }
    QCOMPARE(greeted, 3);
    QCOMPARE(full, 7);
    // A byte every 200 ms, never a line end; a workstation asks meanwhile.
    QList<qint64> closedAt(greeted, -1);
    bool asked = false;
    while (clock.elapsed() < 6000 && closedAt.contains(-1)) {
        for (int i = 0; i < greeted; ++i) {
            QTcpSocket &s = *strangers[i];
            if (closedAt[i] >= 0)
                continue;
            if (s.state() != QAbstractSocket::ConnectedState) {
                closedAt[i] = clock.elapsed();
                continue;
            }
            s.write("A");
            s.waitForBytesWritten(50);
            s.waitForReadyRead(50);
            if (s.state() != QAbstractSocket::ConnectedState)
                closedAt[i] = clock.elapsed();
        }
        if (!asked && clock.elapsed() > 500) {
            asked = true;
            QElapsedTimer t;
            t.start();
            QCOMPARE(FolderClient::AskDataDir(endpoint(site, site.secret)), site.dataDir);
            QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        }
        QTest::qWait(100);
    }
    QVERIFY(asked);
    for (const qint64 at : std::as_const(closedAt))
        QVERIFY2(at >= 1500 && at < 4000, qPrintable(QString::number(at)));
}

// A whole download asked for at once and never read: the service answers one request at a time, so
// its memory stays put and another client is served meanwhile. Read afterwards, the download is
// the set as it was (sent as it is read), and the set is out of backup mode.
void TestServerKinds::unreadDownloadStaysBounded()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("fat")}), 0);
    const QString path = site.dataDir + QStringLiteral("fat.FDB");
    {
        DbConnection c(QStringLiteral("pad"));
        c.setParams(sysParams(path));
        c.open();
        c.exec(QStringLiteral("CREATE TABLE PAD (S VARCHAR(8000) CHARACTER SET OCTETS)"));
        // About 36 MB the engine cannot pack.
        c.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INT = 0; DECLARE J INT; DECLARE S VARCHAR(8000) CHARACTER SET OCTETS; BEGIN "
                              "WHILE (I < 5000) DO BEGIN S = ''; J = 0; WHILE (J < 450) DO BEGIN S = S || GEN_UUID(); J = J + 1; END "
                              "INSERT INTO PAD VALUES (:S); I = I + 1; END END"));
        c.close();
    }
    const qint64 setSize = QFileInfo(path).size();
    QVERIFY2(setSize > (30 << 20), qPrintable(QString::number(setSize)));

    QTcpSocket s;
    s.setReadBufferSize(64 * 1024);
    rawSession(s, site.servicePort, site.secret);
    if (QTest::currentTestFailed())
        return;
    s.write("DBKfat\r\n");
    bool ok = false;
    const qint64 total = readLineOf(s).toLongLong(&ok);
    QVERIFY(ok && total > setSize);
    const qint64 before = residentKb(site.servicePid());
    QByteArray requests;
    int lines = 0;
    for (qint64 at = 0; at < total; at += FolderClient::ChunkBytes, ++lines)
        requests += QByteArray::number(at) + "\r\n";
    for (; lines < 2000; ++lines)
        requests += "0\r\n";
    s.write(requests);
    QVERIFY(s.waitForBytesWritten(5000));
    QTest::qWait(2000);
    const qint64 after = residentKb(site.servicePid());
    QVERIFY2(after - before < 12 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
    QElapsedTimer t;
    t.start();
    QCOMPARE(FolderClient::AskDataDir(endpoint(site, site.secret)), site.dataDir);
    QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(countOf(path, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")), 1); // locked meanwhile

    s.setReadBufferSize(0);
    QTemporaryDir dir;
    QFile fbz(dir.filePath(QStringLiteral("fat.fbz")));
    QVERIFY(fbz.open(QIODevice::WriteOnly));
    qint64 got = 0;
    while (got < total && (s.bytesAvailable() > 0 || s.waitForReadyRead(10000))) {
        const QByteArray b = s.read(total - got);
        fbz.write(b);
        got += b.size();
    }
    fbz.close();
    QCOMPARE(got, total);
    // The first wrong request (a "0" after the end) is refused.
    QCOMPARE(QString::fromUtf8(readLineOf(s)), QStringLiteral("ERR 下载请求不正确。"));
    QTRY_COMPARE_WITH_TIMEOUT(countOf(path, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE")), 0, 5000);
    DbConnection restored(QStringLiteral("restored"));
    openRestored(fbz.fileName(), dir.path() + QLatin1Char('/'), restored);
    if (QTest::currentTestFailed())
        return;
    auto q = restored.exec(QStringLiteral("SELECT COUNT(*), MIN(OCTET_LENGTH(S)) FROM PAD"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5000);
    QCOMPARE(q.value(1).toInt(), 7200);
}

// Keys that would hand out SYSDBA or can be guessed are refused; generated keys work, a new one
// replaces the old; a weak key stored by an earlier version stays in the register but opens nothing.
void TestServerKinds::weakKeysRefused()
{
    ServerSite site;
    const PrivateServer &fb = TestServer();
    const QString hp = QStringLiteral("127.0.0.1/%1").arg(fb.port);
    auto words = [](const QString &w) { return QString::fromLatin1(w.toUtf8().toBase64()); };
    const struct { QString key, why; } weak[] = {
        {words(QStringLiteral("a b c %1 %2").arg(hp, fb.password)), QStringLiteral("没有自己的数据库用户")},
        {words(QStringLiteral("a b c %1 short u1").arg(hp)), QStringLiteral("密码太短或太简单")},
        {words(QStringLiteral("a b c %1 abababababababababababab u1").arg(hp)), QStringLiteral("密码太短或太简单")},
        {words(QStringLiteral("a b c %1 Long-Enough-Password-1 SYSDBA").arg(hp)), QStringLiteral("数据库用户名不正确")},
        {words(QStringLiteral("a b c %1 Long-Enough-Password-1 sysdba").arg(hp)), QStringLiteral("数据库用户名不正确")},
        {words(QStringLiteral("a b c %1 Long-Enough-Password-1 x\"y").arg(hp)), QStringLiteral("数据库用户名不正确")},
    };
    QString out;
    for (const auto &w : weak) {
        QVERIFY(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("5"), w.key}, &out) != 0);
        QVERIFY2(out.contains(w.why), qPrintable(out));
    }
    QCOMPARE(site.admin({QStringLiteral("subscribers")}, &out), 0);
    QCOMPARE(out.trimmed(), QString());

    QCOMPARE(site.admin({QStringLiteral("new-key"), QStringLiteral("6"), hp}, &out), 0);
    const QString first = out.trimmed();
    QCOMPARE(ServerAdmin::KeyProblem(first), QString());
    QVERIFY(!QString::fromUtf8(QByteArray::fromBase64(first.toLatin1())).contains(fb.password));
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("s6"), QStringLiteral("--subscriber"), QStringLiteral("6")}), 0);
    QCOMPARE(site.admin({QStringLiteral("new-key"), QStringLiteral("6"), hp}, &out), 0);
    const QString second = out.trimmed();
    QVERIFY(second != first);
    TempHome home;
    site.useInternet(second);
    {
        ScriptedPrompter prompts;
        auto d = enterSet(QStringLiteral("s6"));
        QVERIFY(d);
        QCOMPARE(d->fdCon->params().user, QStringLiteral("LHS6"));
        QVERIFY(prompts.done());
    }
    QString why = failure([&] { FolderClient::AskDataDir(FolderClient::InternetEndpoint(first)); });
    QCOMPARE(why, QStringLiteral("连接到远程服务器失败。身份验证失败。"));

    // A five-word key of an old register: listed as stopped, refused by the service, and the
    // workstation that has it is told what to do.
    const QString old = words(QStringLiteral("a b c %1 %2").arg(hp, fb.password));
    {
        DbConnection reg(QStringLiteral("reg"));
        reg.setParams(sysParams(site.dataDir + QStringLiteral("Mutildb.FDB")));
        reg.open();
        reg.exec(QStringLiteral("INSERT INTO ZLCUSTOM (IID, UKEY) VALUES (9, :k)"), {{QStringLiteral("k"), old}});
        reg.close();
    }
    QCOMPARE(site.admin({QStringLiteral("subscribers")}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("9\t0\t密匙不安全，已停用：")), qPrintable(out));
    why = failure([&] { FolderClient::AskDataDir(FolderClient::InternetEndpoint(old)); });
    QCOMPARE(why, QStringLiteral("连接到远程服务器失败。身份验证失败。"));
    site.useInternet(old);
    ScriptedPrompter prompts;
    prompts.expect(Prompter::Warn, QStringLiteral("连接到远程服务器失败。云端身份验证密匙是旧的格式，已停用。请向服务器管理员索取新的密匙。"));
    TfrmSelectDB chooser;
    QVERIFY(!chooser.FormCreate());
    QVERIFY(prompts.done());
}

// "bak" backups: each under a name of its own (never replacing another), readable by the owner
// only, the newest KeepBackups kept; a compressed download leaves no work file once sent.
void TestServerKinds::serverBackupsKeptPrivateAndApart()
{
    {
        // Three in one second.
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QFile f(folder + QStringLiteral(".made-%1").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(i));
            f.close();
            names << QFileInfo(StoreServerBackup(f.fileName(), folder, QStringLiteral("s"), 0)).fileName();
        }
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 3);
        for (int i = 0; i < 3; ++i) {
            QFile f(folder + names[i]);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(i));
        }
        QVERIFY2(names[1].endsWith(QStringLiteral("_2.fbz")) || names[1].left(16) != names[0].left(16), qPrintable(names.join(' ')));
    }
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("keep")}), 0);
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("keep_20000101000000")}), 0);
    site.stopService();
    site.setServiceValue(QStringLiteral("KeepBackups"), QStringLiteral("2"));
    site.setServiceValue(QStringLiteral("DownloadLevel"), QStringLiteral("1"));
    site.startService();
    const FolderClient::Endpoint e = endpoint(site, site.secret);
    const QString done = QStringLiteral("账套已成功备份至服务器：");
    const QString other = FolderClient::RequestBackup(e, QStringLiteral("keep_20000101000000")).mid(done.size());
    QStringList made;
    for (int i = 0; i < 4; ++i)
        made << FolderClient::RequestBackup(e, QStringLiteral("keep")).mid(done.size());
    QCOMPARE(QSet<QString>(made.begin(), made.end()).size(), 4);
    QStringList left = QDir(site.dataDir + QStringLiteral("Backup")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected{QFileInfo(made[2]).fileName(), QFileInfo(made[3]).fileName(), QFileInfo(other).fileName()};
    expected.sort();
    QCOMPARE(left, expected);
    for (const QString &f : std::as_const(left)) {
        const auto p = QFileInfo(site.dataDir + QStringLiteral("Backup/") + f).permissions();
        QVERIFY2(!(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)), qPrintable(f));
    }

    // All of a download received, the connection still open: no work file stays.
    QTcpSocket s;
    rawSession(s, site.servicePort, site.secret);
    if (QTest::currentTestFailed())
        return;
    s.write("DBKkeep\r\n");
    const qint64 total = readLineOf(s, 60000).toLongLong();
    QVERIFY(total > 4);
    for (qint64 at = 0; at < total; at += FolderClient::ChunkBytes)
        s.write(QByteArray::number(at) + "\r\n");
    qint64 got = 0;
    while (got < total && (s.bytesAvailable() > 0 || s.waitForReadyRead(10000)))
        got += s.read(total - got).size();
    QCOMPARE(got, total);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(site.dataDir + QStringLiteral(".work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                              QStringList(), 3000);
    QCOMPARE(s.state(), QAbstractSocket::ConnectedState);
}

// The administrator's restore and import: a file that is no set changes nothing; a set in use is
// not replaced; the set as it was is backed up first; imported sets (a backup, a local set file for
// a subscriber) are usable at once.
void TestServerKinds::restoreAndImport()
{
    ServerSite site;
    QCOMPARE(site.admin({QStringLiteral("create"), QStringLiteral("r1")}), 0);
    const QString r1 = site.dataDir + QStringLiteral("r1.FDB");
    const QString bills = QStringLiteral("SELECT COUNT(*) FROM BUSBILL");
    addBill(r1, QStringLiteral("XS.R-1"));
    const QString done = QStringLiteral("账套已成功备份至服务器：");
    const QString fbzPath = FolderClient::RequestBackup(endpoint(site, site.secret), QStringLiteral("r1")).mid(done.size());
    addBill(r1, QStringLiteral("XS.R-2"));

    QTemporaryDir dir;
    const QString junkFbz = dir.filePath(QStringLiteral("junk.fbz")), junkFdb = dir.filePath(QStringLiteral("junk.FDB"));
    for (const QString &f : {junkFbz, junkFdb}) {
        QFile j(f);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(QByteArray(70000, 'x'));
    }
    auto leftovers = [&] { return QDir(site.dataDir).entryList({QStringLiteral(".import-*")}, QDir::Files | QDir::Hidden); };
    QString out;
    const struct { QStringList args; QString why; } refused[] = {
        {{QStringLiteral("restore"), QStringLiteral("r1"), junkFbz}, FbzStream::Damaged},
        {{QStringLiteral("restore"), QStringLiteral("r1"), junkFdb}, QStringLiteral("所选文件不是本软件的账套文件。")},
        {{QStringLiteral("restore"), QStringLiteral("r1"), dir.filePath(QStringLiteral("none.fbz"))}, QStringLiteral("源文件不存在")},
        {{QStringLiteral("restore"), QStringLiteral("nosuch"), fbzPath}, QStringLiteral("没有这个账套：nosuch")},
        {{QStringLiteral("import"), QStringLiteral("r4"), junkFdb}, QStringLiteral("所选文件不是本软件的账套文件。")},
        {{QStringLiteral("import"), QStringLiteral("r1"), fbzPath}, QStringLiteral("已经有这个账套：r1")},
        {{QStringLiteral("import"), QStringLiteral("../r5"), fbzPath}, QStringLiteral("账套名称不正确")},
    };
    for (const auto &r : refused) {
        QVERIFY(site.admin(r.args, &out) != 0);
        QVERIFY2(out.contains(r.why), qPrintable(r.args.join(' ') + QStringLiteral(": ") + out));
    }
    QCOMPARE(countOf(r1, bills), 2);
    QCOMPARE(leftovers(), QStringList());
    QVERIFY(!QFileInfo::exists(site.dataDir + QStringLiteral("r4.FDB")));
    {
        DbConnection user(QStringLiteral("user"));
        user.setParams(sysParams(r1));
        user.open();
        QVERIFY(site.admin({QStringLiteral("restore"), QStringLiteral("r1"), fbzPath}, &out) != 0);
        QVERIFY2(out.contains(QStringLiteral("正在使用")), qPrintable(out));
    }
    QCOMPARE(countOf(r1, bills), 2);

    QVERIFY2(site.admin({QStringLiteral("restore"), QStringLiteral("r1"), fbzPath}, &out) == 0, qPrintable(out));
    QCOMPARE(countOf(r1, bills), 1);
    const QString before = QStringLiteral("恢复前的账套已备份至：");
    const QString safety = out.section(QLatin1Char('\n'), 0, 0).trimmed().mid(before.size());
    QVERIFY2(out.startsWith(before) && QFileInfo::exists(safety), qPrintable(out));
    {
        QTemporaryDir back;
        DbConnection c(QStringLiteral("safety"));
        openRestored(safety, back.path() + QLatin1Char('/'), c);
        if (QTest::currentTestFailed())
            return;
        auto q = c.exec(bills);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    QVERIFY2(site.admin({QStringLiteral("import"), QStringLiteral("r2"), fbzPath}, &out) == 0, qPrintable(out));
    QCOMPARE(countOf(site.dataDir + QStringLiteral("r2.FDB"), bills), 1);
    // A local set (made by the embedded engine) for a subscriber, whose own user works in it.
    TempHome home;
    const QString local = home.path() + QStringLiteral("local.FDB");
    AccountSets::CreateAccountSetFile(local);
    const QString key = site.key(QStringLiteral("ten"), QStringLiteral("sub10"), QStringLiteral("Ten-Long-Secret-42"));
    QCOMPARE(site.admin({QStringLiteral("add-subscriber"), QStringLiteral("10"), key}), 0);
    QVERIFY2(site.admin({QStringLiteral("import"), QStringLiteral("r3"), local, QStringLiteral("--subscriber"), QStringLiteral("10")}, &out) == 0,
             qPrintable(out));
    QCOMPARE(site.admin({QStringLiteral("list")}, &out), 0);
    QVERIFY2(out.contains(QStringLiteral("r2\t")) && out.contains(QStringLiteral("\t10\t导入：local.FDB")), qPrintable(out));
    site.useInternet(key);
    ScriptedPrompter prompts;
    auto d = enterSet(QStringLiteral("r3"));
    QVERIFY(d);
    const PostResult r = SaveNewBill(*d->fdCon, ServerTestBill(2), DmPosting(*d));
    QVERIFY2(r.ok, qPrintable(r.message));
    QVERIFY(prompts.done());
    QCOMPARE(leftovers(), QStringList());
}

// The setup run into a root on a machine without systemd: it starts the folder service itself,
// the files belong to the service's user, and what it prints, typed into the dialog that the
// chooser's "连接服务器…" opens on a fresh program folder, connects.
void TestServerKinds::setupPrintoutConnects()
{
    const PrivateServer &fb = TestServer();
    if (QFileInfo::exists(QStringLiteral("/run/systemd/system")))
        QSKIP("systemd runs this machine: the setup would start the service through it");
    const QString root = fb.dataDir + QStringLiteral("setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QVERIFY(QDir().mkpath(root));
    int servicePort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        servicePort = probe.serverPort();
    }
    auto stop = qScopeGuard([&] {
        QFile pid(root + QStringLiteral("/run/lanhe-server.pid"));
        if (pid.open(QIODevice::ReadOnly))
            ::kill(pid_t(pid.readAll().trimmed().toLongLong()), SIGTERM);
        QThread::msleep(300);
        QDir(root).removeRecursively();
    });
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FB_PORT"), QString::number(fb.port));
    env.insert(QStringLiteral("FB_PASSWORD"), fb.password);
    env.insert(QStringLiteral("SERVICE_PORT"), QString::number(servicePort));
    env.insert(QStringLiteral("LISTEN"), QStringLiteral("127.0.0.1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {QStringLiteral(LANHE_SOURCE_DIR "/tools/server-setup.sh"), QStringLiteral("--root"), root,
                                     QStringLiteral("--no-firebird"), QStringLiteral(LANHE_SERVER)});
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
    auto value = [&](const QString &label) {
        const auto m = QRegularExpression(QStringLiteral("^  ") + QRegularExpression::escape(label) + QStringLiteral("(.*)$"),
                                          QRegularExpression::MultilineOption).match(out);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("<missing %1>").arg(label);
    };
    QCOMPARE(value(QStringLiteral("请输入服务器端电脑的IP地址或计算机名称：")), QStringLiteral("127.0.0.1"));
    QCOMPARE(value(QStringLiteral("SA用户密码：")), fb.password);
    // Commands and files under the root, owned by the service's user.
    const QString admin = (::geteuid() == 0 ? QStringLiteral("runuser -u firebird -- ") : QString()) + root +
                          QStringLiteral("/usr/local/bin/lanhe_server --config ") + root + QStringLiteral("/etc/lanhe/lanhe-server.ini");
    QVERIFY2(out.contains(QStringLiteral("  ") + admin + QStringLiteral(" create NAME")), qPrintable(out));
    if (::geteuid() == 0) {
        for (const QString &f : {QStringLiteral("/var/lib/lanhe/data"), QStringLiteral("/var/lib/lanhe/data/Backup"), QStringLiteral("/var/lib/lanhe/data/Mutildb.FDB")})
            QCOMPARE(QFileInfo(root + f).owner(), QStringLiteral("firebird"));
    }
    QCOMPARE(QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"), admin + QStringLiteral(" create 总店")}), 0);

    TempHome home;
    ScriptedPrompter prompts;
    prompts.expect(Prompter::Info, QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"));
    {
        TfrmSelectDB chooser;
        QVERIFY(chooser.FormCreate());
        QVERIFY(chooser.btnServer->isVisibleTo(&chooser));
        bool typed = false;
        QTimer::singleShot(0, &chooser, [&] {
            auto *dlg = qobject_cast<TfrmNetConfig *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            typed = true;
            dlg->edtIP->clear();
            QTest::keyClicks(dlg->edtIP, value(QStringLiteral("请输入服务器端电脑的IP地址或计算机名称：")));
            QTest::mouseClick(dlg->btnMore, Qt::LeftButton);
            const std::pair<QLineEdit *, QString> fields[] = {
                {dlg->edtPort, QStringLiteral("服务器端口号：")}, {dlg->edtName, QStringLiteral("数据库用户名：")},
                {dlg->edtPwd, QStringLiteral("SA用户密码：")}, {dlg->edtServicePort, QStringLiteral("目录服务端口：")},
                {dlg->edtSecret, QStringLiteral("目录服务密钥：")}};
            for (const auto &[edit, label] : fields) {
                edit->clear();
                QTest::keyClicks(edit, value(label));
            }
            QTest::mouseClick(dlg->btnYes, Qt::LeftButton);
        });
        chooser.btnServer->menu()->actions().value(0)->trigger();
        QVERIFY(typed);
    }
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), 0), int(DbNetwork));
    G().DBType = DbNetwork; // as the next start reads it
    QStringList listed;
    auto d = enterSet(QStringLiteral("总店"), &listed);
    QVERIFY(d);
    QCOMPARE(listed, QStringList{QStringLiteral("总店")});
    QVERIFY(prompts.done());
}

LANHE_TEST_CLASS(TestServerKinds)
#include "tst_server.moc"
