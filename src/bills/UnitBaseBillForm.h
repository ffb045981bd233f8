#pragma once
#include "BillGrid.h"
#include "forms/UnitBase.h"
#include "forms/UnitBaseBaseInfoInput.h" // TOpType
#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

class BillGoodsFill;
class BillGridDelegate;
class QAction;
class QCheckBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TfrmSelectSp;

// The base of a bill entered as a header and a grid of goods lines: toolbar with the save and
// approve flow, line grid with its row commands, barcode box and number pad, handler picker,
// goods filling by picker and barcode, and the form's layout file in GridDB.
class TfrmBaseBillForm : public TfrmBase
{
    Q_OBJECT
public:
    static constexpr int LineRows = 200;

    explicit TfrmBaseBillForm(QWidget *parent = nullptr);
    ~TfrmBaseBillForm() override;

    // A name picked from a ZLTYPE list (7 settlement, 8 delivery method, 9 vehicle), empty when
    // none; the type-list dialog lives in another page, so the program registers it here.
    using TypeListPicker = std::function<QString(QWidget *parent, int type)>;
    static void SetTypeListPicker(TypeListPicker pick);
    static bool HasTypeListPicker();
    static QString PickTypeList(QWidget *parent, int type);

    virtual void AddRecord();
    virtual void EditRecord(const QString &ABillCode);
    virtual void ViewRecord(const QString &ABillCode);

    // Grid rows as texts; row r of the grid is line r + 1 on screen.
    QString Cell(int row, int col) const { return strGrid->Cell(row, col); }
    void SetCell(int row, int col, const QString &text) { strGrid->SetCell(row, col, text); }
    BillRow Row(int row) const { return strGrid->Row(row); }
    QVector<BillRow> Rows() const { return strGrid->Rows(); }
    // Number of filled lines.
    int GetGridRowCount() const { return strGrid->FilledCount(); }

    // Goods from the picker's ticked rows (fdSelectSP) into the grid, priced for the customer.
    void FillSpToGrid(const QString &AstrCusCode, const QString &AstrBillType, TfrmSelectSp *picker);
    // Goods by barcode: the same goods again adds 1 to its line. The row filled or added to, -1.
    int FillSpToGrid_SN(const QString &AstrCusCode, const QString &AstrSpSN, const QString &AstrBillType);
    // Removes the current line; the rows below move up with their numbers.
    void DeleteDetailInfo();
    void SaveFormInfo();
    void GetFormInfo();
    BillFormats Formats() const;

    TOpType FOpt = otAdd;
    bool FIfsave = false;
    bool FisSh = false;

    QWidget *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *ToolBar1;
    QLabel *lbTitle, *imgYes, *imgNo, *lbEmp;
    QLineEdit *edtCode, *edtMyCode, *edtEmp, *edtNote, *edtSN;
    QAction *edtEmpButton;
    QDateEdit *dDate;
    BillGrid *strGrid;
    QToolButton *btnSelectSP, *btnSelectPrice;
    QCheckBox *btnKeyBorad;
    QFrame *pnlKeyBorad;
    QToolButton *SpeedButton1;
    QToolButton *btnAdd, *btnSave, *btnSH, *btnPrint, *btnMore, *btnClose;
    QMenu *mMenu, *pMenu;
    QAction *N3, *mmPrint, *mmDel, *N2, *mmAddRow, *mmClean;
    // "复制为图片" (Ctrl+Shift+C) and "保存为图片" (Ctrl+Shift+S) under "更多": the printed bill as
    // a picture; available with the print command.
    QAction *mmCopyPic, *mmSavePic;
    QAction *mmBillLog; // "操作记录" of the stored bill (Ctrl+Shift+L)

public slots:
    void btnAddClick();
    void btnSaveClick();
    void btnSHClick();
    void btnPrintClick();
    void mmAddRowClick();
    void mmCleanClick();
    void N2Click();
    void N3Click();
    void edtEmpRightButtonClick();

protected:
    virtual void InitGrid() {}
    virtual bool ApproveBill();
    virtual bool SaveNewBill() { return true; }
    virtual bool SaveEditedBill() { return true; }
    virtual void PrintBill() {}
    // The stored bill as a picture: on the clipboard (copy) or in PNG files.
    virtual void PictureBill(bool copy) { Q_UNUSED(copy) }
    // False stops the save; the check has shown its own warning.
    virtual bool CheckBill() { return true; }
    virtual bool ClearBill();
    // The descendant's work on grid events.
    virtual void CellEdited(int row, int col) { Q_UNUSED(row) Q_UNUSED(col) }
    virtual void GoodsByText(int row) { Q_UNUSED(row) }
    virtual void edtSNKeyPress() {}
    virtual void mmDelClick() { DeleteDetailInfo(); }
    virtual void btnSelectSPClick() {}
    virtual void btnSelectPriceClick() {}
    // After the program changed the lines (filled, deleted, cleared).
    virtual void GridChanged() {}
    // The rights entry whose buttons apply to this form ("mmSXCH").
    virtual QString ModuleName() const { return QString(); }

    // A labelled box in the header grid of Panel2 (the handler and the note take its last row).
    void AddHeaderField(int row, int col, const QString &caption, QWidget *box, int span = 1, QLabel **label = nullptr);
    // The label that captions a box (its buddy), null when there is none.
    QLabel *CaptionLabel(QWidget *box) const;
    // A picker button at the right end of a box; Enter in the box opens it too.
    QAction *AddPickerButton(QLineEdit *box, const std::function<void()> &open);
    // Boxes the operator types into: read-only together with the grid once the bill is stored.
    void AddInput(QWidget *box);
    // Something on screen differs from what is stored; closing asks whether to save it first.
    void MarkChanged() { m_changed = true; }
    void SetUnchanged() { m_changed = false; }
    void SetEditable(bool on);
    bool IsEditable() const { return m_editable; }
    // Enables the toolbar from the form's state, never beyond the operator's rights.
    void UpdateButtons();
    void SetApproved(bool approved);
    bool Approved() const { return m_approved; }
    // Goods filling of the lines (by picker, barcode or typed text).
    BillGoodsFill *Goods() const { return m_goods.get(); }
    // Empties every line row and numbers the rows from 1.
    void ClearGrid(int rows = LineRows) { strGrid->ClearRows(rows); }
    void FocusCell(int row, int col) { strGrid->FocusCell(row, col); }
    bool commitEditor() { return strGrid->commitEditor(); }
    // The descendant has placed its boxes: the header grid and the totals bar.
    QGridLayout *HeaderLayout() const { return m_header; }
    QHBoxLayout *TotalsLayout() const { return m_totals; }
    // A panel of the descendant's at the right of the line grid.
    void AddBesideGrid(QWidget *w);

    bool FormKeyPress(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // A new bill counts once it has a line; a stored one with any change.
    bool HasUnsavedChanges() const override;
    bool SaveChanges() override;
    void FormClosing() override { SaveFormInfo(); }

    BillGridDelegate *m_delegate;

private:
    void gridEnter();
    void placeGoodsButton();
    void applyRights();
    void setButton(QWidget *b, bool on);

    std::unique_ptr<BillGoodsFill> m_goods;
    QGridLayout *m_header;
    QHBoxLayout *m_totals;
    QHBoxLayout *m_beside;
    QList<QWidget *> m_inputs;
    QHash<QWidget *, QPair<QAction *, std::function<void()>>> m_pickers;
    QSet<QString> m_rightsOff;
    bool m_rightsApplied = false;
    bool m_editable = true;
    bool m_approved = false;
    bool m_changed = false;
};
