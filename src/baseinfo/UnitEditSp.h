#pragma once
#include "forms/UnitBaseBaseInfoInput.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// The goods input form: writes into the goods list's query (fdSpInfo).
class TfrmEditSp : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmEditSp(QWidget *parent = nullptr);

    void AddRecord() override;
    void EditRecord(const QString &ACode) override;

    QLineEdit *edtName, *edtSn, *cbbCls, *edtKG, *edtPinPai, *edtColor, *edtDW;
    QLineEdit *edtInPrice, *edtOutPrice, *edtOutPrice2, *edtOutPrice3, *edtRemark, *edtIMCode;
    QComboBox *cbbState;
    QPushButton *btnEditCode;

public slots:
    void btnEditCodeClick();
    void edtNameChange(const QString &text);

protected:
    bool CheckInput() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;

private:
    // Shows the current row of the list's query in the boxes.
    void LoadCurrentRow() override;
    void Fill(Dataset &ds, bool adding);
    // Picks a name from a type list into the box; closing without a choice keeps the box.
    void PickType(QLineEdit *box, int type);
};
