#pragma once
#include "DbConnection.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Emptying chosen tables of an account set ("系统初始化"). Bills, their lines and receipts are
// emptied only together, and a base table only with every table that refers to it, so that no
// row is left pointing at nothing.
namespace AccountInit {
struct Table
{
    QString name;        // as the list shows it
    QString description; // "表名描述"
};
// The tables in the order of the list (and of the deletions).
const QList<Table> &Tables();
// The business tables: delivery bills, their lines, receipts.
QStringList BusinessTables();

// Empty when the ticked tables may be emptied together, else the warning to show. A table that
// refers to a ticked one must be ticked too, unless it holds no rows.
QString Check(DbConnection &conn, const QStringList &ticked);

// Empties the ticked tables in list order in one transaction, after checking them again inside
// it: all or nothing. step(index in Tables(), finished) before and after each table. Raises
// AppError (with the index of the failing table in failedAt when given).
// With localFile (a local set, backed up just before), the engine does not wait for the disk at
// every page while emptying: forced writes are off for the transaction, back on afterwards and
// the file flushed.
void Clear(DbConnection &conn, const QStringList &ticked, const std::function<void(int, bool)> &step = {},
           int *failedAt = nullptr, const QString &localFile = QString());
}
