#pragma once
#include "forms/UnitBase.h"

class QPushButton;
class QTableWidget;
class QTreeWidget;

// "表格列设置" of a bill grid: which columns are shown. A column shown again gets width 70.
class TfrmstrGridColSet : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmstrGridColSet(QWidget *parent = nullptr);

    // Lists the captioned columns of the grid and shows the dialog modally.
    void ShowME(QTableWidget *grid);
    // Fills the list without showing the dialog.
    void Fill(QTableWidget *grid);

    QTreeWidget *lvCol;
    QPushButton *btnSave, *btnClose;

public slots:
    void btnSaveClick();

private:
    QTableWidget *m_grid = nullptr;
};
