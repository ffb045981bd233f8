// The import preview on a large sheet, against an account set that already holds many goods:
//   - check: every row of the sheet checked (empty code or name, a code twice in the sheet or
//     already stored, unreadable numbers, texts too long), the stored codes looked up in batches;
//   - view: the preview model in a table view of 1200 x 800, first paint, a jump to the last
//     row, and the switch to the marked rows only;
//   - memory: resident size before the check and with the preview shown.
//   bench_importpreview [--rows 100000] [--stored 200000] [--rounds 3]
#include "BenchTiming.h"
#include "baseinfo/ImportLayouts.h"
#include "baseinfo/ImportPreviewModel.h"
#include "baseinfo/SheetImport.h"
#include "core/AppGlobals.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
using bench::median;

// Resident memory in kB, read from the "VmRSS:" line of /proc/self/status. For example, "VmRSS:
// 12345 kB" gives 12345 after the 6-character label is cut and the text is trimmed and split. It
// returns 0 when the file cannot be opened or the line is absent.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The sheet as the reader gives it: one in a hundred rows bad, one in a hundred already stored.
QVector<QStringList> sheet(int rows, int stored)
{
    // Row 0 holds the titles, as a sheet read from a file would.
    QVector<QStringList> r;
    r.reserve(rows + 1);
    QStringList titles;
    for (const ImportColumn &c : GoodsImportLayout().columns)
        titles << c.label;
    r << titles;
    for (int i = 1; i <= rows; ++i) {
        QString code = QStringLiteral("N%1").arg(i);
        QString price = QString::number(1.005 + (i % 1000) / 100.0);
        // The three marked cases each take one row in a hundred. With stored = 200000, i = 107
        // gets S108, a code the fill in main stored, since i % stored + 1 always lands in
        // 1..stored. i = 131 gets an unreadable price. i = 163 gets N162, repeating row 162's
        // code.
        if (i % 100 == 7)
            code = QStringLiteral("S%1").arg(i % stored + 1); // stored
        else if (i % 100 == 31)
            price = QStringLiteral("abc");
        else if (i % 100 == 63)
            code = QStringLiteral("N%1").arg(i - 1); // twice in the sheet
        // Twelve cells in layout order. Column 10 is left empty, as in the import benchmark's
        // sheet.
        r << QStringList{code, QStringLiteral("矿泉水%1").arg(i), QStringLiteral("岚牌"), QStringLiteral("红"), QStringLiteral("500ml"),
                         QString::number(6900000000000LL + i), QStringLiteral("瓶"), price, QStringLiteral("2.5"), QStringLiteral("2.2"),
                         QString(), QStringLiteral("备注 %1").arg(i % 7)};
    }
    return r;
}
}

int main(int argc, char **argv)
{
    // The offscreen platform lets the view be shown and grabbed without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("rows"), QStringLiteral("sheet rows"), QStringLiteral("n"), QStringLiteral("100000")});
    p.addOption({QStringLiteral("stored"), QStringLiteral("goods already stored"), QStringLiteral("n"), QStringLiteral("200000")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("rounds"), QStringLiteral("n"), QStringLiteral("3")});
    p.setApplicationDescription(QStringLiteral("The import preview on a large sheet, against an account set that already holds many goods:\n  - check: every row of the sheet checked (empty code or name, a code twice in the sheet or\n    already stored, unreadable numbers, texts too long), the stored codes looked up in batches;\n  - view: the preview model in a table view of 1200 x 800, first paint, a jump to the last\n    row, and the switch to the marked rows only;\n  - memory: resident size before the check and with the preview shown.\n  bench_importpreview [--rows 100000] [--stored 200000] [--rounds 3]"));
    p.addHelpOption();
    p.process(app);
    const int rows = std::max(1, p.value(QStringLiteral("rows")).toInt());
    const int stored = std::max(1, p.value(QStringLiteral("stored")).toInt());
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir home;
    SetProgramDir(home.path());
    AccountSets::EnsureDataFolder();
    const QString db = home.filePath(QStringLiteral("preview.FDB"));
    QFile::copy(AccountSets::TemplatePath(), db);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    DbConnection con(QStringLiteral("bench"));
    con.setParams(AccountSets::LocalParams(db));
    con.open();
    // A single server-side block stores codes S1 to Sn, each with a name. This avoids one round
    // trip per row.
    con.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                            "INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('S' || :i, '已有' || :i); i = i + 1; END END")
                 .arg(stored));
    std::printf("%d sheet rows against %d stored goods\n", rows, stored);

    const SheetRows data = sheet(rows, stored);
    SheetImport imp;
    imp.table = GoodsImportLayout().table;
    int col = 0;
    for (const ImportColumn &c : GoodsImportLayout().columns)
        imp.fields.append({c.column, c.label, c.kind, col++});

    // Taken after the sheet is built, so the later difference covers only the check and the
    // preview.
    const long rssBefore = rssKb();
    QVector<double> checkMs;
    SheetImport::Check check;
    // check keeps the last round's result, and the preview below shows that result.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        check = imp.check(con, data, 1);
        checkMs << t.nsecsElapsed() / 1e6;
    }
    std::printf("%-44s %10.1f ms (%lld rows, %lld marked)\n", "check (median)", median(checkMs), qlonglong(check.rows.size()),
                qlonglong(check.marks.size()));
    {
        // The same without looking codes up in the account set.
        SheetImport noCodes = imp;
        // Field 0 is the code column of this sheet. With no sheet column, there are no codes to
        // compare within the sheet or to look up in the account set.
        noCodes.fields[0].sheetColumn = -1;
        QElapsedTimer t;
        t.start();
        noCodes.check(con, data, 1);
        std::printf("%-44s %10.1f ms\n", "check without the code column", t.nsecsElapsed() / 1e6);
    }

    QTableView view;
    view.resize(1200, 800);
    // A fixed row height of one text line plus 6 pixels.
    view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 6);
    ImportPreviewModel model;
    view.setModel(&model);
    view.show();
    // Lets the first show and layout finish before anything is timed.
    QApplication::processEvents();
    QVector<double> firstPaint, lastRow, onlyMarked;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts from all rows shown, so the later switch to marked rows does real work
        // every time.
        model.setOnlyMarked(false);
        QElapsedTimer t;
        t.start();
        model.setCheck(imp, &data, check);
        // grab() renders the view immediately, so each timing includes the paint and not just the
        // model change.
        view.grab();
        firstPaint << t.nsecsElapsed() / 1e6;
        t.restart();
        view.scrollToBottom();
        view.grab();
        lastRow << t.nsecsElapsed() / 1e6;
        t.restart();
        model.setOnlyMarked(true);
        view.grab();
        onlyMarked << t.nsecsElapsed() / 1e6;
    }
    std::printf("%-44s %10.1f ms\n", "preview shown, first paint (median)", median(firstPaint));
    std::printf("%-44s %10.1f ms\n", "jump to the last row, painted (median)", median(lastRow));
    // After setOnlyMarked(true), rowCount is the number of marked rows shown.
    std::printf("%-44s %10.1f ms (%d rows)\n", "only the marked rows, painted (median)", median(onlyMarked), model.rowCount());
    // The difference in kB, divided by 1024, gives MB.
    std::printf("%-44s %10.1f MB\n", "memory of check and preview", (rssKb() - rssBefore) / 1024.0);
    std::printf("%-44s %10d\n", "widgets in the view", int(view.findChildren<QWidget *>().size()));
    con.close();
    return 0;
}
