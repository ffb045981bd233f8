/*
 * Refreshes optimizer statistics for every non-system index inside one TransactionGuard. Returning
 * early on stop skips the commit, so the guard rolls everything back, including the timestamp.
 * Refresher runs the same work on its own thread over a private connection built from copied
 * parameters.
 */
#include "IndexStatistics.h"
#include "core/AppError.h"
#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <QtDebug>

namespace IndexStatistics {

void Recompute(DbConnection &conn, const std::function<bool()> &stop)
{
    TransactionGuard tx(conn);
    QStringList names;
    {
        // All names are read first and the query's scope is closed before any SET STATISTICS runs;
        // trimming drops the padding of the system table's fixed-width names.
        auto q = conn.exec(QStringLiteral("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        while (q.next())
            names << q.value(0).toString().trimmed();
    }
    for (const QString &name : std::as_const(names)) {
        if (stop && stop())
            return;
        // Embedded double quotes are doubled, so the name stays one quoted identifier.
        conn.exec(QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(QString(name).replace(QLatin1Char('"'), QLatin1String("\"\""))));
    }
    conn.exec(QStringLiteral("UPDATE LHSCHEMA SET STATSAT = CURRENT_TIMESTAMP WHERE ID = 1"));
    tx.commit();
}

bool Old(DbConnection &conn)
{
    auto q = conn.exec(QStringLiteral("SELECT STATSAT FROM LHSCHEMA WHERE ID = 1"));
    if (!q.next() || q.value(0).isNull())
        return true;
    // Older than 24 hours before now counts as old, as do a missing row or a null time.
    return q.value(0).toDateTime() < QDateTime::currentDateTime().addDays(-1);
}

Refresher::Refresher(const ConnectionParams &params, QObject *parent) : QThread(parent), m_params(params) {}

void Refresher::run()
{
    try {
        // A unique name per run, so it never clashes with another connection's name.
        DbConnection conn(QStringLiteral("statistics-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        conn.setParams(m_params);
        conn.open();
        Recompute(conn, [this] { return isInterruptionRequested(); });
    } catch (const std::exception &e) {
        // Only a faster query plan is lost; the next opening tries again.
        qWarning("index statistics: %s", e.what());
    }
}
}
