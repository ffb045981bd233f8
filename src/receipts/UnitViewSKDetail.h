#pragma once
#include "forms/UnitBase.h"

class DbGrid;

// "查看送货单收款明细": every receipt bill of one delivery bill.
class TfrmViewSKDetail : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmViewSKDetail(QWidget *parent = nullptr);

    QString FBusBillCode;
    // Shows the receipts of the delivery bill modally.
    static void ShowFor(QWidget *parent, const QString &billCode);
    DbGrid *DBGrid;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
};
