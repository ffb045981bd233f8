#pragma once
#include "forms/UnitBase.h"

class DatasetModel;
class QModelIndex;
class QStyledItemDelegate;
class QRadioButton;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeWidget;

// "操作员权限管理": the operators and the rights tree of the selected one.
class TfrmUserManager : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmUserManager(QWidget *parent = nullptr);

    void FormShow();
    // Fills the tree with the rights of one operator.
    void LoadRights(const QString &code);
    // The selected operator (the current row of the list); empty when the list is empty.
    QString selectedCode() const;
    QString selectedName() const;
    // Makes a row of the list the selected operator and shows his rights.
    void selectRow(int row);

    QToolBar *ttBar = nullptr;
    QToolButton *btnAdd = nullptr, *btnMod = nullptr, *btnDel = nullptr, *btnRefresh = nullptr,
                *btnSave = nullptr, *btnSelectAll = nullptr, *btnClean = nullptr, *btnClose = nullptr;
    QTableView *DBGrid = nullptr;
    QTreeWidget *tvQX = nullptr;
    QRadioButton *rbExpand = nullptr, *rbCollapse = nullptr;

public slots:
    void btnAddClick();
    void btnModClick();
    void btnDelClick();
    void btnRefreshClick();
    void btnSaveClick();
    void btnSelectAllClick();
    void btnCleanClick();
    void DBGridCellClick(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    QToolButton *toolButton(const char *name, const QString &caption, int icon);
    // The administrator is the operator "admin", whatever the letter case.
    static bool isAdminCode(const QString &code);
    bool othersRefused(const QString &text);
    void setAllChecked(bool on);
    void refreshList();

    DatasetModel *m_model = nullptr;
    QStyledItemDelegate *m_stateDelegate = nullptr;
    bool m_shown = false;
};
