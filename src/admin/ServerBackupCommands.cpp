/*
 * Runs backups for the server kinds of connection, which only the admin user may start. The
 * network kind asks the server to back the set up in its own folder; the internet kind downloads a
 * fresh backup into the local automatic-backup folder.
 */
#include "ServerBackupCommands.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/AccountBackup.h"
#include "db/UnitDm.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace ServerBackupCommands {

namespace {
bool adminOnly()
{
    // The match is exact after trimming, so a code with different letter case is refused.
    if (G().CurUserCode.trimmed() == QLatin1String("admin"))
        return true;
    ShowInfoMsg(QStringLiteral("请使用admin管理员帐号备份。"));
    return false;
}
}

void NetworkBackup()
{
    if (!adminOnly())
        return;
    QString reply;
    try {
        WaitScope wait(QStringLiteral("服务器正在备份当前账套，请稍后......"));
        FolderClient::Endpoint e = FolderClient::NetworkEndpoint();
        e.readMs = 30 * 60 * 1000; // the server answers when its backup is done
        reply = FolderClient::RequestBackup(e, G().CurDBName);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    // The server's own reply text is the success message.
    ShowInfoMsg(reply);
}

void InternetExitBackup(const FolderClient::Progress &progress)
{
    if (!adminOnly())
        return;
    // Without a data module the folder is empty, and the usability check stops here.
    QString folder = dm ? dm->vars.AutoDir : QString();
    if (!AccountBackup::UsableFolder(folder)) {
        ShowInfoMsg(QStringLiteral("备份目录不存在，请在系统管理-系统设置窗口重新设置备份目录。"));
        return;
    }
    // The timestamp to the second gives each download its own name.
    const QString target = QDir(folder).filePath(QStringLiteral("DBK_") + G().CurDBName + QStringLiteral("_Dbak") +
                                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".fbz"));
    try {
        FolderClient::Endpoint e = FolderClient::InternetEndpoint(G().CloudKey);
        e.readMs = 30 * 60 * 1000; // the server makes the backup before the first byte
        FolderClient::Download(e, G().CurDBName, target, progress);
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
        return;
    }
    ShowInfoMsg(QStringLiteral("数据已成功下载至：") + QDir::toNativeSeparators(target));
}

}
