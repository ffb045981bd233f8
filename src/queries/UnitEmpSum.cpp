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
        // Summed per day and handler while walking the (date, handler) index, so that only those
        // few rows are sorted by handler, not every bill of the period; the engine would rather
        // sort the period's bills, so the walk is named (with the handler index for one handler).
        const QString where = PeriodCondition(QStringLiteral("DDATE"), p) + FilterConditions(p);
        const QString plan = where.contains(QLatin1String("BILLMAN ="))
            ? QStringLiteral(" PLAN (BUSBILL ORDER IX_BUSBILL_DATE_MAN INDEX (IX_BUSBILL_BILLMAN))")
            : QStringLiteral(" PLAN (BUSBILL ORDER IX_BUSBILL_DATE_MAN)");
        return QStringLiteral("SELECT d.BILLMAN, SUM(d.BILLMONEY) AS BILLMONEY, SUM(d.BILLQTY) AS BILLQTY, "
                              "SUM(d.YHMONEY) AS YHMONEY, SUM(d.YSMONEY) AS YSMONEY, SUM(d.GETEDMONEY) AS GETEDMONEY "
                              "FROM (SELECT DDATE, BILLMAN, SUM(BILLMONEY) AS BILLMONEY, SUM(BILLQTY) AS BILLQTY, "
                              "SUM(YHMONEY) AS YHMONEY, SUM(YSMONEY) AS YSMONEY, SUM(GETEDMONEY) AS GETEDMONEY "
                              "FROM BUSBILL WHERE")
            + where + QStringLiteral(" GROUP BY DDATE, BILLMAN") + plan
            + QStringLiteral(") d GROUP BY d.BILLMAN ORDER BY d.BILLMAN");
    });
}
