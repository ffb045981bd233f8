#pragma once
#include "DbConnection.h"
#include <QThread>
#include <functional>

// Index selectivity for the optimizer. The indexes are made on the empty template, so their
// statistics say nothing about a filled set until recomputed: after every bulk write (demo data,
// imports, initialisation) and, through Refresher, when a set is opened a day after the last time.
namespace IndexStatistics {
// Recomputes every user index and stores the time in LHSCHEMA.STATSAT, in one transaction.
// stop is asked between indexes; when it answers true nothing is kept.
void Recompute(DbConnection &conn, const std::function<bool()> &stop = {});
// True when never recomputed or more than a day ago.
bool Old(DbConnection &conn);

// Recomputes on a connection of its own to the same database, off the user's way. The owner
// stops it with requestInterruption() and wait() before the program ends.
class Refresher : public QThread
{
    Q_OBJECT
public:
    explicit Refresher(const ConnectionParams &params, QObject *parent = nullptr);

protected:
    void run() override;

private:
    ConnectionParams m_params;
};
}
