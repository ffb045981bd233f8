/*
 * Provides DbGrid, a QTableView over a Dataset through a DatasetModel, and DbGridFooter, a strip
 * drawn under its columns that shows per-column sums, counts or fixed text. setDataset builds the
 * model and wires it up: a model reset re-applies the column list and marks the footer stale, the
 * dataset's afterScroll moves the grid's current row, and the grid's current row moves the
 * dataset's record, with m_syncing stopping the echo between the two. Footer values are computed
 * lazily when footerText is first asked after invalidateFooter. withFooter must be called to place
 * the footer and a substitute horizontal scroll bar under the grid, and layouts are saved and
 * restored through dm.
 */
#include "DbGrid.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {
// Used as the fixed row height, for the row header's size hint and for the footer's height.
constexpr int RowHeight = 22;

// The row header in batch mode: a check box per row showing whether the row is selected.
class RowCheckHeader : public QHeaderView
{
public:
    explicit RowCheckHeader(QTableView *view) : QHeaderView(Qt::Vertical, view), m_view(view) {}

protected:
    // The check mark follows the row's selection in the view's selection model, so it needs a
    // repaint whenever the selection changes (wired in setDataset).
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // The section without its row number: only the check box.
        QStyleOptionHeader section;
        initStyleOption(&section);
        section.rect = rect;
        section.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &section, painter, this);
        QStyleOptionButton opt;
        opt.initFrom(this);
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // The indicator is centred in the section: for a 22-pixel row and a 13-pixel indicator,
        // its top is at rect.center().y() - 6.
        opt.rect = QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
        const bool on = m_view->selectionModel() && m_view->selectionModel()->isRowSelected(logicalIndex, {});
        opt.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, painter, this);
    }
    // Every section asks for a width of 26 and the shared row height.
    QSize sectionSizeFromContents(int) const override { return QSize(26, RowHeight); }

private:
    QTableView *m_view;
};
}

DbGrid::DbGrid(QWidget *parent) : QTableView(parent)
{
    // Cells start read-only; setEditableFields switches editing on for named fields.
    setEditTriggers(NoEditTriggers);
    // Tab leaves the grid for the next control; the arrows move within it.
    setTabKeyNavigation(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);

    auto *rows = new RowCheckHeader(this);
    setVerticalHeader(rows);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(10);
    rows->setDefaultSectionSize(RowHeight);
    rows->setSectionsClickable(true);
    // The row header is shown only in batch mode (setMultiSelect(true)).
    rows->hide();

    QHeaderView *h = horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setSortIndicatorShown(true);
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setHighlightSections(false);
    h->setDefaultSectionSize(100);
    // A click on a column title sorts by that column (titleClicked).
    connect(h, &QHeaderView::sectionClicked, this, &DbGrid::titleClicked);

    // The footer has no parent until withFooter puts it in a layout.
    m_footer = new DbGridFooter(this);
    auto repaintFooter = [this] { m_footer->update(); };
    connect(h, &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(h, &QHeaderView::sectionMoved, m_footer, repaintFooter);
    connect(h, &QHeaderView::geometriesChanged, m_footer, repaintFooter);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    // The footer is repainted whenever column geometry, scrolling or its values change, so its
    // cells stay under their columns.
    connect(this, &DbGrid::footerChanged, m_footer, repaintFooter);
}

DbGrid::~DbGrid()
{
    // A footer that was never placed by withFooter has no owner, so the grid deletes it here.
    if (m_footer && !m_footer->parent())
        delete m_footer;
}

void DbGrid::setDataset(Dataset *ds)
{
    QAbstractItemModel *old = model();
    // Only the previous dataset's links to this grid are cut; the new model is always created
    // afresh.
    if (m_model)
        disconnect(m_model->dataset(), nullptr, this, nullptr);
    m_model = new DatasetModel(ds, this);
    setModel(m_model);
    // A model set from outside the grid (another parent) is not deleted.
    if (old && old->parent() == this)
        delete old;
    // Resetting the applied count makes applyColumns run again even if the new model has the same
    // column count.
    m_appliedColumnCount = -1;
    // Default captions once per model: a caption the program set later (the user's, from the
    // field-caption table) survives every reload of the rows.
    for (const auto &[field, caption] : std::as_const(m_columns))
        if (!caption.isEmpty())
            m_model->setCaption(field, caption);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // applyColumns does nothing when the column count is unchanged, so reloading the rows
        // keeps the user's column moves and widths.
        applyColumns();
        invalidateFooter();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DbGrid::invalidateFooter);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DbGrid::invalidateFooter);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DbGrid::invalidateFooter);
    // The grid's current row follows the dataset's record through datasetScrolled.
    connect(ds, &Dataset::afterScroll, this, &DbGrid::datasetScrolled);
    connect(ds, &Dataset::afterOpen, this, [this] {
        // a new page comes in the order of its statement
        m_sortColumn = -1;
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, verticalHeader()->viewport(),
            [this] { verticalHeader()->viewport()->update(); });
    applyColumns();
    invalidateFooter();
}

Dataset *DbGrid::dataset() const
{
    return m_model ? m_model->dataset() : nullptr;
}

void DbGrid::setColumns(const QList<QPair<QString, QString>> &fieldsAndCaptions)
{
    // Field names are stored upper-case; isGridColumn and the width map compare against them that
    // way.
    m_columns.clear();
    for (const auto &[field, caption] : fieldsAndCaptions) {
        m_columns.append({field.toUpper(), caption});
        if (m_model && !caption.isEmpty())
            m_model->setCaption(field, caption);
    }
    // Forces the new list to be applied at once, even on an unchanged model.
    m_appliedColumnCount = -1;
    applyColumns();
}

void DbGrid::applyColumns()
{
    if (!m_model || m_columns.isEmpty())
        return;
    const int count = m_model->columnCount();
    // An empty model, or one whose column count was already applied, is left untouched.
    if (count == 0 || count == m_appliedColumnCount)
        return;
    m_appliedColumnCount = count;
    QHeaderView *h = horizontalHeader();
    int visual = 0;
    // Listed fields move to visual positions 0, 1, … in list order, and fields missing from the
    // model are skipped. For example, with the list NAME, PRICE over the columns ID, NAME, PRICE,
    // NAME goes first, PRICE second and ID is hidden below.
    for (const auto &col : std::as_const(m_columns)) {
        const int logical = m_model->columnOf(col.first);
        if (logical < 0)
            continue;
        h->moveSection(h->visualIndex(logical), visual++);
        h->showSection(logical);
    }
    // Every column outside the list is hidden, and a listed column gets its stored width when that
    // width is above 0.
    for (int c = 0; c < count; ++c) {
        if (!isGridColumn(c))
            h->hideSection(c);
        else if (const int w = m_fieldWidths.value(fieldName(c)); w > 0)
            h->resizeSection(c, w);
    }
}

void DbGrid::setFieldWidth(const QString &field, int width)
{
    // The width is remembered for later models and applied at once when the field exists now.
    m_fieldWidths.insert(field.toUpper(), width);
    if (m_model)
        if (const int c = m_model->columnOf(field.toUpper()); c >= 0)
            horizontalHeader()->resizeSection(c, width);
}

// Gives the width of a typical value for the field's type plus 14 pixels of padding; fields of
// other types without a matching name suffix give 0.
int DbGrid::kindWidth(int logical) const
{
    const Dataset *ds = dataset();
    const int col = ds ? ds->fieldIndex(fieldName(logical)) : -1;
    if (col < 0)
        return 0;
    QString sample;
    switch (ds->field(col).kind) {
    case FieldKind::Date: sample = QStringLiteral("2026-12-31"); break;
    case FieldKind::DateTime: sample = QStringLiteral("2026-12-31 23:59:59"); break;
    case FieldKind::Decimal: sample = QStringLiteral("9,999,999.00"); break;
    case FieldKind::Integer: sample = QStringLiteral("99999"); break;
    default:
        // Bill numbers: the prefix, the day and the number of the day.
        if (fieldName(logical).endsWith(QLatin1String("BILLCODE")))
            sample = QStringLiteral("XS.2026123100001");
        // Entry and change times are kept as text: "yyyy-MM-dd hh:mm:ss".
        else if (fieldName(logical).endsWith(QLatin1String("DATE")))
            sample = QStringLiteral("2026-12-31 23:59:59");
        break;
    }
    // 0 means there is no minimum from the type, so fitColumnWidths falls back to its other
    // bounds.
    return sample.isEmpty() ? 0 : fontMetrics().horizontalAdvance(sample) + 14;
}

bool DbGrid::isGridColumn(int logical) const
{
    // With no column list, every column belongs to the grid.
    if (m_columns.isEmpty())
        return true;
    const QString name = fieldName(logical);
    for (const auto &col : m_columns)
        if (col.first == name)
            return true;
    return false;
}

QList<int> DbGrid::gridColumns(bool visibleOnly) const
{
    QList<int> result;
    if (!m_model)
        return result;
    const QHeaderView *h = horizontalHeader();
    // The result follows the visual order, so callers see the columns as the user arranged them.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (isGridColumn(logical) && (!visibleOnly || !h->isSectionHidden(logical)))
            result << logical;
    }
    return result;
}

QString DbGrid::fieldName(int logical) const
{
    // The field name is read from the model's header role, not from the dataset.
    return m_model ? m_model->headerData(logical, Qt::Horizontal, DatasetModel::FieldNameRole).toString() : QString();
}

QString DbGrid::caption(int logical) const
{
    return m_model ? m_model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

void DbGrid::titleClicked(int logical)
{
    if (!m_model || !dataset() || !dataset()->isOpen())
        return;
    // A second click on the ascending column turns it descending; any other click sorts ascending.
    m_sortOrder = logical == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = logical;
    m_model->sort(logical, m_sortOrder);
    horizontalHeader()->setSortIndicator(logical, m_sortOrder);
}

void DbGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // A change that the dataset itself caused, or one to the row it is already on, is not written
    // back.
    if (m_syncing || !current.isValid() || !dataset() || current.row() == dataset()->recNo())
        return;
    m_syncing = true;
    dataset()->setRecNo(current.row());
    m_syncing = false;
}

void DbGrid::datasetScrolled()
{
    Dataset *ds = dataset();
    // The move is ignored while syncing, or when the record lies outside the model's rows, for
    // example before the first record.
    if (m_syncing || !ds || ds->recNo() < 0 || ds->recNo() >= m_model->rowCount())
        return;
    // The current column is kept; without one, the first visible grid column is used, or else 0.
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0) {
        const QList<int> cols = gridColumns(true);
        col = cols.isEmpty() ? 0 : cols.first();
    }
    m_syncing = true;
    const QModelIndex idx = m_model->index(ds->recNo(), col);
    // In batch mode only the current row moves, so the rows already checked stay selected.
    if (m_multi)
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void DbGrid::setFooter(const QString &field, FooterKind kind, const QString &text)
{
    // One footer per field: setting it again replaces the earlier kind and text.
    m_footerItems.insert(field.toUpper(), {kind, text});
    invalidateFooter();
}

void DbGrid::invalidateFooter()
{
    // Only a flag and a repaint request are issued here; the sums are computed when the footer is
    // next painted.
    m_footerDirty = true;
    emit footerChanged();
}

void DbGrid::computeFooter() const
{
    // The cache is cleared first, so fields that no longer exist simply get no value.
    m_footerDirty = false;
    m_footerValues.clear();
    Dataset *ds = dataset();
    if (!ds || m_footerItems.isEmpty())
        return;
    for (auto it = m_footerItems.cbegin(); it != m_footerItems.cend(); ++it) {
        // Values are stored under the dataset's field index, and footerText reads them back by
        // model column.
        const int col = ds->fieldIndex(it.key());
        if (col < 0)
            continue;
        if (it->kind == FooterText) {
            m_footerValues.insert(col, it->text);
        } else if (it->kind == FooterCount) {
            m_footerValues.insert(col, qint64(ds->recordCount()));
        } else if (ds->field(col).kind == FieldKind::Decimal) {
            Money sum;
            for (int r = 0; r < ds->recordCount(); ++r) {
                const QVariant v = ds->value(r, col);
                if (v.isValid() && !v.isNull())
                    sum += v.value<Money>();
            }
            m_footerValues.insert(col, QVariant::fromValue(sum));
        } else {
            qint64 sum = 0;
            for (int r = 0; r < ds->recordCount(); ++r)
                sum += ds->value(r, col).toLongLong();
            m_footerValues.insert(col, sum);
        }
    }
}

QString DbGrid::footerText(int logical) const
{
    if (m_footerDirty)
        computeFooter();
    const QVariant v = m_footerValues.value(logical);
    // Money sums are shown in the field's display format; counts, integer sums and text go through
    // toString.
    if (v.metaType() == QMetaType::fromType<Money>())
        return Dataset::displayText(dataset()->field(logical), v); // in the field's current format
    return v.toString();
}

QWidget *DbGrid::withFooter()
{
    // The grid and footer are put into the returned box, which the caller must place in a layout.
    auto *box = new QWidget;
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(this);
    lay->addWidget(m_footer);
    // The footer sits right under the rows: the horizontal scroll bar moves below it.
    auto *bar = new QScrollBar(Qt::Horizontal, box);
    bar->hide();
    lay->addWidget(bar);
    // The grid's own bar is turned off so that the footer sits directly under the rows; the outer
    // bar mirrors its range and steps and only appears when there is something to scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *inner = horizontalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, bar, [bar, inner](int min, int max) {
        bar->setRange(min, max);
        bar->setPageStep(inner->pageStep());
        bar->setSingleStep(inner->singleStep());
        bar->setVisible(max > min);
    });
    // The two bars drive each other both ways; setValue emits nothing when the value is unchanged,
    // so the pair settles.
    connect(inner, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    connect(bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    return box;
}

void DbGrid::setEditableFields(const QStringList &fieldNames)
{
    if (m_model)
        m_model->setEditableFields(fieldNames);
    // Any listed field allows editing by double click, the edit key or typing.
    setEditTriggers(fieldNames.isEmpty() ? NoEditTriggers : (DoubleClicked | EditKeyPressed | AnyKeyPressed));
}

void DbGrid::setRowTextColor(DatasetModel::RowColor f)
{
    // The colour rule is handed to the model, and the viewport is repainted either way.
    if (m_model)
        m_model->setRowTextColor(std::move(f));
    viewport()->update();
}

void DbGrid::setRowBackColor(DatasetModel::RowColor f)
{
    if (m_model)
        m_model->setRowBackColor(std::move(f));
    viewport()->update();
}

void DbGrid::setFontSize(int pointSize)
{
    // A size of 0 or below is ignored.
    if (pointSize <= 0)
        return;
    QFont f = font();
    f.setPointSize(pointSize);
    setFont(f);
    // The header and footer take the same font, so the column widths computed from it fit all
    // three.
    horizontalHeader()->setFont(f);
    if (m_footer)
        m_footer->setFont(f);
}

void DbGrid::setMultiSelect(bool on)
{
    m_multi = on;
    // The selection is cleared before the mode changes, so a row selected earlier does not become
    // checked.
    clearSelection();
    setSelectionMode(on ? MultiSelection : SingleSelection);
    verticalHeader()->setVisible(on);
    // Back in single mode, the dataset's current record is selected again.
    if (!on)
        datasetScrolled();
}

QList<int> DbGrid::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    // Only whole selected rows count, returned in ascending order.
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DbGrid::saveLayout(const QString &formName)
{
    if (dm)
        dm->SaveDBGridCol(formName, this);
}

void DbGrid::restoreLayout(const QString &formName)
{
    // When no layout is stored for the form, or there is no dm, the widths are fitted to the
    // contents instead.
    if (!dm || !dm->GetDBGridCol(formName, this))
        fitColumnWidths();
}

void DbGrid::fitColumnWidths()
{
    if (!m_model)
        return;
    const QFontMetrics fm(font());
    const QFontMetrics hfm(horizontalHeader()->font());
    // At most the first 200 rows are measured, which keeps large pages quick.
    const int rows = std::min(m_model->rowCount(), 200);
    for (int c : gridColumns(false)) {
        int w = hfm.horizontalAdvance(caption(c)) + 24; // room for the sort arrow
        for (int r = 0; r < rows; ++r)
            w = std::max(w, fm.horizontalAdvance(m_model->data(m_model->index(r, c)).toString()) + 12);
        w = std::max(w, fm.horizontalAdvance(footerText(c)) + 12); // sums are wider than the rows
        // The measured width is capped at 320 and then raised to the type's width, the stored
        // width and 50. For example, a caption of 40 pixels gives 64 and a longest cell of 300
        // gives 312; that is kept at 312 and raised to kindWidth if wider.
        w = std::max({std::min(w, 320), kindWidth(c), m_fieldWidths.value(fieldName(c)), 50});
        horizontalHeader()->resizeSection(c, w);
    }
}

void DbGrid::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    // The placeholder text is drawn only over a model with no rows.
    if (!m_model || m_model->rowCount() > 0)
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop, m_emptyText);
}

// ---- DbGridFooter ------------------------------------------------------------------------------

DbGridFooter::DbGridFooter(DbGrid *grid) : QWidget(nullptr), m_grid(grid)
{
    // The button background marks the strip as separate from the rows.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DbGridFooter::sizeHint() const
{
    return QSize(100, RowHeight + 1);
}

void DbGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    if (!m_grid->datasetModel())
        return;
    const QHeaderView *h = m_grid->horizontalHeader();
    // The viewport's left edge relative to the footer, which sits under the grid.
    const int left = m_grid->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    const int right = left + m_grid->viewport()->width();
    p.setClipRect(QRect(left, 0, right - left, height()));
    for (int logical : m_grid->gridColumns(true)) {
        const int x = left + h->sectionViewportPosition(logical);
        const int w = h->sectionSize(logical);
        // Columns scrolled wholly out of view are skipped; the clip cuts those only partly
        // visible.
        if (x + w < left || x > right)
            continue;
        const QRect cell(x, 1, w, height() - 1);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(cell.topRight(), cell.bottomRight());
        const QString text = m_grid->footerText(logical);
        if (text.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::ButtonText));
        const FieldKind kind = m_grid->dataset()->field(logical).kind;
        // Numeric fields are right-aligned like their cells, and all other fields are
        // left-aligned.
        const int align = kind == FieldKind::Decimal || kind == FieldKind::Integer ? Qt::AlignRight : Qt::AlignLeft;
        p.drawText(cell.adjusted(4, 0, -4, 0), align | Qt::AlignVCenter, text);
    }
}
