#pragma once
#include "forms/UnitBaseDataLeftManager.h"
#include <functional>

class TfrmSXSKBill;

// "收款单管理": the receipt bills of the chosen period and their commands.
class TfrmSXSK : public TfrmBaseDataLeftManager
{
    Q_OBJECT
public:
    explicit TfrmSXSK(QWidget *parent = nullptr);

    void AddRecord() override;
    // "按客户收款": one payment spread over the customer's outstanding bills.
    void CusSKRecord();
    void EditRecord() override;
    void DelRecord() override;
    void ViewRecord() override;
    void RefreshRecord() override;
    void PrintRecord() override;
    void ConfirRecord() override;
    void CancelRecord() override;
    void SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                      const QString &AFieldValue, bool ALike, TBillState ABs) override;

    QToolButton *btnCusSK;

protected:
    void FormShow() override;

private:
    bool CurrentApproved() const;
    // "审核" and "去审" of the current receipt.
    void ChangeApproval(bool approve);
    void ReloadRows(const QString &code);
    // Opens the entry form on the list's captions; the rows follow what it stored.
    void OpenEntry(const std::function<void(TfrmSXSKBill &)> &open);
};
