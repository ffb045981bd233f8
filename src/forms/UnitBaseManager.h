#pragma once
#include "forms/UnitBase.h"

class Dataset;
class DbGrid;

// The base of every work page that shows a list: shown as a page of the main window, closed
// and freed by its own close command (the main window drops the tab when the page is
// destroyed), and the export of a grid to a spreadsheet file.
class TfrmBaseManager : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString ExcelFilter = QStringLiteral("Excel文件类型 (*.xlsx)");

    explicit TfrmBaseManager(QWidget *parent = nullptr);

    // The save dialog of the export: the chosen file name, empty when cancelled.
    QString SaveDlg();
    virtual void ToExcel(DbGrid *DBGrid, Dataset *ADataSet, const QString &ASheetName);

protected:
    // Runs when the page closes, before it is freed; errors are ignored.
    virtual void FormClose() {}
    void closeEvent(QCloseEvent *e) override;
};
