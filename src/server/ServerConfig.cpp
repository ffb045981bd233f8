/*
 * Reads the service's ini file into a ServerConfig, starting from the struct's defaults and
 * clamping numbers to usable ranges. Also builds database connection parameters from the Firebird
 * settings.
 */
#include "ServerConfig.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include <QDir>
#include <QFileInfo>

ServerConfig ServerConfig::load(const QString &path)
{
    const IniFile ini(path);
    if (!ini.exists())
        throw AppError(QStringLiteral("配置文件不存在：") + path);
    const QString S = QStringLiteral("Service"), F = QStringLiteral("Firebird");
    ServerConfig c;
    c.dataDir = ini.readString(S, QStringLiteral("DataDir"), QString()).trimmed();
    // An empty DataDir, or one that is not a folder, raises. The path is then made canonical with
    // a trailing '/' so file names can be appended to it.
    if (c.dataDir.isEmpty() || !QFileInfo(c.dataDir).isDir())
        throw AppError(QStringLiteral("配置文件没有指定存在的数据目录 DataDir。"));
    c.dataDir = QDir(c.dataDir).canonicalPath() + QLatin1Char('/');
    c.listen = ini.readString(S, QStringLiteral("Listen"), c.listen).trimmed();
    c.port = ini.readInteger(S, QStringLiteral("Port"), c.port);
    c.secret = QByteArray::fromBase64(ini.readString(S, QStringLiteral("Secret"), QString()).trimmed().toLatin1());
    c.idleSeconds = qMax(1, ini.readInteger(S, QStringLiteral("IdleSeconds"), c.idleSeconds));
    c.authSeconds = qBound(1, ini.readInteger(S, QStringLiteral("AuthSeconds"), c.authSeconds), 60);
    c.maxConnections = qMax(2, ini.readInteger(S, QStringLiteral("MaxConnections"), c.maxConnections));
    // The default is at most half the connections, and the upper bound keeps at least one slot for
    // clients that proved their secret. For example, MaxConnections 10 without MaxUnauthenticated
    // gives min(16, 5) = 5.
    c.maxUnauthenticated = qBound(1, ini.readInteger(S, QStringLiteral("MaxUnauthenticated"), qMin(c.maxUnauthenticated, c.maxConnections / 2)),
                                  c.maxConnections - 1);
    // Capped by maxUnauthenticated, which is already fixed above.
    c.maxPerAddress = qBound(1, ini.readInteger(S, QStringLiteral("MaxPerAddress"), c.maxPerAddress), c.maxUnauthenticated);
    c.keepBackups = qMax(0, ini.readInteger(S, QStringLiteral("KeepBackups"), c.keepBackups));
    c.downloadLevel = qBound(0, ini.readInteger(S, QStringLiteral("DownloadLevel"), c.downloadLevel), 9);
    // The value is read in MiB and shifted, so 2047 gives 2146435072 bytes.
    c.maxBackupBytes = qint64(qMax(1, ini.readInteger(S, QStringLiteral("MaxBackupMB"), 2047))) << 20;
    c.backupDir = ini.readString(S, QStringLiteral("BackupDir"), c.dataDir + QStringLiteral("Backup/")).trimmed();
    // Backup names are appended to this folder, so it must end with '/'.
    if (!c.backupDir.endsWith(QLatin1Char('/')))
        c.backupDir += QLatin1Char('/');
    c.fbHost = ini.readString(F, QStringLiteral("Host"), c.fbHost).trimmed();
    c.fbPort = ini.readInteger(F, QStringLiteral("Port"), c.fbPort);
    c.fbUser = ini.readString(F, QStringLiteral("User"), c.fbUser).trimmed();
    // The password is stored as Base64 of its UTF-8 bytes.
    c.fbPassword = QString::fromUtf8(QByteArray::fromBase64(ini.readString(F, QStringLiteral("Password"), QString()).trimmed().toLatin1()));
    c.nbackup = ini.readString(F, QStringLiteral("Nbackup"), c.nbackup).trimmed();
    return c;
}

ConnectionParams ServerConfig::params(const QString &database) const
{
    ConnectionParams p;
    p.host = fbHost;
    p.port = fbPort;
    p.user = fbUser;
    p.password = fbPassword;
    p.database = database;
    return p;
}
