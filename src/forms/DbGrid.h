#pragma once
#include "db/DatasetModel.h"
#include <QHash>
#include <QPointer>
#include <QTableView>

class Dataset;
class DbGridFooter;

// The read-only grid of every list: a table over the loaded rows of a Dataset with row selection
// kept in step with the dataset's current row, local sort by a title click, movable and resizable
// columns, alternating rows 22 pixels high, "暂无数据显示" when empty, colour hooks per row and a
// footer row of sums. The view asks the model only for the rows it paints.
class DbGrid : public QTableView
{
    Q_OBJECT
public:
    enum FooterKind { FooterSum, FooterCount, FooterText };
    static inline const QString EmptyText = QStringLiteral("暂无数据显示");

    explicit DbGrid(QWidget *parent = nullptr);
    ~DbGrid() override;

    void setDataset(Dataset *ds);
    Dataset *dataset() const;
    DatasetModel *datasetModel() const { return m_model; }

    // The grid's own columns in design order with their default captions; fields of the query
    // not named here are no grid columns and stay hidden. Without a list every field is one.
    void setColumns(const QList<QPair<QString, QString>> &fieldsAndCaptions);
    bool isGridColumn(int logical) const;
    // Logical columns in visual order: all grid columns, or only the visible ones.
    QList<int> gridColumns(bool visibleOnly) const;
    QString fieldName(int logical) const;
    QString caption(int logical) const;

    // One footer row under the grid: a sum or count of the loaded rows, or a fixed text.
    void setFooter(const QString &field, FooterKind kind, const QString &text = QString());
    QString footerText(int logical) const;
    // The grid with its footer row under it, for a form's layout.
    QWidget *withFooter();
    DbGridFooter *footer() const { return m_footer; }

    void setRowTextColor(DatasetModel::RowColor f);
    void setRowBackColor(DatasetModel::RowColor f);
    void setFontSize(int pointSize);
    // The text of an empty grid instead of EmptyText.
    void setEmptyText(const QString &text) { m_emptyText = text; }
    // Lets the user type into these columns (after setDataset); the rest stays read-only.
    void setEditableFields(const QStringList &fieldNames);

    // Several rows at once, each with a check box in front (batch operations).
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    QList<int> selectedRows() const;

    // Column order, widths and visibility in GridDB under the form's name; without a stored
    // layout the columns fit their contents.
    void saveLayout(const QString &formName);
    void restoreLayout(const QString &formName);
    // Every column as wide as its caption, the loaded rows and the widest value of its kind need
    // (a date, a time, a bill number, an amount), at least its field width, at most 320 pixels.
    void fitColumnWidths();
    // The width of a field's column, applied whenever the query brings its columns (and kept by
    // fitColumnWidths as the least width); a stored layout wins over it.
    void setFieldWidth(const QString &field, int width);
    // The width the widest value of the column's kind needs; 0 for a kind without one.
    int kindWidth(int logical) const;

signals:
    void footerChanged();

protected:
    void paintEvent(QPaintEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void titleClicked(int logical);
    void datasetScrolled();
    void applyColumns();
    void invalidateFooter();
    void computeFooter() const;

    DatasetModel *m_model = nullptr;
    QPointer<DbGridFooter> m_footer;
    QList<QPair<QString, QString>> m_columns;
    struct FooterItem { FooterKind kind; QString text; };
    QHash<QString, FooterItem> m_footerItems;   // by field name, upper case
    QHash<QString, int> m_fieldWidths;          // by field name, upper case
    mutable QHash<int, QVariant> m_footerValues; // by logical column
    mutable bool m_footerDirty = true;
    int m_appliedColumnCount = -1;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_syncing = false;
    bool m_multi = false;
    QString m_emptyText = EmptyText;
};

// The footer strip: one cell under each visible column, following the header's sections.
class DbGridFooter : public QWidget
{
    Q_OBJECT
public:
    explicit DbGridFooter(DbGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    DbGrid *m_grid;
};
