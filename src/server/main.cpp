#include "FolderService.h"
#include "ServerAdmin.h"
#include "core/AppError.h"
#include "core/StopSignals.h"
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {
const char *Usage =
    "usage: lanhe_server --config FILE [COMMAND]\n"
    "  (no command)                 run the folder service\n"
    "  init                         create the register and the template in the data folder\n"
    "  list                         list the account sets\n"
    "  create NAME [NOTE] [--subscriber ID]\n"
    "  delete NAME\n"
    "  import NAME FILE [--subscriber ID]\n"
    "                               a new account set from a set file (.FDB) or a backup (.fbz)\n"
    "  restore NAME FILE            replace a set by a backup (.fbz) or a set file (.FDB); the set\n"
    "                               as it was goes into the backup folder first\n"
    "  subscribers                  list the subscribers of the internet kind\n"
    "  new-key ID HOST[/PORT]        a new subscriber with a generated key (printed), or a new key\n"
    "                               for an existing one; HOST: this server as the subscriber reaches it\n"
    "  add-subscriber ID KEY        a subscriber with a key of its own (own database user, long password)\n"
    "  delete-subscriber ID\n"
    "  upgrade                      bring the register, the template and every account set to this\n"
    "                               program's version (after installing a new version)\n";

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
    QString configPath;
    int subscriber = 0;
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
        const QString cmd = args.value(0);
        QTextStream out(stdout);
        if (cmd.isEmpty()) {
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
            return failed ? 1 : 0;
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
        return 0;
    } catch (const std::exception &e) {
        return fail(ErrorText(e));
    }
}
