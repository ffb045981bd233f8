#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class DbConnection;

// Creates a local account set: a copy of the template and a row in the register.
class TfrmAddDB : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmAddDB(DbConnection *registerCon, QWidget *parent = nullptr);

    QLineEdit *edtName;
    QPlainTextEdit *mmNote;
    QPushButton *btnYes, *btnClose;

public slots:
    void btnYesClick();

private:
    DbConnection *m_register;
};
