/*
 * One report form serves three periods: per day, per month and per year. The period indexes the
 * name, caption and error-text tables and chooses the presets and the date column title.
 * RefreshRecord always sums the bills per day; for months and years it wraps that query and adds
 * the days up again. The three small subclasses only fix the period and its dataset.
 */
#include "UnitSaleBillReport.h"
#include "db/UnitDm.h"

namespace {
// All three tables are indexed by TfrmSaleReport::Period, so their order must follow PerDay,
// PerMonth and PerYear.
const char *const kCaptions[] = {"每日商品送货统计", "每月商品送货统计", "年终销售报表"};
const char *const kNames[] = {"frmDaySaleBill", "frmMonthSaleBill", "frmYearSaleBill"};
const char *const kErrors[]
    = {"生成每日送货统计报表错误：", "生成每月送货统计报表错误：", "生成年终送货统计报表错误："};
} // namespace

TfrmSaleBillReport::TfrmSaleBillReport(TfrmSaleReport::Period period, Dataset *query, QWidget *parent)
    : TfrmBaseQueryLeftManager(query, parent), m_period(period)
{
    setObjectName(QLatin1String(kNames[period]));
    // The same report by goods is open beside it under the same name: the tab tells them apart.
    setWindowTitle(QString::fromUtf8(kCaptions[period]) + QStringLiteral("（按整单）"));
    btnView->setVisible(false);
    // Months get month presets. Years get year presets and open on this year.
    if (period == TfrmSaleReport::PerMonth)
        AddMonthPresets();
    if (period == TfrmSaleReport::PerYear) {
        AddYearPresets();
        ShowThisYear();
    }
    AddFilter(Filter::Customer, QStringLiteral("a.CUSNAME"));
    AddFilter(Filter::Employee, QStringLiteral("a.BILLMAN"));
    AddFilter(Filter::Approval, QStringLiteral("a.ISSH"));
    const QString dateTitle = period == TfrmSaleReport::PerDay ? QStringLiteral("日期")
        : period == TfrmSaleReport::PerMonth                   ? QStringLiteral("月份")
                                                               : QStringLiteral("年份");
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY"),
                               QStringLiteral("GETEDMONEY")};
    SetGridColumns({{QStringLiteral("DDATE"), dateTitle},
                    {QStringLiteral("BILLMONEY"), QStringLiteral("单据总金额")},
                    {QStringLiteral("YHMONEY"), QStringLiteral("优惠总金额")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收总金额")},
                    {QStringLiteral("GETEDMONEY"), QStringLiteral("已收总金额")}},
                   money);
    SetFieldFormat(money, MoneyFormat);
}

void TfrmSaleBillReport::RefreshRecord()
{
    RunQuery(QString::fromUtf8(kErrors[m_period]), [&](QVariantMap &p) {
        // The bills are summed per day in the order of the date index, with no sort of the period's
        // bills; months and years then add up the days.
        const QString days = QStringLiteral("SELECT a.DDATE, SUM(a.BILLMONEY) AS BILLMONEY, SUM(COALESCE(a.YHMONEY, 0)) AS YHMONEY, "
                                            "SUM(COALESCE(a.YSMONEY, 0)) AS YSMONEY, SUM(COALESCE(a.GETEDMONEY, 0)) AS GETEDMONEY FROM BUSBILL a WHERE")
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p) + QStringLiteral(" GROUP BY a.DDATE");
        // The daily query is the whole report for days, sorted by date.
        if (m_period == TfrmSaleReport::PerDay)
            return days + QStringLiteral(" ORDER BY a.DDATE");
        const QString period = TfrmSaleReport::PeriodColumn(m_period, QStringLiteral("d.DDATE"));
        // The outer query groups by the first column, the PeriodColumn expression; daily rows of
        // 100 and 50 in one month give one row of 150. The inner sums already turn nulls into 0
        // for three columns. The two-argument arg fills %1 and %2 in one pass, so a % inside the
        // daily query text is not replaced again.
        return QStringLiteral("SELECT %1 AS DDATE, SUM(d.BILLMONEY) AS BILLMONEY, SUM(d.YHMONEY) AS YHMONEY, "
                              "SUM(d.YSMONEY) AS YSMONEY, SUM(d.GETEDMONEY) AS GETEDMONEY FROM (%2) d GROUP BY 1 ORDER BY 1")
            .arg(period, days);
    });
}

// Each subclass pairs a period with its own dataset from dm.
TfrmDaySaleBill::TfrmDaySaleBill(QWidget *parent)
    : TfrmSaleBillReport(TfrmSaleReport::PerDay, dm->fdDaySaleBill, parent)
{
}
TfrmMonthSaleBill::TfrmMonthSaleBill(QWidget *parent)
    : TfrmSaleBillReport(TfrmSaleReport::PerMonth, dm->fdMonthSaleBill, parent)
{
}
TfrmYearSaleBill::TfrmYearSaleBill(QWidget *parent)
    : TfrmSaleBillReport(TfrmSaleReport::PerYear, dm->fdYearSaleBill, parent)
{
}
