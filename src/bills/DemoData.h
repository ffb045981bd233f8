#pragma once
#include <functional>
#include <QString>

class DbConnection;

// Fills an account set with realistic goods, customers, employees, delivery bills with lines
// and receipts, for trying the program and for the benchmarks.
struct DemoOptions
{
    int goods = 200;
    int customers = 50;
    int employees = 8;
    int bills = 500;
    int days = 365;            // bills are spread over this many days up to today
    quint32 randomStart = 20261212;
};

struct DemoCounts { qint64 goods = 0, customers = 0, employees = 0, bills = 0, lines = 0, receipts = 0; };

// Writes in batches, each in its own transaction; progress gets a line now and then.
DemoCounts FillDemoData(DbConnection &conn, const DemoOptions &opt,
                        const std::function<void(const QString &)> &progress = {});
