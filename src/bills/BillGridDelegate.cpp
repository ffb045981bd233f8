/*
 * Paints the bill grid's cells and manages their line editors. Each editor carries the cell's
 * original text and its number of decimals as properties. BillGrid uses these to revert an edit
 * and to find the editor. Every keystroke is committed at once. setModelData writes only text the
 * column can read, and unchanged text causes no write at all. eventFilter and acceptEditor keep an
 * editor with unreadable text open until the text is fixed or reverted.
 */
#include "BillGridDelegate.h"
#include "BillCalc.h"
#include <QToolTip>
#include <QLineEdit>
#include <QPainter>
#include <QKeyEvent>
#include <QTableWidget>

BillGridDelegate::BillGridDelegate(QTableWidget *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void BillGridDelegate::commit(QWidget *editor)
{
    emit commitData(editor);
}

void BillGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    // Marking never colours column 0, the row number.
    const bool marked = m_marked && index.column() > 0 && m_marked(index.row());
    QColor fill = Qt::white;
    // The fill colours take precedence in order: current row first, then marked row, then the
    // even-index stripe.
    if (m_highlight && index.row() == m_grid->currentRow())
        fill = QColor(0xFF, 0xFA, 0xDB);
    else if (marked)
        fill = QColor(0xFF, 0xE4, 0xE4);
    else if (index.row() % 2 == 0) // rows count from 1 on screen: the first is odd
        fill = QColor(0xFA, 0xFA, 0xFA);
    p->save();
    p->fillRect(opt.rect, fill);
    if (opt.state & QStyle::State_HasFocus && m_highlight) {
        p->setPen(QColor(0x99, 0x99, 0x99));
        p->drawRect(opt.rect.adjusted(1, 1, -2, -2));
    }
    p->setPen(marked ? QColor(0xC0, 0x00, 0x00) : QColor(Qt::black));
    p->setFont(opt.font);
    const QRect text = opt.rect.adjusted(2, 2, -2, -2);
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                opt.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    p->setPen(QColor(0xD7, 0xD7, 0xD7));
    p->setBrush(Qt::NoBrush);
    // The frame is shifted up and left by one pixel, so neighbouring cells share their border
    // lines.
    p->drawRect(opt.rect.adjusted(-1, -1, 0, 0));
    p->restore();
}

QWidget *BillGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Returning null means the view opens no editor, which is how non-editable and read-only
    // columns stay closed.
    if (!isEditable(index.column()))
        return nullptr;
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("strGridEditor"));
    e->setProperty("lanheOriginal", index.data().toString()); // what Esc puts back
    // -1 marks a text column. editorValue then takes any text as it is.
    e->setProperty("lanheDecimals", m_numeric.contains(index.column()) ? decimals(index.column()) : -1);
    e->setFrame(false);
    // Totals follow every keystroke, not only the end of the edit; readable text clears the hint.
    connect(e, &QLineEdit::textEdited, this, [this, e] {
        if (!e->toolTip().isEmpty() && editorValue(e))
            e->setToolTip(QString());
        // createEditor is const, hence the cast. The commit goes through setModelData, which skips
        // unreadable or unchanged text.
        const_cast<BillGridDelegate *>(this)->commit(e);
    });
    return e;
}

std::optional<QString> BillGridDelegate::editorValue(const QLineEdit *e) const
{
    const int d = e->property("lanheDecimals").toInt();
    return d < 0 ? std::optional<QString>(e->text()) : ReadTypedNumber(e->text(), d);
}

bool BillGridDelegate::acceptEditor(QLineEdit *e) const
{
    if (editorValue(e))
        return true;
    e->setToolTip(TypedNumberHint);
    QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), TypedNumberHint, e);
    return false;
}

bool BillGridDelegate::eventFilter(QObject *obj, QEvent *ev)
{
    auto *e = qobject_cast<QLineEdit *>(obj);
    if (e && (ev->type() == QEvent::FocusOut || ev->type() == QEvent::KeyPress)) {
        const bool leaving = ev->type() == QEvent::FocusOut
                             || QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab}.contains(
                                 static_cast<QKeyEvent *>(ev)->key());
        // An unreadable Enter or Tab is swallowed by returning true. A FocusOut is let through but
        // still skips the base filter. The base filter would otherwise commit and close the
        // editor, so here the editor stays open.
        if (leaving && !acceptEditor(e))
            return ev->type() == QEvent::KeyPress;
    }
    return QStyledItemDelegate::eventFilter(obj, ev);
}

void BillGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e)
        return;
    // Text the cell cannot read leaves it as it was before the edit, not at a readable beginning.
    const QString value = editorValue(e).value_or(e->property("lanheOriginal").toString());
    // Skipping the write of unchanged text means no itemChanged fires and nothing is recalculated.
    if (value == index.data().toString())
        return; // unchanged: nothing is recalculated
    model->setData(index, value);
}

void BillGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (e && !editorValue(e))
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}
