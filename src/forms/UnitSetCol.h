#pragma once
#include "forms/UnitBase.h"

class DbGrid;
class QPushButton;
class QTreeWidget;

// "表格列设置": which columns of a grid are shown, and (for the lists) their captions, which
// are stored in SYSFIELDINFO and take effect the next time the list opens.
class TfrmSetCol : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSetCol(QWidget *parent = nullptr);

    // fTableName: the grid's table for the stored captions; empty takes the table the grid's
    // dataset updates.
    void ShowMe(DbGrid *dbgrid, const QString &fTableName, bool isEdit);
    // Fills the list without showing the dialog.
    void Fill(DbGrid *dbgrid, const QString &fTableName, bool isEdit);

    QTreeWidget *lView;
    QPushButton *btnSelectAll, *btnClean, *btnEditName, *btnSave, *btnCancel;

public slots:
    void btnSelectAllClick();
    void btnCleanClick();
    void btnEditNameClick();
    void btnSaveClick();

private:
    void storeCaptions();

    DbGrid *gGrid = nullptr;
    QString m_table;
    bool FisEdit = false;
};
