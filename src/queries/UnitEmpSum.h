#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "按经手人统计报表": the delivery bills of the period summed per handler.
class TfrmEmpSum : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmEmpSum(QWidget *parent = nullptr);
    void RefreshRecord() override;
};
