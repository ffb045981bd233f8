/*
 * Manages customers: a list with a class tree over dm->fdZlCustom and table ZLCUSTOM, keyed by
 * CUSCODE for writes, plus a computed CUSBALANCE column. Two hooks on the shared query fill the
 * balances through FillBalances, one for every loaded row at once and one for a single row; the
 * destructor clears both. Rows are grey when disabled and red when the balance is above the credit
 * limit. Add and edit open TfrmEditCustom, delete refuses customers found in BUSBILL, and the
 * print button runs the spreadsheet import and then reloads classes and rows.
 */
#include "UnitZlCustom.h"
#include "UnitExcelToCustom2.h"
#include "UnitEditCustom.h"
#include "core/Prompter.h"
#include "db/CustomerBalance.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QToolButton>
#include <QTreeWidget>
#include <numeric>

namespace {
// Customers without approved bills owe 0.
void FillBalances(Dataset &ds, const QVector<int> &rows)
{
    // Codes are gathered in the same order as rows, so codes[i] belongs to rows[i] when the
    // results come back from the single OwedBy call.
    const int code = ds.fieldIndex(QStringLiteral("CUSCODE"));
    QStringList codes;
    for (int r : rows)
        codes << ds.value(r, code).toString().trimmed();
    try {
        // A code missing from the hash gets a default-constructed Money from QHash::value, which
        // is how a customer with no approved bills ends up with 0.
        const QHash<QString, Money> owed = CustomerBalance::OwedBy(*ds.connection(), codes);
        for (int i = 0; i < rows.size(); ++i)
            ds.setCalcValue(rows[i], QStringLiteral("CUSBALANCE"), QVariant::fromValue(owed.value(codes[i])));
    } catch (const std::exception &) {
        // the balances stay empty; the rows themselves are read or written all the same
    }
}
} // namespace

TfrmZlCustom::TfrmZlCustom(QWidget *parent) : TfrmBaseBaseInfoLeftManager(dm->fdZlCustom, parent)
{
    setObjectName(QStringLiteral("frmZlCustom"));
    setWindowTitle(QStringLiteral("客户资料管理"));
    FTableName = QStringLiteral("ZLCUSTOM");
    FOrderBy = QStringLiteral(" ORDER BY CUSCODE ASC");
    FMenuName = QStringLiteral("mmCustom");
    FClassTable = QStringLiteral("ZlCustomClass");
    FSearchFields = {{QStringLiteral("CusCode"), QStringLiteral("客户编码")},
                     {QStringLiteral("CusName"), QStringLiteral("客户名称")},
                     {QStringLiteral("CusMan"), QStringLiteral("联系人")},
                     {QStringLiteral("CusAddr"), QStringLiteral("联系地址")},
                     {QStringLiteral("CusPhone"), QStringLiteral("联系电话")},
                     {QStringLiteral("CusEmail"), QStringLiteral("电子邮箱")},
                     {QStringLiteral("CusUrl"), QStringLiteral("网址")},
                     {QStringLiteral("CusFax"), QStringLiteral("传真")},
                     {QStringLiteral("CusBank"), QStringLiteral("开户行")},
                     {QStringLiteral("CusAccNo"), QStringLiteral("帐号")},
                     {QStringLiteral("CusTaxNo"), QStringLiteral("税号")},
                     {QStringLiteral("IMCode"), QStringLiteral("拼音简码"), true},
                     {QStringLiteral("CUSNOTE"), QStringLiteral("备注说明")}};
    FIMCode = {QStringLiteral("CUSNAME"), QStringLiteral("CUSCODE"), QStringLiteral("当前没有往来单位记录。"),
               QStringLiteral("生成拼音简码成功"), true};
    DBGrid->setColumns({{QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                        {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                        {QStringLiteral("CUSBALANCE"), QStringLiteral("欠款余额")},
                        {QStringLiteral("CREDITLIMIT"), QStringLiteral("信用额度")},
                        {QStringLiteral("CUSADDR"), QStringLiteral("联系地址")},
                        {QStringLiteral("CUSPHONE"), QStringLiteral("联系电话")},
                        {QStringLiteral("CUSEMAIL"), QStringLiteral("电子邮箱")},
                        {QStringLiteral("CUSURL"), QStringLiteral("公司网址")},
                        {QStringLiteral("CUSFAX"), QStringLiteral("传真号码")},
                        {QStringLiteral("CUSNOTE"), QStringLiteral("备注说明")},
                        {QStringLiteral("CUSBANK"), QStringLiteral("开户行名称")},
                        {QStringLiteral("CUSACCNO"), QStringLiteral("开户账号")},
                        {QStringLiteral("CUSTAXNO"), QStringLiteral("税号")},
                        {QStringLiteral("CUSSTATE"), QStringLiteral("状态")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")},
                        {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                        {QStringLiteral("YSMONEY"), QStringLiteral("应收款")},
                        {QStringLiteral("YFMONEY"), QStringLiteral("应付款")},
                        {QStringLiteral("CUSMAN"), QStringLiteral("联系人")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")},
                        {QStringLiteral("CUSFIELD1"), QStringLiteral("价格来源")}});
    // CUSCODE is the key used when the query writes rows back to ZLCUSTOM.
    dm->fdZlCustom->setUpdateTable(QStringLiteral("ZLCUSTOM"), {QStringLiteral("CUSCODE")});
    // The balances of the customers loaded (one page), read together.
    dm->fdZlCustom->addCalcField(QStringLiteral("CUSBALANCE"), FieldKind::Decimal);
    dm->fdZlCustom->onCalcAllRows = [](Dataset &ds) {
        // iota numbers the rows from 0 to recordCount-1, so three loaded rows give {0,1,2} and the
        // whole page needs one balance lookup.
        QVector<int> rows(ds.recordCount());
        std::iota(rows.begin(), rows.end(), 0);
        FillBalances(ds, rows);
    };
    // A single recalculated row does its own lookup with a one-code list.
    dm->fdZlCustom->onCalcFields = [](Dataset &ds, int row) { FillBalances(ds, {row}); };
    // The checks run in order: a disabled customer is grey even when over the limit. An enabled
    // one is red only when both values are non-null and the balance is strictly greater; a balance
    // of 1000 against a limit of 1000 keeps the default colour.
    DBGrid->setRowTextColor([ds = dm->fdZlCustom](int row) {
        if (!ds->value(row, ds->fieldIndex(QStringLiteral("CUSSTATE"))).toBool())
            return QColor(128, 128, 128);
        const QVariant limit = ds->value(row, ds->fieldIndex(QStringLiteral("CREDITLIMIT")));
        const QVariant balance = ds->value(row, ds->fieldIndex(QStringLiteral("CUSBALANCE")));
        if (!limit.isNull() && !balance.isNull() && balance.value<Money>() > limit.value<Money>())
            return QColor(192, 0, 0); // over the credit limit
        return QColor();
    });
    // The class tree's right-click menu is where classes are added or changed.
    tvClass->setToolTip(QStringLiteral("右键可进行类别的操作：新增、修改等"));
    // The print button opens the spreadsheet import.
    btnPrint->setText(QStringLiteral("导入"));
    btnPrint->show();
    btnPrint->setEnabled(true);
}

TfrmZlCustom::~TfrmZlCustom()
{
    // Both hooks live on the shared dm query, so they are cleared here and the query stops
    // computing balances once this window is gone.
    dm->fdZlCustom->onCalcFields = nullptr;
    dm->fdZlCustom->onCalcAllRows = nullptr;
}

void TfrmZlCustom::AddRecord()
{
    OpenInputForm([this] {
        TfrmEditCustom f(this);
        f.AddRecord();
    });
}

void TfrmZlCustom::EditRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有客户资料记录。"));
        return;
    }
    OpenInputForm([this] {
        TfrmEditCustom f(this);
        f.EditRecord(QString());
    });
}

void TfrmZlCustom::DelRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(QStringLiteral("当前没有客户记录。"));
        return;
    }
    // The trimmed code of the current row is what BUSBILL is searched for; a single matching bill
    // blocks the delete.
    const QString code = Query()->fieldByName(QStringLiteral("CUSCODE")).asString().trimmed();
    if (dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 CUSCODE FROM BUSBILL WHERE CUSCODE=:c"), {{QStringLiteral("c"), code}}).next()) {
        ShowWarnMsg(QStringLiteral("该客户已经开始使用，不能删除，如不使用请修改为停用状态。"));
        return;
    }
    DeleteCurrentRow(QStringLiteral("是否真的要删除当前选中的客户信息。"));
}

void TfrmZlCustom::AfterRefresh()
{
    // Formats are set again after every refresh; the two money columns follow the user's money
    // setting in dm->vars.MoneySet.
    Query()->setDisplayFormat(QStringLiteral("CUSSTATE"), QStringLiteral("启用;停用"));
    Query()->setDisplayFormat(QStringLiteral("CUSBALANCE"), dm->vars.MoneySet);
    Query()->setDisplayFormat(QStringLiteral("CREDITLIMIT"), dm->vars.MoneySet);
}

void TfrmZlCustom::PrintRecord()
{
    {
        // The dialog sits in its own block, so it is destroyed before the classes and rows are
        // reloaded.
        TfrmExcelToCustom2 dlg(this);
        dlg.exec();
    }
    // Classes may have been added in the import's class picker.
    N16Click();
    // The rows are reloaded with an empty condition so that the imported customers show up.
    RefreshRecord(QString());
}
