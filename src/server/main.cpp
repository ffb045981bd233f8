/*
 * Entry point of the server program. It reads the configuration named by --config, then either
 * runs the folder service until a stop signal or carries out one administration command and exits.
 * Exit code 0 means done. Exit code 1 means an error, with its text on stderr, or a failed
 * upgrade. Exit code 2 means a usage error, with the usage text on stderr.
 */
#include "FolderService.h"
#include "ServerAdmin.h"
#include "core/AppError.h"
#include "core/StopSignals.h"
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {
const char *Usage =
    "用法：lanhe_server --config 配置文件 [命令]\n"
    "岚禾销售送货单软件的服务器端：文件夹服务和账套管理。\n"
    "\n"
    "  （无命令）                       运行文件夹服务\n"
    "  init                             在数据文件夹中建立账套管理文件和账套模板\n"
    "  list                             列出账套\n"
    "  create 名称 [备注] [--subscriber 编号]\n"
    "                                   建立账套\n"
    "  delete 名称                      删除账套\n"
    "  import 名称 文件 [--subscriber 编号]\n"
    "                                   由账套文件（.FDB）或备份（.fbz）建立新账套\n"
    "  restore 名称 文件                由备份（.fbz）或账套文件（.FDB）恢复账套；\n"
    "                                   原来的账套先备份到备份文件夹\n"
    "  subscribers                      列出互联网方式的订户\n"
    "  new-key 编号 主机[/端口]         生成订户的新密钥（打印出来）；订户已有时换一个新密钥；\n"
    "                                   主机：订户访问本服务器所用的地址\n"
    "  add-subscriber 编号 密钥         增加订户（密钥须带自己的数据库用户和足够长的密码）\n"
    "  delete-subscriber 编号           删除订户\n"
    "  upgrade                          安装新版本后，把账套管理文件、模板和每个账套升级到本版本\n"
    "  -h, --help                       显示本说明后退出\n";

// Prints the error text to stderr and gives the exit code for a failed command.
int fail(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
    return 1;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Help is honoured anywhere in the arguments, before any configuration is needed.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    QString configPath;
    int subscriber = 0;
    // Pulls --config and --subscriber with their values out of the list wherever they stand, so
    // what remains is the command and its operands in order. The index moves on only when nothing
    // was removed.
    for (int i = 0; i < args.size();) {
        if ((args[i] == QLatin1String("--config") || args[i] == QLatin1String("--subscriber")) && i + 1 < args.size()) {
            if (args[i] == QLatin1String("--config"))
                configPath = args[i + 1];
            else
                subscriber = args[i + 1].toInt();
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (configPath.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        const ServerConfig config = ServerConfig::load(configPath);
        // value(0) gives an empty string when no command is left, which selects running the
        // service.
        const QString cmd = args.value(0);
        QTextStream out(stdout);
        if (cmd.isEmpty()) {
            // A stop signal quits the event loop, so exec() returns and the service is destroyed
            // before main ends.
            StopSignals::install([] { QCoreApplication::quit(); });
            FolderService service(config);
            service.listen();
            out << "lanhe_server: listening on " << config.listen << ':' << service.port() << Qt::endl;
            return app.exec();
        }
        if (cmd == QLatin1String("init")) {
            ServerAdmin::Init(config);
        } else if (cmd == QLatin1String("list")) {
            for (const QString &l : ServerAdmin::ListSets(config))
                out << l << '\n';
        } else if (cmd == QLatin1String("create") && args.size() >= 2) {
            // The note is optional: value(2) is empty when it was left out, and operands beyond it
            // are ignored.
            ServerAdmin::CreateSet(config, args[1], args.value(2), subscriber);
        } else if (cmd == QLatin1String("import") && args.size() == 3) {
            ServerAdmin::ImportSet(config, args[1], args[2], subscriber);
        } else if (cmd == QLatin1String("restore") && args.size() == 3) {
            for (const QString &l : ServerAdmin::RestoreSet(config, args[1], args[2]))
                out << l << '\n';
        } else if (cmd == QLatin1String("delete") && args.size() == 2) {
            ServerAdmin::DeleteSet(config, args[1]);
        } else if (cmd == QLatin1String("subscribers")) {
            for (const QString &l : ServerAdmin::ListSubscribers(config))
                out << l << '\n';
        } else if (cmd == QLatin1String("new-key") && args.size() == 3) {
            out << ServerAdmin::NewKey(config, args[1].toInt(), args[2]) << Qt::endl;
        } else if (cmd == QLatin1String("add-subscriber") && args.size() == 3) {
            ServerAdmin::AddSubscriber(config, args[1].toInt(), args[2]);
        } else if (cmd == QLatin1String("delete-subscriber") && args.size() == 2) {
            ServerAdmin::DeleteSubscriber(config, args[1].toInt());
        } else if (cmd == QLatin1String("upgrade") && args.size() == 1) {
            bool failed = false;
            for (const QString &l : ServerAdmin::Upgrade(config, &failed))
                out << l << '\n';
            // Files that failed are listed in the output, and the exit code is 1 even though the
            // other files were upgraded.
            return failed ? 1 : 0;
        } else {
            // Reached for an unknown command, or for a known one with the wrong number of
            // operands.
            std::fputs(Usage, stderr);
            return 2;
        }
        return 0;
    } catch (const std::exception &e) {
        // Any error from loading the configuration or from a command ends here as exit code 1.
        return fail(ErrorText(e));
    }
}
