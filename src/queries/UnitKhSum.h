#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "按客户统计送货": the delivery bills of the period summed per customer.
class TfrmKhSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmKhSum(QWidget *parent = nullptr);
    void RefreshRecord() override;

protected:
    void FormShow() override;
};
