// Delivery bill entry on a large account set. Saving writes: run it on a copy of the set.
//   bench_bills --home DIR [--set big] [--runs 30] [--isql isql-fb]
// Measures, each as median and max over the runs:
//   - a barcode scan into the form (lookup, price rule, line written);
//   - a whole goods code typed into column 1 (the form's typed search);
//   - the price rule with SXPrice 2 and 3;
//   - saving a new 200-line bill, beside isql-fb running the same inserts in one transaction;
//   - saving a new and an edited 200-line bill with and without the record of changes;
//   - opening a stored 200-line bill for edit (the form's load path);
//   - recalculating 200 lines.
#include "BenchIsql.h"
#include "BenchTiming.h"
#include "bills/BillPosting.h"
#include "bills/Unit_SXCHBill.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "db/AccountSets.h"
#include "db/BillLog.h"
#include "db/UnitDm.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
using bench::Figures;
using bench::measure;
using bench::report;

QStringList column(const QString &sql)
{
    QStringList out;
    DbQuery q = dm->fdCon->exec(sql);
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

// A 200-line bill of the given goods, as the form would hand it over.
Bill bill200(const QStringList &goods, const QString &cus)
{
    BillEntry e;
    e.head.handler = QStringLiteral("张伟");
    e.head.date = QDate::currentDate();
    e.customer = cus + QStringLiteral(")测试客户");
    for (int i = 0; i < 200; ++i) {
        BillRow r;
        r[ColSh] = QString::number(i + 1);
        r[ColCode] = goods[i % goods.size()];
        r[ColName] = QStringLiteral("商品%1").arg(i);
        r[ColQty] = QString::number(i % 7 + 1);
        r[ColPrice] = QStringLiteral("12.34");
        r[ColRate] = i % 3 ? QStringLiteral("1") : QStringLiteral("0.95");
        r[ColCost] = QStringLiteral("8.5");
        RecalcRow(r, BillFormats());
        e.rows << r;
    }
    Bill b;
    CheckBill(e, &b);
    return b;
}

QString sqlText(const QString &s) { return QuotedStr(s); }

// The same header and lines as SaveNewBill writes, as one isql script.
QString insertScript(const Bill &b, const QString &code)
{
    const QString now = NowText();
    QString s = QStringLiteral("SET AUTODDL OFF;\n");
    s += QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, BILLMAN, CUSCODE, CUSNAME, CUSADDR, CUSPHONE, CUSMAN, "
                        "DBILLCODE, FPCODE, MYBILLCODE, MONEYTYPE, SHTYPE, CARNO, BILLMONEY, BILLQTY, YHMONEY, YSMONEY, WLMONEY, "
                        "GETEDMONEY, BILLNOTE, ISSH, SHMAN, ISPRINT, ISOVER, OPERMAN, INPUTDATE, LASTDATE) VALUES (%1, '%2', 'XS', "
                        "%3, %4, %5, '', '', '', '', '', '', '', '', '', %6, %7, 0, %6, 0, 0, '', FALSE, '', FALSE, FALSE, 'admin', "
                        "'%8', '%8');\n")
             .arg(sqlText(code), b.head.date.toString(Fmt::Date), sqlText(b.head.handler), sqlText(b.head.cusCode),
                  sqlText(b.head.cusName), b.totalMoney().toString(), b.totalQty().toString(), now);
    for (const BillLine &l : b.lines)
        s += QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SPCODE, SPNAME, SPKG, SPDW, SPSN, SPPINPAI, SPCOLOR, SPPRICE, SPQTY, "
                            "JK, JKPRICE, SPMONEY, SPNOTE, SPINPRICE, SPINMONEY, SH) VALUES (%1, %2, %3, '', '', '', '', '', %4, %5, "
                            "%6, %7, %8, '', %9, %10, %11);\n")
                 .arg(sqlText(code), sqlText(l.code), sqlText(l.name), l.price.toString(), l.qty.toString(), l.rate.toString(),
                      l.jkPrice.toString(), l.amount.toString(), l.cost.toString())
                 .arg(LineCost(l.cost, l.qty).toString())
                 .arg(l.sh);
    return s + QStringLiteral("COMMIT;\n");
}

// The record of changes (its triggers on the bills and lines) switched on or off; the
// connection reopened so that no statement keeps the old state.
void setRecord(bool on)
{
    {
        TransactionGuard tx(*dm->fdCon);
        for (const char *t : {"BUSBILL_LOG", "BUSBILL_2_LOG"})
            dm->fdCon->exec(QStringLiteral("ALTER TRIGGER %1 %2").arg(QLatin1String(t), on ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
        tx.commit();
    }
    dm->fdCon->goOffline();
    dm->fdCon->exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
}

// A new 200-line bill saved, then saved again with ten lines and the note changed, each with the
// record and without it, in alternating blocks of runs; each block starts with a save that is not
// timed (the switch reopens the connection, and the first save compiles the triggers again).
// Wall and processor time (the embedded engine works in this process, so the processor time
// leaves out the other work on a busy machine).
void recordCost(const Bill &b, int runs)
{
    QVector<double> wall[2][2], cpu[2][2]; // [record on][0 new, 1 edit]
    for (int block = 0; block < 4; ++block) {
        const bool on = block % 2 == 0;
        setRecord(on);
        for (int i = -1; i < std::max(2, runs / 2); ++i) {
            QString code;
            for (int kind = 0; kind < 2; ++kind) {
                Bill bill = b;
                if (kind == 1) {
                    bill.head.billCode = code;
                    bill.head.note = QStringLiteral("改过 %1").arg(i);
                    for (int k = 0; k < 10; ++k)
                        bill.lines[k * 20].qty = bill.lines[k * 20].qty + Money::fromInt(1);
                }
                QElapsedTimer t;
                t.start();
                const double c0 = bench::cpuMs();
                const PostResult r = kind == 0 ? SaveNewBill(*dm->fdCon, bill, DmPosting(*dm)) : SaveEditedBill(*dm->fdCon, bill, DmPosting(*dm));
                if (i >= 0) {
                    cpu[on][kind] << bench::cpuMs() - c0;
                    wall[on][kind] << t.nsecsElapsed() / 1e6;
                }
                if (!r.ok)
                    std::printf("save failed: %s\n", qPrintable(r.message));
                code = r.billCode;
            }
        }
    }
    setRecord(true);
    const char *names[2] = {"new 200-line bill", "200-line bill edited"};
    for (int kind = 0; kind < 2; ++kind) {
        std::printf("%-22s without record: wall %8.3f ms cpu %8.3f ms; with: wall %8.3f ms cpu %8.3f ms; "
                    "ratio wall %.2f cpu %.2f (goal <= 1.2)\n",
                    names[kind], bench::median(wall[0][kind]), bench::median(cpu[0][kind]), bench::median(wall[1][kind]),
                    bench::median(cpu[1][kind]), bench::median(wall[1][kind]) / bench::median(wall[0][kind]),
                    bench::median(cpu[1][kind]) / bench::median(cpu[0][kind]));
    }
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Delivery bill entry on a large account set. Saving writes: run it on a copy of the set.\n  bench_bills --home DIR [--set big] [--runs 30] [--isql isql-fb]\nMeasures, each as median and max over the runs:\n  - a barcode scan into the form (lookup, price rule, line written);\n  - a whole goods code typed into column 1 (the form's typed search);\n  - the price rule with SXPrice 2 and 3;\n  - saving a new 200-line bill, beside isql-fb running the same inserts in one transaction;\n  - saving a new and an edited 200-line bill with and without the record of changes;\n  - opening a stored 200-line bill for edit (the form's load path);\n  - recalculating 200 lines."));
    p.addOption({QStringLiteral("isql"), QStringLiteral("isql program"), QStringLiteral("path"), QStringLiteral("isql-fb")});
    const int runs = bench::setUp(p, app, "bench_bills --home DIR [--set big] [--runs 30]");
    if (runs == 0)
        return 2;
    Tdm d;
    if (!d.DataModuleCreate())
        return 1;
    const QString dbPath = AccountSets::LocalPath(G().CurDBName);
    BillLog::Identify(*dm->fdCon, G().CurUserName);

    // Goods spread over the whole table, with barcodes given to them; for the price rule, goods
    // and customers of stored lines (the rule has a history to look at).
    auto *rng = QRandomGenerator::global();
    const int goodsCount = column(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).value(0).toInt();
    const int lineCount = column(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")).value(0).toInt();
    std::printf("%d goods, %s bills, %d lines\n", goodsCount,
                qPrintable(column(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).value(0)), lineCount);
    QStringList goods, barcodes, soldGoods, customers;
    for (int i = 0; i < runs; ++i) {
        const QString code = QStringLiteral("S%1").arg(rng->bounded(1, goodsCount + 1), 5, 10, QLatin1Char('0'));
        goods << code;
        barcodes << QStringLiteral("69%1").arg(code.mid(1));
    }
    {
        DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT A.SPCODE, B.CUSCODE FROM (SELECT FIRST %1 SKIP %2 SPCODE, BILLCODE "
                                                   "FROM BUSBILL_2) A JOIN BUSBILL B ON B.BILLCODE=A.BILLCODE")
                                        .arg(runs * 20)
                                        .arg(rng->bounded(std::max(1, lineCount - runs * 20))));
        QStringList g, c;
        while (q.next()) {
            g << q.value(0).toString().trimmed();
            c << q.value(1).toString().trimmed();
        }
        for (int i = 0; i < runs && !g.isEmpty(); ++i) {
            const int k = rng->bounded(int(g.size()));
            soldGoods << g[k];
            customers << c[rng->bounded(int(c.size()))];
        }
    }
    {
        TransactionGuard tx(*dm->fdCon);
        for (int i = 0; i < runs; ++i)
            dm->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET SPSN=:sn WHERE SPCODE=:c"),
                            {{QStringLiteral("sn"), barcodes[i]}, {QStringLiteral("c"), goods[i]}});
        tx.commit();
    }

    {
        TfrmSXCHBill f;
        f.OpenRecord(otAdd);
        f.edtCustom->setText(customers[0] + QStringLiteral(")x"));
        report("barcode scan into the form", measure(runs, [&](int i) {
                   f.FillSpToGrid_SN(customers[0], barcodes[i], QStringLiteral("XS"));
               }), 10);
        report("whole goods code typed into column 1", measure(runs, [&](int i) {
                   f.SetCell(100 + i % 100, ColCode, goods[i]);
                   f.GoodsByText(100 + i % 100);
               }), 10);
        Dataset *q = dm->fdSelectSP;
        const Figures like = measure(3, [&](int i) {
            q->close();
            q->setSql(QStringLiteral("SELECT * FROM ZLSPINFO WHERE (SPSTATE=TRUE) and (UPPER(IMCode) LIKE UPPER(%1) OR UPPER(IMCODE2) LIKE UPPER(%1) OR SpName LIKE %1 "
                                     "OR SPSN LIKE %1 OR SPPINPAI LIKE %1 OR SPNOTE LIKE %1 OR SpKg LIKE %1 OR SpCode LIKE %1)")
                          .arg(QuotedStr(QLatin1Char('%') + goods[i] + QLatin1Char('%'))));
            q->setFetch(0, dm->vars.iPageSize);
            q->open();
        });
        q->close();
        report("(part of a text: the picker's contains search)", like, 0);
    }

    for (int level : {2, 3}) {
        const Figures f = measure(runs, [&](int i) {
            GoodsPrices g;
            g.code = soldGoods[i];
            g.outPrice = Money::fromInt(10);
            LinePrice(*dm->fdCon, customers[i], g, level, BillFormats());
        });
        report(level == 2 ? "price rule, SXPrice 2" : "price rule, SXPrice 3", f, 5);
    }

    // Saving, then the same inserts through isql on the same file (the connection closed meanwhile).
    const Bill b = bill200(goods, customers[0]);
    QStringList saved;
    const Figures save = measure(runs, [&](int) {
        const PostResult r = SaveNewBill(*dm->fdCon, b, DmPosting(*dm));
        if (!r.ok)
            std::printf("save failed: %s\n", qPrintable(r.message));
        saved << r.billCode;
    });
    report("saving a new 200-line bill", save, 100);
    recordCost(b, runs);

    QTemporaryDir tmp;
    const QString full = tmp.filePath(QStringLiteral("full.sql")), empty = tmp.filePath(QStringLiteral("empty.sql"));
    {
        QFile e(empty);
        e.open(QIODevice::WriteOnly);
        e.write("COMMIT;\n");
    }
    dm->fdCon->goOffline();
    const QString isql = p.value(QStringLiteral("isql"));
    QVector<double> net;
    for (int i = 0; i < runs; ++i) {
        QFile f(full);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(insertScript(b, QStringLiteral("XS.ISQL-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(i)).toUtf8());
        f.close();
        const double withInserts = bench::isqlScriptMs(isql, dbPath, full);
        const double bare = bench::isqlScriptMs(isql, dbPath, empty);
        net << std::max(0.0, withInserts - bare);
    }
    std::sort(net.begin(), net.end());
    const Figures isqlFig{net[net.size() / 2], net.last()};
    report("isql-fb, the same inserts (start-up taken off)", isqlFig, 0);
    std::printf("%-46s %.2f\n", "ratio save / isql-fb (medians)", isqlFig.median > 0 ? save.median / isqlFig.median : 0.0);

    {
        TfrmSXCHBill f;
        const Figures open = measure(runs, [&](int i) { f.OpenRecord(otEdit, saved[i % saved.size()]); });
        report("opening a stored 200-line bill for edit", open, 100);
        f.OpenRecord(otEdit, saved.first());
        report("recalculating 200 lines", measure(runs * 10, [&](int) { f.RecalcGrid(); }), 2);
    }
    return 0;
}
