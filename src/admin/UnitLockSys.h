#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPushButton;

// "系统锁定": covers the program until the logged-in operator's password is typed, or the
// operator chooses to leave the program. Every other way of closing it is refused.
class TfrmLockSys : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString WrongText = QStringLiteral("当前用户密码错误，不能解锁，请输入正确的密码！");
    static inline const QString RefuseText = QStringLiteral("请输入正确的密码解锁。");

    explicit TfrmLockSys(QWidget *parent = nullptr);

    // 1 once the dialog may close.
    int FIfLocal = 0;
    // True when the operator chose "退出系统": the connection is closed, the program must end.
    bool FExitSystem = false;

    QLineEdit *edtPWD = nullptr;
    QPushButton *BitBtn1 = nullptr; // 解锁
    QPushButton *BitBtn2 = nullptr; // 退出系统

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    // Esc and every close request (the window manager's too, through closeEvent) end here.
    void reject() override;

private:
    bool PasswordIsRight(const QString &typed);
};
