#pragma once
#include "forms/UnitBase.h"

class DbGrid;
class QPushButton;

// The small lists of names kept in ZLTYPE (colours, brands, specifications, units, settlement
// and delivery methods, vehicle numbers): maintained here, and a name picked from them.
class TfrmGroup : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmGroup(QWidget *parent = nullptr);

    // The window caption of a list code: "商品颜色管理" for 1; empty for an unknown code.
    static QString CaptionOf(int TableType);
    // Opens the list of the code and shows the window modally.
    void ShowME(int TableType);
    // Opens the list of the code without showing the window.
    void Load(int TableType);

    // The name picked, empty when the window was closed without picking.
    QString FClassName;
    int FType = 0;

    DbGrid *DBGrid;
    QPushButton *btnAdd, *btnMod, *btnDel, *btnClose, *BitBtn1;

public slots:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void BitBtn1Click();

public:
    void done(int r) override;
};
