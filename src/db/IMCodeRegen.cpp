/*
 * Writes fresh input codes for every row loaded in a Dataset inside one TransactionGuard, so a
 * refused row rolls back every row written before it. Table and key names are spliced into the SQL
 * text and must therefore pass as plain identifiers. The values travel as bound parameters.
 */
#include "IMCodeRegen.h"
#include "baseinfo/InputCode.h"
#include "core/AppError.h"
#include "Dataset.h"
#include "DbConnection.h"
#include <QRegularExpression>

namespace {
QString identifier(const QString &name)
{
    // Letters, digits and underscores, not starting with a digit: "GOODS" passes, "GOODS;" throws.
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
    // An empty page returns before a connection is needed or a transaction begun.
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
    // Reached only if every row's update succeeded.
    tx.commit();
    return count;
}
