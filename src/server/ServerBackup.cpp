#include "ServerBackup.h"
#include "core/AppError.h"
#include "core/FbzStream.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {
// Fast deflate: nearly the size of the best level at a fraction of its time.
constexpr int DownloadLevel = 3;

void runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        throw AppError(QStringLiteral("不能启动备份程序：") + program);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("备份失败：") + QString::fromLocal8Bit(p.readAll()).trimmed());
}

// Copies the set's file while the database is in backup mode.
void copyLocked(const ServerConfig &c, const QString &setPath, const QString &copy)
{
    DbConnection con(QStringLiteral("server-backup"));
    con.setParams(c.params(setPath));
    con.open();
    con.exec(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    auto unlock = qScopeGuard([&] {
        try {
            con.exec(QStringLiteral("ALTER DATABASE END BACKUP"));
        } catch (const std::exception &) {
        }
    });
    QFile::remove(copy);
    if (!QFile::copy(setPath, copy))
        throw AppError(QStringLiteral("备份失败：不能复制账套文件。"));
    unlock.dismiss();
    con.exec(QStringLiteral("ALTER DATABASE END BACKUP"));
}
}

void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir)
{
    QDir().mkpath(workDir);
    QTemporaryDir work(workDir + QStringLiteral("/bak-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("不能建立备份临时目录：") + workDir);
    if (QFileInfo(setPath).size() > c.maxBackupBytes)
        throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
    const QString fdb = work.filePath(QStringLiteral("set.fdb"));
    copyLocked(c, setPath, fdb);
    // The copy still carries the backup-mode mark of its source.
    runTool(c.nbackup, {QStringLiteral("-F"), fdb});

    QFile in(fdb);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("备份失败：") + in.errorString());
    if (in.size() > c.maxBackupBytes)
        throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
    FbzStream::Compress(in, in.size(), out, DownloadLevel);
    if (!out.commit())
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
}
