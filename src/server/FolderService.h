#pragma once
#include "ServerConfig.h"
#include <QObject>
#include <QHash>
#include <QSet>
#include <QTcpServer>

class DbConnection;
class FolderConnection;

// The folder service of a server machine: tells workstations the data folder ("dir"), makes
// backups of account sets on the server ("bak" + name) and sends them to internet subscribers
// ("DBK" + name). Every connection is greeted with a fresh nonce and must prove its secret
// (network kind: the configured secret; internet kind: the subscriber's access key) within a few
// seconds, before its one request; until then it gets only fixed short answers. Names are accepted only as rows of the register (a subscriber: only its own rows).
class FolderService : public QObject
{
    Q_OBJECT
public:
    explicit FolderService(ServerConfig config, QObject *parent = nullptr);
    ~FolderService() override;

    // Raises AppError when the address or port cannot be had.
    void listen();
    quint16 port() const { return m_server.serverPort(); }
    const ServerConfig &config() const { return m_config; }

    enum Role { NoRole, Network, Subscriber };
    struct Identity { Role role = NoRole; int subscriber = 0; };
    Identity authenticate(const QByteArray &nonce, const QByteArray &proof);
    // The set's database path when the identity may use it; else raises AppError with the reason.
    QString setPath(const Identity &who, const QString &name);

    // One backup at a time per account set: false when one is already running.
    bool claim(const QString &name);
    void release(const QString &name);
    QString workDir() const { return m_config.dataDir + QStringLiteral(".work/"); }

private:
    void accept();
    DbConnection &registerCon();

    ServerConfig m_config;
    QTcpServer m_server;
    void leaveUnauthenticated(const QString &address);

    DbConnection *m_register = nullptr;
    QSet<QString> m_busy;
    int m_connections = 0, m_unauthenticated = 0;
    QHash<QString, int> m_perAddress;
    friend class FolderConnection;
};
