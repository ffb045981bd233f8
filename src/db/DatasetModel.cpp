/*
 * Presents a Dataset as a flat Qt table model. The dataset's signals are mapped onto the model's
 * reset, insert and remove notifications, and its display text and raw values serve the display
 * and edit roles. Cells whose field name is listed as editable are written back one by one through
 * the dataset's edit, setValue and post. Header captions are kept per field name, and optional
 * per-row callbacks supply text and background colours.
 */
#include "DatasetModel.h"
#include "Dataset.h"
#include "core/AppError.h"

DatasetModel::DatasetModel(Dataset *ds, QObject *parent) : QAbstractTableModel(parent), m_ds(ds)
{
    // The m_resetting flag keeps begin and end paired: rowsReset opens the reset itself when no
    // beforeReset came first.
    connect(ds, &Dataset::beforeReset, this, [this] { beginResetModel(); m_resetting = true; });
    connect(ds, &Dataset::rowsReset, this, [this] {
        if (!m_resetting)
            beginResetModel();
        m_resetting = false;
        endResetModel();
    });
    connect(ds, &Dataset::rowChanged, this, [this](int row) {
        // A changed row is repainted across all of its columns.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(ds, &Dataset::beforeRowInsert, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(ds, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(ds, &Dataset::beforeRowRemove, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_ds->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_ds->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_ds->displayText(index.row(), index.column());
    case Qt::EditRole:
        return m_ds->value(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        const FieldKind k = m_ds->field(index.column()).kind;
        // Numbers are right-aligned and everything else is left-aligned.
        if (k == FieldKind::Decimal || k == FieldKind::Integer)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        const RowColor &f = role == Qt::ForegroundRole ? m_textColor : m_backColor;
        // Without a callback, or when the callback returns an invalid colour, the view uses its
        // default.
        if (!f)
            return {};
        const QColor c = f(index.row());
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Editability is decided by field name, without regard to case, against the editable list.
    if (index.isValid() && m_editable.contains(m_ds->field(index.column()).name, Qt::CaseInsensitive))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // An edit may end after the user moved on: the cursor goes back where it was.
    const int current = m_ds->recNo();
    bool ok = true;
    // Any AppError, such as a stale or vanished row, cancels the edit and makes the call return
    // false; other exceptions propagate.
    try {
        m_ds->setRecNo(index.row());
        m_ds->edit();
        m_ds->setValue(m_ds->field(index.column()).name, value);
        m_ds->post();
    } catch (const AppError &) {
        m_ds->cancel();
        ok = false;
    }
    if (current != index.row())
        m_ds->setRecNo(current);
    return ok;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= m_ds->fieldCount())
        return QAbstractTableModel::headerData(section, o, role);
    const QString name = m_ds->field(section).name;
    if (role == FieldNameRole)
        return name;
    // A field without a caption shows its own name.
    if (role == Qt::DisplayRole)
        return m_captions.value(name, name);
    return {};
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation o, const QVariant &value, int role)
{
    if (o != Qt::Horizontal || section < 0 || section >= m_ds->fieldCount() || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    m_captions.insert(m_ds->field(section).name, value.toString());
    emit headerDataChanged(o, section, section);
    return true;
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    m_ds->sortRows(column, order);
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    return m_ds->fieldIndex(fieldName);
}

void DatasetModel::setCaption(const QString &fieldName, const QString &caption)
{
    // The key is upper case because headerData looks captions up by the stored field name.
    m_captions.insert(fieldName.toUpper(), caption);
    const int col = columnOf(fieldName);
    if (col >= 0)
        emit headerDataChanged(Qt::Horizontal, col, col);
}
