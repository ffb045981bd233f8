#include "IMCodeRegen.h"
#include "baseinfo/InputCode.h"
#include "core/AppError.h"
#include "Dataset.h"
#include "DbConnection.h"
#include <QRegularExpression>

namespace {
QString identifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw AppError(QStringLiteral("无效的名称：%1").arg(name));
    return name;
}
}

int RegenerateIMCodes(Dataset *rows, const QString &table, const QString &nameField, const QString &keyField)
{
    const int nameCol = rows->fieldIndex(nameField);
    const int keyCol = rows->fieldIndex(keyField);
    if (nameCol < 0 || keyCol < 0)
        throw AppError(QStringLiteral("数据集 %1 没有字段 %2 或 %3").arg(rows->objectName(), nameField, keyField));
    const QString sql = QStringLiteral("UPDATE %1 SET IMCODE=:c, IMCODE2=:c2 WHERE %2=:k").arg(identifier(table), identifier(keyField));
    const int count = rows->recordCount();
    if (count == 0)
        return 0;
    DbConnection *conn = rows->connection();
    if (!conn)
        throw AppError(QStringLiteral("数据集没有连接"));
    TransactionGuard tx(*conn);
    // One prepared statement, executed for every row.
    for (int r = 0; r < count; ++r) {
        const QString name = rows->value(r, nameCol).toString();
        const QString code = GetIMCode(name).trimmed();
        conn->exec(sql, {{QStringLiteral("c"), code},
                         {QStringLiteral("c2"), IMCode2Value(name, code)},
                         {QStringLiteral("k"), rows->value(r, keyCol).toString().trimmed()}});
    }
    tx.commit();
    return count;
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
