#pragma once
#include "forms/UnitBase.h"

class DbGrid;
class QDateEdit;
class QPushButton;

// "近期价格比较": the prices a customer was charged for one goods item in a period.
class TfrmQueryPrice : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmQueryPrice(QWidget *parent = nullptr);

    // What the bill form does before showing it: loads this month's bills of the customer with
    // the goods item and sets sWhere.
    void LoadRecent(const QString &spCode, const QString &cusCode);

    QString sWhere;
    QString FstrPrice; // the chosen unit price before discount; empty if none
    QDateEdit *dt1, *dt2;
    QPushButton *btnQuery, *btnSelect;
    DbGrid *gdGrid;

public slots:
    void btnQueryClick();
    void btnSelectClick();
};
