/*
 * Delivery bills of the period summed per handler (BILLMAN) into dm->fdEmpSum. The constructor
 * sets up the handler filter, the ISSH state group, money and quantity columns and their formats.
 * RefreshRecord builds the grouped query that RunQuery executes with the period and filter
 * conditions.
 */
#include "UnitEmpSum.h"
#include "db/UnitDm.h"

TfrmEmpSum::TfrmEmpSum(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdEmpSum, parent)
{
    setObjectName(QStringLiteral("frmEmpSum"));
    setWindowTitle(QStringLiteral("按经手人统计报表"));
    FMenuName = QStringLiteral("mmEmpSum");
    SetReportKind(BillType::EmpSum);
    btnView->setVisible(false);
    AddFilter(Filter::Employee, QStringLiteral("BILLMAN"));
    AddStateGroup(QStringLiteral("ISSH"));
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY"),
                               QStringLiteral("GETEDMONEY")};
    SetGridColumns({{QStringLiteral("BILLMAN"), QStringLiteral("经手人")},
                    {QStringLiteral("BILLMONEY"), QStringLiteral("单据总金额")},
                    {QStringLiteral("YHMONEY"), QStringLiteral("优惠总金额")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收总金额")},
                    {QStringLiteral("GETEDMONEY"), QStringLiteral("已收总金额")},
                    {QStringLiteral("BILLQTY"), QStringLiteral("送货总数量")}},
                   money + QStringList {QStringLiteral("BILLQTY")});
    SetFieldFormat(money, MoneyFormat);
    SetFieldFormat({QStringLiteral("BILLQTY")}, CountFormat);
}

void TfrmEmpSum::RefreshRecord()
{
    RunQuery(QStringLiteral("按经手人统计报表出错："), [&](QVariantMap &p) {
        // SUM skips nulls in any case; COALESCE only changes a group whose values are all null,
        // which then shows 0 instead of null. BILLMONEY and BILLQTY lack it, so such a group stays
        // null there.
        return QStringLiteral("SELECT BILLMAN, SUM(BILLMONEY) AS BILLMONEY, SUM(BILLQTY) AS BILLQTY, "
                              "SUM(COALESCE(YHMONEY, 0)) AS YHMONEY, SUM(COALESCE(YSMONEY, 0)) AS YSMONEY, SUM(COALESCE(GETEDMONEY, 0)) AS GETEDMONEY "
                              "FROM BUSBILL WHERE")
            + PeriodCondition(QStringLiteral("DDATE"), p) + FilterConditions(p)
            + QStringLiteral(" GROUP BY BILLMAN ORDER BY BILLMAN");
    });
}
