#pragma once
#include "forms/UnitBaseQueryLeftManager.h"
#include "UnitSaleReport.h"

// The bill-level sales of a period: per day, month or year, the totals of the delivery bills.
class TfrmSaleBillReport : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    TfrmSaleBillReport(TfrmSaleReport::Period period, Dataset *query, QWidget *parent = nullptr);
    void RefreshRecord() override;

private:
    TfrmSaleReport::Period m_period;
};

class TfrmDaySaleBill : public TfrmSaleBillReport {
    Q_OBJECT
public:
    explicit TfrmDaySaleBill(QWidget *parent = nullptr);
};

class TfrmMonthSaleBill : public TfrmSaleBillReport {
    Q_OBJECT
public:
    explicit TfrmMonthSaleBill(QWidget *parent = nullptr);
};

class TfrmYearSaleBill : public TfrmSaleBillReport {
    Q_OBJECT
public:
    explicit TfrmYearSaleBill(QWidget *parent = nullptr);
};
