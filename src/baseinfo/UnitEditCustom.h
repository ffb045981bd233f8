#pragma once
#include "forms/UnitBaseBaseInfoInput.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The customer input form: writes into the customer list's query (fdZlCustom).
class TfrmEditCustom : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmEditCustom(QWidget *parent = nullptr);

    void AddRecord() override;
    void EditRecord(const QString &ACode) override;

    QLineEdit *edtName, *edtClass, *edtMan, *edtPhone, *edtFax, *edtEmail, *edtAddr, *edtUrl, *edtBank, *edtAcc,
        *edtTax, *edtRemark, *edtIMCode;
    QComboBox *cbbState, *cbbPrice;
    QPushButton *btnEditCode;

public slots:
    void btnEditCodeClick();
    void edtNameChange(const QString &text);

protected:
    bool CheckInput() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;

private:
    void LoadCurrentRow() override;
    void Fill(Dataset &ds, bool adding);
};
