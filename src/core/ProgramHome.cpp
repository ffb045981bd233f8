#include "ProgramHome.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool IsInstalledProgram(const QString &exeDir, const QString &installBinDir)
{
    const QString dir = QDir(exeDir).canonicalPath();
    if (!installBinDir.isEmpty() && dir == QDir(installBinDir).canonicalPath())
        return true;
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
