#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPushButton;

// "找回密码": an operator who answers his hint question sets a new password.
class TfrmGetPassWord : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmGetPassWord(QWidget *parent = nullptr);

    QLineEdit *edtUserCode = nullptr;
    QLineEdit *edtWen = nullptr;
    QLineEdit *edtTi = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnClose = nullptr;

public slots:
    void edtUserCodeExit();
    void btnYesClick();

protected:
    bool FormKeyPress(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;
};
