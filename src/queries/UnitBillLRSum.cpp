/*
 * Profit per approved delivery bill, read from dm->fdBillLR. The constructor sets up the base
 * query form with customer and handler filters, the grid columns and money formats. RefreshRecord
 * builds the SQL text that RunQuery executes, adding the period and filter conditions, which take
 * the parameter map p.
 */
#include "UnitBillLRSum.h"
#include "db/UnitDm.h"

TfrmBillLRSum::TfrmBillLRSum(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdBillLR, parent)
{
    setObjectName(QStringLiteral("frmBillLRSum"));
    setWindowTitle(QStringLiteral("送货单利润统计"));
    FTableName = QStringLiteral("BUSBILL");
    FMenuName = QStringLiteral("mmBillLR");
    btnView->setVisible(false);
    // Filters name a. columns because the query joins BUSBILL a with its lines BUSBILL_2 b.
    AddFilter(Filter::Customer, QStringLiteral("a.CUSNAME"));
    AddFilter(Filter::Employee, QStringLiteral("a.BILLMAN"));
    AddNote(QStringLiteral("提醒：未审核单据不在统计范围内\n利润=应收金额-成本金额"));
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY"),
                               QStringLiteral("SPINMONEY"), QStringLiteral("MYMONEY")};
    SetGridColumns({{QStringLiteral("BILLCODE"), QStringLiteral("单据编号")},
                    {QStringLiteral("DDATE"), QStringLiteral("业务日期")},
                    {QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                    {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                    {QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
                    {QStringLiteral("BILLMONEY"), QStringLiteral("单据金额")},
                    {QStringLiteral("YHMONEY"), QStringLiteral("优惠金额")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收金额")},
                    {QStringLiteral("SPINMONEY"), QStringLiteral("成本金额")},
                    {QStringLiteral("MYMONEY"), QStringLiteral("整单利润")}},
                   money);
    SetFieldFormat(money, MoneyFormat);
}

void TfrmBillLRSum::RefreshRecord()
{
    RunQuery(QStringLiteral("生成送货单利润报表错误："), [&](QVariantMap &p) {
        // An inner join with the lines, so a bill with no rows in BUSBILL_2 is left out. Each bill
        // yields one row per line, and grouping by all header columns folds them back into one
        // row. For example, YSMONEY 1000 with line costs 300 and null gives SPINMONEY 300 and
        // MYMONEY 700. The literal ends in AND, so the text PeriodCondition returns is the next
        // condition.
        return QStringLiteral(
                   "SELECT a.BILLCODE, a.DDATE, a.CUSCODE, a.CUSNAME, a.BILLMAN, a.BILLMONEY, a.YHMONEY, a.YSMONEY, "
                   "SUM(COALESCE(b.SPINMONEY, 0)) AS SPINMONEY, "
                   "COALESCE(a.YSMONEY, 0) - SUM(COALESCE(b.SPINMONEY, 0)) AS MYMONEY "
                   "FROM BUSBILL a, BUSBILL_2 b WHERE a.BILLCODE=b.BILLCODE AND a.ISSH=TRUE AND")
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p)
            + QStringLiteral(
                   " GROUP BY a.BILLCODE, a.DDATE, a.CUSCODE, a.CUSNAME, a.BILLMAN, a.BILLMONEY, a.YHMONEY, a.YSMONEY"
                   " ORDER BY a.BILLCODE");
    });
}
