#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "客户应收款统计": per customer, the approved bills of the period not exactly settled.
class TfrmYsGetCount : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmYsGetCount(QWidget *parent = nullptr);
    void RefreshRecord() override;

protected:
    void FormShow() override;
};
