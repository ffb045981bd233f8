#pragma once
#include "UnitBaseManager.h"
#include "db/Dataset.h"
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>

class DbGrid;
class QAction;
class QColor;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QMenu;
class QSplitter;
class QVBoxLayout;

// What the base-information lists and the bill lists share: a toolbar, the paging strip, a
// read-only grid over one query, the context and "更多" menus whose items act only through the
// toolbar's state (so operator rights reach them), the column dialog, the stored layout and
// the rights applied when the page is first shown.
class TfrmBaseListManager : public TfrmBaseManager
{
    Q_OBJECT
public:
    // query: the data-module dataset the list shows (one page at a time).
    explicit TfrmBaseListManager(Dataset *query, QWidget *parent = nullptr);
    ~TfrmBaseListManager() override;

    Dataset *Query() const { return m_query; }

    // The grid's rows into a workbook (the page shown; a page may export more).
    virtual void ExportGrid();
    void ShowRecordCount(Dataset *ds);
    void ResetPage();

    QWidget *ttBar;
    QWidget *pnlPage;
    QPushButton *btnUpPage, *btnNextPage, *btnModPage;
    QLabel *lbPage, *lbTotal, *lbCount;
    QMenu *PopupMenu, *MoreMenu;
    QAction *mmDefault = nullptr;
    int iPageIndex = 0;

public slots:
    void btnUpPageClick();
    void btnNextPageClick();
    void btnModPageClick();
    // "表格列设置" and "恢复默认表格列宽度".
    void ColumnSettingsClick();
    void mmDefaultClick();

protected:
    // What a concrete list gives.
    QString FTableName;  // its table, for the stored captions: "ZLSPINFO"
    QString FMenuName;   // the main-menu entry whose rights apply: "mmSpInfo"

    // The first showing: load page 1, restore the layout, apply captions and rights.
    virtual void FormShow();
    virtual void LoadFirstPage() = 0;
    void FormClose() override;
    void showEvent(QShowEvent *e) override;

    // Runs a command, showing a failure in the error box.
    static void Guarded(const std::function<void()> &command);
    // Creates, shows and frees an input form; a failure shows "打开窗体失败。" with the error.
    static void OpenInputForm(const std::function<void()> &open);
    // The list's query is open and holds rows.
    bool HasRecords() const;
    // Runs a command only when its button is enabled and not hidden.
    static void RunIfAvailable(QToolButton *button, const std::function<void()> &command);
    QToolButton *AddToolButton(const QString &name, const QString &caption, int icon);
    // A menu item (with an optional shortcut on the page) that runs the command through RunIfAvailable.
    QAction *AddMenuItem(QMenu *menu, const char *name, const QString &text, QToolButton *button,
                         const std::function<void()> &command, const QKeySequence &key);
    QAction *AddMenuItem(QMenu *menu, const char *name, const QString &text);
    // Shows the context menu over the grid.
    void AttachPopup(DbGrid *grid);
    // The "更多" menu on the button: "表格列设置" (returned, under the given object name, for the
    // caller to connect) and "恢复默认表格列宽度" (mmDefault).
    QAction *AttachMoreMenu(QToolButton *button, const char *columnsName);
    // Red for a row whose ISSH is false; no colour for rows of datasets without ISSH.
    static QColor UnapprovedRowColor(const Dataset *q, int row);

    DbGrid *m_grid;              // the grid over the list's query
    QVBoxLayout *m_stripLayout;  // strips between the toolbar and the body
    QSplitter *m_body;           // [left pane,] the right pane
    QSplitter *m_gridArea;       // the grid with its footer, and any grid under it
    QHBoxLayout *m_toolLayout;

private:
    QPointer<Dataset> m_query;  // owned by the data module
    bool m_shown = false;
    bool m_layoutSaved = false;
};
