#pragma once
#include "forms/UnitBaseDataLeftManager.h"
#include <functional>

class TfrmSXCHBill;

class QRadioButton;

// "送货单据管理": the delivery bills of the chosen period with the lines of the current bill,
// and the bill commands.
class TfrmSXCH : public TfrmBaseDataLeftManager
{
    Q_OBJECT
public:
    explicit TfrmSXCH(QWidget *parent = nullptr);
    ~TfrmSXCH() override;

    // The delivery bill list that is open (the one opened last), null when none is.
    static TfrmSXCH *OpenList();

    void AddRecord() override;
    void EditRecord() override;
    void DelRecord() override;
    void ViewRecord() override;
    void RefreshRecord() override;
    void PrintRecord() override;
    void ConfirRecord() override;
    void CancelRecord() override;
    void SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                      const QString &AFieldValue, bool ALike, TBillState ABs) override;

    QRadioButton *btnOvered, *btnNoOver;
    QAction *N24, *N13, *N21, *N10, *N11;
    // "复制为图片" / "保存为图片" of the current bill: in the context menu (N31, N32) and under
    // "更多" with Ctrl+Shift+C and Ctrl+Shift+S (N33, N34); they follow the print button.
    QAction *N31, *N32, *N33, *N34;
    QAction *mmBillLog; // "操作记录" in both menus, Ctrl+Shift+L

public slots:
    void CopyToAdd();
    // "为当前送货单收款" and "查看当前送货单收款明细".
    void N10Click();
    void N11Click();
    void DBGridMainCellClick();
    // The current bill printed as a picture: on the clipboard (copy) or in PNG files.
    void PictureRecord(bool copy);

protected:
    QColor DBGridMainGetCellParams(int row) const override;
    void FormShow() override;

private:
    bool CurrentFlag(const char *field) const;
    // Loads the current page again from the database and returns to the bill, so that what the
    // list shows equals what is stored, after a command whether it succeeded or not.
    void ReloadRows(const QString &code);
    void SetFormats();
    // Shows the bill form for one command; a form that stored anything reloads the rows.
    void OpenBillForm(const std::function<void(TfrmSXCHBill &)> &open);
    // There is a current bill with a number; else the warning.
    bool HasBill(const QString &noCodeMessage);

    QString m_detailCode; // the bill whose lines the detail grid shows
};
