#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "送货单利润统计": per approved bill, its receivable less the cost of its lines.
class TfrmBillLRSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmBillLRSum(QWidget *parent = nullptr);
    void RefreshRecord() override;
};
