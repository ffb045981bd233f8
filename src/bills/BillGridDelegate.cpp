#include "BillGridDelegate.h"
#include <QToolTip>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTableWidget>

BillGridDelegate::BillGridDelegate(QTableWidget *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void BillGridDelegate::commit(QWidget *editor)
{
    emit commitData(editor);
}

void BillGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const bool marked = m_marked && index.column() > 0 && m_marked(index.row());
    QColor fill = Qt::white;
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
    p->drawRect(opt.rect.adjusted(-1, -1, 0, 0));
    p->restore();
}

QWidget *BillGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (!isEditable(index.column()))
        return nullptr;
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("strGridEditor"));
    e->setProperty("lanheOriginal", index.data().toString()); // what Esc puts back
    e->setFrame(false);
    if (m_numeric.contains(index.column())) {
        const int d = decimals(index.column());
        const QString number = d > 0 ? QStringLiteral("-?[0-9]*(\\.[0-9]{0,%1})?").arg(d) : QStringLiteral("-?[0-9]*");
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(number), e));
        const QString hint = d > 0 ? QStringLiteral("只能输入数字，最多%1位小数").arg(d) : QStringLiteral("只能输入整数");
        connect(e, &QLineEdit::inputRejected, e, [e, hint] {
            e->setToolTip(hint);
            QToolTip::showText(e->mapToGlobal(QPoint(0, e->height())), hint, e);
        });
    }
    // Totals follow every keystroke, not only the end of the edit.
    connect(e, &QLineEdit::textEdited, this, [this, e] { const_cast<BillGridDelegate *>(this)->commit(e); });
    return e;
}

void BillGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e || e->text() == index.data().toString())
        return; // unchanged: nothing is recalculated
    model->setData(index, e->text());
}
