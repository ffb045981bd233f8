/*
 * Serves a TCP line protocol through which clients get the data folder, have a set backed up on
 * the server ("bak", network role only) or download a set in chunks ("DBK"). FolderService accepts
 * sockets within connection limits, checks proofs against the shared secret or subscriber keys in
 * the register database, maps set names to canonical files, and keeps m_busy so that one
 * connection at a time works on a set. Each FolderConnection moves WaitAuth → WaitRequest →
 * (Working) → Sending → Done. In Working a QThread builds the file, and backedUp takes the result
 * back on the service's thread. accept raises the counters m_connections, m_unauthenticated and
 * m_perAddress; the connection lowers them through leaveUnauthenticated and its destructor.
 */
#include "FolderService.h"
#include "ServerAdmin.h"
#include "ServerBackup.h"
#include "core/AppError.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextStream>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {
// Every byte is compared before answering, so the time taken does not depend on where the first
// difference lies; only a size difference returns early.
bool sameProof(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char(a[i] ^ b[i]);
    return diff == 0;
}
}

// Answers before the secret is proven: fixed, short, never an echo of what came.
const QByteArray AuthFailed = "ERR " + QStringLiteral("身份验证失败。").toUtf8();
const QByteArray AuthUnavailable = "ERR " + QStringLiteral("服务器暂时不能验证身份，请稍后再试。").toUtf8();
const QByteArray TooLong = "ERR " + QStringLiteral("请求过长。").toUtf8();
const QByteArray Full = "ERR " + QStringLiteral("服务器连接数已满，请稍后再试。").toUtf8();
// A client's requests wait in its socket (and then in the network) while this much of its
// answers is still unsent.
constexpr qint64 QueueBytes = 2 * FolderClient::ChunkBytes;
// This caps what the socket buffers. While onData is not reading, further data waits in the
// network.
constexpr qint64 ReadBufferBytes = 64 * 1024;
// "bak": fast deflate, nearly the size of the best level at a fraction of its time.
constexpr int ServerBackupLevel = 3;

// One client: greeting, the authentication line (within the deadline from connecting), one
// request, and for "DBK" the transfer, one answer at a time.
class FolderConnection : public QObject
{
public:
    FolderConnection(FolderService *service, QTcpSocket *socket, const QString &address)
        : QObject(service), m_service(service), m_s(socket), m_address(address)
    {
        socket->setParent(this);
        socket->setReadBufferSize(ReadBufferBytes);
        // Sixteen random bytes are filled as four quint32 values and sent as a 32-character hex
        // nonce, which every proof on this connection must be built from.
        QByteArray raw(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), 4);
        m_nonce = raw.toHex();
        m_idle.setSingleShot(true);
        // The timers count in milliseconds. m_deadline bounds authentication only and is stopped
        // once the proof is accepted.
        m_idle.setInterval(service->config().idleSeconds * 1000);
        connect(&m_idle, &QTimer::timeout, this, [this] { finish(); });
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(service->config().authSeconds * 1000);
        connect(&m_deadline, &QTimer::timeout, this, [this] { finish(); });
        connect(m_s, &QTcpSocket::readyRead, this, [this] { onData(); });
        // Reading resumes here only when onData paused a transfer because the unsent queue was
        // full.
        connect(m_s, &QTcpSocket::bytesWritten, this, [this] {
            if (m_state == Sending)
                onData();
        });
        connect(m_s, &QTcpSocket::disconnected, this, [this] { finish(); });
        m_idle.start();
        m_deadline.start();
        m_s->write("LANHE " + m_nonce + "\r\n");
    }
    ~FolderConnection() override
    {
        // The source is dropped first; per the comment in send, that takes the set out of backup
        // mode or removes the work file.
        m_source.reset();
        if (!m_working)
            releaseClaim(); // else the backup's thread lets it go when it ends
        // A connection that never authenticated still holds its unauthenticated and per-address
        // counts.
        if (m_unauthenticated)
            m_service->leaveUnauthenticated(m_address);
        --m_service->m_connections;
    }

private:
    enum State { WaitAuth, WaitRequest, Working, Sending, Done };

    void reply(const QByteArray &line) { m_s->write(line + "\r\n"); }
    void refuseRaw(const QByteArray &line)
    {
        reply(line);
        close();
    }
    void refuse(const QString &why) { refuseRaw("ERR " + why.toUtf8()); }
    void close()
    {
        m_state = Done;
        m_source.reset();
        m_s->disconnectFromHost();
    }
    // Gone: its unsent answers and its download go with it.
    void finish()
    {
        // idle, deadline, disconnected and abort itself can each call finish, so only the first
        // call acts.
        if (m_finished)
            return;
        m_finished = true;
        m_idle.stop();
        m_state = Done;
        m_source.reset();
        m_s->abort();
        deleteLater();
    }

    void onData()
    {
        // Data before authentication does not restart the idle timer, so the deadline cannot be
        // stretched by sending lines.
        if (m_state != WaitAuth)
            m_idle.start();
        // While Working, lines stay in the socket buffer; startSending calls onData again to read
        // them.
        while (m_state != Done && m_state != Working && m_s->canReadLine()) {
            if (m_state == Sending && m_s->bytesToWrite() >= QueueBytes)
                return; // bytesWritten brings us back
            // A line that does not end within this length is refused as too long.
            QByteArray line = m_s->readLine(FolderClient::MaxLine + 2);
            if (!line.endsWith('\n'))
                return refuseRaw(TooLong);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            handle(line);
        }
        // No full line but more than MaxLine bytes waiting means the line can never be valid.
        if (m_state != Done && m_state != Working && !m_s->canReadLine() && m_s->bytesAvailable() > FolderClient::MaxLine)
            refuseRaw(TooLong);
    }

    void handle(const QByteArray &line)
    {
        // authenticate handles its own failures. Any exception from the later steps becomes an ERR
        // line, and the connection closes.
        if (m_state == WaitAuth)
            return authenticate(line);
        try {
            if (m_state == WaitRequest)
                request(line);
            else if (m_state == Sending)
                send(line);
        } catch (const std::exception &e) {
            refuse(ErrorText(e));
        }
    }

    void authenticate(const QByteArray &line)
    {
        try {
            // A line without "AUTH " gets an empty Identity, as an unmatched proof does, and is
            // refused below.
            m_who = line.startsWith("AUTH ") ? m_service->authenticate(m_nonce, line.mid(5)) : FolderService::Identity{};
        } catch (const std::exception &e) {
            // The cause goes only to stderr; the client gets the fixed AuthUnavailable line.
            QTextStream(stderr) << "lanhe_server: " << ErrorText(e) << Qt::endl;
            return refuseRaw(AuthUnavailable);
        }
        if (m_who.role == FolderService::NoRole)
            return refuseRaw(AuthFailed);
        m_deadline.stop();
        m_unauthenticated = false;
        m_service->leaveUnauthenticated(m_address);
        m_state = WaitRequest;
    }

    void request(const QByteArray &line)
    {
        // Every request closes the connection once it is answered, so one connection serves one
        // request.
        if (line == "dir") {
            // Internet subscribers get the folder too: the register's path is built from it.
            reply(m_service->config().dataDir.toUtf8());
            return close();
        }
        const bool bak = line.startsWith("bak"), dbk = line.startsWith("DBK");
        if (!bak && !dbk)
            return refuse(QStringLiteral("不能识别的请求。"));
        if (bak && m_who.role != FolderService::Network)
            return refuse(QStringLiteral("没有在服务器上备份账套的权限。"));
        // The set name follows the three-letter command directly, so "DBKabc" gives "abc".
        const QString name = QString::fromUtf8(line.mid(3));
        // An unknown name throws, and handle turns the exception into a refusal.
        const QString path = m_service->setPath(m_who, name);
        // From here on, every path that ends the request has to release the claim; the catch below
        // releases it before rethrowing.
        if (!m_service->claim(name))
            return refuse(QStringLiteral("该账套正在备份，请稍后再试。"));
        m_claimed = name;
        const ServerConfig &c = m_service->config();
        // With download level 0 the set file itself is streamed under a lock, without a thread or
        // work file.
        if (dbk && c.downloadLevel == 0) {
            try {
                m_source = LockedSetSource(c, path);
            } catch (...) {
                releaseClaim();
                throw;
            }
            return startSending();
        }
        // Made in a thread, into a work file of its own.
        const QString made = (bak ? c.backupDir + QLatin1Char('.') + name : m_service->workDir() + QStringLiteral("dbk")) +
                             QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part");
        m_state = Working;
        m_working = true;
        m_idle.stop();
        // The results are shared, so they outlive the connection if it is deleted while the thread
        // runs.
        auto result = std::make_shared<QString>();
        auto error = std::make_shared<QString>();
        // The thread captures copies only and never touches this object.
        QThread *t = QThread::create([c, path, made, name, bak, result, error, work = m_service->workDir()] {
            try {
                MakeServerBackup(c, path, made, work, bak ? ServerBackupLevel : c.downloadLevel);
                *result = bak ? StoreServerBackup(made, c.backupDir, name, c.keepBackups) : made;
            } catch (const std::exception &e) {
                *error = ErrorText(e);
            }
        });
        QPointer<FolderConnection> self(this);
        QPointer<FolderService> service(m_service);
        // The context is m_service, so the slot runs on the service's thread and still runs after
        // the connection is gone; the QPointers tell which case applies.
        connect(t, &QThread::finished, m_service, [self, service, t, name, result, error, bak] {
            t->deleteLater();
            // With no connection left, the claim is released here, and a finished download file is
            // removed; a stored backup is kept.
            if (!self) {
                if (service)
                    service->release(name);
                if (!bak && !result->isEmpty())
                    QFile::remove(*result);
                return;
            }
            self->backedUp(bak, *result, *error);
        });
        t->start();
    }

    void releaseClaim()
    {
        if (!m_claimed.isEmpty())
            m_service->release(m_claimed);
        m_claimed.clear();
    }

    void backedUp(bool bak, const QString &result, const QString &error)
    {
        m_working = false;
        m_idle.start();
        // The client left during the work, so its download file is no longer wanted.
        if (!bak && !result.isEmpty() && m_finished)
            QFile::remove(result);
        if (m_finished) {
            releaseClaim();
            return;
        }
        if (!error.isEmpty()) {
            releaseClaim();
            return refuse(error);
        }
        if (bak) {
            releaseClaim();
            reply(QStringLiteral("账套已成功备份至服务器：%1").arg(result).toUtf8());
            return close();
        }
        try {
            m_source = BackupFileSource(result);
        } catch (const std::exception &e) {
            releaseClaim();
            return refuse(ErrorText(e));
        }
        startSending();
    }

    void startSending()
    {
        m_state = Sending;
        m_sent = 0;
        // The size line comes first; the client then asks for chunks by offset.
        reply(QByteArray::number(m_source->size()));
        onData(); // lines that came meanwhile
    }

    // "<bytes received so far>": the next chunk from there (the client asks in order); "END": done.
    void send(const QByteArray &line)
    {
        if (line == "END")
            return close();
        // Up to 18 digits always fit in qint64, so toLongLong cannot overflow; signs and spaces
        // are refused.
        bool ok = !line.isEmpty() && line.size() <= 18;
        for (const char ch : line)
            ok = ok && ch >= '0' && ch <= '9';
        const qint64 from = ok ? line.toLongLong(&ok) : -1;
        // The offset must equal what was already sent, so chunks go strictly in order with no
        // repeats or gaps; an offset at or past the end is refused.
        if (!ok || !m_source || from != m_sent || from >= m_source->size())
            return refuse(QStringLiteral("下载请求不正确。"));
        // The last chunk is the remainder, for example size − from when that is under ChunkBytes.
        const QByteArray chunk = m_source->next(qMin(FolderClient::ChunkBytes, m_source->size() - from));
        if (chunk.isEmpty())
            return refuse(QStringLiteral("备份失败：读取数据不完整。"));
        m_s->write(chunk);
        m_sent += chunk.size();
        if (m_sent == m_source->size()) {
            // All read: the set leaves backup mode and the work file goes, whether or not "END" comes.
            m_source.reset();
            releaseClaim();
        }
    }

    FolderService *m_service;
    QTcpSocket *m_s;
    QString m_address;
    QByteArray m_nonce;
    QTimer m_idle, m_deadline;
    State m_state = WaitAuth;
    FolderService::Identity m_who;
    std::unique_ptr<DownloadSource> m_source;
    QString m_claimed;
    qint64 m_sent = 0;
    bool m_finished = false, m_unauthenticated = true, m_working = false;
};

FolderService::FolderService(ServerConfig config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FolderService::accept);
}

FolderService::~FolderService()
{
    m_server.close();
    delete m_register;
}

void FolderService::listen()
{
    QDir().mkpath(workDir());
    QDir().mkpath(m_config.backupDir);
    // Work files left by an earlier run.
    QDir work(workDir());
    // Work files from an earlier run are cleared by removing the folder and making it again.
    work.removeRecursively();
    QDir().mkpath(workDir());
    // Hidden partial backups left by an interrupted "bak" are removed as well.
    for (const QString &f : QDir(m_config.backupDir).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
        QFile::remove(m_config.backupDir + f);
    QHostAddress address;
    // The listen address must be a literal IP address; host names are refused.
    if (!address.setAddress(m_config.listen))
        throw AppError(QStringLiteral("监听地址不正确：") + m_config.listen);
    if (!m_server.listen(address, quint16(m_config.port)))
        throw AppError(QStringLiteral("不能在 %1:%2 监听：%3").arg(m_config.listen).arg(m_config.port).arg(m_server.errorString()));
}

// Every connection counts against MaxConnections; until it proves its secret also against
// MaxUnauthenticated and MaxPerAddress, so that strangers can never take the slots of the
// workstations that have proven theirs.
void FolderService::accept()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        const QString address = s->peerAddress().toString();
        if (m_connections >= m_config.maxConnections || m_unauthenticated >= m_config.maxUnauthenticated ||
            m_perAddress.value(address) >= m_config.maxPerAddress) {
            // A refused socket gets the Full line and is deleted once it disconnects.
            s->write(Full + "\r\n");
            s->disconnectFromHost();
            if (s->state() == QAbstractSocket::UnconnectedState)
                s->deleteLater();
            else
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // Not waiting for a peer that does not read.
            QTimer::singleShot(1000, s, [s] { s->abort(); s->deleteLater(); });
            continue;
        }
        ++m_connections;
        ++m_unauthenticated;
        ++m_perAddress[address];
        // The connection is parented to the service and lowers the counters itself.
        new FolderConnection(this, s, address);
    }
}

void FolderService::leaveUnauthenticated(const QString &address)
{
    --m_unauthenticated;
    // Entries are dropped at zero, so the map holds only addresses with connections still
    // unauthenticated.
    if (--m_perAddress[address] <= 0)
        m_perAddress.remove(address);
}

DbConnection &FolderService::registerCon()
{
    // The register connection is made on first use and reopened whenever it is closed; an open
    // failure becomes AppError, which the caller answers with AuthUnavailable.
    if (!m_register) {
        m_register = new DbConnection(QStringLiteral("service-register"));
        m_register->setParams(m_config.params(m_config.registerPath()));
    }
    if (!m_register->isOpen()) {
        try {
            m_register->open();
        } catch (const std::exception &e) {
            throw AppError(QStringLiteral("读取账套管理文件失败。") + ErrorText(e));
        }
    }
    return *m_register;
}

FolderService::Identity FolderService::authenticate(const QByteArray &nonce, const QByteArray &proof)
{
    Identity who;
    // The network secret is tried first; an empty secret turns this path off.
    if (!m_config.secret.isEmpty() && sameProof(proof, FolderClient::Proof(m_config.secret, nonce))) {
        who.role = Network;
        return who;
    }
    // Every stored key is tried in turn and the first match wins. A matching key that KeyProblem
    // rejects is skipped.
    auto q = registerCon().exec(QStringLiteral("SELECT IID, UKEY FROM ZLCUSTOM WHERE UKEY IS NOT NULL"));
    while (q.next()) {
        const QString text = q.value(1).toString().trimmed();
        // Keys from before the checks (without their own database user, or weak) stay stored but open nothing.
        const QByteArray key = text.toLatin1();
        if (!key.isEmpty() && sameProof(proof, FolderClient::Proof(key, nonce)) && ServerAdmin::KeyProblem(text).isEmpty()) {
            who.role = Subscriber;
            who.subscriber = q.value(0).toInt();
            return who;
        }
    }
    return who;
}

QString FolderService::setPath(const Identity &who, const QString &name)
{
    // The same error covers a bad name, a set not registered and a file outside the folder, so the
    // answer does not tell these apart.
    const AppError refused(QStringLiteral("没有这个账套。"));
    if (!FolderClient::ValidSetName(name))
        throw refused;
    QVariantMap p{{QStringLiteral("n"), name}};
    QString sql = QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n");
    // A subscriber reaches only the sets registered under its IID; the network role reaches any
    // registered set.
    if (who.role == Subscriber) {
        sql += QStringLiteral(" AND UID = :u");
        p.insert(QStringLiteral("u"), who.subscriber);
    }
    auto q = registerCon().exec(sql, p);
    if (!q.next() || q.value(0).toInt() != 1)
        throw refused;
    // canonicalFilePath resolves links and ".." and is empty for a missing file. The file's folder
    // plus "/" must equal dataDir exactly, so dataDir is compared with its trailing slash.
    const QFileInfo fi(m_config.setPath(name));
    const QString canonical = fi.canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).absolutePath() + QLatin1Char('/') != m_config.dataDir)
        throw refused;
    return canonical;
}

bool FolderService::claim(const QString &name)
{
    // A name claimed by any bak or DBK request refuses every other request for it until it is
    // released.
    if (m_busy.contains(name))
        return false;
    m_busy.insert(name);
    return true;
}

void FolderService::release(const QString &name)
{
    m_busy.remove(name);
}
