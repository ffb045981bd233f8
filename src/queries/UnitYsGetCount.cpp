/*
 * Builds the customer receivables page. The constructor sets the customer filter, the note and the
 * money columns, RefreshRecord groups the approved bills of the chosen period per customer code
 * and name, and FormShow captions the customer columns from the bill table.
 */
#include "UnitYsGetCount.h"
#include "db/UnitDm.h"

TfrmYsGetCount::TfrmYsGetCount(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdCountNoGet, parent)
{
    setObjectName(QStringLiteral("frmYsGetCount"));
    setWindowTitle(QStringLiteral("客户应收款统计"));
    FMenuName = QStringLiteral("mmYS");
    SetReportKind(BillType::NotGetMoney);
    btnView->setVisible(false);
    AddNote(QStringLiteral("提醒：未审核单据不在统计范围内"));
    AddFilter(Filter::Customer, QStringLiteral("CUSNAME"), true);
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY"),
                               QStringLiteral("GETEDMONEY"), QStringLiteral("NOGETMONEY")};
    SetGridColumns({{QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                    {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                    {QStringLiteral("BILLMONEY"), QStringLiteral("单据总金额")},
                    {QStringLiteral("YHMONEY"), QStringLiteral("优惠总金额")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收总金额")},
                    {QStringLiteral("GETEDMONEY"), QStringLiteral("已收总金额")},
                    {QStringLiteral("NOGETMONEY"), QStringLiteral("未收总金额")}},
                   money);
    SetFieldFormat(money, MoneyFormat);
}

void TfrmYsGetCount::RefreshRecord()
{
    // Only bills whose receivable and received amounts differ, with a missing amount as 0, are
    // grouped, so a customer whose bills are all settled has no row. A bill receivable 100 with 30
    // received adds 70 to NOGETMONEY, and an overpaid bill adds a negative amount. Grouping on the
    // name as well as the code gives one row per name when a customer's name differs between
    // bills.
    RunQuery(QStringLiteral("统计应收款时发生错误："), [&](QVariantMap &p) {
        // A bill never paid holds no received amount: it counts as 0, not as unknown.
        return QStringLiteral(
                   "SELECT CUSCODE, CUSNAME, SUM(BILLMONEY) AS BILLMONEY, SUM(YHMONEY) AS YHMONEY, "
                   "SUM(YSMONEY) AS YSMONEY, SUM(COALESCE(GETEDMONEY, 0)) AS GETEDMONEY, "
                   "SUM(COALESCE(YSMONEY, 0)) - SUM(COALESCE(GETEDMONEY, 0)) AS NOGETMONEY FROM BUSBILL WHERE")
            + PeriodCondition(QStringLiteral("DDATE"), p) + FilterConditions(p)
            + QStringLiteral(" AND ISSH=TRUE AND COALESCE(YSMONEY, 0) <> COALESCE(GETEDMONEY, 0)"
                             " GROUP BY CUSCODE, CUSNAME ORDER BY CUSCODE, CUSNAME");
    });
}

void TfrmYsGetCount::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    CaptionColumns(QStringLiteral("BUSBILL"), {QStringLiteral("CUSCODE"), QStringLiteral("CUSNAME")});
}
