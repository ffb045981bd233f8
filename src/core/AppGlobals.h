#pragma once
#include "IniFile.h"
#include <QDateTime>
#include <QString>

// Process-wide values fixed at start or by the account-set chooser and the login.
struct AppGlobals
{
    QString programDir;      // always ends with '/'
    int DBType = 326;
    QString CurDBName;       // the chosen account set
    QString ServerDataDir;   // server kinds: the server's data folder; empty for the local kind
    QString CloudKey;        // internet kind: the raw access key
    QString CurUserCode;
    QString CurUserName;
    QString CurUserPwd;      // kept in memory only
};

AppGlobals &G();

// The program folder of the run (chosen by ChooseProgramDir, core/ProgramHome.h).
void SetProgramDir(const QString &dir);
QString ProgramDir();
QString DataDir();           // program folder + "data/"
IniFile SysIni();            // program folder + "SysSet.ini"

// The connection kinds of DBType.
enum DbKind { DbLocal = 326, DbNetwork = 929, DbInternet = 912 };

// The fixed formats of the whole program, whatever the system's regional settings.
namespace Fmt {
inline const QString Date = QStringLiteral("yyyy-MM-dd");
inline const QString Time = QStringLiteral("hh:mm:ss");
inline const QString DateTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");
}
QString FormatDate(const QDate &d);
// Audit text: "yyyy-mm-dd hh:mm:ss", the time left out only when it is exactly midnight.
QString FormatDateTime(const QDateTime &dt);
QString NowText();
