/*
 * Builds the barcode-label print page. Goods chosen through a registered picker are listed in
 * dm->fmBarCode with a label count per row. Printing expands them into dm->fmPrintBarCode, one row
 * per label, and TfrmBillReport prints that table as the BarCodeBySn kind. Both shared tables get
 * the same fields from defineLabelTable when the page is built, and both are closed when it is
 * destroyed.
 */
#include "UnitPrintBarCode.h"
#include "UnitBillReport.h"
#include "core/AppError.h"
#include "core/Money.h"
#include "core/Prompter.h"
#include "db/Dataset.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Function-local static that holds the picker set through SetPickGoods; it stays empty until a
// picker is registered.
TfrmPrintBarCode::PickGoodsFn &pickGoods()
{
    static TfrmPrintBarCode::PickGoodsFn fn;
    return fn;
}

// Field name of the label count: the one editable column, and the number of label rows each goods
// row turns into when printing.
const QString kCount = QStringLiteral("SPPRINTQTY");

// Both tables carry the goods fields and the number of labels.
void defineLabelTable(Dataset *ds)
{
    ds->close();
    for (const char *f : {"SPCODE", "SPNAME", "SPKG", "SPPINPAI", "SPCOLOR", "SPDW", "SPSN"})
        ds->defineField(QString::fromLatin1(f), FieldKind::Text);
    ds->defineField(QStringLiteral("SPOUTPRICE"), FieldKind::Decimal);
    ds->defineField(QStringLiteral("SPNOTE"), FieldKind::Text);
    ds->defineField(kCount, FieldKind::Integer);
    // Prices show in the program's price format, held in dm->vars.PriceSet.
    ds->setDisplayFormat(QStringLiteral("SPOUTPRICE"), dm->vars.PriceSet);
    ds->openMemory();
}

// The number of labels is typed as a whole number.
class CountDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *spin = new QSpinBox(parent);
        // Zero is allowed and gives that row no labels; the upper bound caps one row at 100000
        // labels.
        spin->setRange(0, 100000);
        TfrmBase::SetEnterAction(spin); // Enter ends the edit, as in any grid
        return spin;
    }
};

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

void TfrmPrintBarCode::SetPickGoods(PickGoodsFn pick)
{
    pickGoods() = std::move(pick);
}

TfrmPrintBarCode::TfrmPrintBarCode(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmPrintBarCode"));
    setWindowTitle(QStringLiteral("打印条码标签"));
    resize(960, 520);
    defineLabelTable(dm->fmBarCode);
    defineLabelTable(dm->fmPrintBarCode);

    auto *note = new QLabel(QStringLiteral("说明：先点击添加商品，然后再点击打印条码按钮进行打印"));
    note->setObjectName(QStringLiteral("Label1"));
    BitBtn3 = button(QStringLiteral("BitBtn3"), QStringLiteral("添加商品(&A)"));
    // The picker must be registered before the page is built; without one, 添加商品 stays disabled.
    BitBtn3->setEnabled(bool(pickGoods()));
    BitBtn4 = button(QStringLiteral("BitBtn4"), QStringLiteral("清空商品(&C)"));
    BitBtn1 = button(QStringLiteral("BitBtn1"), QStringLiteral("打印条码(&P)"));
    BitBtn2 = button(QStringLiteral("BitBtn2"), QStringLiteral("关闭(&E)"));

    DBGridEh1 = new DbGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setDataset(dm->fmBarCode);
    DBGridEh1->setColumns({{QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
                           {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
                           {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
                           {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
                           {QStringLiteral("SPCOLOR"), QStringLiteral("颜色")},
                           {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
                           {QStringLiteral("SPSN"), QStringLiteral("条形码")},
                           {QStringLiteral("SPOUTPRICE"), QStringLiteral("送货单价")},
                           {kCount, QStringLiteral("打印份数")},
                           {QStringLiteral("SPNOTE"), QStringLiteral("备注说明")}});
    DBGridEh1->setEditableFields({kCount});
    DBGridEh1->setItemDelegateForColumn(dm->fmBarCode->fieldIndex(kCount), new CountDelegate(DBGridEh1));
    DBGridEh1->setEmptyText(QStringLiteral("暂无商品信息，请点击\"添加商品\"按钮选择"));

    auto *tools = new QHBoxLayout;
    tools->addWidget(note, 1);
    for (QPushButton *b : {BitBtn3, BitBtn4, BitBtn1, BitBtn2})
        tools->addWidget(b);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(tools);
    lay->addWidget(DBGridEh1->withFooter(), 1);

    connect(BitBtn3, &QPushButton::clicked, this, &TfrmPrintBarCode::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmPrintBarCode::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmPrintBarCode::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPrintBarCode::~TfrmPrintBarCode()
{
    // The two tables belong to the data module, so they are closed here rather than destroyed with
    // the page.
    dm->fmBarCode->close();
    dm->fmPrintBarCode->close();
}

void TfrmPrintBarCode::AddGoods(const QList<QVariantMap> &goods)
{
    Dataset *ds = dm->fmBarCode;
    for (const QVariantMap &item : goods) {
        // Goods with a blank barcode are skipped and never reach the table.
        if (item.value(QStringLiteral("SPSN")).toString().trimmed().isEmpty())
            continue;
        ds->append();
        // Only keys that name a field of the table are copied. The count key is skipped in any
        // letter case, so each added row starts at one label whatever the picker sent.
        for (auto it = item.cbegin(); it != item.cend(); ++it)
            if (ds->fieldIndex(it.key()) >= 0 && it.key().compare(kCount, Qt::CaseInsensitive) != 0)
                ds->setValue(it.key(), it.value());
        ds->setValue(kCount, 1);
        ds->post();
    }
}

void TfrmPrintBarCode::BitBtn3Click()
{
    if (!pickGoods())
        return;
    try {
        // An empty result adds nothing; an AppError thrown by the picker or while adding is shown
        // as an error message.
        AddGoods(pickGoods()(this));
    } catch (const AppError &e) {
        ShowErrorMsg(e.message());
    }
}

void TfrmPrintBarCode::BitBtn4Click()
{
    // Reopening the in-memory table clears every listed goods row.
    dm->fmBarCode->openMemory();
}

void TfrmPrintBarCode::BitBtn1Click()
{
    Dataset *items = dm->fmBarCode;
    if (!items->isOpen() || items->isEmpty()) {
        ShowWarnMsg(QStringLiteral("没有数据可打印，请点击上面的【添加商品】按钮加入需要打印的商品。"));
        return;
    }
    Dataset *labels = dm->fmPrintBarCode;
    // Emptied before each print so that labels from an earlier print are not repeated.
    labels->openMemory();
    // Example: a row with count 3 and a row with count 0 give three identical label rows from the
    // first and none from the second.
    for (int row = 0; row < items->recordCount(); ++row) {
        const int copies = items->value(row, items->fieldIndex(kCount)).toInt();
        for (int k = 0; k < copies; ++k) {
            labels->append();
            // Copied by field name, which works because defineLabelTable gave both tables the same
            // fields.
            for (int col = 0; col < items->fieldCount(); ++col)
                labels->setValue(items->field(col).name, items->value(row, col));
            labels->post();
        }
    }
    // The report reads the master's current row, so the cursor goes back to the first label; the
    // same table serves as detail and supplies every label row.
    labels->first();
    TfrmBillReport report(this);
    report.ShowReport(BillType::BarCodeBySn, labels, labels);
}
