#pragma once
#include "forms/UnitBaseQueryLeftManager.h"

// "送货明细对账单": every line of the delivery bills of the period with its bill's header.
class TfrmSXCHDetail : public TfrmBaseQueryLeftManager {
    Q_OBJECT
public:
    explicit TfrmSXCHDetail(QWidget *parent = nullptr);
    void RefreshRecord() override;
    void ViewRecord() override;

protected:
    void FormShow() override;
};
