#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// The goods-level sales of a period: per day, month or year and per goods item as written on
// the bill lines, the quantity and amount delivered.
class TfrmSaleReport : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    enum Period { PerDay, PerMonth, PerYear };
    TfrmSaleReport(Period period, Dataset *query, QWidget *parent = nullptr);
    void RefreshRecord() override;

    // The period of a date column: the date, "yyyy-mm" or "yyyy".
    static QString PeriodColumn(Period period, const QString &date);

protected:
    void FormShow() override;

private:
    QString Statement(QVariantMap &params, bool fromTotals);
    Period m_period;
};

class TfrmDaySale : public TfrmSaleReport {
    Q_OBJECT
public:
    explicit TfrmDaySale(QWidget *parent = nullptr);
};

class TfrmMonthSale : public TfrmSaleReport {
    Q_OBJECT
public:
    explicit TfrmMonthSale(QWidget *parent = nullptr);
};

class TfrmYearSale : public TfrmSaleReport {
    Q_OBJECT
public:
    explicit TfrmYearSale(QWidget *parent = nullptr);
};
