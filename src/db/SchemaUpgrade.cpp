#include "SchemaUpgrade.h"
#include "AccountSets.h"
#include <functional>
#include <vector>

namespace SchemaUpgrade {
namespace {
struct Step
{
    int version;
    QStringList statements;
    std::function<void(DbConnection &)> run = {};
};

struct Right
{
    int key, up;
    const char *name, *caption;
    int isForm;
};

// Rights rows for the catalogue and, not granted, for every operator who has rights rows.
QStringList rightsStatements(const std::vector<Right> &rights)
{
    QStringList sql;
    for (const Right &r : rights)
        sql << QStringLiteral("INSERT INTO ZLFUNMODULE (MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM) SELECT %1, %2, '%3', "
                              "'%4', %5 FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM ZLFUNMODULE WHERE MAINKEY = %1)")
                   .arg(r.key).arg(r.up).arg(QLatin1String(r.name), QString::fromUtf8(r.caption)).arg(r.isForm);
    QStringList keys;
    for (const Right &r : rights)
        keys << QString::number(r.key);
    sql << QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                          "SELECT U.USERCODE, F.MAINKEY, F.UPKEY, F.MODULEENNAME, F.MODULECHNAME, F.IFFORM, 0 FROM "
                          "(SELECT DISTINCT USERCODE FROM ZLUSERMODULE) U CROSS JOIN ZLFUNMODULE F WHERE F.MAINKEY IN (%1) "
                          "AND NOT EXISTS (SELECT 1 FROM ZLUSERMODULE M WHERE M.USERCODE = U.USERCODE AND M.MAINKEY = F.MAINKEY)")
               .arg(keys.join(QStringLiteral(", ")));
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
        // The ageing page and receiving by customer: a customer's bills oldest first, the rights (not
        // granted to existing operators until given), the ageing page's default template.
        {9, QStringList{QStringLiteral("CREATE INDEX IX_BUSBILL_CUS_DATE ON BUSBILL (CUSCODE, DDATE, BILLCODE)")} + rightsStatements({{4100, 0, "mmYsAge", "应收账款账龄分析", 1}, {4101, 4100, "btnExcel", "导出", 0},
                              {4102, 4100, "btnPrint", "打印", 0}, {4103, 4100, "btnAgeSet", "账龄区间设置", 0},
                              {4200, 1400, "btnCusSK", "按客户收款", 0}}),
         AccountSets::InsertDefaultReports},
    };
    static const std::vector<Step> registerSteps = {
        {1, {QStringLiteral("ALTER TABLE LHSCHEMA ADD STATSAT TIMESTAMP")}},
    };
    return kind == AccountSet ? account : registerSteps;
}

bool hasTable(DbConnection &conn)
{
    auto q = conn.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'LHSCHEMA'"));
    return q.next() && q.value(0).toInt() > 0;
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
    if (!hasTable(conn)) {
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("CREATE TABLE LHSCHEMA (ID INTEGER NOT NULL PRIMARY KEY, VERSION INTEGER NOT NULL)"));
        tx.commit();
    }
    TransactionGuard tx(conn);
    for (const Step &s : steps(kind))
        if (s.version > from) {
            for (const QString &sql : s.statements)
                conn.exec(sql);
            if (s.run)
                s.run(conn);
        }
    conn.exec(QStringLiteral("UPDATE OR INSERT INTO LHSCHEMA (ID, VERSION) VALUES (1, :v) MATCHING (ID)"),
              {{QStringLiteral("v"), to}});
    tx.commit();
}
}
