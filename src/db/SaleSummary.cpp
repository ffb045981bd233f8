/*
 * Keeps the SALESUM sales totals in step with the bill lines of BUSBILL and BUSBILL_2. Fill builds
 * them a month at a time: day rows (level 1) come from the lines, and month rows (level 2) are
 * summed from those day rows. FoldKey merges the rows left unmerged (FOLD NULL) for one day or
 * month. scan compares both sides in one snapshot, and Repair refills each month that disagrees.
 * Keeper is a background thread that runs Repair until it succeeds once, then FoldAll every round,
 * and the module-level keeper, keeperParams and paused drive the Start, Pause, Resume and Stop
 * functions.
 */
#include "SaleSummary.h"
#include "AccountSets.h"
#include <QMap>
#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <atomic>
#include <set>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace SaleSummary {
namespace {
// Incremented by the Keeper thread and read by FoldCount from any thread, hence atomic.
std::atomic<qint64> foldCount{0};
Keeper *keeper = nullptr;
ConnectionParams keeperParams;
// Set only by PauseKeeper when it stopped a running keeper, so ResumeKeeper restarts with
// keeperParams just in that case.
bool paused = false;

// code=true gives the "CREATE OR ALTER" statements (procedures, triggers); false gives everything
// else, tables and indexes included.
QStringList scriptPart(bool code)
{
    QStringList out;
    for (const QString &s : AccountSets::ScriptStatements(AccountSets::Script(QStringLiteral("salesum.sql")))) {
        const bool isCode = s.startsWith(QLatin1String("CREATE OR ALTER"));
        if (isCode == code)
            out << s;
    }
    return out;
}

QDate monthStart(const QDate &d) { return QDate(d.year(), d.month(), 1); }

// With prefix "b." this gives "b.SPCODE, b.SPNAME, …" in Texts() order, the same order every cast
// list and GROUP BY position assumes.
QString columnList(const char *prefix = "")
{
    QStringList columns;
    for (const GoodsText &t : Texts())
        columns << QLatin1String(prefix) + QLatin1String(t.column);
    return columns.join(QStringLiteral(", "));
}

// One number of a line's goods texts, the same for the same texts (a checksum, not a key).
QString textSum(const char *prefix)
{
    QStringList parts;
    for (const GoodsText &t : Texts())
        parts << QStringLiteral("COALESCE(%1%2, '')").arg(QLatin1String(prefix), QLatin1String(t.column));
    return QStringLiteral("MOD(HASH(%1), 1000003)").arg(parts.join(QStringLiteral(" || '|' || ")));
}

// Lines, lines with a quantity, lines with an amount, quantity and amount in ten-thousandths,
// the text checksum.
using Sums = std::array<qint64, 6>;

// For example, level 1, a day and ISSH true give "1|<ISO day>|1", and a null ISSH gives "-". scan
// parses the middle section back to find the month.
QString groupKey(int level, const QDate &date, const QVariant &approved)
{
    return QStringLiteral("%1|%2|%3")
        .arg(level)
        .arg(date.toString(Qt::ISODate), approved.isNull() ? QStringLiteral("-") : approved.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
}

// Adds six consecutive columns starting at `first`; a new key starts at zeros because QMap inserts
// a value-initialised array.
void addTo(QMap<QString, Sums> &map, const QString &key, const DbQuery &q, int first)
{
    Sums &s = map[key];
    for (int i = 0; i < 6; ++i)
        s[i] += q.value(first + i).toLongLong();
}

struct Scan
{
    QList<QDate> drifted;
    QList<int> lineLengths;
};

// Both sides in one snapshot: postings committed meanwhile are on neither.
Scan scan(DbConnection &conn)
{
    Scan out;
    QMap<QString, Sums> lines, totals;
    QStringList longest;
    for (const GoodsText &t : Texts())
        longest << QStringLiteral("MAX(CHAR_LENGTH(b.%1))").arg(QLatin1String(t.column));
    TransactionGuard tx(conn, TransactionGuard::Snapshot);
    DbQuery l = conn.exec(QStringLiteral("SELECT a.DDATE, a.ISSH, COUNT(*), COUNT(b.SPQTY), COUNT(b.SPMONEY), "
                                         "CAST(COALESCE(SUM(b.SPQTY), 0) * 10000 AS BIGINT), "
                                         "CAST(COALESCE(SUM(b.SPMONEY), 0) * 10000 AS BIGINT), SUM(%1), %2 "
                                         "FROM BUSBILL a JOIN BUSBILL_2 b ON a.BILLCODE = b.BILLCODE "
                                         "WHERE a.DDATE IS NOT NULL GROUP BY a.DDATE, a.ISSH")
                              .arg(textSum("b."), longest.join(QStringLiteral(", "))));
    // Result columns 0–1 are DDATE and ISSH, 2–7 are the six sums, and 8 onward are the longest
    // text lengths in Texts() order.
    QList<int> lengths(Texts().size(), 0);
    while (l.next()) {
        const QDate d = l.value(0).toDate();
        addTo(lines, groupKey(1, d, l.value(1)), l, 2);
        addTo(lines, groupKey(2, monthStart(d), l.value(1)), l, 2);
        for (int i = 0; i < lengths.size(); ++i)
            lengths[i] = std::max(lengths[i], l.value(8 + i).toInt());
    }
    // Lines of no bill count nowhere; their texts still take part in the lengths.
    DbQuery loose = conn.exec(QStringLiteral("SELECT %1 FROM BUSBILL_2 b WHERE NOT EXISTS "
                                             "(SELECT 1 FROM BUSBILL a WHERE a.BILLCODE = b.BILLCODE AND a.DDATE IS NOT NULL)")
                                  .arg(longest.join(QStringLiteral(", "))));
    if (loose.next())
        for (int i = 0; i < lengths.size(); ++i)
            lengths[i] = std::max(lengths[i], loose.value(i).toInt());
    // Columns 0–2 are LVL, SDATE and ISSH, and the six sums start at 3. NQTY and NMONEY are counts
    // of lines with a quantity or amount, matching COUNT(b.SPQTY) and COUNT(b.SPMONEY) above.
    DbQuery t = conn.exec(QStringLiteral("SELECT LVL, SDATE, ISSH, SUM(NLINES), SUM(NQTY), SUM(NMONEY), "
                                         "CAST(COALESCE(SUM(SPQTY), 0) * 10000 AS BIGINT), "
                                         "CAST(COALESCE(SUM(SPMONEY), 0) * 10000 AS BIGINT), SUM(NLINES * %1) "
                                         "FROM SALESUM GROUP BY LVL, SDATE, ISSH")
                              .arg(textSum("")));
    while (t.next())
        addTo(totals, groupKey(t.value(0).toInt(), t.value(1).toDate(), t.value(2)), t, 3);
    tx.commit();
    std::set<QDate> months;
    const Sums none{};
    // Both maps are walked, so a key present on one side only is compared against zeros and still
    // counts as drift.
    for (const QMap<QString, Sums> *side : {&lines, &totals})
        for (auto it = side->cbegin(); it != side->cend(); ++it)
            if (lines.value(it.key(), none) != totals.value(it.key(), none))
                months.insert(monthStart(QDate::fromString(it.key().section(QLatin1Char('|'), 1, 1), Qt::ISODate)));
    out.drifted = QList<QDate>(months.begin(), months.end());
    out.lineLengths = lengths;
    return out;
}

// The totals of one month's lines as merged rows (the caller removed what the month held).
void fillMonth(DbConnection &conn, const QDate &month, const QList<int> &lengths)
{
    // Level 1 rows come from the month's lines; the level 2 insert then sums those level 1 rows,
    // which are visible because they are in the same transaction. FOLD 0 marks rows as merged.
    QStringList columns, cast, castSum;
    for (int i = 0; i < Texts().size(); ++i) {
        const QString c = QLatin1String(Texts()[i].column);
        columns << c;
        cast << QStringLiteral("CAST(b.%1 AS VARCHAR(%2))").arg(c).arg(lengths[i]);
        castSum << QStringLiteral("CAST(%1 AS VARCHAR(%2))").arg(c).arg(lengths[i]);
    }
    // Grouped on the texts cast to the longest any line holds: the sort carries short keys.
    const QString positions = QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
    const QString into = QStringLiteral("INSERT INTO SALESUM (LVL, SDATE, ISSH, %1, SPQTY, SPMONEY, NQTY, NMONEY, NLINES, FOLD) ")
                             .arg(columns.join(QStringLiteral(", ")));
    // e is the month's last day: one month on from the first, minus one day.
    const QVariantMap p = {{QStringLiteral("b"), month}, {QStringLiteral("e"), month.addMonths(1).addDays(-1)}};
    conn.exec(into
                  + QStringLiteral("SELECT 1, a.DDATE, a.ISSH, %1, SUM(b.SPQTY), SUM(b.SPMONEY), COUNT(b.SPQTY), COUNT(b.SPMONEY), "
                                   "COUNT(*), 0 FROM BUSBILL a JOIN BUSBILL_2 b ON a.BILLCODE = b.BILLCODE "
                                   "WHERE a.DDATE BETWEEN :b AND :e GROUP BY %2")
                        .arg(cast.join(QStringLiteral(", ")), positions),
              p);
    conn.exec(into
                  + QStringLiteral("SELECT 2, CAST(:b AS DATE), ISSH, %1, SUM(SPQTY), SUM(SPMONEY), SUM(NQTY), SUM(NMONEY), SUM(NLINES), 0 "
                                   "FROM SALESUM WHERE LVL = 1 AND SDATE BETWEEN :b AND :e GROUP BY %2")
                        .arg(castSum.join(QStringLiteral(", ")), positions),
              p);
}
} // namespace

// The order here fixes the order of every length list and cast list in this file; size caps the
// lengths TextLengths and Repair choose.
const QList<GoodsText> &Texts()
{
    static const QList<GoodsText> texts = {{"SPCODE", 50, "LCODE"},     {"SPNAME", 500, "LNAME"},   {"SPKG", 200, "LKG"},
                                           {"SPDW", 100, "LDW"},        {"SPPINPAI", 200, "LPINPAI"}, {"SPCOLOR", 200, "LCOLOR"},
                                           {"SPSN", 100, "LSN"}};
    return texts;
}

// SALESUM_LEN may hold several rows (Repair adds one), so MAX takes the highest. Examples: 37
// gives 40, null or 0 gives 10, and 480 on SPCODE gives its cap of 50.
QList<int> TextLengths(DbConnection &conn)
{
    QStringList longest;
    for (const GoodsText &t : Texts())
        longest << QStringLiteral("MAX(%1)").arg(QLatin1String(t.lengthColumn));
    DbQuery q = conn.exec(QStringLiteral("SELECT %1 FROM SALESUM_LEN").arg(longest.join(QStringLiteral(", "))));
    q.next();
    QList<int> lengths;
    for (int i = 0; i < Texts().size(); ++i) {
        const int n = q.value(i).isNull() ? 0 : q.value(i).toInt();
        lengths << std::min(Texts()[i].size, std::max(10, (n + 9) / 10 * 10));
    }
    return lengths;
}

QStringList TableStatements() { return scriptPart(false); }

// Keeps only the CREATE TABLE statement of SALESUM_LEN, matched by its exact prefix.
QStringList LengthTableStatements()
{
    QStringList out;
    for (const QString &s : TableStatements())
        if (s.startsWith(QLatin1String("CREATE TABLE SALESUM_LEN ")))
            out << s;
    return out;
}

QStringList CodeStatements() { return scriptPart(true); }

// Replaces the single row with each column's longest text rounded up to tens by integer division,
// e.g. 37 gives (37+9)/10*10 = 40. With no lines, MAX is null and COALESCE stores 0.
void FillLengths(DbConnection &conn)
{
    QStringList longest, columns;
    for (const GoodsText &t : Texts()) {
        longest << QStringLiteral("COALESCE((MAX(CHAR_LENGTH(%1)) + 9) / 10 * 10, 0)").arg(QLatin1String(t.column));
        columns << QLatin1String(t.lengthColumn);
    }
    conn.exec(QStringLiteral("DELETE FROM SALESUM_LEN"));
    conn.exec(QStringLiteral("INSERT INTO SALESUM_LEN (%1) SELECT %2 FROM BUSBILL_2")
                  .arg(columns.join(QStringLiteral(", ")), longest.join(QStringLiteral(", "))));
}

// The lengths go in first because TextLengths reads them for the casts. With no bill dates, the
// table is just left empty.
void Fill(DbConnection &conn)
{
    FillLengths(conn);
    conn.exec(QStringLiteral("DELETE FROM SALESUM"));
    DbQuery range = conn.exec(QStringLiteral("SELECT MIN(DDATE), MAX(DDATE) FROM BUSBILL"));
    range.next();
    if (range.value(0).isNull())
        return;
    const QDate first = range.value(0).toDate(), last = range.value(1).toDate();
    const QList<int> lengths = TextLengths(conn);
    // m is always a month's first day, so the last month is reached while m <= last.
    for (QDate m = monthStart(first); m <= last; m = m.addMonths(1))
        fillMonth(conn, m, lengths);
}

// Sorted newest month first; within a month, the month row comes before its days, and days run
// newest first.
QList<Key> Unfolded(DbConnection &conn)
{
    QList<Key> keys;
    DbQuery q = conn.exec(QStringLiteral("SELECT DISTINCT LVL, SDATE FROM SALESUM WHERE FOLD IS NULL"));
    while (q.next())
        keys.append({q.value(0).toInt(), q.value(1).toDate()});
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        const QDate ma = monthStart(a.date), mb = monthStart(b.date);
        if (ma != mb)
            return ma > mb;
        if (a.level != b.level)
            return a.level > b.level;
        return a.date > b.date;
    });
    return keys;
}

int FoldKey(DbConnection &conn, const Key &key)
{
    const QVariantMap p = {{QStringLiteral("l"), key.level}, {QStringLiteral("d"), key.date}};
    int n = 0;
    {
        TransactionGuard tx(conn);
        // Claims the unmerged rows by stamping them with this transaction's number; n counts only
        // these, and n = 0 leaves the day untouched.
        n = conn.exec(QStringLiteral("UPDATE SALESUM SET FOLD = CURRENT_TRANSACTION WHERE LVL = :l AND SDATE = :d AND FOLD IS NULL"), p)
                .numRowsAffected();
        if (n > 0) {
            // The rows already merged are stamped too, so they are summed into the one new row per
            // group.
            conn.exec(QStringLiteral("UPDATE SALESUM SET FOLD = CURRENT_TRANSACTION WHERE LVL = :l AND SDATE = :d AND FOLD = 0"), p);
            // Grouped on the texts cast to the longest any line was written with (their lengths
            // are committed with the rows taken): the sort carries short keys.
            const QList<int> lengths = TextLengths(conn);
            QStringList cast;
            for (int i = 0; i < Texts().size(); ++i)
                cast << QStringLiteral("CAST(%1 AS VARCHAR(%2))").arg(QLatin1String(Texts()[i].column)).arg(lengths[i]);
            // A group whose three counts sum to zero is not stored, such as a line written by one
            // posting and removed by a later one.
            conn.exec(QStringLiteral("INSERT INTO SALESUM (LVL, SDATE, ISSH, %1, SPQTY, SPMONEY, NQTY, NMONEY, NLINES, FOLD) "
                                     "SELECT CAST(:l AS SMALLINT), CAST(:d AS DATE), ISSH, %2, SUM(SPQTY), SUM(SPMONEY), SUM(NQTY), "
                                     "SUM(NMONEY), SUM(NLINES), 0 FROM SALESUM WHERE LVL = :l AND SDATE = :d "
                                     "AND FOLD = CURRENT_TRANSACTION GROUP BY 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 "
                                     "HAVING SUM(NLINES) <> 0 OR SUM(NQTY) <> 0 OR SUM(NMONEY) <> 0")
                          .arg(columnList(), cast.join(QStringLiteral(", "))),
                      p);
            conn.exec(QStringLiteral("DELETE FROM SALESUM WHERE LVL = :l AND SDATE = :d AND FOLD = CURRENT_TRANSACTION"), p);
        }
        tx.commit();
    }
    // Counted after every commit, whether or not rows were merged.
    ++foldCount;
    // The merged-away rows are garbage now: visiting them has the engine collect them, with their
    // index entries, here rather than in the next reader of the day.
    conn.exec(QStringLiteral("SELECT COUNT(*) FROM SALESUM WHERE LVL = :l AND SDATE = :d"), p);
    return n;
}

// The key list is read once; rows written after that wait for the next call. Exceptions other than
// DbError propagate.
int FoldAll(DbConnection &conn, const std::function<bool()> &stop)
{
    int total = 0;
    for (const Key &k : Unfolded(conn)) {
        if (stop && stop())
            break;
        try {
            total += FoldKey(conn, k);
        } catch (const DbError &) {
            // another merge or a repair holds the rows: the next round takes the day
        }
    }
    return total;
}

qint64 FoldCount() { return foldCount.load(); }

QList<QDate> DriftedMonths(DbConnection &conn) { return scan(conn).drifted; }

int Repair(DbConnection &conn)
{
    int repaired = 0;
    // A posting committed between a month's emptying and its filling would count twice: the
    // next pass finds that month again.
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass rescans, so a month refilled while a posting committed shows up again in the
        // next pass, for at most 3 passes.
        const Scan found = scan(conn);
        const QList<int> kept = TextLengths(conn);
        bool shorter = false;
        QList<int> lengths;
        for (int i = 0; i < kept.size(); ++i) {
            // For example, a kept length of 40 and a longest line of 43 give need 50, so a row of
            // 50 is inserted. TextLengths then returns the MAX over rows, and the new length is
            // used for the refill below.
            const int need = std::min(Texts()[i].size, (found.lineLengths[i] + 9) / 10 * 10);
            shorter = shorter || need > kept[i];
            lengths << std::max(need, kept[i]);
        }
        if (shorter) {
            QStringList columns, values;
            for (int i = 0; i < Texts().size(); ++i) {
                columns << QLatin1String(Texts()[i].lengthColumn);
                values << QString::number(lengths[i]);
            }
            TransactionGuard tx(conn);
            // This insert sits outside the per-month try, so its DbError leaves Repair.
            conn.exec(QStringLiteral("INSERT INTO SALESUM_LEN (%1) VALUES (%2)")
                          .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
            tx.commit();
        }
        if (found.drifted.isEmpty())
            break;
        for (const QDate &m : found.drifted) {
            try {
                TransactionGuard tx(conn);
                conn.exec(QStringLiteral("DELETE FROM SALESUM WHERE (LVL = 1 AND SDATE BETWEEN :b AND :e) OR (LVL = 2 AND SDATE = :b)"),
                          {{QStringLiteral("b"), m}, {QStringLiteral("e"), m.addMonths(1).addDays(-1)}});
                fillMonth(conn, m, lengths);
                tx.commit();
                // Counted only in pass 0, so a month found again in a later pass is not counted
                // twice.
                if (pass == 0)
                    ++repaired;
            } catch (const DbError &e) {
                qWarning("sales totals of %s not repaired: %s", qPrintable(m.toString(Qt::ISODate)), e.what());
            }
        }
    }
    return repaired;
}

// Example: begin on the 15th of one month and end on the last day of the second month after it.
// The month rows cover the two whole months, the day rows cover the 15th to that first month's
// end, and tBegin falls after end, leaving the tail empty. With perDay, or with no whole month,
// the month range is empty and the day rows cover begin to end.
QString PeriodRows(const QString &alias, bool perDay, const QDate &begin, const QDate &end, QVariantMap &params)
{
    // Whole months from wholeBegin to the month starting at wholeEnd; an empty range when none.
    QDate wholeBegin = begin.day() == 1 ? begin : monthStart(begin).addMonths(1);
    // end.addDays(1).day() == 1 means end is its month's last day, so end's own month is whole.
    QDate wholeEnd = end.addDays(1).day() == 1 ? monthStart(end) : monthStart(end).addMonths(-1);
    if (perDay || wholeBegin > wholeEnd) {
        wholeBegin = end.addDays(1);
        wholeEnd = end;
    }
    params.insert(QStringLiteral("sBegin"), begin);
    params.insert(QStringLiteral("sEnd"), end);
    params.insert(QStringLiteral("mBegin"), wholeBegin);
    params.insert(QStringLiteral("mEnd"), wholeEnd);
    params.insert(QStringLiteral("hEnd"), std::min(wholeBegin.addDays(-1), end));
    params.insert(QStringLiteral("tBegin"), std::max(wholeEnd.addMonths(1), wholeBegin));
    return QStringLiteral(" ((%1.LVL = 2 AND %1.SDATE BETWEEN :mBegin AND :mEnd) OR (%1.LVL = 1 AND %1.SDATE BETWEEN :sBegin AND :hEnd) "
                          "OR (%1.LVL = 1 AND %1.SDATE BETWEEN :tBegin AND :sEnd))")
        .arg(alias);
}

Keeper::Keeper(const ConnectionParams &params, int interval, QObject *parent)
    : QThread(parent), m_params(params), m_interval(interval)
{
}

Keeper::~Keeper() { stop(); }

// The flag is kept under the mutex, so a wake arriving while run is folding is not lost: the next
// sleep returns at once.
void Keeper::wake()
{
    QMutexLocker lock(&m_mutex);
    m_woken = true;
    m_cond.wakeAll();
}

// Interruption is requested before waking, so sleep returns false and run ends; wait() then blocks
// until it has.
void Keeper::stop()
{
    requestInterruption();
    wake();
    wait();
}

// False when asked to stop.
bool Keeper::sleep()
{
    QMutexLocker lock(&m_mutex);
    if (!m_woken && !isInterruptionRequested())
        m_cond.wait(&m_mutex, QDeadlineTimer(qint64(m_interval) * 1000));
    m_woken = false;
    return !isInterruptionRequested();
}

void Keeper::run()
{
#ifdef Q_OS_LINUX
    // Behind the user's own work for the processor (this thread only).
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#endif
    // The this pointer makes the connection name distinct per Keeper instance.
    const QString name = QStringLiteral("salesum-%1").arg(quintptr(this), 0, 16);
    bool checked = false;
    do {
        try {
            // A connection per round: nothing stays attached while idle.
            DbConnection conn(name);
            conn.setParams(m_params);
            // A one-second lock wait makes a day held by a posting fail fast in FoldKey; FoldAll
            // skips it and the next round retries.
            conn.setLockTimeout(1);
            conn.open();
            if (!checked) {
                const int repaired = Repair(conn);
                if (repaired > 0)
                    qWarning("sales totals: %d months filled again from the bill lines", repaired);
                // Set only after Repair returns, so a round that throws repeats the check.
                checked = true;
            }
            FoldAll(conn, [this] { return isInterruptionRequested(); });
            conn.close();
        } catch (const std::exception &e) {
            // The reports stay right (they sum unmerged rows too); the next round tries again.
            qWarning("sales totals: %s", e.what());
        }
    } while (sleep());
}

void StartKeeper(const ConnectionParams &params)
{
    // Does nothing while a keeper exists or when no database is named.
    if (keeper || params.database.isEmpty())
        return;
    keeperParams = params;
    paused = false;
    keeper = new Keeper(params);
    keeper->start();
}

void StopKeeper()
{
    // Deleting a null keeper does nothing; clearing paused stops a later ResumeKeeper from
    // restarting it.
    delete keeper; // stops and waits
    keeper = nullptr;
    paused = false;
}

void PauseKeeper()
{
    const bool running = keeper != nullptr;
    StopKeeper();
    paused = running;
}

void ResumeKeeper()
{
    if (paused)
        StartKeeper(keeperParams);
}
}
