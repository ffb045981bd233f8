#pragma once
#include "DbConnection.h"
#include <QDate>
#include <QList>
#include <QStringList>

// The per-goods sales totals of table SALESUM (salesum.sql): rows per day and per month, per
// approval state and goods texts as written on the bill lines, kept by triggers on the bills.
namespace SaleSummary {
// The goods texts of a bill line with their declared lengths.
struct GoodsText
{
    const char *column;
    int size;
};
const QList<GoodsText> &Texts();

// The longest text of each goods column in table (BUSBILL_2 or SALESUM), rounded up to tens
// and at most the declared length; read from the top of the tables' length indexes.
QList<int> TextLengths(DbConnection &conn, const QString &table);

// The table and its indexes; the procedures and triggers (run after the table is committed).
QStringList TableStatements();
QStringList CodeStatements();

// Puts the totals of every bill line into the table in place of what it held, a month at a time
// (inside the caller's transaction).
void Fill(DbConnection &conn);

// Merges the rows written by postings into one row per day or month and texts, in a transaction
// of its own. Others may write meanwhile (rows not yet committed wait for the next merge); those
// reading the totals do so in a snapshot transaction, which sees a merge whole or not at all (a
// read-committed statement running across the merge's commit could count rows twice). Two
// merges at once: the second fails and changes nothing. Returns the rows merged; failures are
// left to the next time.
int Fold(DbConnection &conn);

// The rows of the period for a grouping per day (day rows) or per month or year (month rows for
// the whole months, day rows for the days before and after them):
// " (b.LVL = ... )" with the parameters it needs added to params.
QString PeriodRows(const QString &alias, bool perDay, const QDate &begin, const QDate &end, QVariantMap &params);
}
