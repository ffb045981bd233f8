#pragma once
#include <QDateTime>
#include <QStringList>
#include <QVector>

class DbConnection;

// The record of who did what to delivery bills and receipts (table BILLLOG). Triggers write it
// inside the writing transaction for every writer (the program, a peer, the import, the SQL
// console): created, edited (header fields from what to what; the lines as they were before the
// edit), approved, withdrawn, deleted (with the whole content). Printing writes no table row of
// the bill, so the program records it itself (Printed).
//
// Operator and workstation come from the attachment's session values that the program sets
// (Identify); another writer is recorded as its database user.
namespace BillLog {
enum class Kind { Delivery, Receipt };

// "CREATE TABLE BILLLOG …" and its index.
QStringList TableStatements();
// Creates or replaces the procedures and triggers (the table committed), in the caller's transaction.
void CreateTriggers(DbConnection &conn);
// The table, then the triggers, each in transactions of their own: a new account set.
void Install(DbConnection &conn);

// Names the operator and this workstation to the record for every attachment of conn, also
// after it is reopened.
void Identify(DbConnection &conn, const QString &operatorName);

// Records that the bill was printed or exported, in the caller's transaction or one of its own.
void Printed(DbConnection &conn, Kind kind, const QString &billCode);

struct Entry
{
    QDateTime time;
    QString operatorName;
    QString station;
    QString action;  // 新建, 修改, 审核, 弃审, 打印, 删除
    QString summary; // one line for the grid
    QString details; // the whole text, one change a line
};
// The bill's record, oldest first, in Chinese. Entries of an earlier bill that had the same
// number and was deleted are included.
QVector<Entry> Entries(DbConnection &conn, Kind kind, const QString &billCode);
// Whether the record holds a deletion of the number.
bool WasDeleted(DbConnection &conn, Kind kind, const QString &billCode);
}
