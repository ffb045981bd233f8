// Importing goods rows from an .xlsx file, beside isql-fb running the same inserts in one
// transaction on a fresh account set of the same kind:
//   - reading: the file opened and its sheet read into memory (SpreadsheetReader);
//   - inserting: the rows stored by the import (SheetImport: conversions, input codes, one
//     prepared statement, one transaction);
//   - isql-fb: a script of the stored rows as INSERT statements and one COMMIT.
// Rounds alternate between the two on fresh copies of the account-set template.
//   bench_import [--rows 100000] [--rounds 3] [--isql isql-fb] [--keep DIR]
#include "BenchIsql.h"
#include "baseinfo/ImportLayouts.h"
#include "baseinfo/SheetImport.h"
#include "baseinfo/SpreadsheetReader.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Money.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <xlsxwriter.h>

namespace {
// Builds the test workbook with libxlsxwriter. Row 0 holds the layout's labels in layout order,
// and rows 1 to rows hold the data. The data columns below are indexed in that same order. Column
// 10 is never written, so that cell stays empty in every data row.
bool writeSheet(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    const QVector<ImportColumn> &cols = GoodsImportLayout().columns;
    for (int c = 0; c < cols.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), cols[c].label.toUtf8().constData(), nullptr);
    auto str = [&](int r, int c, const QString &s) { worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), s.toUtf8().constData(), nullptr); };
    auto num = [&](int r, int c, double v) { worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), v, nullptr); };
    const QStringList names{QStringLiteral("矿泉水"), QStringLiteral("绿茶饮料"), QStringLiteral("方便面"), QStringLiteral("饼干礼盒")};
    for (int i = 1; i <= rows; ++i) {
        // A distinct numeric code per row: i = 1 gives 100001, and i = rows gives 100000 + rows.
        num(i, 0, 100000 + i);
        // The four names are used in turn, each with the row number appended. For example, i = 5
        // takes names[1] followed by "5".
        str(i, 1, names[i % names.size()] + QString::number(i));
        str(i, 2, QStringLiteral("岚牌"));
        str(i, 3, QStringLiteral("红"));
        // Precedence makes this (i % 4) * 250, so sizes cycle through 250, 500, 750 and 1000: i =
        // 3 gives "1000ml".
        str(i, 4, QStringLiteral("%1ml").arg(250 + i % 4 * 250));
        // A 13-digit number that differs per row (i = 1 gives 6900000000001). It is still exact in
        // a double at this size.
        num(i, 5, 6900000000000.0 + i);
        str(i, 6, QStringLiteral("瓶"));
        // Values carry three decimals and repeat every 1000 rows: i = 1 gives 1.015, and i = 999
        // gives 10.995.
        num(i, 7, 1.005 + (i % 1000) / 100.0);
        num(i, 8, 2.345 + (i % 1000) / 100.0);
        num(i, 9, 2.2);
        str(i, 11, QStringLiteral("备注 %1").arg(i % 7));
    }
    // libxlsxwriter writes the file out on close and frees the workbook whatever the result, so
    // any write error shows up only here.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Gives a named database that is a copy of the template. The old file is removed first because
// QFile::copy does not overwrite an existing target. Owner read and write are then set so the copy
// can be written even if it kept the template's permissions.
QString freshSet(const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".FDB");
    QFile::remove(path);
    QFile::copy(AccountSets::TemplatePath(), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Maps each layout column to the sheet column with the same index. This matches the order
// writeSheet used, so field k reads column k.
SheetImport goodsImport()
{
    SheetImport imp;
    imp.table = GoodsImportLayout().table;
    int col = 0;
    for (const ImportColumn &c : GoodsImportLayout().columns)
        imp.fields.append({c.column, c.label, c.kind, col++});
    // Read once so that INPUTDATE and LASTDATE get the same text.
    const QString now = NowText();
    imp.fixed = {{QStringLiteral("CLASSID"), 1}, {QStringLiteral("SPSTATE"), true}, {QStringLiteral("OPERMAN"), QStringLiteral("admin")},
                 {QStringLiteral("INPUTDATE"), now}, {QStringLiteral("LASTDATE"), now},
                 {QStringLiteral("SPLOW"), QVariant::fromValue(Money())}, {QStringLiteral("SPHI"), QVariant::fromValue(Money())}};
    return imp;
}

// The rows the import stored, as one isql script of INSERT statements and a COMMIT.
void writeScript(DbConnection &con, const SheetImport &imp, const QString &path)
{
    // The column list is the text between the first '(' and the next ')' of the import's INSERT.
    // For example, "INSERT INTO T (A, B) VALUES (?, ?)" yields "A, B". Selecting those columns
    // gives the script the same columns, in the same order, as the import stored.
    const QString sql = imp.insertSql();
    const QString columns = sql.section(QLatin1Char('('), 1, 1).section(QLatin1Char(')'), 0, 0);
    DbQuery q = con.exec(QStringLiteral("SELECT %1 FROM ZLSPINFO").arg(columns));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // With isql's DDL autocommit off, the inserts below stay in one transaction until the final
    // COMMIT.
    f.write("SET AUTODDL OFF;\n");
    const QByteArray head = QStringLiteral("INSERT INTO ZLSPINFO (%1) VALUES (").arg(columns).toUtf8();
    while (q.next()) {
        QStringList v;
        // Values are written as SQL literals. Null becomes NULL; Money is written unquoted through
        // its own toString; bools become TRUE/FALSE; Int and LongLong are written bare. Every
        // other type, such as doubles or dates, goes through QuotedStr.
        for (int c = 0; c < q.columnCount(); ++c) {
            const QVariant x = q.value(c);
            if (x.isNull())
                v << QStringLiteral("NULL");
            else if (x.metaType() == QMetaType::fromType<Money>())
                v << x.value<Money>().toString();
            else if (x.metaType().id() == QMetaType::Bool)
                v << (x.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            else if (x.metaType().id() == QMetaType::Int || x.metaType().id() == QMetaType::LongLong)
                v << x.toString();
            else
                v << QuotedStr(x.toString());
        }
        // Each stored row becomes one INSERT statement on its own line.
        f.write(head + v.join(QStringLiteral(", ")).toUtf8() + ");\n");
    }
    f.write("COMMIT;\n");
}

using bench::median;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("rows"), QStringLiteral("goods rows"), QStringLiteral("n"), QStringLiteral("100000")});
    p.addOption({QStringLiteral("rounds"), QStringLiteral("rounds of each"), QStringLiteral("n"), QStringLiteral("3")});
    p.addOption({QStringLiteral("isql"), QStringLiteral("isql program"), QStringLiteral("path"), QStringLiteral("isql-fb")});
    p.setApplicationDescription(QStringLiteral("Importing goods rows from an .xlsx file, beside isql-fb running the same inserts in one\ntransaction on a fresh account set of the same kind:\n  - reading: the file opened and its sheet read into memory (SpreadsheetReader);\n  - inserting: the rows stored by the import (SheetImport: conversions, input codes, one\n    prepared statement, one transaction);\n  - isql-fb: a script of the stored rows as INSERT statements and one COMMIT.\nRounds alternate between the two on fresh copies of the account-set template.\n  bench_import [--rows 100000] [--rounds 3] [--isql isql-fb] [--keep DIR]"));
    p.addHelpOption();
    p.process(app);
    // toInt gives 0 for a missing or non-numeric value, so the max keeps at least one row and one
    // round.
    const int rows = std::max(1, p.value(QStringLiteral("rows")).toInt());
    const int rounds = std::max(1, p.value(QStringLiteral("rounds")).toInt());

    // The temporary folder serves as the program folder, so the sheet, the scripts and the account
    // sets all live there and are removed when the program ends.
    QTemporaryDir home;
    SetProgramDir(home.path());
    G().CurUserName = QStringLiteral("admin");
    AccountSets::EnsureDataFolder();
    const QString xlsx = home.filePath(QStringLiteral("goods.xlsx"));
    if (!writeSheet(xlsx, rows)) {
        std::printf("writing the sheet failed\n");
        return 1;
    }
    // Size in decimal megabytes: 2,500,000 bytes prints as 2.5 MB.
    std::printf("%d goods rows, %.1f MB .xlsx\n", rows, QFileInfo(xlsx).size() / 1e6);
    const SheetImport imp = goodsImport();
    const QString script = home.filePath(QStringLiteral("inserts.sql")), empty = home.filePath(QStringLiteral("empty.sql"));
    {
        // A script holding only a COMMIT, so that isql's start-up and connection are timed apart
        // from the inserts.
        QFile e(empty);
        e.open(QIODevice::WriteOnly);
        e.write("COMMIT;\n");
    }

    QVector<double> reading, inserting, isqlMs, isqlBare;
    for (int round = 0; round < rounds; ++round) {
        {
            // Each round imports into a fresh copy of the template, so no round sees the rows
            // stored by an earlier one.
            const QString db = freshSet(home.path(), QStringLiteral("imp"));
            DbConnection con(QStringLiteral("bench"));
            con.setParams(AccountSets::LocalParams(db));
            con.open();
            // The timer starts after the connection is open. Opening the database is therefore
            // counted in neither measure, while opening the .xlsx file is counted in reading.
            QElapsedTimer t;
            t.start();
            SpreadsheetReader reader(xlsx);
            const SheetRows sheet = reader.rows(0);
            reading << t.nsecsElapsed() / 1e6;
            t.restart();
            const SheetImport::Result r = imp.run(con, sheet, 1);
            inserting << t.nsecsElapsed() / 1e6;
            // The timings only mean something if every generated row was stored. Any other outcome
            // or count stops the run.
            if (r.outcome != SheetImport::Stored || r.count != rows) {
                std::printf("import failed: outcome %d, %d rows\n", int(r.outcome), r.count);
                return 1;
            }
            // The script is taken from the first round only; later rounds store the same rows, so
            // it is reused.
            if (round == 0)
                writeScript(con, imp, script);
            // Closed before isql opens its own copy.
            con.close();
        }
        const QString db = freshSet(home.path(), QStringLiteral("isql"));
        // The bare run goes first on the same copy. It inserts nothing, so the script run that
        // follows still starts from the template's rows.
        isqlBare << bench::isqlScriptMs(p.value(QStringLiteral("isql")), db, empty);
        isqlMs << bench::isqlScriptMs(p.value(QStringLiteral("isql")), db, script);
        std::printf("round %d: reading %8.1f  inserting %8.1f  isql-fb %8.1f ms\n", round + 1, reading.last(), inserting.last(),
                    isqlMs.last());
    }
    // Medians over all rounds, so a single slow round does not move the result.
    const double read = median(reading), ins = median(inserting), isql = median(isqlMs), bare = median(isqlBare);
    std::printf("%-44s %10.1f ms\n", "reading the .xlsx (median)", read);
    std::printf("%-44s %10.1f ms\n", "inserting (median)", ins);
    std::printf("%-44s %10.1f ms\n", "import, reading included", read + ins);
    std::printf("%-44s %10.1f ms (start-up alone %.1f ms)\n", "isql-fb, the same inserts (median)", isql, bare);
    // Import time including reading, divided by isql's time. For example, 300 ms against 250 ms
    // gives 1.20. If isql reports 0, the ratio prints as 0.00 instead of dividing by zero.
    std::printf("%-44s %10.2f   goal <= 1.5\n", "ratio import / isql-fb", isql > 0 ? (read + ins) / isql : 0.0);
    return 0;
}
