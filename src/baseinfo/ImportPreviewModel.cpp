/*
 * Shows a SheetImport::Check in a table view. Each model row goes through entry() to an index of
 * check.rows, which holds the sheet row index; check.markOf then picks that row's mark, if it has
 * one. Toggling onlyMarked switches the row list between all checked rows and markedRows with a
 * full reset.
 */
#include "ImportPreviewModel.h"
#include <QBrush>
#include <QColor>

void ImportPreviewModel::setCheck(const SheetImport &import, const SheetRows *rows, SheetImport::Check check)
{
    // The reset brackets the swap so views drop every index into the old rows before the pointer
    // changes.
    beginResetModel();
    m_import = import;
    m_rows = rows;
    m_check = std::move(check);
    endResetModel();
}

void ImportPreviewModel::clear()
{
    setCheck(SheetImport(), nullptr, {});
}

void ImportPreviewModel::setOnlyMarked(bool on)
{
    if (on == m_onlyMarked)
        return;
    beginResetModel();
    m_onlyMarked = on;
    endResetModel();
}

int ImportPreviewModel::sheetRow(int row) const
{
    // Example: in marked mode with markedRows[0] = 3 and rows[3] = 7, model row 0 gives sheet row
    // 8. Rows out of range give 0.
    return row >= 0 && row < rowCount() ? m_check.rows[entry(row)] + 1 : 0;
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_rows)
        return 0;
    return int(m_onlyMarked ? m_check.markedRows.size() : m_check.rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex &parent) const
{
    // Column 0 is the problem text and columns 1..n are the fields, hence the +1.
    return parent.isValid() || !m_rows ? 0 : int(m_import.fields.size()) + 1;
}

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int e = entry(index.row());
    // markOf holds -1 for a row without a problem; otherwise it is an index into marks.
    const int mark = m_check.markOf[e];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (index.column() == 0)
            return mark < 0 ? QString() : m_check.marks[mark].reason;
        return m_import.displayValue(m_rows->at(m_check.rows[e]), m_import.fields[index.column() - 1]);
    case Qt::BackgroundRole:
        // Marked rows get a tinted background in every column; unmarked rows fall back to the
        // view's default.
        return mark < 0 ? QVariant() : QBrush(QColor(0xFF, 0xE4, 0xE1));
    case Qt::ForegroundRole:
        return mark >= 0 && index.column() == 0 ? QBrush(QColor(0xC0, 0, 0)) : QVariant();
    default: return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return sheetRow(section); // the sheet's own row number
    if (section == 0)
        return QStringLiteral("问题说明");
    return section - 1 < m_import.fields.size() ? m_import.fields[section - 1].caption : QVariant();
}
