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
void runGbak(const ServerConfig &c, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(c.gbak, args);
    if (!p.waitForStarted(30000))
        throw AppError(QStringLiteral("不能启动备份程序：") + c.gbak);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("备份失败：") + QString::fromLocal8Bit(p.readAll()).trimmed());
}
}

void MakeServerBackup(const ServerConfig &c, const QString &setPath, const QString &target, const QString &workDir)
{
    QDir().mkpath(workDir);
    QTemporaryDir work(workDir + QStringLiteral("/bak-XXXXXX"));
    if (!work.isValid())
        throw AppError(QStringLiteral("不能建立备份临时目录：") + workDir);
    // The server writes the backup file: its folder must be open to it.
    QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    const QString pwFile = work.filePath(QStringLiteral("pw"));
    {
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(c.fbPassword.toUtf8()) < 0)
            throw AppError(QStringLiteral("不能建立备份临时文件。"));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString fbk = work.filePath(QStringLiteral("set.fbk"));
    const QString fdb = work.filePath(QStringLiteral("set.fdb"));
    const QString service = QStringLiteral("%1/%2:service_mgr").arg(c.fbHost).arg(c.fbPort);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    runGbak(c, {QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-se"), service, setPath, fbk,
                QStringLiteral("-user"), c.fbUser, QStringLiteral("-fetch_password"), pwFile}, env);
    QFile::remove(pwFile);
    // Restored by the embedded engine: the file is this process's own.
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    runGbak(c, {QStringLiteral("-c"), fbk, fdb}, env);
    QFile::remove(fbk);

    QFile in(fdb);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("备份失败：") + in.errorString());
    if (in.size() > c.maxBackupBytes)
        throw AppError(QStringLiteral("账套过大，超过服务器设置的备份大小上限。"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
    FbzStream::Compress(in, in.size(), out, 9);
    if (!out.commit())
        throw AppError(QStringLiteral("备份失败：") + out.errorString());
}
