#pragma once
#include "UnitBase.h"
#include <functional>

class Dataset;
class DbGrid;
class QAction;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The pickers of goods, customers and employees: class tree, search box, a read-only paged grid
// of the active records of the chosen class, "选择" and "新增" on the spot. The picked record
// stays current in the query; the caller reads it and closes the query.
class TfrmSelectBase : public TfrmBase
{
    Q_OBJECT
public:
    struct Setup
    {
        QString tableName;    // "ZLSPINFO"
        QString classTable;   // "ZlSpClass"
        QString stateField;   // "SpState"
        QString keyField;     // "SPCODE": the list's order
        QString searchName;   // object name of the search box
        QString hint;         // grey text of the empty search box
        QString emptyMessage; // "没有商品信息。"
        Dataset *inputQuery;  // the dataset the input form of "新增" writes through
        QString menuEntry;    // "新增" only while this main-menu entry is enabled; empty: always
        QString classEntry;   // the class commands follow the rights of this entry's list ("btnClass")
    };
    TfrmSelectBase(Dataset *query, const Setup &setup, QWidget *parent = nullptr);

    // The base-information input form that "新增" opens, by table name; registered by the program.
    static void SetAddForm(const QString &tableName, std::function<void(QWidget *parent)> open);

    // Reloads page 1 with the active records and the extra condition (" AND ...").
    void LoadRecords(const QString &sWhere);
    // The search condition for the trimmed key (" AND (...)").
    virtual QString SearchWhere(const QString &key) const = 0;

    bool FIsSelect = false;
    int iPageIndex = 0;
    Dataset *Query;
    QTreeWidget *tvClass;
    QLineEdit *edtSearch;
    DbGrid *gdGrid;
    QPushButton *btnSelect, *btnAddUnit, *btnClose;
    QPushButton *btnUpPage, *btnNextPage, *btnModPage;
    QLabel *lbTotal, *lbPage, *lbCount;
    // The class tree's pop-up menu: the class dialog's commands on the selected class, and reload.
    QMenu *TreeMenu;
    QAction *mmRootAdd, *mmSubAdd, *mmEditClass, *mmDelClass, *mmRefreshClass;

public slots:
    void btnSelectClick();
    void btnAddUnitClick();
    void btnUpPageClick();
    void btnNextPageClick();
    void btnModPageClick();

protected:
    // Fills the tree (which loads all active records), restores the layout, applies captions.
    void Prepare();
    void tvClassChange(QTreeWidgetItem *node);
    // The list is open and holds rows; else the empty-list warning.
    bool HasRecords();
    // Picks: the current row is ticked when none is.
    virtual void Choose();
    // Load errors: shown by the caller's kind of message; the list stays as it was.
    virtual void ShowLoadError(const QString &text);
    // The key of section SysSet that "修改每页行数" writes.
    virtual QString PageSizeKey() const { return QStringLiteral("iPageSize"); }
    bool eventFilter(QObject *obj, QEvent *ev) override;
    void done(int r) override;
    void addToolButton(QPushButton *b);

    Setup m_setup;

private:
    // Runs a class command; when it did something the tree is loaded again with the root
    // selected, and so the list of all records.
    void classCommand(const std::function<bool()> &run);
    void popupTreeMenu(const QContextMenuEvent *e);
    void resetPage();
    void search();
    class QHBoxLayout *m_tools;
    QString m_searched; // the key of the last search from the box
};
