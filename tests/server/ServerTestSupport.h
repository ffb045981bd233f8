#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The private Firebird server of tools/test-server.sh: read from the file named by
// LANHE_TEST_SERVER_ENV (tools/test.sh starts it). Without that variable a local run starts one
// itself and stops it at exit; under CI a missing server fails the run.
struct PrivateServer
{
    int port = 0;
    QString password;
    QString dataDir;   // a folder the server may use, ends with '/'
};
const PrivateServer &TestServer();

// A server machine for one test: its own data folder (register, template) on the private
// server, a configuration file, and the folder service running as its own process on a free port.
class ServerSite
{
public:
    ServerSite();
    ~ServerSite();

    QString dataDir;
    QString configPath;
    int servicePort = 0;
    QByteArray secret = "共享 secret 'x'";

    // Runs the administrator's command; returns its exit code, standard output in out.
    int admin(const QStringList &args, QString *out = nullptr) const;
    // An access key "w1 w2 w3 host/port password user" in Base64: by default the user "u" + tag
    // with a long random password.
    QString key(const QString &tag, const QString &user = QString(), const QString &password = QString()) const;
    // A setting of [Service] for the next startService().
    void setServiceValue(const QString &key, const QString &value) const;
    qint64 servicePid() const;

    // The settings of the current TempHome for the network kind, or the internet kind with a key.
    void useNetwork(const QByteArray &secretToUse) const;
    void useInternet(const QString &key) const;

    void stopService();
    // Starts the folder service on the configuration file (again, after a change to it).
    void startService();

private:
    std::unique_ptr<QProcess> m_service;
};
