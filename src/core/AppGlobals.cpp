/*
 * Keeps the process-wide settings in one function-local static. It derives the program folder,
 * data folder, settings file and the program's date texts from them. SetProgramDir must run before
 * DataDir or SysIni give usable paths.
 */
#include "AppGlobals.h"
#include <QDir>

AppGlobals &G()
{
    static AppGlobals g;
    return g;
}

void SetProgramDir(const QString &dir)
{
    QString d = QDir(dir).absolutePath();
    // The trailing slash lets DataDir and SysIni append names directly.
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    G().programDir = d;
}

QString ProgramDir()
{
    return G().programDir;
}

QString DataDir()
{
    return ProgramDir() + QStringLiteral("data/");
}

IniFile SysIni()
{
    return IniFile(ProgramDir() + QStringLiteral("SysSet.ini"));
}

QString FormatDate(const QDate &d)
{
    return d.toString(Fmt::Date);
}

QString FormatDateTime(const QDateTime &dt)
{
    if (dt.time() == QTime(0, 0))
        return dt.date().toString(Fmt::Date);
    return dt.toString(Fmt::DateTime);
}

QString NowText()
{
    return FormatDateTime(QDateTime::currentDateTime());
}
