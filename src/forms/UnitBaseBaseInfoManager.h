#pragma once
#include "UnitBaseManager.h"
#include "db/Dataset.h"
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>

class DbGrid;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSplitter;
class QVBoxLayout;

// The base of the base-information lists: toolbar, paging strip, grid, context and "更多"
// menus, and the record operations a concrete list overrides. A concrete list names its
// query, its table, its order, its menu entry and its columns, and overrides the operations.
class TfrmBaseBaseInfoManager : public TfrmBaseManager
{
    Q_OBJECT
public:
    // query: the data-module dataset the list shows (one page at a time).
    explicit TfrmBaseBaseInfoManager(Dataset *query, QWidget *parent = nullptr);
    ~TfrmBaseBaseInfoManager() override;

    Dataset *Query() const { return m_query; }

    virtual void AddRecord() {}
    virtual void EditRecord() {}
    virtual void DelRecord() {}
    virtual void ViewRecord() {}
    // Reloads page 1 with the condition: empty, or " WHERE " and one condition.
    virtual void RefreshRecord(const QString &AWhere);
    virtual void PrintRecord() {}

    void ExportGrid();
    void ShowRecordCount(Dataset *ds);
    void ResetPage();

    QWidget *ttBar;
    QToolButton *btnClass, *btnAdd, *btnMod, *btnDel, *btnView, *btnRefresh, *btnExcel, *btnPrint, *btnSet, *btnClose;
    QWidget *pnlPage;
    QPushButton *btnUpPage, *btnNextPage, *btnModPage;
    QLabel *lbPage, *lbTotal, *lbCount;
    DbGrid *DBGrid;
    QMenu *PopupMenu, *MoreMenu;
    QAction *N1, *N2, *N3, *N4, *N5, *N6, *N7, *N12, *N8, *mmDefault;
    int iPageIndex = 0;

public slots:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnViewClick();
    void btnRefreshClick();
    void btnExcelClick();
    void btnPrintClick();
    void btnCloseClick();
    void btnUpPageClick();
    void btnNextPageClick();
    void btnModPageClick();
    void N8Click();
    void mmDefaultClick();
    void DBGridDblClick();

protected:
    // What a concrete list gives.
    QString FTableName;  // its table, for the stored captions: "ZLSPINFO"
    QString FOrderBy;    // " ORDER BY SPCODE ASC"
    QString FMenuName;   // the main-menu entry whose rights apply: "mmSpInfo"

    // The condition RefreshRecord uses: " WHERE 1=1" for an empty one.
    virtual QString ListWhere(const QString &AWhere) const;
    // After every load of page 1 (display formats and the like).
    virtual void AfterRefresh() {}
    // The first showing: load page 1, restore the layout, apply captions and rights.
    virtual void FormShow();
    // Loads page 1 when the page is first shown; the lists with a class tree load it instead.
    virtual void LoadFirstPage();
    void FormClose() override;
    void showEvent(QShowEvent *e) override;

    // Runs a command, showing a failure in the error box.
    static void Guarded(const std::function<void()> &command);
    // Creates, shows and frees an input form (open calls its AddRecord or EditRecord); a failure
    // shows "打开窗体失败。" with the error.
    static void OpenInputForm(const std::function<void()> &open);
    // The list's query is open and holds rows.
    bool HasRecords() const;
    // Asks the question and deletes the current row through the list's query; a failure shows
    // "删除失败。错误信息：" with the error. False when nothing was deleted.
    bool DeleteCurrentRow(const QString &question);
    // Runs a button's command only when the button is enabled and not hidden.
    void RunIfAvailable(QToolButton *button, void (TfrmBaseBaseInfoManager::*command)());
    QToolButton *AddToolButton(const QString &name, const QString &caption, int icon);

    QVBoxLayout *m_stripLayout;  // strips between the toolbar and the body
    QSplitter *m_body;           // [left pane,] page strip and grid
    QHBoxLayout *m_toolLayout;

private:
    QPointer<Dataset> m_query;  // owned by the data module
    bool m_shown = false;
    bool m_layoutSaved = false;
};
