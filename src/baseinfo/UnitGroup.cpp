/*
 * A modal window over the shared dm->fdZlType query that shows one kind of ZLTYPE names at a time,
 * lets them be added, changed and deleted, and can return a picked name. Load points the query at
 * the rows whose TYPE equals the list code and makes ZLTYPE writable by ID; ShowME loads and then
 * runs the window. Adding and changing go through TfrmEditType on the same query, with FType
 * passed on so new rows land in this list. Picking stores the trimmed name in FClassName and
 * accepts, and done closes the query however the window ends.
 */
#include "UnitGroup.h"
#include "UnitEditType.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGroup::TfrmGroup(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmGroup"));
    resize(420, 440);
    auto *lay = new QHBoxLayout(this);
    DBGrid = new DbGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setDataset(dm->fdZlType);
    DBGrid->setColumns({{QStringLiteral("TYPENAME"), QStringLiteral("名称")}});
    DBGrid->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(DBGrid, 1);
    auto *buttons = new QVBoxLayout;
    // Every button has autoDefault turned off, so Enter in the dialog does not press whichever
    // button has focus.
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("新增(&A)"));
    btnMod = button("btnMod", QStringLiteral("修改(&M)"));
    btnDel = button("btnDel", QStringLiteral("删除(&D)"));
    buttons->addSpacing(12);
    BitBtn1 = button("BitBtn1", QStringLiteral("选择(&S)"));
    buttons->addStretch();
    btnClose = button("btnClose", QStringLiteral("关闭(&C)"));
    lay->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmGroup::btnAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TfrmGroup::btnModClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmGroup::btnDelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmGroup::BitBtn1Click);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a row picks it, just like the choose button.
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TfrmGroup::BitBtn1Click);
}

QString TfrmGroup::CaptionOf(int TableType)
{
    switch (TableType) {
    case 1: return QStringLiteral("商品颜色管理");
    case 2: return QStringLiteral("商品品牌管理");
    case 3: return QStringLiteral("规格型号管理");
    case 4: return QStringLiteral("出库类型管理");
    case 5: return QStringLiteral("入库类型管理");
    case 6: return QStringLiteral("计量单位管理");
    case 7: return QStringLiteral("结算方式管理");
    case 8: return QStringLiteral("送货方式管理");
    case 9: return QStringLiteral("送货车号管理");
    default: return QString();
    }
}

void TfrmGroup::Load(int TableType)
{
    FType = TableType;
    // Cleared on every load so a name picked in an earlier run does not carry over.
    FClassName.clear();
    setWindowTitle(CaptionOf(TableType));
    Dataset *ds = dm->fdZlType;
    ds->setSql(QStringLiteral("SELECT * FROM ZLTYPE WHERE TYPE = :t"));
    ds->setParam(QStringLiteral("t"), TableType);
    // Writes from the grid and from the edit dialog go to ZLTYPE, with ID as the key.
    ds->setUpdateTable(QStringLiteral("ZLTYPE"), {QStringLiteral("ID")});
    ds->open();
}

void TfrmGroup::ShowME(int TableType)
{
    Load(TableType);
    exec();
}

void TfrmGroup::btnAddClick()
{
    try {
        TfrmEditType f(this);
        // Passing FType on is what gives new rows this list's TYPE.
        f.FType = FType;
        f.AddRecord();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmGroup::btnModClick()
{
    Dataset *ds = dm->fdZlType;
    if (!ds->isOpen() || ds->isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前没有数据。"));
        return;
    }
    // This call has no try block; TfrmEditType::EditRecord catches errors from its own read of the
    // row.
    TfrmEditType f(this);
    f.FType = FType;
    // The code is empty because the dialog reads the name from the query's current row.
    f.EditRecord(QString());
}

void TfrmGroup::btnDelClick()
{
    Dataset *ds = dm->fdZlType;
    if (!ds->isOpen() || ds->isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前没有数据。"));
        return;
    }
    if (!AskYesNo(QStringLiteral("确定要删除选中的项目吗？")))
        return;
    try {
        // Deletes the query's current row only after the user answers yes.
        ds->deleteRow();
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmGroup::BitBtn1Click()
{
    Dataset *ds = dm->fdZlType;
    // With no current row (recNo below 0) or a blank name, nothing is picked and the window stays
    // open.
    if (!ds->isOpen() || ds->recNo() < 0)
        return;
    const QString name = ds->fieldByName(QStringLiteral("TYPENAME")).asString().trimmed();
    if (name.isEmpty())
        return;
    FClassName = name;
    accept();
}

void TfrmGroup::done(int r)
{
    // Closing the query on every exit path (accept, the close button or the window's close) leaves
    // dm->fdZlType closed until the next Load.
    dm->fdZlType->close();
    TfrmBase::done(r);
}
