#include "SchemaUpgrade.h"
#include "AccountSets.h"
#include "BillLog.h"
#include "ChangeStamp.h"
#include "SaleSummary.h"
#include "baseinfo/InputCode.h"
#include <QRegularExpression>
#include <functional>
#include <vector>

namespace SchemaUpgrade {
namespace {
struct Step
{
    int version;
    QStringList statements;
    std::function<void(DbConnection &)> run = {};
    // Columns "TABLE COLUMN TYPE" the step needs. Firebird sees a new column only after its
    // transaction commits, so they are added before the steps, each only when missing (a stop
    // before the steps' commit leaves them, unused).
    QStringList columns = {};
    // A new table with its indexes ("CREATE TABLE name ..." first), made before the steps in
    // transactions of their own when the table is missing (rows go only into committed tables).
    QStringList table = {};
};

struct RightRow
{
    const char *name;
    const char *caption;
    int isForm;
    int likeKey; // the existing right whose grant operators keep for this one (0: the entry's)
};

// Catalogue rows mainKey, mainKey + 1 … (the first is the menu entry, or a button of entryUp, the
// others its buttons), and the same rows for every operator who has rights, granted as that
// operator's right likeKey (or likeEntry for the first row). Rows already there stay as they are.
QStringList rightsRows(int mainKey, int likeEntry, const std::vector<RightRow> &rows, int entryUp = 0)
{
    QStringList sql;
    for (size_t i = 0; i < rows.size(); ++i) {
        const RightRow &r = rows[i];
        const int key = mainKey + int(i);
        const int up = i == 0 ? entryUp : mainKey;
        const int like = r.likeKey ? r.likeKey : likeEntry;
        const QString name = QString::fromUtf8(r.name), caption = QString::fromUtf8(r.caption);
        sql << QStringLiteral("UPDATE OR INSERT INTO ZLFUNMODULE (MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM) "
                              "VALUES (%1, %2, '%3', '%4', %5) MATCHING (MAINKEY)").arg(key).arg(up).arg(name, caption).arg(r.isForm);
        sql << QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                              "SELECT u.USERCODE, %1, %2, '%3', '%4', %5, COALESCE((SELECT FIRST 1 l.CANPOP FROM ZLUSERMODULE l "
                              "WHERE l.USERCODE = u.USERCODE AND l.MAINKEY = %6), 0) "
                              "FROM (SELECT DISTINCT USERCODE FROM ZLUSERMODULE) u WHERE NOT EXISTS (SELECT 1 FROM "
                              "ZLUSERMODULE x WHERE x.USERCODE = u.USERCODE AND x.MAINKEY = %1)")
                   .arg(key).arg(up).arg(name, caption).arg(r.isForm).arg(like);
    }
    return sql;
}

// The length indexes of the goods texts (of steps 8 and 16) and the totals' merge procedure of
// step 16 (the merge is the program's now), each only where the file has it.
QStringList dropLengthIndexes()
{
    QStringList sql = {QStringLiteral("EXECUTE BLOCK AS BEGIN IF (EXISTS (SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = "
                                      "'SALESUM_FOLD')) THEN EXECUTE STATEMENT 'DROP PROCEDURE SALESUM_FOLD'; END")};
    for (const char *table : {"BUSBILL_2", "SALESUM"})
        for (const char *text : {"CODE", "NAME", "KG", "DW", "PINPAI", "COLOR", "SN"}) {
            const QString name = QStringLiteral("IX_%1_LEN_%2").arg(QLatin1String(table), QLatin1String(text));
            sql << QStringLiteral("EXECUTE BLOCK AS BEGIN IF (EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1')) "
                                  "THEN EXECUTE STATEMENT 'DROP INDEX %1'; END")
                       .arg(name);
        }
    return sql;
}

// New files get the current schema from account.sql / register.sql; these steps bring older files
// to it. Append a step here and change the script together.
// Firebird cannot take rows into a table created in the same transaction: LHSCHEMA itself is made
// in a transaction of its own before the steps (left empty by a stop, it still reads as version 0).
const std::vector<Step> &steps(Kind kind)
{
    static const std::vector<Step> account = {
        {1, {QStringLiteral("ALTER TABLE LHSCHEMA ADD STATSAT TIMESTAMP")}},
        // Codes right-aligned: the highest automatic code is the first entry of the index.
        {2, {QStringLiteral("CREATE DESCENDING INDEX IX_ZLSPINFO_CODE_RIGHT ON ZLSPINFO COMPUTED BY (LPAD(SPCODE, 50))"),
             QStringLiteral("CREATE DESCENDING INDEX IX_ZLCUSTOM_CODE_RIGHT ON ZLCUSTOM COMPUTED BY (LPAD(CUSCODE, 50))"),
             QStringLiteral("CREATE DESCENDING INDEX IX_ZLEMPLOYEE_CODE_RIGHT ON ZLEMPLOYEE COMPUTED BY (LPAD(EMPCODE, 50))")}},
        {3, {}, AccountSets::InsertDefaultReports},
        // The last price of a goods item or a customer: newest bills first, each probed for the goods.
        {4, {QStringLiteral("CREATE DESCENDING INDEX IX_BUSBILL_INPUTDATE ON BUSBILL (INPUTDATE)"),
             QStringLiteral("CREATE DESCENDING INDEX IX_BUSBILL_CUS_INPUT ON BUSBILL (CUSCODE, INPUTDATE)"),
             QStringLiteral("CREATE INDEX IX_BUSBILL_2_BILL_SP ON BUSBILL_2 (BILLCODE, SPCODE)")}},
        // Default templates of every report kind; names a set already has are left alone.
        {5, {}, AccountSets::InsertDefaultReports},
        // A customer's bills newest first, read from the customer's part of the index only.
        {6, {QStringLiteral("CREATE DESCENDING INDEX IX_BUSBILL_CUS_CODE ON BUSBILL (CUSCODE, BILLCODE)")}},
        // The per-customer sums read the bills in customer order, one customer's period by the name
        // written on the bills (the query filters).
        {7, {QStringLiteral("CREATE INDEX IX_BUSBILL_CUS_NAME ON BUSBILL (CUSCODE, CUSNAME)"),
             QStringLiteral("CREATE INDEX IX_BUSBILL_CUSNAME_DATE ON BUSBILL (CUSNAME, DDATE)")}},
        // (Length indexes of the goods texts, dropped again by step 19.)
        {8, {}},
        {12, {}, FillIMCode2,
         {QStringLiteral("ZLSPINFO IMCODE2 VARCHAR(255)"), QStringLiteral("ZLCUSTOM IMCODE2 VARCHAR(255)"),
          QStringLiteral("ZLEMPLOYEE IMCODE2 VARCHAR(255)")}},
        // Customer statements: the menu entry with its buttons (existing operators get the rights
        // they hold for the receivables page), the delivery bill with balances, the statement.
        {13, rightsRows(4000, 2600, {{"mmKhDzd", "客户对账单", 1, 0},
                                     {"btnPrint", "打印", 0, 2602},
                                     {"btnExcel", "导出", 0, 2601},
                                     {"btnPdf", "导出PDF", 0, 2602},
                                     {"btnPdfAll", "批量生成对账单", 0, 2602}}),
         [](DbConnection &c) {
             AccountSets::InsertDefaultReportsOnly(c, {QStringLiteral("0/送货单（含欠款）"), QStringLiteral("11/客户对账单")});
         }},
        // Customers' credit limits (empty: none) and the right to go beyond one; operators that
        // have rights rows get the new right not granted.
        {14, rightsRows(1309, 1309, {{"OverCreditLimit", "超信用额度", 0, 0}}, 1300),
         {}, {QStringLiteral("ZLCUSTOM CREDITLIMIT DECIMAL(18,4)")}},
        // Ageing and receiving by customer: the rights (existing operators get the ageing page as
        // they hold the receivables page, receiving by customer as they may approve receipts); the
        // ageing list's default template.
        {15, rightsRows(4100, 2600, {{"mmYsAge", "应收账款账龄分析", 1, 0},
                                     {"btnExcel", "导出", 0, 2601},
                                     {"btnPrint", "打印", 0, 2602},
                                     {"btnAgeSet", "账龄区间设置", 0, 0}})
                 + rightsRows(4200, 1407, {{"btnCusSK", "按客户收款", 0, 0}}, 1400),
         [](DbConnection &c) { AccountSets::InsertDefaultReportsOnly(c, {QStringLiteral("12/应收账款账龄分析")}); }},
        // The per-goods sales totals by day and month, kept by triggers on the bills and filled
        // from the lines already there.
        {16, {}, SaleSummary::Fill, {}, SaleSummary::TableStatements()}, // their triggers: step 19
        // A customer's bills of a period, or before a day, from one range of one index: the balance
        // before a bill and a statement's opening balance.
        {17, {QStringLiteral("CREATE INDEX IX_BUSBILL_CUS_DATE ON BUSBILL (CUSCODE, DDATE)")}},
        // Change stamps on bills, receipts and base records, moved by triggers on every write.
        {18, {}, ChangeStamp::CreateTriggers, ChangeStamp::Columns()},
        // The longest goods texts kept in a small table by the lines' trigger instead of read from
        // the top of length indexes (which walked through every deleted row); merges of the totals
        // by day or month.
        {19, dropLengthIndexes() + SaleSummary::CodeStatements(), SaleSummary::FillLengths, {},
         SaleSummary::LengthTableStatements()},
        // The record of who changed delivery bills and receipts, kept by triggers from now on,
        // and its right (existing operators get it as they may view bills).
        {20, rightsRows(1310, 1304, {{"mmBillLog", "操作记录", 0, 0}}, 1300), BillLog::CreateTriggers, {},
         BillLog::TableStatements()},
    };
    static const std::vector<Step> registerSteps = {
        {1, {QStringLiteral("ALTER TABLE LHSCHEMA ADD STATSAT TIMESTAMP")}},
    };
    return kind == AccountSet ? account : registerSteps;
}

bool hasColumn(DbConnection &conn, const QString &table, const QString &column)
{
    auto q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t AND RDB$FIELD_NAME = :c"),
                       {{QStringLiteral("t"), table}, {QStringLiteral("c"), column}});
    return q.next() && q.value(0).toInt() > 0;
}

void addColumns(DbConnection &conn, Kind kind, int from)
{
    QStringList missing;
    for (const Step &s : steps(kind))
        if (s.version > from)
            for (const QString &c : s.columns) {
                const QStringList parts = c.split(QLatin1Char(' '));
                if (!hasColumn(conn, parts[0], parts[1]))
                    missing << QStringLiteral("ALTER TABLE %1 ADD %2").arg(parts[0], parts.mid(1).join(QLatin1Char(' ')));
            }
    if (missing.isEmpty())
        return;
    TransactionGuard tx(conn);
    for (const QString &sql : missing)
        conn.exec(sql);
    tx.commit();
}

bool hasRelation(DbConnection &conn, const QString &name)
{
    auto q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :n"), {{QStringLiteral("n"), name}});
    return q.next() && q.value(0).toInt() > 0;
}

void addTables(DbConnection &conn, Kind kind, int from)
{
    for (const Step &s : steps(kind)) {
        if (s.version <= from || s.table.isEmpty() || hasRelation(conn, s.table.first().section(QLatin1Char(' '), 2, 2)))
            continue;
        for (const QString &sql : s.table) {
            TransactionGuard tx(conn);
            conn.exec(sql);
            tx.commit();
        }
    }
}

// "CREATE [DESCENDING] INDEX name …" of an index the file already has: a file whose version was
// set back (as the tests do) runs its later steps again.
bool existingIndex(DbConnection &conn, const QString &sql)
{
    static const QRegularExpression create(QStringLiteral("^CREATE (?:DESCENDING |ASCENDING )?INDEX (\\w+) "));
    const QRegularExpressionMatch m = create.match(sql);
    if (!m.hasMatch())
        return false;
    auto q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :n"), {{QStringLiteral("n"), m.captured(1)}});
    return q.next() && q.value(0).toInt() > 0;
}

bool hasTable(DbConnection &conn)
{
    auto q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'LHSCHEMA'"));
    return q.next() && q.value(0).toInt() > 0;
}

void upgrade(DbConnection &conn, Kind kind, int from, int to)
{
    if (!hasTable(conn)) {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("CREATE TABLE LHSCHEMA (ID INTEGER NOT NULL PRIMARY KEY, VERSION INTEGER NOT NULL)"));
        tx.commit();
    }
    addColumns(conn, kind, from);
    addTables(conn, kind, from);
    TransactionGuard tx(conn);
    for (const Step &s : steps(kind))
        if (s.version > from) {
            for (const QString &sql : s.statements)
                if (!existingIndex(conn, sql))
                    conn.exec(sql);
            if (s.run)
                s.run(conn);
        }
    conn.exec(QStringLiteral("UPDATE OR INSERT INTO LHSCHEMA (ID, VERSION) VALUES (1, :v) MATCHING (ID)"),
              {{QStringLiteral("v"), to}});
    tx.commit();
}
}

TooNew::TooNew() : AppError(QStringLiteral("该账套由更新版本的程序建立，请升级本软件。")) {}

int CurrentVersion(Kind kind) { return steps(kind).back().version; }

int FileVersion(DbConnection &conn)
{
    if (!hasTable(conn))
        return 0;
    auto q = conn.exec(QStringLiteral("SELECT VERSION FROM LHSCHEMA WHERE ID = 1"));
    return q.next() ? q.value(0).toInt() : 0;
}

void Upgrade(DbConnection &conn, Kind kind)
{
    const int from = FileVersion(conn);
    const int to = CurrentVersion(kind);
    if (from > to)
        throw TooNew();
    if (from == to)
        return;
    try {
        upgrade(conn, kind, from, to);
    } catch (const DbError &e) {
        // A subscriber's own database user on a server may use a set but not change its schema.
        if (e.isNoPermission())
            throw AppError(QStringLiteral("本账套需要升级到新版本的结构，当前数据库用户没有升级的权限。"
                                          "请服务器管理员在服务器上运行“lanhe_server --config 配置文件 upgrade”后再登录。"));
        throw;
    }
}

int FillIMCode2(DbConnection &conn)
{
    struct Source
    {
        const char *table, *key, *name;
    };
    static constexpr Source sources[] = {
        {"ZLSPINFO", "SPCODE", "SPNAME"}, {"ZLCUSTOM", "CUSCODE", "CUSNAME"}, {"ZLEMPLOYEE", "EMPCODE", "EMPNAME"}};
    constexpr int Chunk = 50000;
    int filled = 0;
    TransactionGuard tx(conn);
    for (const Source &s : sources) {
        // In key order, a chunk at a time, so a million rows never sit in memory at once.
        const QString first = QStringLiteral("SELECT FIRST %1 %2, %3, IMCODE FROM %4 ORDER BY %2")
                                  .arg(Chunk).arg(QLatin1String(s.key), QLatin1String(s.name), QLatin1String(s.table));
        const QString next = QStringLiteral("SELECT FIRST %1 %2, %3, IMCODE FROM %4 WHERE %2 > :k ORDER BY %2")
                                 .arg(Chunk).arg(QLatin1String(s.key), QLatin1String(s.name), QLatin1String(s.table));
        const QString write = QStringLiteral("UPDATE %1 SET IMCODE2=:c2 WHERE %2=:k").arg(QLatin1String(s.table), QLatin1String(s.key));
        QString last;
        for (bool start = true;; start = false) {
            DbQuery q = start ? conn.exec(first) : conn.exec(next, {{QStringLiteral("k"), last}});
            QList<std::pair<QString, QVariant>> changes;
            while (q.next()) {
                last = q.value(0).toString();
                const QVariant code2 = IMCode2Value(q.value(1).toString(), q.value(2).toString());
                if (!code2.isNull())
                    changes.append({last, code2});
            }
            for (const auto &[key, code2] : changes)
                conn.exec(write, {{QStringLiteral("c2"), code2}, {QStringLiteral("k"), key}});
            filled += int(changes.size());
            if (q.size() < Chunk)
                break;
        }
    }
    tx.commit();
    return filled;
}
}
