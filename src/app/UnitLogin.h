/*
 * Declares the login dialog. CanLogin tells whether the last showing ended in a verified login,
 * and FormShow resets that state and the name list each time the dialog is shown.
 */
#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "系统登陆": the operator chooses his name and types his password.
class TfrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    bool CanLogin() const { return FCanLogin; }
    void FormShow();

    QComboBox *cbbName = nullptr;
    QLineEdit *edtPassWord = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;

public slots:
    void btnLoginClick();
    void BitBtn2Click();
    void Label2Click();
    void cbbNameDropDown();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    bool FCanLogin = false;
};
