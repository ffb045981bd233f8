#pragma once
#include "forms/UnitBaseBaseInfoInput.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// The employee input form: writes into the employee list's query (fdZlEmployee). The staff
// number stays editable when editing; a number another employee has is refused by the key.
class TfrmEditEmployee : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmEditEmployee(QWidget *parent = nullptr);

    void AddRecord() override;
    void EditRecord(const QString &ACode) override;

    QLineEdit *edtName, *edtClass, *edtPhone, *edtAddr, *edtIMCode;
    QComboBox *cbbSex, *cbbState;
    QDateEdit *dDate;
    QPlainTextEdit *mmNote;
    QCheckBox *btnDefault;

public slots:
    void edtNameChange(const QString &text);

protected:
    bool CheckInput() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;

private:
    void LoadCurrentRow() override;
    void Fill(Dataset &ds, bool adding);
    // Makes the employee the default handler of new bills when btnDefault is ticked.
    void StoreDefaultHandler();
    QString m_loadedCode; // the staff number the edited row had
};
