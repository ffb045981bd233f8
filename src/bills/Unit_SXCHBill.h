#pragma once
#include "UnitBaseBillForm.h"
#include "db/Posting.h"
#include <functional>
#include <optional>

class BillPricePanel;

// "销售送货单": one delivery bill written, changed, copied or looked at.
class TfrmSXCHBill : public TfrmBaseBillForm
{
    Q_OBJECT
public:
    explicit TfrmSXCHBill(QWidget *parent = nullptr);

    // Each prepares the form, shows it modally and returns when it closes.
    void AddRecord() override;
    void CopyRecord(const QString &ABillCode);
    void EditRecord(const QString &ABillCode) override;
    void ViewRecord(const QString &ABillCode) override;
    // Prepares the form for one of the commands above without showing it; false (the reason
    // shown) when the bill is not found.
    bool OpenRecord(TOpType mode, const QString &ABillCode = QString(), bool copy = false);
    // Goods for the text typed into column 1 of the row: a whole code or barcode at once,
    // else the goods picker over the goods that contain the text.
    void GoodsByText(int row) override;
    // The header labels and grid titles take the column titles of the open delivery bill list
    // (its master and detail grids), so that captions the user renamed there show here too.
    void ApplyListCaptions();
    // This form stored or approved a bill: the caller's list needs a refresh.
    bool HasStored() const { return m_stored; }

    QLineEdit *edtCustom, *edtAddr, *edtPhone, *edtMan, *edtDBillCode, *edtFPCode;
    QLineEdit *edtMoneyType, *edtShType, *edtCarNo, *edtWLMoney;
    QLineEdit *edtSumQty, *edtSumMoney, *edtYhMoney, *edtYsMoney, *edtGetedMoney, *edtJK;
    QAction *edtCustomButton;
    BillPricePanel *pnlPriceMemory;

public slots:
    void edtCustomRightButtonClick();
    // Forward step for every line (the backward step for the line whose amount was typed), totals.
    void RecalcGrid();
    // The price panel for the goods of the row (the current row when -1).
    void ShowPriceMemory(int row = -1);

protected:
    void InitGrid() override;
    bool ClearBill() override;
    bool CheckBill() override;
    bool SaveNewBill() override;
    bool SaveEditedBill() override;
    bool ApproveBill() override;
    void PrintBill() override;
    void PictureBill(bool copy) override;
    void CellEdited(int row, int col) override;
    void GridChanged() override;
    void edtSNKeyPress() override;
    void mmDelClick() override;
    void btnSelectSPClick() override;
    void btnSelectPriceClick() override;
    QString ModuleName() const override { return QStringLiteral("mmSXCH"); }
    void showEvent(QShowEvent *e) override;

private:
    bool loadBill(const QString &code, bool copy);
    BillEntry entry() const;
    QString customerCode() const;
    // Goods may be added: the bill is editable and has a customer (else the notice is shown).
    bool goodsAllowed() const;
    void showTotals();
    void typeList(QLineEdit *box, int type);
    // The questions before saving: lines below cost (by the setting), the customer's credit limit.
    bool unusualAllowed();
    bool belowCostAllowed();
    bool creditAllowed();
    PostResult post(const std::function<PostResult(const PostingContext &)> &op, bool approving);

    Bill m_bill;
    bool m_stored = false;
    bool m_dirty = false;
    int m_amountRow = -1; // the line whose amount the user typed last
    int m_stamp = -1;     // the change stamp of the stored bill when it was opened
    std::optional<Money> m_creditAccepted; // the customer's balance the operator agreed to
};
