#pragma once
#include "UnitBaseListManager.h"
#include <QColor>

// The base of the bill lists: a master grid of bill headers with paging, the bill commands on
// the toolbar and in the context menu (new, change, delete, view, refresh, export, print,
// approve, withdraw approval), and unapproved bills drawn red.
class TfrmBaseDataManager : public TfrmBaseListManager
{
    Q_OBJECT
public:
    explicit TfrmBaseDataManager(Dataset *query, QWidget *parent = nullptr);

    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DelRecord() {}
    virtual void ViewRecord() {}
    virtual void RefreshRecord() {}
    virtual void PrintRecord() {}
    // Approves the current bill / withdraws its approval.
    virtual void ConfirRecord() {}
    virtual void CancelRecord() {}

    QToolButton *btnAdd, *btnMod, *btnDel, *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnSh, *btnNoSh, *btnSet, *btnClose;
    DbGrid *DBGridMain;
    QAction *N1, *N2, *N3, *N4, *N5, *N7, *N8, *N15, *N16, *N18, *N9;

public slots:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnViewClick();
    void btnRefreshClick();
    void btnExcelClick();
    void btnPrintClick();
    void btnShClick();
    void btnNoShClick();
    void btnCloseClick();
    void DBGridMainDblClick();

protected:
    // The text colour of a master row: red while the bill is unapproved (ISSH false).
    virtual QColor DBGridMainGetCellParams(int row) const;
};
