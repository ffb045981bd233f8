/*
 * Declares a TfrmBase dialog that holds edtCode, edtPassword, the cbbOldWenTi and cbbNewWenTi
 * combo boxes with their edtOldDaan and edtNewDaan boxes, and btnYes and btnCancel.
 * PresetQuestions returns a static list of strings, and btnYesClick is a public slot.
 */
#pragma once
#include "forms/UnitBase.h"
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

// "修改当前操作员的密码提示问题".
class TfrmModWenTi : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmModWenTi(QWidget *parent = nullptr);

    // The hint questions the editing dialogs offer, in their order.
    static QStringList PresetQuestions();

    void FormShow();

    QLineEdit *edtCode = nullptr;
    QLineEdit *edtPassword = nullptr;
    QComboBox *cbbOldWenTi = nullptr;
    QLineEdit *edtOldDaan = nullptr;
    QComboBox *cbbNewWenTi = nullptr;
    QLineEdit *edtNewDaan = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnYesClick();

protected:
    void showEvent(QShowEvent *e) override;
};
