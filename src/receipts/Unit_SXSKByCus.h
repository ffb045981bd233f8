#pragma once
#include "ReceiptAllocation.h"
#include "forms/UnitBaseBaseInfoInput.h"

class QDateEdit;
class QLabel;
class QTableWidget;

// "按客户收款": one payment of a customer, spread over the customer's outstanding approved bills
// oldest first; each bill's part can be changed before one approved receipt per bill is stored.
class TfrmSXSKByCus : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmSXSKByCus(QWidget *parent = nullptr);
    // Shows the form; true when receipts were stored.
    bool Execute();

    enum Column { colBill, colDate, colYs, colGeted, colNoGet, colMoney };

    QDateEdit *dDate;
    QLineEdit *edtEmp, *edtCustom, *edtMoney, *edtNote;
    QPushButton *btnSpread;
    QTableWidget *gridBills;
    QLabel *lbSum;
    bool FStored = false;

public slots:
    void btnSpreadClick();
    void btnSaveClick();

protected:
    QString UnsavedQuestion() const override { return QStringLiteral("单据已修改，是否保存？"); }
    bool SaveChanges() override;
    bool FormKeyPress(QKeyEvent *e) override;

private:
    void PickEmp();
    void PickCustom();
    // Reads the customer's outstanding bills again and spreads the typed amount over them.
    void LoadBills();
    // Spreads the typed amount oldest first; false after a warning.
    bool Spread();
    void ShowBills();
    void ShowSum();
    // The amount typed, or nothing after a warning.
    std::optional<Money> TypedAmount();
    QString CusCode() const;

    QList<BillShare> m_bills;
    bool m_filling = false;
};
