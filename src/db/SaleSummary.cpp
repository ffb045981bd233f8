#include "SaleSummary.h"
#include "AccountSets.h"
#include <algorithm>

namespace SaleSummary {
namespace {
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
}

const QList<GoodsText> &Texts()
{
    static const QList<GoodsText> texts = {{"SPCODE", 50}, {"SPNAME", 500}, {"SPKG", 200},   {"SPDW", 100},
                                           {"SPPINPAI", 200}, {"SPCOLOR", 200}, {"SPSN", 100}};
    return texts;
}

QList<int> TextLengths(DbConnection &conn, const QString &table)
{
    QStringList longest;
    for (const GoodsText &t : Texts())
        longest << QStringLiteral("(SELECT FIRST 1 CHAR_LENGTH(%1) FROM %2 ORDER BY CHAR_LENGTH(%1) DESC)")
                       .arg(QLatin1String(t.column), table);
    DbQuery q = conn.exec(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(longest.join(QStringLiteral(", "))));
    q.next();
    QList<int> lengths;
    for (int i = 0; i < Texts().size(); ++i) {
        const int n = q.value(i).isNull() ? 0 : q.value(i).toInt();
        lengths << std::min(Texts()[i].size, std::max(10, (n + 9) / 10 * 10));
    }
    return lengths;
}

QStringList TableStatements() { return scriptPart(false); }
QStringList CodeStatements() { return scriptPart(true); }

void Fill(DbConnection &conn)
{
    conn.exec(QStringLiteral("DELETE FROM SALESUM"));
    DbQuery range = conn.exec(QStringLiteral("SELECT MIN(DDATE), MAX(DDATE) FROM BUSBILL"));
    range.next();
    if (range.value(0).isNull())
        return;
    const QDate first = range.value(0).toDate(), last = range.value(1).toDate();
    // Grouped on the texts cast to the longest any line holds: the sort carries short keys.
    const QList<int> lengths = TextLengths(conn, QStringLiteral("BUSBILL_2"));
    QStringList columns, cast, castSum;
    for (int i = 0; i < Texts().size(); ++i) {
        const QString c = QLatin1String(Texts()[i].column);
        columns << c;
        cast << QStringLiteral("CAST(b.%1 AS VARCHAR(%2))").arg(c).arg(lengths[i]);
        castSum << QStringLiteral("CAST(%1 AS VARCHAR(%2))").arg(c).arg(lengths[i]);
    }
    const QString positions = QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8, 9, 10");
    const QString into = QStringLiteral("INSERT INTO SALESUM (LVL, SDATE, ISSH, %1, SPQTY, SPMONEY, NQTY, NMONEY, NLINES, FOLD) ")
                             .arg(columns.join(QStringLiteral(", ")));
    const QString days = into
        + QStringLiteral("SELECT 1, a.DDATE, a.ISSH, %1, SUM(b.SPQTY), SUM(b.SPMONEY), COUNT(b.SPQTY), COUNT(b.SPMONEY), "
                         "COUNT(*), 0 FROM BUSBILL a JOIN BUSBILL_2 b ON a.BILLCODE = b.BILLCODE "
                         "WHERE a.DDATE BETWEEN :b AND :e GROUP BY %2")
              .arg(cast.join(QStringLiteral(", ")), positions);
    const QString months = into
        + QStringLiteral("SELECT 2, CAST(:b AS DATE), ISSH, %1, SUM(SPQTY), SUM(SPMONEY), SUM(NQTY), SUM(NMONEY), SUM(NLINES), 0 "
                         "FROM SALESUM WHERE LVL = 1 AND SDATE BETWEEN :b AND :e GROUP BY %2")
              .arg(castSum.join(QStringLiteral(", ")), positions);
    for (QDate m = monthStart(first); m <= last; m = m.addMonths(1)) {
        const QVariantMap p = {{QStringLiteral("b"), m}, {QStringLiteral("e"), m.addMonths(1).addDays(-1)}};
        conn.exec(days, p);
        conn.exec(months, p);
    }
}

int Fold(DbConnection &conn)
{
    try {
        DbQuery written = conn.exec(QStringLiteral("SELECT FIRST 1 1 FROM SALESUM WHERE FOLD IS NULL"));
        if (!written.next())
            return 0;
        TransactionGuard tx(conn);
        DbQuery folded = conn.exec(QStringLiteral("EXECUTE PROCEDURE SALESUM_FOLD"));
        const int n = folded.next() ? folded.value(0).toInt() : 0;
        tx.commit();
        return n;
    } catch (const std::exception &) {
        return 0;
    }
}

QString PeriodRows(const QString &alias, bool perDay, const QDate &begin, const QDate &end, QVariantMap &params)
{
    // Whole months from wholeBegin to the month starting at wholeEnd; an empty range when none.
    QDate wholeBegin = begin.day() == 1 ? begin : monthStart(begin).addMonths(1);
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
}
