// The delivery bill list on a large account set, on a copy that the approvals may change:
//   - page 1 (100 rows) of the last month, of its year, and of that month searched by a part
//     of a customer name, each beside isql-fb running the same statement on the same file;
//   - the lines of one bill (the detail grid's query);
//   - approving a bill from the list and withdrawing it again.
//   bench_billlist --home DIR --isql-db FILE [--set NAME] [--rounds N]
//   DIR holds a copy of the account set (approvals write to it); FILE is a second copy of the
//   same file for isql-fb (an embedded file is open in one process at a time).
// Every approved bill is withdrawn again and every withdrawn one approved again, so the money
// stays as it was; receipt numbers move on.
#include "bills/BillPosting.h"
#include "bills/Unit_SXCH.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/AccountSets.h"
#include "db/UnitDm.h"
#include "BenchIsql.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using namespace bench;

void line(const char *what, const Sample &ours, const char *goal)
{
    std::printf("%-46s median %7.2f  max %7.2f ms   %s\n", what, ours.median(), ours.max(), goal);
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    addSetOptions(p, QStringLiteral("11"));
    p.setApplicationDescription(QStringLiteral("The delivery bill list on a large account set, on a copy that the approvals may change:\n  - page 1 (100 rows) of the last month, of its year, and of that month searched by a part\n    of a customer name, each beside isql-fb running the same statement on the same file;\n  - the lines of one bill (the detail grid's query);\n  - approving a bill from the list and withdrawing it again.\n  bench_billlist --home DIR --isql-db FILE [--set NAME] [--rounds N]\n  DIR holds a copy of the account set (approvals write to it); FILE is a second copy of the\n  same file for isql-fb (an embedded file is open in one process at a time).\nEvery approved bill is withdrawn again and every withdrawn one approved again, so the money\nstays as it was; receipt numbers move on."));
    p.addHelpOption();
    p.process(app);
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());
    if (!p.isSet(QStringLiteral("home"))) {
        std::printf("--home DIR: a program folder holding a copy of the account set\n");
        return 2;
    }
    useSet(p.value(QStringLiteral("home")), p.value(QStringLiteral("set")));
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    d.vars.iPageSize = 100;
    const QString dbPath = p.value(QStringLiteral("isql-db"));

    DbQuery last = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 DDATE, CUSNAME FROM BUSBILL ORDER BY BILLCODE DESC"));
    if (!last.next())
        return 1;
    const QDate lastDate = last.value(0).toDate();
    const QString name = last.value(1).toString().trimmed();
    const QString part = name.mid(name.size() / 2 - 1, 2);
    DbQuery n = d.fdCon->exec(QStringLiteral("SELECT COUNT(*) FROM BUSBILL"));
    n.next();
    std::printf("BUSBILL: %lld bills, last dated %s; customer name part '%s'\n", n.value(0).toLongLong(),
                qPrintable(lastDate.toString(Qt::ISODate)), qPrintable(part));

    TfrmSXCH page;
    page.resize(1400, 900);
    page.show();
    const QDate month(lastDate.year(), lastDate.month(), 1);
    struct Case
    {
        const char *what;
        QDate begin, end;
        QString field, value;
    };
    const std::vector<Case> cases = {
        {"page 1 of a month", month, LastDayOfMonth(month), {}, {}},
        {"page 1 of a year", QDate(month.year(), 1, 1), QDate(month.year(), 12, 31), {}, {}},
        {"page 1 of a month, customer name in part", month, LastDayOfMonth(month), QStringLiteral("CusName"), part},
    };
    for (const Case &c : cases) {
        const QString b = c.begin.toString(Qt::ISODate), e = c.end.toString(Qt::ISODate);
        int rows = 0;
        const Sample ours = timed(rounds, [&] {
            page.SearchRecord(b, e, c.field, c.value, true, bsAll);
            rows = page.Query()->recordCount();
        });
        // The statement as sent, with the parameters written in.
        Dataset *q = page.Query();
        QString sql = q->sql();
        sql.replace(QStringLiteral(":dBegin"), literal(c.begin)).replace(QStringLiteral(":dEnd"), literal(c.end));
        sql.replace(QStringLiteral(":sValue"), literal(QLatin1Char('%') + c.value + QLatin1Char('%')));
        sql.insert(sql.indexOf(QLatin1String("SELECT")) + 6, QStringLiteral(" FIRST 100"));
        const Sample isql = isqlTimes(dbPath, sql, rounds);
        line(c.what, ours, "(goal < 50)");
        std::printf("  %d rows; isql-fb median %.2f ms, ratio %.2f (goal <= 1.2)\n  %s\n", rows, isql.median(),
                    isql.median() > 0 ? ours.median() / isql.median() : 0.0, qPrintable(sql));
    }

    // The lines of the current bill.
    page.Query()->setRecNo(page.Query()->recordCount() / 2);
    line("lines of the current bill", timed(rounds * 5, [&] { page.DBGridMainCellClick(); }), "(goal < 5)");

    // Approving an unapproved bill with money received, then withdrawing it.
    DbQuery pick = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 BILLCODE FROM BUSBILL WHERE ISSH=FALSE AND GETEDMONEY<>0 "
                                                "AND DDATE>=:d"),
                                 {{QStringLiteral("d"), month}});
    QString code;
    bool wasApproved = false;
    if (pick.next())
        code = pick.value(0).toString().trimmed();
    else {
        DbQuery any = d.fdCon->exec(QStringLiteral("SELECT FIRST 1 BILLCODE FROM BUSBILL WHERE ISSH=TRUE AND GETEDMONEY<>0 "
                                                   "AND DDATE>=:d"),
                                    {{QStringLiteral("d"), month}});
        if (!any.next())
            return 1;
        code = any.value(0).toString().trimmed();
        wasApproved = true;
        WithdrawBill(*d.fdCon, code, DmPosting(d));
    }
    Sample approve, withdraw;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        approve.ms.push_back(timed(1, [&] { ok &= ApproveListedBill(*d.fdCon, code, DmPosting(d)).ok; }).ms[0]);
        withdraw.ms.push_back(timed(1, [&] { ok &= WithdrawBill(*d.fdCon, code, DmPosting(d)).ok; }).ms[0]);
    }
    if (wasApproved)
        ok &= ApproveListedBill(*d.fdCon, code, DmPosting(d)).ok;
    std::printf("bill %s%s\n", qPrintable(code), ok ? "" : " (a posting failed)");
    line("approve a bill from the list (receipt booked)", approve, "(goal < 20)");
    line("withdraw a bill (its receipts deleted)", withdraw, "(goal < 20)");
    return ok ? 0 : 1;
}
