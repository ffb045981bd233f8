#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "商品利润明细": per line of the approved bills, its amount less its cost.
class TfrmSpLR : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmSpLR(QWidget *parent = nullptr);
    void RefreshRecord() override;

protected:
    void FormShow() override;
};
