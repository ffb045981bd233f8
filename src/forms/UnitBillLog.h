#pragma once
#include "db/BillLog.h"
#include "forms/UnitBase.h"

class DbConnection;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "操作记录": who created, changed, approved, withdrew, printed or deleted a bill, and when and
// where, for the bill it opens with or any number typed into its box (a deleted bill too).
class TfrmBillLog : public TfrmBase
{
    Q_OBJECT
public:
    TfrmBillLog(DbConnection &conn, BillLog::Kind kind, const QString &billCode, QWidget *parent = nullptr);

    // Opens the dialog modally on the bill's record.
    static void ShowLog(QWidget *parent, DbConnection &conn, BillLog::Kind kind, const QString &billCode);

    QLineEdit *edtBillCode;
    QPushButton *btnFind, *btnClose;
    QTableWidget *gdLog;
    QPlainTextEdit *mmDetail;
    QLabel *lbState;

public slots:
    // Reads the record of the number in the box; a failure is shown as a message.
    void btnFindClick();

private:
    void showDetail();

    DbConnection &m_conn;
    BillLog::Kind m_kind;
    QVector<BillLog::Entry> m_entries;
};
