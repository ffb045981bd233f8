#pragma once
#include "db/DbConnection.h"
#include <QByteArray>
#include <QString>

// The folder service's settings, read from its own file (an ini file):
//   [Service]  DataDir, Listen (address, default 0.0.0.0), Port (9290), Secret (network kind,
//              Base64), IdleSeconds (30), AuthSeconds (5: from connecting to a proven secret,
//              whatever arrives meanwhile), MaxConnections (64), MaxUnauthenticated (16 of those:
//              the others are kept for clients that proved their secret), MaxPerAddress (8
//              unauthenticated from one address), MaxBackupMB (2047), BackupDir, KeepBackups (10
//              "bak" backups per account set; 0 keeps all), DownloadLevel (0: "DBK" sends the set
//              as it is read, in stored blocks; 1-9: compresses it first, fewer bytes on a slow line)
//   [Firebird] Host (127.0.0.1), Port (3050), User (SYSDBA), Password (Base64), Nbackup (/usr/bin/nbackup)
struct ServerConfig
{
    QString dataDir;         // ends with '/'
    QString listen = QStringLiteral("0.0.0.0");
    int port = 9290;
    QByteArray secret;
    int idleSeconds = 30;
    int authSeconds = 5;
    int maxConnections = 64;
    int maxUnauthenticated = 16;
    int maxPerAddress = 8;
    int keepBackups = 10;
    int downloadLevel = 0;
    qint64 maxBackupBytes = qint64(2047) << 20;
    QString backupDir;       // "bak" backups; default dataDir + "Backup/"
    QString fbHost = QStringLiteral("127.0.0.1");
    int fbPort = 3050;
    QString fbUser = QStringLiteral("SYSDBA");
    QString fbPassword;
    QString nbackup = QStringLiteral("/usr/bin/nbackup");

    // Raises AppError when the file is missing or names no data folder.
    static ServerConfig load(const QString &path);

    QString registerPath() const { return dataDir + QStringLiteral("Mutildb.FDB"); }
    QString setPath(const QString &name) const { return dataDir + name + QStringLiteral(".FDB"); }
    ConnectionParams params(const QString &database) const;
};
