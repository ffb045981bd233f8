#pragma once
#include "forms/UnitBase.h"

class Dataset;
class DbGrid;

// "单据选择（双击选择）": the approved delivery bills of one customer with money outstanding.
// The chosen bill is the current row of fdSelectBill; the caller closes the query.
class TfrmSelectBill : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSelectBill(QWidget *parent = nullptr);

    QString FstrCusCode; // the customer whose bills are offered
    bool FisSelect = false;
    DbGrid *DBGrid;

    // Opens q (fdSelectBill) on the customer's outstanding bills, newest first.
    static void OpenOutstanding(Dataset *q, const QString &cusCode, const QString &moneyFormat);

protected:
    void showEvent(QShowEvent *e) override;
    bool FormKeyPress(QKeyEvent *e) override;

private:
    void DBGridDblClick();
};
