#pragma once
#include "forms/UnitBaseBaseInfoInput.h"

class QLineEdit;

// One name of a small type list (ZLTYPE): added one after another, or changed.
class TfrmEditType : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmEditType(QWidget *parent = nullptr);

    // The list code, set before AddRecord.
    int FType = 0;
    QLineEdit *edtName;

    void AddRecord() override;
    void EditRecord(const QString &ACode) override;

protected:
    bool CheckInput() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;
};
