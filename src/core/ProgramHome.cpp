/*
 * Picks the folders the program works from: its program folder, its manual, and the lock folder of
 * its embedded database engine. Each choice takes an environment variable first when it is set.
 * Otherwise the folder is derived from where the executable runs and from the folders fixed at
 * build time.
 */
#include "ProgramHome.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

bool IsInstalledProgram(const QString &exeDir, const QString &installBinDir)
{
    // Canonical paths let a symlinked or relative spelling of the install folder compare equal.
    const QString dir = QDir(exeDir).canonicalPath();
    if (!installBinDir.isEmpty() && dir == QDir(installBinDir).canonicalPath())
        return true;
    // A folder the user cannot write to counts as installed even when it is not the install
    // folder.
    return !QFileInfo(exeDir).isWritable();
}

QString DefaultProgramDir(const QString &exeDir, const QString &installBinDir)
{
    if (!IsInstalledProgram(exeDir, installBinDir))
        return exeDir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/lanhe");
}

QString ChooseProgramDir(const QString &homeOption)
{
    if (!homeOption.isEmpty())
        return homeOption;
    const QString env = qEnvironmentVariable("LANHE_HOME");
    if (!env.isEmpty())
        return env;
    return DefaultProgramDir(QCoreApplication::applicationDirPath(), QStringLiteral(LANHE_INSTALL_BINDIR));
}

QString ManualDir()
{
    QStringList candidates;
    const QString env = qEnvironmentVariable("LANHE_MANUAL");
    if (!env.isEmpty())
        candidates << env;
    else if (IsInstalledProgram(QCoreApplication::applicationDirPath(), QStringLiteral(LANHE_INSTALL_BINDIR)))
        candidates << QStringLiteral(LANHE_INSTALL_MANUALDIR);
    else
        candidates << QStringLiteral(LANHE_SOURCE_MANUALDIR) << QStringLiteral(LANHE_INSTALL_MANUALDIR);
    for (const QString &dir : std::as_const(candidates))
        if (QFileInfo::exists(dir + QStringLiteral("/index.html")))
            return QDir(dir).absolutePath() + QLatin1Char('/');
    return QString();
}

QString UseOwnEngineLockDir()
{
    const QString given = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!given.isEmpty())
        return given;
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtime(base);
    // The runtime folder is used only when it exists and can be written; otherwise the cache
    // location is used.
    if (base.isEmpty() || !runtime.isDir() || !runtime.isWritable())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return QString();
    const QString top = base + QStringLiteral("/lanhe");
    const QString dir = top + QStringLiteral("/firebird");
    if (!QDir().mkpath(dir))
        return QString();
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(top, ownerOnly);
    QFile::setPermissions(dir, ownerOnly);
    // Set in this process's environment so the engine, which runs in the same process, finds the
    // folder when it is first used.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    return dir;
}
