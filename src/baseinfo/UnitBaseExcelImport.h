#pragma once
#include "ImportLayouts.h"
#include "SpreadsheetReader.h"
#include "forms/UnitBase.h"
#include <QHash>
#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class SheetGridModel;
class ImportPreviewModel;

// The spreadsheet import of a base-information list: load an .xls or .xlsx file, pick a sheet,
// map sheet columns to the list's columns (the sheet's first row names them), choose the values
// that hold for every row, and store all rows in one transaction or none. The preview shows the
// rows as they would be stored, each row that would fail marked with its reason; the import
// starts only when none is marked. While the rows are stored the dialog can be neither closed
// nor started again.
class TfrmBaseExcelImport : public TfrmBase
{
    Q_OBJECT
public:
    TfrmBaseExcelImport(const ImportLayout &layout, QWidget *parent = nullptr);
    ~TfrmBaseExcelImport() override;

    // Opens the file and shows its first sheet; false after the error message.
    bool LoadFile(const QString &fileName);
    // The drop-down of a mapped column ("SPCODE").
    QComboBox *ColumnBox(const QString &column) const;
    bool isImporting() const { return m_importing; }
    bool isReading() const { return m_reading; }
    // The check behind the preview: the rows and their marks.
    const SheetImport::Check &previewCheck() const;

    QPushButton *btnLoadExcel1, *btnReload, *btnYes, *btnMB, *btnClose;
    QPushButton *btnStopLoad; // "取消", shown while a sheet is read
    QComboBox *cbbSheet;
    QLabel *lbFile, *lbCheck;
    QCheckBox *chkOnlyMarked;
    QProgressBar *ProgressBar1;
    QTabWidget *pgGrids;
    QTableView *PreviewGrid; // the rows as they would be stored, with their marks
    QTableView *DBGrid;      // the sheet as it is
    QString strExcel;

public slots:
    void btnLoadExcel1Click();
    // Reads the same file again (after the user mended it), keeping the sheet and the mapping.
    void btnReloadClick();
    void cbbSheetChange();
    void btnMBClick();
    void btnYesClick();
    void btnCloseClick();
    void reject() override;

protected:
    // A pick-only drop-down with fixed items for a value of every row.
    QComboBox *AddChoiceBox(const QString &name, const QString &label, const QStringList &items, int current);
    // A drop-down that opens the class picker on the class table and holds the chosen class text.
    QComboBox *AddClassBox(const QString &name, const QString &label, const QString &classTable);
    // A warning and the drop-down opened when nothing is chosen in it; false then.
    bool Require(QComboBox *box, const QString &message);
    // The same for the drop-down of the layout's column at index.
    bool ColumnRequired(int index, const QString &message);
    // The required choices, each with its message, in the dialog's order.
    virtual bool CheckChoices() = 0;
    // The columns with one value for every row.
    virtual QVariantMap FixedValues() const = 0;
    // The operator and the time of the import (OPERMAN, INPUTDATE, LASTDATE).
    static QVariantMap CommonValues();
    // A duplicate message: its start, the two hints, blank lines between, the error text after.
    static QString DuplicateMessage(const QString &start, const QString &hint1, const QString &hint2);
    void closeEvent(QCloseEvent *e) override;

    QString FBlankNameMsg;  // the name cell of a row is empty
    QString FDuplicateMsg;  // start of the message on a code stored twice, with its hints

private:
    // Reads the chosen sheet and checks it; false when it could not be read or the reading
    // was stopped (the file is then let go).
    bool LoadSheet(bool keepChoices = false);
    bool ReadSheet();
    // The import as the drop-downs map it.
    SheetImport MakeImport() const;
    // Checks the rows as mapped and shows the result; the import button follows it.
    void Preview();
    void UpdateYes();
    void PlaceChoice(QComboBox *box, const QString &name, const QString &label, bool required);
    void SetBusy(bool busy);
    QGridLayout *m_choices;
    int m_nextCell = 0;
    QWidget *m_lastPlaced = nullptr;
    const ImportLayout &m_layout;
    QHash<QString, QComboBox *> m_columnBoxes;
    std::unique_ptr<SpreadsheetReader> m_reader;
    SheetRows m_rows;
    SheetGridModel *m_model;
    ImportPreviewModel *m_preview;
    bool m_importing = false;
    bool m_reading = false;      // a sheet is being read
    bool m_stopLoad = false;     // "取消" was pressed while reading
    bool m_loading = false;      // the drop-downs are being refilled
    bool m_checkFailed = false;  // the database could not be read for the check
    bool m_checked = false;      // a sheet was loaded and checked
};
