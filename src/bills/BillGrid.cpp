/*
 * Keeps a bill's lines as plain text cells in a QTableWidget and handles the cell editing that the
 * form drives. The FillScope counter marks the program's own writes, so itemChanged turns into
 * cellEdited only for the user's edits. Editor handling works together with BillGridDelegate. The
 * grid finds the open editor by name and commits, reverts or settles it. moveCursor and
 * mousePressEvent keep the cursor in a cell whose text is unreadable. The floating goods and price
 * buttons live on the grid's parent and are placed again on each cellMoved. Column widths are read
 * from and listed for a layout file.
 */
#include "BillGrid.h"
#include "BillGridDelegate.h"
#include "core/IniFile.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>

// Program writes to the grid: itemChanged is not taken for the user's edit.
namespace {
// NoFocus leaves the keyboard focus in the grid or its editor when the button is clicked.
QToolButton *floatingButton(QWidget *parent, const char *name, const QString &text, QSize size, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFixedSize(size);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    return b;
}
}

// A counter rather than a flag, so nested scopes keep writes marked until the outermost one ends.
// One example is ClearRows calling SetCell.
class FillScope
{
public:
    explicit FillScope(BillGrid *g) : m_g(g) { ++m_g->m_filling; }
    ~FillScope() { --m_g->m_filling; }

private:
    BillGrid *m_g;
};

BillGrid::BillGrid(int rows, QWidget *parent) : QTableWidget(rows, BillColCount, parent)
{
    setObjectName(QStringLiteral("strGrid"));
    m_delegate = new BillGridDelegate(this);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(30);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(40);
    horizontalHeader()->setFixedHeight(35);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background: #F3F3F3; padding-left: 6px; border: none;"
        " border-right: 1px solid #D7D7D7; border-bottom: 1px solid #D7D7D7; }"));
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Any key or click can open an editor. Column editability is decided by the delegate, which
    // creates no editor for closed columns.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Tab leaves the grid (the form walks the cells with Enter and Ctrl+Tab).
    setTabKeyNavigation(false);
    pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("pMenu"));
    const auto action = [this](const char *name, const QString &text) {
        QAction *a = pMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mmPrint = action("mmPrint", QStringLiteral("打印单据"));
    mmDel = action("mmDel", QStringLiteral("删除选中行"));
    N2 = action("N2", QStringLiteral("复制表格信息"));
    pMenu->addSeparator();
    mmAddRow = action("mmAddRow", QStringLiteral("增加表格行"));
    mmClean = action("mmClean", QStringLiteral("清除表格数据"));
    btnSelectSP = floatingButton(parent, "btnSelectSP", QStringLiteral("…"), {22, 26}, QStringLiteral("选择商品"));
    btnSelectPrice = floatingButton(parent, "btnSelectPrice", QStringLiteral("..."), {15, 30}, QStringLiteral("近期价格比较"));
    btnSelectPrice->hide();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pMenu->exec(viewport()->mapToGlobal(pos)); });
    // Program writes happen inside a FillScope, so only edits made through the editor reach
    // cellEdited.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_filling)
            emit cellEdited(it->row(), it->column());
    });
    // The whole viewport is repainted because the delegate paints the current row's highlight.
    // Both the old row and the new row must be redrawn.
    connect(this, &QTableWidget::currentCellChanged, this, [this] {
        emit cellMoved();
        viewport()->update();
    });
    for (QScrollBar *s : {horizontalScrollBar(), verticalScrollBar()})
        connect(s, &QScrollBar::valueChanged, this, &BillGrid::cellMoved);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &BillGrid::cellMoved);
}

QString BillGrid::Cell(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    return it ? it->text() : QString();
}

// A missing item is created. Text that is already equal is not written again, which avoids a
// needless itemChanged and repaint.
void BillGrid::SetCell(int row, int col, const QString &text)
{
    FillScope g(this);
    QTableWidgetItem *it = item(row, col);
    if (!it)
        setItem(row, col, new QTableWidgetItem(text));
    else if (it->text() != text)
        it->setText(text);
}

BillRow BillGrid::Row(int row) const
{
    BillRow r;
    for (int c = 0; c < BillColCount; ++c)
        r[c] = Cell(row, c);
    return r;
}

QVector<BillRow> BillGrid::Rows() const
{
    QVector<BillRow> rows;
    rows.reserve(rowCount());
    for (int r = 0; r < rowCount(); ++r)
        rows.append(Row(r));
    return rows;
}

// A row counts as a line only by its trimmed code column. A code of spaces only leaves the row
// free.
int BillGrid::FilledCount() const
{
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (!Cell(r, ColCode).trimmed().isEmpty())
            ++n;
    return n;
}

int BillGrid::FirstFreeRow() const
{
    for (int r = 0; r < rowCount(); ++r)
        if (Cell(r, ColCode).trimmed().isEmpty())
            return r;
    return -1;
}

int BillGrid::RowOfCode(const QString &code) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (Cell(r, ColCode).trimmed() == code)
            return r;
    return -1;
}

void BillGrid::ClearRows(int rows)
{
    FillScope g(this);
    // The editor is settled before clearing, so it cannot write its text back into a cleared cell.
    settleEditor();
    // clearContents empties the cells but keeps the header items.
    clearContents();
    setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        SetCell(r, ColSh, QString::number(r + 1));
}

// Shrinking just drops the bottom rows. Growing numbers each new row one past the row above. Five
// rows numbered 1..5 grown to 7 get 6 and 7.
void BillGrid::SetLineCount(int rows)
{
    const int old = rowCount();
    setRowCount(rows);
    for (int r = old; r < rows; ++r)
        SetCell(r, ColSh, QString::number(r == 0 ? 1 : Cell(r - 1, ColSh).trimmed().toInt() + 1));
}

// Column 0 is not renumbered. Deleting the row numbered 3 leaves 1, 2, 4, ….
bool BillGrid::DeleteCurrentRow()
{
    const int r = currentRow();
    if (r < 0 || r >= rowCount())
        return false;
    settleEditor();
    FillScope g(this);
    removeRow(r);
    return true;
}

QString BillGrid::CopyText() const
{
    QStringList lines;
    // Column 0, the row numbers, is left out. A tab follows every field, the last one included.
    auto line = [this](auto textOf) {
        QString s;
        for (int c = ColCode; c < columnCount(); ++c)
            s += textOf(c).trimmed() + QLatin1Char('\t');
        return s;
    };
    auto header = [this](int c) { return horizontalHeaderItem(c) ? horizontalHeaderItem(c)->text() : QString(); };
    if (!header(ColCode).trimmed().isEmpty())
        lines << line(header);
    for (int r = 0; r < rowCount(); ++r)
        if (!Cell(r, ColCode).trimmed().isEmpty())
            lines << line([this, r](int c) { return Cell(r, c); });
    return lines.join(QStringLiteral("\r\n"));
}

BillGrid::EnterResult BillGrid::WalkOnEnter()
{
    const int r = currentRow(), c = currentColumn();
    // An editor holding unreadable text keeps the cursor where it is. The hint is shown by
    // commitEditor.
    if (!commitEditor() || r < 0)
        return EnterIgnored;
    switch (c) {
    case ColQty: FocusCell(r, ColPrice); return EnterMoved;
    case ColPrice: FocusCell(r, ColRate); return EnterMoved;
    case ColRate: FocusCell(r, ColJkPrice); return EnterMoved;
    case ColJkPrice: FocusCell(r, ColNote); return EnterMoved;
    case ColNote:
        if (r == rowCount() - 1)
            return EnterOnLastNote;
        FocusCell(r + 1, ColCode);
        return EnterMoved;
    // Enter on the code column and on the last row's note is left to the form, through the
    // returned value.
    case ColCode: return EnterOnCode;
    default: return EnterIgnored;
    }
}

void BillGrid::FocusCell(int row, int col)
{
    if (row < 0 || row >= rowCount())
        return;
    setFocus();
    // The cell is set only when it differs, so currentCellChanged and cellMoved do not fire for
    // nothing.
    if (currentRow() != row || currentColumn() != col)
        setCurrentCell(row, col);
    if (!openEditor() && m_delegate->isEditable(col))
        edit(model()->index(row, col));
}

// Editors are recognised by the name the delegate gives them. A closed editor may stay a hidden
// child for a while, so only a visible one counts.
QLineEdit *BillGrid::openEditor() const
{
    for (auto *e : viewport()->findChildren<QLineEdit *>(QStringLiteral("strGridEditor")))
        if (e->isVisibleTo(this))
            return e;
    return nullptr;
}

bool BillGrid::commitEditor()
{
    QLineEdit *e = openEditor();
    if (!e)
        return true;
    if (!m_delegate->acceptEditor(e)) {
        e->setFocus();
        return false;
    }
    m_delegate->commit(e);
    // The delegate's own closeEditor signal is emitted, so the view closes the editor. NoHint
    // keeps the current cell where it is.
    emit m_delegate->closeEditor(e, QAbstractItemDelegate::NoHint);
    return true;
}

// Text that cannot be read is thrown away rather than kept in edit. After this call no editor is
// open.
void BillGrid::settleEditor()
{
    if (!commitEditor())
        revertEditor();
}

bool BillGrid::editorRefused() const
{
    QLineEdit *e = openEditor();
    if (!e || m_delegate->acceptEditor(e))
        return false;
    e->setFocus();
    return true;
}

QModelIndex BillGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (editorRefused())
        return currentIndex();
    return QTableWidget::moveCursor(action, modifiers);
}

void BillGrid::mousePressEvent(QMouseEvent *e)
{
    if (editorRefused()) {
        e->accept();
        return;
    }
    QTableWidget::mousePressEvent(e);
}

// The original text is committed only when it differs, so the cell is recalculated just when it
// actually changes. Focus goes back to the grid, which the closed editor had held.
void BillGrid::revertEditor()
{
    QLineEdit *e = openEditor();
    if (!e)
        return;
    const QString before = e->property("lanheOriginal").toString();
    if (e->text() != before) {
        e->setText(before);
        m_delegate->commit(e);
    }
    emit m_delegate->closeEditor(e, QAbstractItemDelegate::NoHint);
    setFocus();
}

bool BillGrid::EditorChanged() const
{
    const QLineEdit *e = openEditor();
    return e && e->text() != e->property("lanheOriginal").toString();
}

void BillGrid::StepCell(bool forward)
{
    // Walking runs through columns 1 .. last and skips hidden ones. Forward past the last column
    // goes to column 1 of the next row. Backward before column 1 goes to the last column of the
    // row above. For example, with 10 columns, row 2 column 9 forward goes to row 3 column 1.
    // Leaving the first or last row ends the walk without moving.
    int r = qMax(0, currentRow()), c = currentColumn();
    if (!commitEditor())
        return;
    const int step = forward ? 1 : -1;
    for (c += step;; c += step) {
        if (c >= columnCount()) {
            c = 1;
            ++r;
        } else if (c < 1 && forward) {
            c = 1;
        } else if (c < 1) {
            c = columnCount() - 1;
            --r;
        }
        if (r < 0 || r >= rowCount())
            return;
        if (!isColumnHidden(c))
            break;
    }
    FocusCell(r, c);
}

void BillGrid::PlaceButtons(bool editable, bool withPrice)
{
    btnSelectSP->hide();
    btnSelectPrice->hide();
    if (!editable)
        return;
    const int r = currentRow(), c = currentColumn();
    // The cell's bottom-right corner is mapped from the viewport into the button's parent, and the
    // button is aligned to it. d shifts the button that many pixels further down and right. A cell
    // outside the visible viewport gets no button.
    const auto place = [this](QToolButton *b, int row, int col, int d) {
        const QRect cell = visualRect(model()->index(row, col));
        if (!cell.isValid() || !viewport()->rect().intersects(cell))
            return;
        const QPoint br = viewport()->mapTo(b->parentWidget(), cell.bottomRight());
        b->move(br.x() - b->width() + 1 + d, br.y() - b->height() + 1 + d);
        b->show();
        b->raise();
    };
    if (r < 0 || c < 0)
        place(btnSelectSP, 0, ColCode, 0);
    else if (c == ColCode || c == ColName)
        place(btnSelectSP, r, c, 0);
    else if (c == ColPrice && withPrice)
        place(btnSelectPrice, r, c, 2);
}

void BillGrid::ReadWidths(const IniFile &ini, const QString &section)
{
    // Each key of the section is a column number. Unreadable numbers, column 0 and numbers past
    // the last column are skipped. Any negative width hides the column. 80 is the default passed
    // to readInteger.
    for (const QString &key : ini.readSection(section)) {
        bool ok = false;
        const int col = key.toInt(&ok);
        if (!ok || col < 1 || col >= columnCount())
            continue;
        const int w = ini.readInteger(section, key, 80);
        setColumnHidden(col, w < 0);
        if (w >= 0)
            setColumnWidth(col, w);
    }
}

// Pairs of column number and width, in the same form that ReadWidths reads, with -1 for a hidden
// column.
QList<QPair<QString, QString>> BillGrid::Widths() const
{
    QList<QPair<QString, QString>> cols;
    for (int c = 1; c < columnCount(); ++c)
        cols.append({QString::number(c), QString::number(isColumnHidden(c) ? -1 : columnWidth(c))});
    return cols;
}
