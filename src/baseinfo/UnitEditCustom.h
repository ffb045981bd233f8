#pragma once
#include "forms/UnitBaseBaseInfoInput.h"
#include <QVariant>
#include <optional>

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
    // Credit limit: empty for none.
    QLineEdit *edtCredit;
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
    // The limit to store (null: none); nothing when the box does not hold one.
    std::optional<QVariant> CreditLimitValue() const;
    void Fill(Dataset &ds, bool adding);
};
