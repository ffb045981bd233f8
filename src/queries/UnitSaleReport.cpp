#include "UnitSaleReport.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"

namespace {
const char *const kCaptions[] = {"每日商品送货统计", "每月商品送货统计", "年终销售报表"};
const char *const kNames[] = {"frmDaySale", "frmMonthSale", "frmYearSale"};
const char *const kMenus[] = {"mmDaySaleReport", "mmMonthSaleReport", "mmYearSaleReport"};
const char *const kErrors[]
    = {"生成每日送货统计报表错误：", "生成每月送货统计报表错误：", "生成年终送货统计报表错误："};
const BillType kKinds[] = {BillType::DaySale, BillType::MonthSale, BillType::YearSale};
const QString kGoods = QStringLiteral("b.SPCODE, b.SPNAME, b.SPKG, b.SPDW, b.SPPINPAI, b.SPCOLOR, b.SPSN");
} // namespace

QString TfrmSaleReport::PeriodColumn(Period period)
{
    switch (period) {
    case PerDay:
        return QStringLiteral("a.DDATE");
    case PerMonth:
        return QStringLiteral("LEFT(a.DDATE, 7)");
    case PerYear:
        return QStringLiteral("LEFT(a.DDATE, 4)");
    }
    return {};
}

TfrmSaleReport::TfrmSaleReport(Period period, Dataset *query, QWidget *parent)
    : TfrmBaseQueryLeftManager(query, parent), m_period(period)
{
    setObjectName(QLatin1String(kNames[period]));
    setWindowTitle(QString::fromUtf8(kCaptions[period]));
    FMenuName = QLatin1String(kMenus[period]);
    SetReportKind(kKinds[period]);
    btnView->setVisible(false);
    if (period == PerMonth)
        AddMonthPresets();
    if (period == PerYear) {
        AddYearPresets();
        ShowThisYear();
    }
    AddFilter(Filter::Customer, QStringLiteral("a.CUSNAME"));
    AddFilter(Filter::Employee, QStringLiteral("a.BILLMAN"));
    AddFilter(Filter::MoneyType, QStringLiteral("a.MONEYTYPE"));
    AddFilter(Filter::ShType, QStringLiteral("a.SHTYPE"));
    AddGoodsFilters();
    AddFilter(Filter::Approval, QStringLiteral("a.ISSH"));

    const QString dateTitle = period == PerDay ? QStringLiteral("业务日期")
        : period == PerMonth                   ? QStringLiteral("月份")
                                               : QStringLiteral("年份");
    SetGridColumns(
        {{QStringLiteral("DDATE"), dateTitle},
         {QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
         {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
         {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
         {QStringLiteral("SPDW"), QStringLiteral("计量单位")},
         {QStringLiteral("SPPINPAI"), QStringLiteral("品牌名称")},
         {QStringLiteral("SPCOLOR"), QStringLiteral("颜色名称")},
         {QStringLiteral("SPSN"), QStringLiteral("条形码")},
         {QStringLiteral("SPQTY"), period == PerDay ? QStringLiteral("总送货数量") : QStringLiteral("送货总数量")},
         {QStringLiteral("SPMONEY"), QStringLiteral("商品总金额")}},
        {QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")});
    SetFieldFormat({QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")}, MoneyFormat);
}

void TfrmSaleReport::RefreshRecord()
{
    RunQuery(QString::fromUtf8(kErrors[m_period]), [&](QVariantMap &p) {
        const QString period = PeriodColumn(m_period);
        return QStringLiteral("SELECT %1 AS DDATE, %2, SUM(b.SPQTY) AS SPQTY, SUM(b.SPMONEY) AS SPMONEY "
                              "FROM BUSBILL a, BUSBILL_2 b, ZLSPINFO c "
                              "WHERE a.BILLCODE=b.BILLCODE AND b.SPCODE=c.SPCODE AND")
                   .arg(period, kGoods)
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p)
            + QStringLiteral(" GROUP BY %1, %2 ORDER BY 1, %2").arg(period, kGoods);
    });
}

void TfrmSaleReport::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME='ZLSPINFO'"));
}

TfrmDaySale::TfrmDaySale(QWidget *parent) : TfrmSaleReport(PerDay, dm->fdDaySale, parent) { }
TfrmMonthSale::TfrmMonthSale(QWidget *parent) : TfrmSaleReport(PerMonth, dm->fdMonthSale, parent) { }
TfrmYearSale::TfrmYearSale(QWidget *parent) : TfrmSaleReport(PerYear, dm->fdYearSale, parent) { }
