#pragma once
#include <QDate>
#include <QStringList>

// The ageing buckets of the receivables in days: 0 to d1, d1+1 to d2, d2+1 to d3 and over d3.
// Kept in SysSet.ini, section SysSet, key AgeDays ("30,60,90").
struct AgeBounds
{
    int d1 = 30, d2 = 60, d3 = 90;

    static constexpr int MaxDays = 9999;
    bool IsValid() const { return d1 >= 1 && d1 < d2 && d2 < d3 && d3 <= MaxDays; }
    // "0-30天", "31-60天", "61-90天", "90天以上".
    QStringList Titles() const;
    // The earliest bill date of each of the three younger buckets as of asOf.
    QDate Start(int bucket, const QDate &asOf) const;

    // The stored bounds; the defaults when the key is missing or unusable.
    static AgeBounds Load();
    // Raises AppError when the file cannot be written.
    void Save() const;
};
