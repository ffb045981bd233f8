// Another workstation for the server tests: enters an account set of the network kind from the
// settings of a program folder and saves a number of delivery bills through the data module.
//   test_server_writer HOME SERVERDIR SET COUNT
#include "ServerTestBill.h"
#include "bills/BillPosting.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5)
        return 2;
    SetProgramDir(a[1]);
    G().DBType = DbNetwork;
    G().ServerDataDir = a[2];
    G().CurDBName = a[3];
    Tdm d;
    if (!d.DataModuleCreate())
        return 3;
    PostingContext ctx = DmPosting(d);
    ctx.operatorName = QStringLiteral("admin");
    const Bill b = ServerTestBill(3, QStringLiteral("1"), QStringLiteral("0.0001"));
    for (int n = a[4].toInt(); n > 0; --n) {
        const PostResult r = SaveNewBill(*d.fdCon, b, ctx);
        if (!r.ok) {
            std::fprintf(stderr, "%s (%d left)\n", qPrintable(r.message), n);
            return 1;
        }
    }
    return 0;
}
