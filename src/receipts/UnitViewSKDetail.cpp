/*
 * Read-only dialog listing every receipt stored against one delivery bill, approved or not, with
 * the total of BILLMONEY in the grid footer. ShowFor sets FBusBillCode and runs the dialog
 * modally. showEvent opens the shared fdViewSKDetail for that code, and done closes it again.
 */
#include "UnitViewSKDetail.h"
#include "core/AppError.h"
#include "core/Prompter.h"
#include "core/WaitScope.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QVBoxLayout>

TfrmViewSKDetail::TfrmViewSKDetail(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmViewSKDetail"));
    setWindowTitle(QStringLiteral("查看送货单收款明细"));
    resize(900, 360);
    DBGrid = new DbGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setColumns({{QStringLiteral("BILLCODE"), QStringLiteral("收款单号")},
                        {QStringLiteral("BUSBILLCODE"), QStringLiteral("送货单号")},
                        {QStringLiteral("DDATE"), QStringLiteral("收款日期")},
                        {QStringLiteral("SKMAN"), QStringLiteral("收款人")},
                        {QStringLiteral("UNITCODE"), QStringLiteral("客户编码")},
                        {QStringLiteral("UNITNAME"), QStringLiteral("客户名称")},
                        {QStringLiteral("BILLMONEY"), QStringLiteral("本次收款金额")},
                        {QStringLiteral("ISSH"), QStringLiteral("审核状态")},
                        {QStringLiteral("SHMAN"), QStringLiteral("审核人")},
                        {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")}});
    DBGrid->setFooter(QStringLiteral("BILLMONEY"), DbGrid::FooterSum);
    DBGrid->setEmptyText(QStringLiteral("暂无收款单记录"));
    DBGrid->setDataset(dm->fdViewSKDetail);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(DBGrid->withFooter());
}

void TfrmViewSKDetail::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    Dataset *q = dm->fdViewSKDetail;
    try {
        WaitScope wait;
        q->close();
        q->setFetch(0, -1);
        // The bill's receipts are listed in number order; the money format is applied after the
        // dataset opens.
        q->setSql(QStringLiteral("SELECT * FROM SKFKBILL WHERE BUSBILLCODE=:bill ORDER BY BILLCODE"));
        q->setParam(QStringLiteral("bill"), FBusBillCode.trimmed());
        q->open();
        q->setDisplayFormat(QStringLiteral("BILLMONEY"), dm->vars.MoneySet);
        DBGrid->fitColumnWidths();
    } catch (const std::exception &ex) {
        // On failure the error is shown with a prefix and the grid stays empty.
        ShowErrorMsg(QStringLiteral("获取收款明细出错：") + ErrorText(ex));
    }
}

void TfrmViewSKDetail::done(int r)
{
    // The shared dataset is closed before the base done(), so it is left closed for the next form
    // that uses it.
    dm->fdViewSKDetail->close();
    TfrmBase::done(r);
}

void TfrmViewSKDetail::ShowFor(QWidget *parent, const QString &billCode)
{
    // The form lives on the stack; exec() returns only once it is closed.
    TfrmViewSKDetail form(parent);
    form.FBusBillCode = billCode;
    form.exec();
}
