#pragma once
#include "forms/UnitBaseBaseInfoLeftManager.h"

class QCheckBox;
class QRadioButton;

// "商品资料管理": the goods list with its class tree, batch selection and batch operations.
class TfrmZlSp : public TfrmBaseBaseInfoLeftManager
{
    Q_OBJECT
public:
    explicit TfrmZlSp(QWidget *parent = nullptr);

    void AddRecord() override;
    void EditRecord() override;
    void DelRecord() override;
    // "导入": the spreadsheet import, then the list reloaded.
    void PrintRecord() override;

    // Enables (true) or disables the ticked rows, or with batch selection off every row of the page.
    void SetGoodsState(bool state);
    // sCode: one quoted code or a comma-separated list of them; true when a bill line uses one.
    bool CheckGoodsUse(const QString &sCode);

    QPushButton *btnPrintBarCode;
    QCheckBox *CheckBox1, *btnState;
    QRadioButton *RadioButton1, *RadioButton2;
    QMenu *N9;
    QAction *N10, *N11, *N15, *N20;

public slots:
    void btnStateClick();
    void btnPrintBarCodeClick();
    void CheckBox1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void N10Click();
    void N11Click();
    void N15Click();

protected:
    QString ListWhere(const QString &AWhere) const override;
    void AfterRefresh() override;

private:
    // The quoted codes of the rows, in lists short enough for one IN (...) each.
    QStringList CodeLists(const QList<int> &rows) const;
    // Sets one column of the ticked rows, or of every row of the page, to the value, in one
    // transaction, and reloads the page.
    void SetColumnOfGoods(const QString &column, const QVariant &value, const QString &pageQuestion);
};
