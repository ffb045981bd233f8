/*
 * Empties ticked account-set tables. Check walks the ticked tables in list order and, through
 * needs(), tests each unticked table that refers to one for a first row, returning a warning at
 * the first hit. Clear repeats that check inside its transaction, empties SALESUM directly when
 * bill tables are involved, deletes the ticked tables one by one with step callbacks and commits
 * once, while QuickWrites turns forced writes off for a local file around it.
 */
#include "AccountInit.h"
#include "AccountSets.h"
#include "core/AppError.h"
#include <QUuid>

namespace AccountInit {
namespace {
// For each table, the tables whose rows refer to it or belong with it.
const QList<QPair<QString, QStringList>> &needs()
{
    // Keys are matched case-insensitively against Tables() names; referrer names are upper case
    // because Check compares them with BusinessTables() as they are.
    static const QList<QPair<QString, QStringList>> list = {
        {QStringLiteral("ZLEMPLOYEECLASS"), {QStringLiteral("ZLEMPLOYEE")}},
        {QStringLiteral("ZLEMPLOYEE"), {QStringLiteral("BUSBILL"), QStringLiteral("SKFKBILL")}},
        {QStringLiteral("ZLCUSTOMCLASS"), {QStringLiteral("ZLCUSTOM")}},
        {QStringLiteral("ZLCUSTOM"), {QStringLiteral("BUSBILL"), QStringLiteral("SKFKBILL")}},
        {QStringLiteral("ZLSPCLASS"), {QStringLiteral("ZLSPINFO")}},
        {QStringLiteral("ZLSPINFO"), {QStringLiteral("BUSBILL_2")}},
        {QStringLiteral("BUSBILL"), {QStringLiteral("BUSBILL_2"), QStringLiteral("SKFKBILL")}},
        {QStringLiteral("BUSBILL_2"), {QStringLiteral("BUSBILL"), QStringLiteral("SKFKBILL")}},
        {QStringLiteral("SKFKBILL"), {QStringLiteral("BUSBILL"), QStringLiteral("BUSBILL_2")}},
    };
    return list;
}

QString description(const QString &table)
{
    for (const Table &t : Tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t.description;
    return table;
}

void setForcedWrites(const QString &file, bool on)
{
    ConnectionParams p = AccountSets::LocalParams(file);
    p.forcedWrites = on ? 1 : 0;
    // A UUID in the connection name keeps it apart from any other open connection; the only work
    // done is attaching once with the parameter set.
    DbConnection c(QStringLiteral("writes-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    c.setParams(p);
    c.open();
    c.close();
}

// Forced writes off for one scope; on again and the file on the disk when it ends, however.
class QuickWrites
{
public:
    explicit QuickWrites(const QString &file) : m_file(file)
    {
        // An empty name means no local file: forced writes are left alone.
        if (!m_file.isEmpty())
            setForcedWrites(m_file, false);
    }
    ~QuickWrites()
    {
        if (m_file.isEmpty())
            return;
        // Errors are swallowed because a destructor that throws while Clear is unwinding would end
        // the program.
        try {
            setForcedWrites(m_file, true);
            AccountSets::SyncToDisk(m_file);
        } catch (const std::exception &) {
            // the next write still reaches the file; only the wait for the disk is left out
        }
    }
    QuickWrites(const QuickWrites &) = delete;
    QuickWrites &operator=(const QuickWrites &) = delete;

private:
    QString m_file;
};

bool isTicked(const QStringList &ticked, const QString &table) { return ticked.contains(table, Qt::CaseInsensitive); }

// Only names of the list reach the statements.
QString known(const QString &table)
{
    for (const Table &t : Tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return t.name.toUpper();
    throw AppError(QStringLiteral("无效的表名：%1").arg(table));
}
}

const QList<Table> &Tables()
{
    static const QList<Table> list = {
        {QStringLiteral("ZLTYPE"), QStringLiteral("清空基础类型表")},
        {QStringLiteral("ZlEmployeeClass"), QStringLiteral("清空职员类别表")},
        {QStringLiteral("ZlEmployee"), QStringLiteral("清空职员信息表")},
        {QStringLiteral("ZlCustomClass"), QStringLiteral("清空客户类别表")},
        {QStringLiteral("ZlCustom"), QStringLiteral("清空往来单位表")},
        {QStringLiteral("ZlSpClass"), QStringLiteral("清空商品类别表")},
        {QStringLiteral("ZlSpInfo"), QStringLiteral("清空商品资料表")},
        {QStringLiteral("BUSBILL"), QStringLiteral("清空销售送货单")},
        {QStringLiteral("BUSBILL_2"), QStringLiteral("清销售送货单明细")},
        {QStringLiteral("SKFKBILL"), QStringLiteral("清空收款单")},
    };
    return list;
}

QStringList BusinessTables() { return {QStringLiteral("BUSBILL"), QStringLiteral("BUSBILL_2"), QStringLiteral("SKFKBILL")}; }

QString Check(DbConnection &conn, const QStringList &ticked)
{
    for (const Table &t : Tables()) {
        if (!isTicked(ticked, t.name))
            continue;
        for (const auto &[table, referrers] : needs()) {
            if (table.compare(t.name, Qt::CaseInsensitive) != 0)
                continue;
            for (const QString &r : referrers) {
                if (isTicked(ticked, r))
                    continue;
                // FIRST 1 1 fetches at most one row, enough to learn whether the referrer is
                // empty.
                auto q = conn.exec(QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(known(r)));
                if (!q.next())
                    continue;
                // Both sides business tables, e.g. BUSBILL ticked with rows left in BUSBILL_2: the
                // joint message replaces the generic one.
                if (BusinessTables().contains(t.name.toUpper()) && BusinessTables().contains(r))
                    return QStringLiteral("销售送货单、送货单明细和收款单只能一起清空，请同时选中这三项。没有清除任何数据。");
                // Example: ZlCustom ticked and BUSBILL unticked but holding rows gives the message
                // naming both descriptions; only the first conflict found is reported.
                return QStringLiteral("%1时必须同时选中“%2”，那里还有引用它的数据。没有清除任何数据。").arg(t.description, description(r));
            }
        }
    }
    return QString();
}

void Clear(DbConnection &conn, const QStringList &ticked, const std::function<void(int, bool)> &step, int *failedAt,
           const QString &localFile)
{
    if (failedAt)
        *failedAt = -1;
    // Declared before tx so it is destroyed after it: forced writes come back only once the
    // transaction has ended, committed or not.
    QuickWrites quick(localFile);
    TransactionGuard tx(conn);
    const QString problem = Check(conn, ticked);
    if (!problem.isEmpty())
        throw AppError(problem);
    if (isTicked(ticked, QStringLiteral("BUSBILL")) || isTicked(ticked, QStringLiteral("BUSBILL_2"))) {
        // No bill line is left joined to a bill: the sales totals go at once, without the
        // bills' triggers writing a row per line.
        conn.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN I = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHSALESUM', 'OFF'); END"));
        conn.exec(QStringLiteral("DELETE FROM SALESUM"));
    }
    const QList<Table> &tables = Tables();
    // i is the position in Tables() counting unticked rows too, so step and failedAt index the
    // full list.
    for (int i = 0; i < tables.size(); ++i) {
        if (!isTicked(ticked, tables[i].name))
            continue;
        if (step)
            step(i, false);
        try {
            conn.exec(QStringLiteral("DELETE FROM %1").arg(known(tables[i].name)));
        } catch (...) {
            if (failedAt)
                *failedAt = i;
            throw;
        }
        if (step)
            step(i, true);
    }
    // Reached only when every delete succeeded; an exception before it leaves tx uncommitted.
    tx.commit();
}
}
