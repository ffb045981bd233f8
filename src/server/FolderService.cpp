#include "FolderService.h"
#include "ServerBackup.h"
#include "core/AppError.h"
#include "db/DbConnection.h"
#include "db/FolderClient.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {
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

// One client: greeting, the authentication line, one request, and for "DBK" the transfer.
class FolderConnection : public QObject
{
public:
    FolderConnection(FolderService *service, QTcpSocket *socket) : QObject(service), m_service(service), m_s(socket)
    {
        socket->setParent(this);
        QByteArray raw(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), 4);
        m_nonce = raw.toHex();
        m_idle.setSingleShot(true);
        m_idle.setInterval(service->config().idleSeconds * 1000);
        connect(&m_idle, &QTimer::timeout, this, [this] { finish(); });
        connect(m_s, &QTcpSocket::readyRead, this, [this] { onData(); });
        connect(m_s, &QTcpSocket::disconnected, this, [this] { finish(); });
        m_idle.start();
        m_s->write("LANHE " + m_nonce + "\r\n");
    }
    ~FolderConnection() override
    {
        dropDownload();
        --m_service->m_connections;
    }

private:
    enum State { WaitAuth, WaitRequest, Working, Sending, Done };

    void reply(const QByteArray &line) { m_s->write(line + "\r\n"); }
    void refuse(const QString &why)
    {
        reply("ERR " + why.toUtf8());
        m_state = Done;
        m_s->disconnectFromHost();
    }
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        m_idle.stop();
        m_s->abort();
        deleteLater();
    }

    void onData()
    {
        m_idle.start();
        while (m_state != Done && m_state != Working && m_s->canReadLine()) {
            QByteArray line = m_s->readLine(FolderClient::MaxLine + 2);
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            handle(line);
        }
        if (m_state != Done && !m_s->canReadLine() && m_s->bytesAvailable() > FolderClient::MaxLine)
            refuse(QStringLiteral("请求过长。"));
    }

    void handle(const QByteArray &line)
    {
        try {
            switch (m_state) {
            case WaitAuth:
                m_who = line.startsWith("AUTH ") ? m_service->authenticate(m_nonce, line.mid(5)) : FolderService::Identity{};
                if (m_who.role == FolderService::NoRole)
                    return refuse(QStringLiteral("身份验证失败。"));
                m_state = WaitRequest;
                return;
            case WaitRequest:
                return request(line);
            case Sending:
                return send(line);
            default:
                return;
            }
        } catch (const std::exception &e) {
            refuse(ErrorText(e));
        }
    }

    void request(const QByteArray &line)
    {
        if (line == "dir") {
            // Internet subscribers get the folder too: the register's path is built from it.
            reply(m_service->config().dataDir.toUtf8());
            m_state = Done;
            m_s->disconnectFromHost();
            return;
        }
        const bool bak = line.startsWith("bak"), dbk = line.startsWith("DBK");
        if (!bak && !dbk)
            return refuse(QStringLiteral("不能识别的请求。"));
        if (bak && m_who.role != FolderService::Network)
            return refuse(QStringLiteral("没有在服务器上备份账套的权限。"));
        const QString name = QString::fromUtf8(line.mid(3));
        const QString path = m_service->setPath(m_who, name);
        if (!m_service->claim(name))
            return refuse(QStringLiteral("该账套正在备份，请稍后再试。"));
        const ServerConfig &c = m_service->config();
        const QString target = bak ? c.backupDir + name + QStringLiteral("_") +
                                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".fbz")
                                   : m_service->workDir() + QStringLiteral("dbk-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fbz");
        m_state = Working;
        m_idle.stop();
        auto error = std::make_shared<QString>();
        QThread *t = QThread::create([c, path, target, error, work = m_service->workDir()] {
            try {
                MakeServerBackup(c, path, target, work);
            } catch (const std::exception &e) {
                *error = ErrorText(e);
            }
        });
        QPointer<FolderConnection> self(this);
        QPointer<FolderService> service(m_service);
        connect(t, &QThread::finished, m_service, [self, service, t, name, target, error, bak] {
            t->deleteLater();
            if (service)
                service->release(name);
            if (!self) {
                if (!bak)
                    QFile::remove(target);
                return;
            }
            self->backedUp(bak, target, *error);
        });
        t->start();
    }

    void backedUp(bool bak, const QString &target, const QString &error)
    {
        m_idle.start();
        if (!error.isEmpty()) {
            if (!bak)
                QFile::remove(target);
            return refuse(error);
        }
        if (bak) {
            reply(QStringLiteral("账套已成功备份至服务器：%1").arg(target).toUtf8());
            m_state = Done;
            m_s->disconnectFromHost();
            return;
        }
        m_file.setFileName(target);
        if (!m_file.open(QIODevice::ReadOnly)) {
            QFile::remove(target);
            return refuse(QStringLiteral("备份失败。"));
        }
        m_state = Sending;
        reply(QByteArray::number(m_file.size()));
        onData(); // lines that came while the backup ran
    }

    // "<bytes received so far>": the next chunk from there; "END": done.
    void send(const QByteArray &line)
    {
        if (line == "END") {
            m_state = Done;
            dropDownload();
            m_s->disconnectFromHost();
            return;
        }
        bool ok = !line.isEmpty() && line.size() <= 18;
        for (const char ch : line)
            ok = ok && ch >= '0' && ch <= '9';
        const qint64 from = ok ? line.toLongLong(&ok) : -1;
        if (!ok || from >= m_file.size())
            return refuse(QStringLiteral("下载请求不正确。"));
        m_file.seek(from);
        m_s->write(m_file.read(qMin(FolderClient::ChunkBytes, m_file.size() - from)));
    }

    void dropDownload()
    {
        if (m_file.fileName().isEmpty())
            return;
        m_file.close();
        m_file.remove();
        m_file.setFileName(QString());
    }

    FolderService *m_service;
    QTcpSocket *m_s;
    QByteArray m_nonce;
    QTimer m_idle;
    State m_state = WaitAuth;
    FolderService::Identity m_who;
    QFile m_file;
    bool m_finished = false;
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
    // Transfers left by an earlier run.
    for (const QString &f : QDir(workDir()).entryList({QStringLiteral("dbk-*.fbz")}, QDir::Files))
        QFile::remove(workDir() + f);
    QHostAddress address;
    if (!address.setAddress(m_config.listen))
        throw AppError(QStringLiteral("监听地址不正确：") + m_config.listen);
    if (!m_server.listen(address, quint16(m_config.port)))
        throw AppError(QStringLiteral("不能在 %1:%2 监听：%3").arg(m_config.listen).arg(m_config.port).arg(m_server.errorString()));
}

void FolderService::accept()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        if (m_connections >= m_config.maxConnections) {
            s->write("ERR " + QStringLiteral("服务器连接数已满，请稍后再试。").toUtf8() + "\r\n");
            s->disconnectFromHost();
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            continue;
        }
        ++m_connections;
        new FolderConnection(this, s);
    }
}

DbConnection &FolderService::registerCon()
{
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
    if (!m_config.secret.isEmpty() && sameProof(proof, FolderClient::Proof(m_config.secret, nonce))) {
        who.role = Network;
        return who;
    }
    auto q = registerCon().exec(QStringLiteral("SELECT IID, UKEY FROM ZLCUSTOM WHERE UKEY IS NOT NULL"));
    while (q.next()) {
        const QByteArray key = q.value(1).toString().trimmed().toLatin1();
        if (!key.isEmpty() && sameProof(proof, FolderClient::Proof(key, nonce))) {
            who.role = Subscriber;
            who.subscriber = q.value(0).toInt();
            return who;
        }
    }
    return who;
}

QString FolderService::setPath(const Identity &who, const QString &name)
{
    const AppError refused(QStringLiteral("没有这个账套：") + name);
    if (!FolderClient::ValidSetName(name))
        throw refused;
    QVariantMap p{{QStringLiteral("n"), name}};
    QString sql = QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE WHERE DBNAME = :n");
    if (who.role == Subscriber) {
        sql += QStringLiteral(" AND UID = :u");
        p.insert(QStringLiteral("u"), who.subscriber);
    }
    auto q = registerCon().exec(sql, p);
    if (!q.next() || q.value(0).toInt() != 1)
        throw refused;
    const QFileInfo fi(m_config.setPath(name));
    const QString canonical = fi.canonicalFilePath();
    if (canonical.isEmpty() || QFileInfo(canonical).absolutePath() + QLatin1Char('/') != m_config.dataDir)
        throw refused;
    return canonical;
}

bool FolderService::claim(const QString &name)
{
    if (m_busy.contains(name))
        return false;
    m_busy.insert(name);
    return true;
}

void FolderService::release(const QString &name)
{
    m_busy.remove(name);
}
