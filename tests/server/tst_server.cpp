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
#include <QBuffer>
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
    QTest::newRow("walk out of the folder") << "key7" << QByteArray("DBK../x") << "连接到远程服务器失败。没有这个账套：../x";
    QTest::newRow("absolute path") << "secret" << QByteArray("DBK/etc/passwd") << "连接到远程服务器失败。没有这个账套：/etc/passwd";
    QTest::newRow("another subscriber's set") << "key7" << QByteArray("DBKs8a") << "连接到远程服务器失败。没有这个账套：s8a";
    QTest::newRow("unregistered name") << "secret" << QByteArray("DBKlhSale") << "连接到远程服务器失败。没有这个账套：lhSale";
    QTest::newRow("register itself") << "secret" << QByteArray("bakMutildb") << "连接到远程服务器失败。没有这个账套：Mutildb";
    QTest::newRow("subscriber may not back up on the server") << "key7" << QByteArray("baks7a") << "连接到远程服务器失败。没有在服务器上备份账套的权限。";
    QTest::newRow("unknown request") << "secret" << QByteArray("list") << "连接到远程服务器失败。不能识别的请求。";
    QTest::newRow("over-long request") << "secret" << QByteArray("DBK") + QByteArray(5000, 'a') << "连接到远程服务器失败。";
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
    s.write("AUTH " + FolderClient::Proof(secret, hello.mid(6)) + "\r\n" + request + "\r\n");
    const QString reply = QString::fromUtf8(line());
    if (expected.isEmpty()) {
        QCOMPARE(reply, site->dataDir);
    } else {
        QVERIFY2(reply.startsWith(QStringLiteral("ERR ")), qPrintable(reply));
        QVERIFY2((QStringLiteral("连接到远程服务器失败。") + reply.mid(4)).startsWith(expected), qPrintable(reply));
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
    const QString key7 = site.key(QStringLiteral("seven"), QStringLiteral("sub7"), QStringLiteral("pw7'x"));
    const QString key8 = site.key(QStringLiteral("eight"), QStringLiteral("sub8"), QStringLiteral("pw8"));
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
        c.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, site.dataDir + file, QStringLiteral("sub7"), QStringLiteral("pw7'x")});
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
    wrong.setParams(ConnectionParams{QStringLiteral("127.0.0.1"), fb.port, site.dataDir + QStringLiteral("s7a.FDB"), QStringLiteral("sub7"), QStringLiteral("pw8")});
    QVERIFY(!failure([&] { wrong.open(); }).isEmpty());
}

// A subscriber's set from before the program's newer steps: the subscriber's own user may not
// change the schema, so the workstation says who can and changes nothing; the administrator's
// upgrade brings every set up and gives the subscriber the new objects as well.
void TestServerKinds::subscriberSetUpgradedByAdministrator()
{
    ServerSite site;
    const QString key = site.key(QStringLiteral("nine"), QStringLiteral("sub9"), QStringLiteral("pw9"));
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
    QCOMPARE(AccountSets::InternetAccess(QString::fromLatin1(QByteArray("a b c srv pw").toBase64())).port, 9291);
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

LANHE_TEST_CLASS(TestServerKinds)
#include "tst_server.moc"
