/*
 * Declares the dialog in which the logged-in operator changes his own password; its fields are
 * public and the save slot does the work.
 */
#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPushButton;

// "修改当前用户密码": the logged-in operator changes his own password.
class TfrmModPWD : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmModPWD(QWidget *parent = nullptr);

    QLineEdit *edtCurUser = nullptr;
    QLineEdit *edtOldPWD = nullptr;
    QLineEdit *edtNewPWD = nullptr;
    QLineEdit *edtNewPWD2 = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void btnSaveClick();
};
