#pragma once
#include "UnitBaseListManager.h"

// The base of the base-information lists: toolbar, paging strip, grid, context and "更多"
// menus, and the record operations a concrete list overrides. A concrete list names its
// query, its table, its order, its menu entry and its columns, and overrides the operations.
class TfrmBaseBaseInfoManager : public TfrmBaseListManager
{
    Q_OBJECT
public:
    // query: the data-module dataset the list shows (one page at a time).
    explicit TfrmBaseBaseInfoManager(Dataset *query, QWidget *parent = nullptr);

    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DelRecord() {}
    virtual void ViewRecord() {}
    // Reloads page 1 with the condition: empty, or " WHERE " and one condition.
    virtual void RefreshRecord(const QString &AWhere);
    virtual void PrintRecord() {}

    QToolButton *btnClass, *btnAdd, *btnMod, *btnDel, *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnSet, *btnClose;
    DbGrid *DBGrid;
    QAction *N1, *N2, *N3, *N4, *N5, *N6, *N7, *N12, *N8;

public slots:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnViewClick();
    void btnRefreshClick();
    void btnExcelClick();
    void btnPrintClick();
    void btnCloseClick();
    void N8Click();
    void DBGridDblClick();

protected:
    QString FOrderBy;    // " ORDER BY SPCODE ASC"

    // The condition RefreshRecord uses: " WHERE 1=1" for an empty one.
    virtual QString ListWhere(const QString &AWhere) const;
    // After every load of page 1 (display formats and the like).
    virtual void AfterRefresh() {}
    // Loads page 1 when the page is first shown; the lists with a class tree load it instead.
    void LoadFirstPage() override;

    // Asks the question and deletes the current row through the list's query; a failure shows
    // "删除失败。错误信息：" with the error. False when nothing was deleted.
    bool DeleteCurrentRow(const QString &question);
};
