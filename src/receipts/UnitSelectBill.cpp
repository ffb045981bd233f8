/*
 * Dialog listing one customer's approved, unsettled sales delivery bills, from which a double
 * click or Enter picks one. The rows live in the shared dm->fdSelectBill dataset: showEvent opens
 * it for FstrCusCode, and a pick sets FisSelect and accepts with that row current. The caller then
 * reads the row and closes the dataset.
 */
#include "UnitSelectBill.h"
#include "core/AppError.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QKeyEvent>
#include <QVBoxLayout>

TfrmSelectBill::TfrmSelectBill(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSelectBill"));
    setWindowTitle(QStringLiteral("单据选择（双击选择）"));
    resize(860, 420);
    DBGrid = new DbGrid(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setColumns({{QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                        {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
                        {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                        {QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
                        {QStringLiteral("BILLMONEY"), QStringLiteral("单据金额")},
                        {QStringLiteral("YHMONEY"), QStringLiteral("优惠金额")},
                        {QStringLiteral("YSMONEY"), QStringLiteral("应收金额")},
                        {QStringLiteral("GETEDMONEY"), QStringLiteral("已收金额")},
                        {QStringLiteral("NOGET"), QStringLiteral("未收金额")}});
    DBGrid->setDataset(dm->fdSelectBill);
    SetEnterAction(DBGrid);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(DBGrid);
    connect(DBGrid, &QAbstractItemView::doubleClicked, this, &TfrmSelectBill::DBGridDblClick);
}

void TfrmSelectBill::OpenOutstanding(Dataset *q, const QString &cusCode, const QString &moneyFormat)
{
    q->close();
    q->setFetch(0, -1);
    // Only BILLTYPE 'XS' bills that are approved and not ISOVER are offered. NOGET counts a null
    // YSMONEY or GETEDMONEY as 0, so YSMONEY 800 with GETEDMONEY null shows 800.
    q->setSql(QStringLiteral("SELECT BILLCODE, DDATE, CUSNAME, BILLMAN, BILLMONEY, YHMONEY, YSMONEY, GETEDMONEY, "
                             "(COALESCE(YSMONEY, 0) - COALESCE(GETEDMONEY, 0)) AS NOGET FROM BUSBILL WHERE CUSCODE=:cus AND BILLTYPE='XS' "
                             "AND ISSH=TRUE AND ISOVER=FALSE ORDER BY BILLCODE DESC"));
    q->setParam(QStringLiteral("cus"), cusCode.trimmed());
    q->open();
    // The money format is applied after open, to all five amount columns.
    for (const char *f : {"BILLMONEY", "YHMONEY", "YSMONEY", "GETEDMONEY", "NOGET"})
        q->setDisplayFormat(QLatin1String(f), moneyFormat);
}

void TfrmSelectBill::showEvent(QShowEvent *e)
{
    TfrmBase::showEvent(e);
    // Reset on every show, so a dialog shown again after an earlier pick reports no choice until a
    // new one is made.
    FisSelect = false;
    try {
        OpenOutstanding(dm->fdSelectBill, FstrCusCode, dm->vars.MoneySet);
        DatasetModel *model = DBGrid->datasetModel();
        // The customer and handler headers take the caption the data module finds among the
        // field-info rows for those BUSBILL fields; the built-in caption is passed along with the
        // filter.
        for (const auto &[field, caption] : {std::pair{"CUSNAME", "客户名称"}, std::pair{"BILLMAN", "经手人"}}) {
            const int col = model->columnOf(QLatin1String(field));
            // A column the model doesn't have is skipped.
            if (col >= 0)
                model->setHeaderData(col, Qt::Horizontal,
                                     dm->GetFieldInfoOnlyOne(QString::fromUtf8(caption),
                                                             QStringLiteral("FTABLENAME='BUSBILL' AND FFIELDNAME=%1")
                                                                 .arg(QuotedStr(QLatin1String(field)))));
        }
        DBGrid->fitColumnWidths();
    } catch (const std::exception &ex) {
        ShowErrorMsg(ErrorText(ex));
    }
    DBGrid->setFocus();
}

void TfrmSelectBill::DBGridDblClick()
{
    Dataset *q = dm->fdSelectBill;
    // Without a current row a double click does nothing, so FisSelect is set only when the caller
    // has a row to read.
    if (!q->isOpen() || q->isEmpty() || q->recNo() < 0)
        return;
    FisSelect = true;
    accept();
}

bool TfrmSelectBill::FormKeyPress(QKeyEvent *e)
{
    // Enter on a row chooses it, as a double click does.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && FocusedControl() == DBGrid) {
        DBGridDblClick();
        return true;
    }
    return TfrmBase::FormKeyPress(e);
}
