#include "ServerTestSupport.h"
#include "core/AppGlobals.h"
#include "core/IniFile.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <cstdlib>

namespace {
QString g_startedEnv;

void stopStarted()
{
    if (!g_startedEnv.isEmpty())
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(LANHE_SOURCE_DIR "/tools/test-server.sh"), QStringLiteral("stop"), g_startedEnv});
}

PrivateServer loadServer()
{
    QString envFile = qEnvironmentVariable("LANHE_TEST_SERVER_ENV");
    if (envFile.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            qFatal("LANHE_TEST_SERVER_ENV is not set: the server tests need the private server of tools/test.sh");
        envFile = QDir::tempPath() + QStringLiteral("/lanhe-test-server-%1.env").arg(QCoreApplication::applicationPid());
        const int rc = QProcess::execute(QStringLiteral("bash"), {QStringLiteral(LANHE_SOURCE_DIR "/tools/test-server.sh"),
                                                                  QStringLiteral("start"), envFile});
        if (rc != 0)
            qFatal("tools/test-server.sh start failed");
        g_startedEnv = envFile;
        std::atexit(stopStarted);
    }
    QFile f(envFile);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the private server's settings %s cannot be read", qPrintable(envFile));
    PrivateServer s;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line.trimmed());
        const QString k = l.section(QLatin1Char('='), 0, 0), v = l.section(QLatin1Char('='), 1);
        if (k == QLatin1String("LANHE_FB_PORT"))
            s.port = v.toInt();
        else if (k == QLatin1String("LANHE_FB_PASSWORD"))
            s.password = v;
        else if (k == QLatin1String("LANHE_FB_DATA"))
            s.dataDir = v + QLatin1Char('/');
    }
    if (s.port <= 0 || s.password.isEmpty() || !QDir(s.dataDir).exists())
        qFatal("the private server's settings in %s are incomplete", qPrintable(envFile));
    return s;
}
}

const PrivateServer &TestServer()
{
    static const PrivateServer s = loadServer();
    return s;
}

ServerSite::ServerSite()
{
    const PrivateServer &fb = TestServer();
    const QString dir = fb.dataDir + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir + QStringLiteral("/data"));
    dataDir = dir + QStringLiteral("/data/");
    configPath = dir + QStringLiteral("/lanhe-server.ini");
    IniFile ini(configPath);
    ini.writeSection(QStringLiteral("Service"), {{QStringLiteral("DataDir"), dataDir},
                                                 {QStringLiteral("Listen"), QStringLiteral("127.0.0.1")},
                                                 {QStringLiteral("Port"), QStringLiteral("0")},
                                                 {QStringLiteral("Secret"), QString::fromLatin1(secret.toBase64())},
                                                 {QStringLiteral("IdleSeconds"), QStringLiteral("10")}});
    ini.writeSection(QStringLiteral("Firebird"), {{QStringLiteral("Host"), QStringLiteral("127.0.0.1")},
                                                  {QStringLiteral("Port"), QString::number(fb.port)},
                                                  {QStringLiteral("User"), QStringLiteral("SYSDBA")},
                                                  {QStringLiteral("Password"), QString::fromLatin1(fb.password.toUtf8().toBase64())}});
    QString out;
    if (admin({QStringLiteral("init")}, &out) != 0)
        qFatal("lanhe_server init failed: %s", qPrintable(out));
    startService();
}

void ServerSite::startService()
{
    m_service = std::make_unique<QProcess>();
    m_service->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service->start(QStringLiteral(LANHE_SERVER), {QStringLiteral("--config"), configPath});
    if (!m_service->waitForStarted(10000))
        qFatal("lanhe_server does not start");
    QByteArray said;
    while (!said.contains('\n') && m_service->waitForReadyRead(20000))
        said += m_service->readAllStandardOutput();
    const auto m = QRegularExpression(QStringLiteral(":(\\d+)\\s*$")).match(QString::fromUtf8(said).trimmed());
    if (!m.hasMatch())
        qFatal("lanhe_server did not tell its port: %s", said.constData());
    servicePort = m.captured(1).toInt();
}

ServerSite::~ServerSite()
{
    stopService();
}

void ServerSite::stopService()
{
    if (!m_service)
        return;
    m_service->terminate();
    if (!m_service->waitForFinished(10000))
        m_service->kill();
    m_service->waitForFinished(5000);
    m_service.reset();
}

int ServerSite::admin(const QStringList &args, QString *out) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(LANHE_SERVER), QStringList{QStringLiteral("--config"), configPath} + args);
    p.waitForFinished(120000);
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString ServerSite::key(const QString &tag, const QString &user, const QString &password) const
{
    const PrivateServer &fb = TestServer();
    const QString pw = password.isEmpty() ? QUuid::createUuid().toString(QUuid::Id128) : password;
    const QString words = QStringLiteral("%1 v1 v2 127.0.0.1/%2 %3 %4").arg(tag).arg(fb.port).arg(pw, user.isEmpty() ? QStringLiteral("u") + tag : user);
    return QString::fromLatin1(words.toUtf8().toBase64());
}

void ServerSite::setServiceValue(const QString &key, const QString &value) const
{
    IniFile(configPath).writeString(QStringLiteral("Service"), key, value);
}

qint64 ServerSite::servicePid() const
{
    return m_service ? m_service->processId() : 0;
}

void ServerSite::useNetwork(const QByteArray &secretToUse) const
{
    const PrivateServer &fb = TestServer();
    IniFile ini = SysIni();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), DbNetwork);
    ini.writeSection(QStringLiteral("Servercfg"), {{QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")},
                                                   {QStringLiteral("ServerPort"), QString::number(fb.port)},
                                                   {QStringLiteral("LoginNetName"), QStringLiteral("SYSDBA")},
                                                   {QStringLiteral("PWD"), QString::fromLatin1(fb.password.toUtf8().toBase64())},
                                                   {QStringLiteral("ServicePort"), QString::number(servicePort)},
                                                   {QStringLiteral("ServiceSecret"), QString::fromLatin1(secretToUse.toBase64())}});
    G().DBType = DbNetwork;
}

void ServerSite::useInternet(const QString &key) const
{
    IniFile ini = SysIni();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), DbInternet);
    ini.writeSection(QStringLiteral("Servercfg"), {{QStringLiteral("UKEY"), key},
                                                   {QStringLiteral("ServicePort"), QString::number(servicePort)}});
    G().DBType = DbInternet;
    G().CloudKey = key;
}
