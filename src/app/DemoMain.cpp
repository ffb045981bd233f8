// lanhe_demo: makes an account set full of demo data.
//   lanhe_demo [--home DIR] [--set NAME] [--goods N] [--customers N] [--employees N] [--bills N] [--days N]
//              [--payments P]   P percent of the bills with money outstanding get a later payment
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "bills/DemoData.h"
#include "db/IndexStatistics.h"
#include "db/SchemaUpgrade.h"
#include "receipts/DemoReceipts.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/ProgramHome.h"
#include "app/AppStart.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv)
{
    // Exit status: 0 after the summary line, 1 with the error text on stderr when any step throws.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(LANHE_VERSION));
    // Loaded before process(), so the parser's own help and error lines come out in Chinese when
    // Qt's translations are installed.
    LoadQtTranslations();
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("向账套写入演示数据"));
    p.addHelpOption();
    p.addVersionOption();
    p.addOption({QStringLiteral("home"), QStringLiteral("程序文件夹"), QStringLiteral("dir")});
    p.addOption({QStringLiteral("set"), QStringLiteral("账套名称（不存在时建立）"), QStringLiteral("name"), QStringLiteral("demo")});
    p.addOption({QStringLiteral("goods"), QStringLiteral("商品数"), QStringLiteral("n"), QStringLiteral("200")});
    p.addOption({QStringLiteral("customers"), QStringLiteral("客户数"), QStringLiteral("n"), QStringLiteral("50")});
    p.addOption({QStringLiteral("employees"), QStringLiteral("员工数"), QStringLiteral("n"), QStringLiteral("8")});
    p.addOption({QStringLiteral("bills"), QStringLiteral("送货单数"), QStringLiteral("n"), QStringLiteral("500")});
    p.addOption({QStringLiteral("days"), QStringLiteral("送货单分布的天数"), QStringLiteral("n"), QStringLiteral("365")});
    p.addOption({QStringLiteral("payments"), QStringLiteral("有未收金额的送货单中后来收款的百分比"), QStringLiteral("p"), QStringLiteral("30")});
    // process() ends the program itself on --help, --version or an unknown option.
    p.process(app);

    // An empty value, when --home is absent, leaves the choice of folder to ChooseProgramDir.
    SetProgramDir(ChooseProgramDir(p.value(QStringLiteral("home"))));
    UseOwnEngineLockDir();
    DemoOptions opt;
    // toInt gives 0 for text that is not a number: "--goods abc" asks for 0 goods.
    opt.goods = p.value(QStringLiteral("goods")).toInt();
    opt.customers = p.value(QStringLiteral("customers")).toInt();
    opt.employees = p.value(QStringLiteral("employees")).toInt();
    opt.bills = p.value(QStringLiteral("bills")).toInt();
    opt.days = p.value(QStringLiteral("days")).toInt();
    const QString name = p.value(QStringLiteral("set"));
    try {
        // The register connection is used only to ensure the data folder and to create a missing
        // set. It is closed before the set itself is opened.
        DbConnection reg(QStringLiteral("register"));
        AccountSets::EnsureDataFolder(&reg);
        const QString path = AccountSets::LocalPath(name);
        // An account set file that already exists is opened as it is, without being created again.
        if (!QFileInfo::exists(path))
            AccountSets::CreateAccountSet(reg, name, QStringLiteral("演示数据"), AccountSets::DefaultPassword());
        reg.close();
        DbConnection conn(QStringLiteral("demo"));
        conn.setParams(AccountSets::LocalParams(path));
        conn.open();
        // The schema is brought up to date before any demo rows are written.
        SchemaUpgrade::Upgrade(conn, SchemaUpgrade::AccountSet);
        QElapsedTimer t;
        t.start();
        // Each progress line is flushed at once, so a reader on a pipe sees it as it comes.
        auto progress = [](const QString &line) {
            std::printf("%s\n", qPrintable(line));
            std::fflush(stdout);
        };
        DemoCounts c = FillDemoData(conn, opt, progress);
        // The receipts use the same opt.randomStart as the bills, and their count is added to the
        // total.
        c.receipts += FillDemoReceipts(conn, p.value(QStringLiteral("payments")).toInt(), opt.randomStart, progress);
        // Recomputed after the bulk inserts, so index statistics reflect the new rows.
        IndexStatistics::Recompute(conn);
        // Elapsed milliseconds are divided by 1000 and shown with one decimal: 12345 ms prints as
        // 12.3 seconds.
        std::printf("完成：商品 %lld，客户 %lld，员工 %lld，送货单 %lld（明细 %lld），收款单 %lld，用时 %.1f 秒\n",
                    c.goods, c.customers, c.employees, c.bills, c.lines, c.receipts, t.elapsed() / 1000.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(ErrorText(e)));
        return 1;
    }
    return 0;
}
