#pragma once
#include "forms/UnitBaseBaseInfoInput.h"

class DbGrid;
class QDateEdit;
struct Receipt;

// "销售收款单": one receipt against one outstanding delivery bill of the chosen customer.
class TfrmSXSKBill : public TfrmBaseBaseInfoInput
{
    Q_OBJECT
public:
    explicit TfrmSXSKBill(QWidget *parent = nullptr);

    void AddRecord() override;
    // Load the stored receipt and show the form; a receipt that is gone shows nothing.
    void EditRecord(const QString &ACode) override;
    void ViewRecord(const QString &ACode) override;
    // Prefills the form for a delivery bill (the delivery bill list): customer "code)name",
    // bill number and the outstanding amount stay through "新增"; the handler is asked for.
    void FillForBill(const QString &billCode, const QString &customerText, const QString &moneyText);
    // "为当前送货单收款": a new receipt for the stored delivery bill with its outstanding amount;
    // true when a receipt was stored.
    static bool NewForBill(QWidget *parent, const QString &billCode);

    bool FIfsave = false;
    bool FisSh = false;
    bool FisClear = true;
    bool FStored = false;     // a receipt was stored while the form was open
    int m_stamp = -1;         // change stamp of the stored receipt as read
    DbGrid *FListGrid = nullptr; // the list whose column captions the labels take

    QDateEdit *dDate;
    QLineEdit *edtEmp, *edtCustom, *edtBusBillCode, *edtMoney, *edtNote;
    QPushButton *btnSH;

public slots:
    void btnSaveClick();
    void btnAddClick();
    void btnSHClick();

protected:
    QString UnsavedQuestion() const override { return QStringLiteral("单据已修改，是否保存？"); }
    bool SaveChanges() override;
    bool CheckInput() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;
    void ClearReceipt();
    bool ApproveReceipt();
    void showEvent(QShowEvent *e) override;
    bool FormKeyPress(QKeyEvent *e) override;

private:
    bool LoadReceipt(const QString &code);
    bool StoreReceipt(bool asNew);
    void PickEmp();
    void PickCustom();
    void PickBill();
    void SetCustomer(const QString &text);
};
