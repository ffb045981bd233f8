#pragma once
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QLineEdit;
class QTableWidget;

// Paints and edits the cells of a bill grid: the current row in light yellow, odd and even rows
// in two greys, a thin frame round every cell; plain editors that hand every keystroke to the
// grid at once; numeric cells keep only text they can read as a number.
class BillGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit BillGridDelegate(QTableWidget *grid);

    // Columns that may be edited, and those that take numbers only.
    void setEditableColumns(const QList<int> &cols) { m_editable = cols; }
    void setNumericColumns(const QList<int> &cols) { m_numeric = cols; }
    // The decimals a numeric column keeps (4, the stored ones, unless set): more are rounded when
    // the edit ends, so the cell shows what will be stored. Text the column cannot read is never
    // written into the cell (ReadTypedNumber).
    void setDecimals(int col, int decimals) { m_decimals.insert(col, decimals); }
    int decimals(int col) const { return m_decimals.value(col, 4); }
    bool isEditable(int col) const { return !m_readOnly && m_editable.contains(col); }
    void setReadOnly(bool on) { m_readOnly = on; }
    // In view mode the current row is not highlighted.
    void setHighlightCurrent(bool on) { m_highlight = on; }

    // Rows drawn in red (lines sold below cost).
    void setMarkedRows(std::function<bool(int row)> marked) { m_marked = std::move(marked); }

    // Writes the editor's text into its cell now.
    void commit(QWidget *editor);
    // The text an editor's cell would keep; nullopt when a numeric cell cannot read it.
    std::optional<QString> editorValue(const QLineEdit *e) const;
    // False, with the hint at the editor, when it holds text its cell cannot read; the edit then
    // goes on until the text is corrected or put back with Esc.
    bool acceptEditor(QLineEdit *e) const;

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // An open editor whose text the cell cannot read keeps that text when the cell changes under it.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    // Leaving the cell (Enter, Tab, another window getting the focus) keeps unreadable text in edit.
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QTableWidget *m_grid;
    QList<int> m_editable, m_numeric;
    QHash<int, int> m_decimals;
    bool m_readOnly = false;
    bool m_highlight = true;
    std::function<bool(int)> m_marked;
};
