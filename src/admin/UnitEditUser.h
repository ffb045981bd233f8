#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "新增操作员" / "修改操作员": an operator is an employee with a password, a state and a hint
// question. Writes through the operator list Tdm::fdUser.
class TfrmEditUser : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Add = 0, Edit = 1 };
    explicit TfrmEditUser(QWidget *parent = nullptr);

    // Shows the dialog modally; true when the operator was saved.
    bool AddUser();
    bool EditUser(const QString &AUserCode);
    // The same without showing (the dialog's state for a new or an existing operator).
    void prepareAdd();
    bool prepareEdit(const QString &AUserCode);
    // A picked employee: his code becomes the new operator's code, his name the operator's name.
    void setEmployee(const QString &empCode, const QString &empName);
    // Validates and saves; true when saved (the dialog then closes).
    bool Save();

    static bool IsPasswordChar(QChar c);

    QString FCode;
    Mode Opt = Add;
    QLineEdit *edtEmp = nullptr;
    QToolButton *btnEmp = nullptr;
    QLineEdit *edtPwd1 = nullptr;
    QLineEdit *edtPwd2 = nullptr;
    QComboBox *cbbState = nullptr;
    QComboBox *cbbWen = nullptr;
    QLineEdit *edtTi = nullptr;
    QPlainTextEdit *mmNote = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnExit = nullptr;

public slots:
    void btnSaveClick();
    void btnEmpClick();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    bool CheckInput();
    bool InsertUser();
    bool UpdateUser();
};
