/*
 * Builds a multi-select goods picker on TfrmSelectBase over dm->fdSelectSP. The base is handed the
 * goods and class table names, the search box and its hint, the empty message, dm->fdSpInfo and
 * the rights entries. ShowSpInfo records the bill type, prepares the base and runs the dialog
 * modally. It loads all goods with no extra condition unless the caller set bIsSnScan after
 * loading its own candidates. Rows are ticked as grid selections. Choose makes sure at least one
 * row is ticked, and the caller reads them through SelectedRows once the dialog returns.
 */
#include "UnitSelectSp.h"
#include "core/CommonRoutines.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

TfrmSelectSp::TfrmSelectSp(QWidget *parent)
    : TfrmSelectBase(dm->fdSelectSP,
                     {QStringLiteral("ZLSPINFO"), QStringLiteral("ZlSpClass"), QStringLiteral("SpState"), QStringLiteral("SPCODE"),
                      QStringLiteral("edtSpKey"), QStringLiteral("输入编码、名称、规格、条码、拼音码等关键字按回车键搜索"),
                      QStringLiteral("没有商品信息。"), dm->fdSpInfo, QStringLiteral("mmSpInfo"), QStringLiteral("mmSpInfo")},
                     parent)
{
    setObjectName(QStringLiteral("frmSelectSp"));
    setWindowTitle(QStringLiteral("商品选择"));
    btnSelectAll = new QPushButton(QStringLiteral("全选"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnClearAll = new QPushButton(QStringLiteral("全清"), this);
    btnClearAll->setObjectName(QStringLiteral("btnClearAll"));
    // Auto-default is off so that Enter pressed in the search box does not trigger select-all or
    // clear-all.
    for (QPushButton *b : {btnClearAll, btnSelectAll}) {
        b->setAutoDefault(false);
        addToolButton(b);
    }
    gdGrid->setColumns({{QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
                        {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
                        {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
                        {QStringLiteral("SPCOLOR"), QStringLiteral("颜色")},
                        {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
                        {QStringLiteral("SPSN"), QStringLiteral("条形码")},
                        {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
                        {QStringLiteral("SPOUTPRICE"), QStringLiteral("送货价格")},
                        {QStringLiteral("SPNOTE"), QStringLiteral("备注说明")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                        {QStringLiteral("SPSTATE"), QStringLiteral("使用状态")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")},
                        {QStringLiteral("SPFIELD1"), QStringLiteral("送货单价二")},
                        {QStringLiteral("SPFIELD2"), QStringLiteral("送货单价三")}});
    // Multi-select lets ticked rows accumulate as selected rows; SelectedRows and Choose read that
    // selection.
    gdGrid->setMultiSelect(true);
    gdGrid->setEmptyText(QStringLiteral("无商品数据"));
    // Clicking a class node hands it to tvClassChange, which the base provides for filtering by
    // class.
    connect(tvClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { tvClassChange(node); });
    connect(btnSelectAll, &QPushButton::clicked, this, &TfrmSelectSp::btnSelectAllClick);
    connect(btnClearAll, &QPushButton::clicked, this, &TfrmSelectSp::btnClearAllClick);
}

void TfrmSelectSp::ShowSpInfo(const QString &AstrBillType)
{
    FBillType = AstrBillType;
    Prepare();
    // With bIsSnScan set, the rows the caller already loaded are kept rather than replaced by a
    // full reload.
    if (!bIsSnScan)
        RefreshRecord(QString());
    exec();
}

void TfrmSelectSp::RefreshRecord(const QString &sWhere)
{
    // The wait scope is held for exactly the duration of the load.
    WaitScope wait;
    LoadRecords(sWhere);
}

QString TfrmSelectSp::SearchWhere(const QString &k) const
{
    // Every %1 receives the same text k as raw SQL, so k must already be a quoted pattern. Both
    // pinyin codes are compared through UPPER on each side, so a lowercase key still matches an
    // uppercase code.
    return QStringLiteral(" AND (SpCode LIKE %1 or SpName LIKE %1 or Spkg LIKE %1 OR SpSn LIKE %1 OR UPPER(IMCode) LIKE UPPER(%1) OR UPPER(IMCODE2) LIKE UPPER(%1)"
                          " OR SPNOTE LIKE %1 OR SpPinPai LIKE %1 or SpColor LIKE %1)").arg(k);
}

QList<int> TfrmSelectSp::SelectedRows() const
{
    return gdGrid->selectedRows();
}

void TfrmSelectSp::btnSelectAllClick()
{
    // Selecting or clearing happens only when the dataset has records.
    if (HasRecords())
        gdGrid->selectAll();
}

void TfrmSelectSp::btnClearAllClick()
{
    if (HasRecords())
        gdGrid->clearSelection();
}

void TfrmSelectSp::Choose()
{
    // If nothing is ticked, the current row is ticked. When there is no current index, row() is
    // -1, so qMax picks row 0. Choosing therefore always passes at least one row to the base when
    // rows exist.
    if (gdGrid->selectedRows().isEmpty())
        gdGrid->selectRow(qMax(0, gdGrid->currentIndex().row()));
    TfrmSelectBase::Choose();
}

bool TfrmSelectSp::FormKeyPress(QKeyEvent *e)
{
    // Esc rejects the dialog. Every other key returns false so that normal handling continues.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

bool TfrmSelectSp::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == gdGrid && ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(ev)->key();
        // Enter in the grid adds the current row to the selection without clearing earlier ticks.
        // The base filter then handles the key as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && gdGrid->currentIndex().isValid())
            gdGrid->selectionModel()->select(gdGrid->currentIndex(),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return TfrmSelectBase::eventFilter(obj, ev);
}
