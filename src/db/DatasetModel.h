#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <functional>

class Dataset;

// A table model over the loaded rows of a Dataset: one column per field, titles settable, the
// field's display format applied. Rows the view does not show cost nothing.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // headerData(col, Horizontal, FieldNameRole) gives the field name of a column.
    static constexpr int FieldNameRole = Qt::UserRole + 100;

    explicit DatasetModel(Dataset *ds, QObject *parent = nullptr);
    Dataset *dataset() const { return m_ds; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation o, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Editable columns write through the dataset (edit, set, post); a refused value changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void setEditableFields(const QStringList &fieldNames) { m_editable = fieldNames; }

    int columnOf(const QString &fieldName) const;
    void setCaption(const QString &fieldName, const QString &caption);

    // Colour of a whole row (text or background); an invalid colour keeps the view's own.
    // Asked only for the rows the view paints.
    using RowColor = std::function<QColor(int row)>;
    void setRowTextColor(RowColor f) { m_textColor = std::move(f); }
    void setRowBackColor(RowColor f) { m_backColor = std::move(f); }

private:
    Dataset *m_ds;
    RowColor m_textColor, m_backColor;
    QHash<QString, QString> m_captions; // field name -> title
    QStringList m_editable;              // field names, upper case
    bool m_resetting = false;
};
