#pragma once
#include <QStringList>

class DbConnection;

// Change stamps: every write of a bill, a receipt or a base record (goods, customer, employee)
// moves the record's CHANGENO, so a save from a screen that read an older stamp can be refused
// instead of putting old values over another user's. Triggers move the stamps for every writer;
// a bill's stamp moves with its lines too, and not when only its printed mark is set.
namespace ChangeStamp {
inline const QString Column = QStringLiteral("CHANGENO");

// The stamp columns, "TABLE CHANGENO type" each.
QStringList Columns();
// Creates or replaces the triggers (inside the caller's transaction; the columns committed).
void CreateTriggers(DbConnection &conn);
// Adds the columns, each in a transaction of its own, then the triggers: a new account set.
void Install(DbConnection &conn);
}
