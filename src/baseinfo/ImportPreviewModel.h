#pragma once
#include "SheetImport.h"
#include <QAbstractTableModel>

// The rows of a sheet as an import would store them: the first column tells why a row would
// fail, the others hold the mapped values. Cells are made when the view asks for them, so a
// sheet of 100,000 rows costs no more than the check itself.
class ImportPreviewModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // rows: the sheet (kept by the caller for the model's lifetime, or until the next call).
    void setCheck(const SheetImport &import, const SheetRows *rows, SheetImport::Check check);
    void clear();
    // Only the marked rows.
    void setOnlyMarked(bool on);
    bool onlyMarked() const { return m_onlyMarked; }
    const SheetImport::Check &check() const { return m_check; }
    // The sheet row (1 = the first) shown in a row of the model.
    int sheetRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    int entry(int row) const { return m_onlyMarked ? m_check.markedRows[row] : row; }
    SheetImport m_import;
    const SheetRows *m_rows = nullptr;
    SheetImport::Check m_check;
    bool m_onlyMarked = false;
};
