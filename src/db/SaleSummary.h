#pragma once
#include "DbConnection.h"
#include <QDate>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <functional>

// The per-goods sales totals of table SALESUM (salesum.sql): rows per day and per month, per
// approval state and goods texts as written on the bill lines, kept by triggers on the bills.
// Readers sum whatever rows there are; merging the rows written by postings (the fold) and
// checking the totals against the lines happen in the background (Keeper).
namespace SaleSummary {
// The goods texts of a bill line with their declared lengths and their column in SALESUM_LEN.
struct GoodsText
{
    const char *column;
    int size;
    const char *lengthColumn;
};
const QList<GoodsText> &Texts();

// The longest text of each goods column any bill line was written with, rounded up to tens,
// at least 10 and at most the declared length: read from the small table SALESUM_LEN.
QList<int> TextLengths(DbConnection &conn);

// The tables and their indexes; the table of the text lengths alone; the procedures and triggers
// (run after the tables are committed).
QStringList TableStatements();
QStringList LengthTableStatements();
QStringList CodeStatements();

// Puts the totals of every bill line into the table in place of what it held, a month at a time,
// and the text lengths into SALESUM_LEN (inside the caller's transaction).
void Fill(DbConnection &conn);
void FillLengths(DbConnection &conn);

// A day (level 1) or month (level 2, its first day) of the totals.
struct Key
{
    int level = 0;
    QDate date;
    bool operator==(const Key &o) const { return level == o.level && date == o.date; }
};

// The days and months holding rows not merged yet, the newest month first (its month row, then
// its days).
QList<Key> Unfolded(DbConnection &conn);

// Merges the rows of one day or month into one row per approval state and texts, in a
// transaction of its own, then reads the day's or month's rows once more so that the engine
// collects the merged-away rows here and not in a reader's way. Others may write meanwhile (rows
// not yet committed wait for the next merge); readers read the totals in a snapshot transaction,
// which sees a merge whole or not at all. Two merges of the same day at once: the second fails
// (DbError) and changes nothing. Returns the rows merged.
int FoldKey(DbConnection &conn, const Key &key);

// Merges every day and month with rows to merge, a day or month at a time; stops early when stop
// answers true. Failures of single days are left to the next time. Returns the rows merged.
int FoldAll(DbConnection &conn, const std::function<bool()> &stop = {});

// How many merges (FoldKey) this process has done, on any thread.
qint64 FoldCount();

// The months (first days) whose totals, per day or month and approval state, disagree with the
// bill lines (count, quantities, amounts and a checksum of the texts), read in one snapshot.
QList<QDate> DriftedMonths(DbConnection &conn);

// Fills the totals of the drifted months again from the lines, each month in a transaction of
// its own (a posting committed between a month's emptying and its filling is caught by a second
// look), and raises the kept text lengths where a line is longer. Returns the months repaired.
int Repair(DbConnection &conn);

// The rows of the period for a grouping per day (day rows) or per month or year (month rows for
// the whole months, day rows for the days before and after them):
// " (b.LVL = ... )" with the parameters it needs added to params.
QString PeriodRows(const QString &alias, bool perDay, const QDate &begin, const QDate &end, QVariantMap &params);

// The background worker of an open account set, on connections of its own at a low processor
// priority: first the check and repair of the totals, then a merge of what the postings wrote
// every `interval` seconds (or at once after wake()). The owner calls stop() before the
// database file is copied or replaced and before the program ends.
class Keeper : public QThread
{
public:
    explicit Keeper(const ConnectionParams &params, int interval = 30, QObject *parent = nullptr);
    ~Keeper() override;
    void wake();
    void stop();

protected:
    void run() override;

private:
    bool sleep();
    ConnectionParams m_params;
    int m_interval;
    QMutex m_mutex;
    QWaitCondition m_cond;
    bool m_woken = false;
};

// The keeper of the open account set, one per process: started after login; paused while the
// file is copied or replaced and while the totals are emptied (resumed only when a pause stopped
// one), stopped before the data module goes.
void StartKeeper(const ConnectionParams &params);
void PauseKeeper();
void ResumeKeeper();
void StopKeeper();
}
