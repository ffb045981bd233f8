#include "UnitSaleReport.h"
#include "db/SaleSummary.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <algorithm>
#include <iterator>

namespace {
const char *const kCaptions[] = {"每日商品送货统计", "每月商品送货统计", "年终销售报表"};
const char *const kNames[] = {"frmDaySale", "frmMonthSale", "frmYearSale"};
const char *const kMenus[] = {"mmDaySaleReport", "mmMonthSaleReport", "mmYearSaleReport"};
const char *const kErrors[]
    = {"生成每日送货统计报表错误：", "生成每月送货统计报表错误：", "生成年终送货统计报表错误："};
const BillType kKinds[] = {BillType::DaySale, BillType::MonthSale, BillType::YearSale};
} // namespace

QString TfrmSaleReport::PeriodColumn(Period period, const QString &date)
{
    switch (period) {
    case PerDay:
        return date;
    case PerMonth:
        return QStringLiteral("LEFT(%1, 7)").arg(date);
    case PerYear:
        return QStringLiteral("LEFT(%1, 4)").arg(date);
    }
    return {};
}

TfrmSaleReport::TfrmSaleReport(Period period, Dataset *query, QWidget *parent)
    : TfrmBaseQueryLeftManager(query, parent), m_period(period)
{
    setObjectName(QLatin1String(kNames[period]));
    setWindowTitle(QString::fromUtf8(kCaptions[period]) + QStringLiteral("（按商品）"));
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
    // The totals kept per day and month answer the goods, class and approval filters; the other
    // filters of the bill need its lines. Rows not merged yet are summed like the others (the
    // merge runs in the background). The text lengths and the rows are read in one snapshot:
    // a longer text committed in between cannot reach the statement.
    QVariantMap probe;
    const bool fromTotals = FilterConditions(probe, QStringLiteral("a."), QStringLiteral("a.ISSH")).isEmpty();
    TransactionGuard tx(*dm->fdCon, TransactionGuard::Snapshot);
    RunQuery(QString::fromUtf8(kErrors[m_period]), [&](QVariantMap &p) { return Statement(p, fromTotals); });
    tx.commit();
}

// One row per period and per goods texts as written on the lines, from the lines or from the
// kept totals. The rows are grouped on their texts cast to the longest text any row holds (exact:
// a longer one is refused, not cut), so that the sort carries short keys; the union keeps the
// full-width columns out of that sort. The goods item must exist (and be of the class filtered),
// checked once per group.
QString TfrmSaleReport::Statement(QVariantMap &p, bool fromTotals)
{
    const auto &texts = SaleSummary::Texts();
    const QList<int> lengths = SaleSummary::TextLengths(*dm->fdCon);
    QStringList cast, keys, full;
    for (int i = 0; i < texts.size(); ++i) {
        const QString column = QLatin1String(texts[i].column);
        cast << QStringLiteral("CAST(b.%1 AS VARCHAR(%2)) AS %1").arg(column).arg(lengths[i]);
        keys << QStringLiteral("x.") + column;
        full << QStringLiteral("CAST(k.%1 AS VARCHAR(%2)) AS %1").arg(column).arg(texts[i].size);
    }
    const QString date = fromTotals ? QStringLiteral("b.SDATE") : QStringLiteral("a.DDATE");
    const QString period = m_period == PerDay ? QStringLiteral("%1 AS Y, 0 AS M").arg(date)
        : m_period == PerMonth ? QStringLiteral("EXTRACT(YEAR FROM %1) AS Y, EXTRACT(MONTH FROM %1) AS M").arg(date)
                               : QStringLiteral("EXTRACT(YEAR FROM %1) AS Y, 0 AS M").arg(date);
    QString rows, sums;
    int nulls;
    if (fromTotals) {
        rows = QStringLiteral("SELECT %1, b.SDATE AS D, %2, b.SPQTY AS Q, b.SPMONEY AS MO, b.NQTY AS NQ, b.NMONEY AS NM, "
                              "b.NLINES AS NL FROM SALESUM b WHERE")
                   .arg(period, cast.join(QStringLiteral(", ")))
            + SaleSummary::PeriodRows(QStringLiteral("b"), m_period == PerDay, BeginDate(), EndDate(), p)
            + FilterConditions(p, QStringLiteral("b.")) + FilterConditions(p, QStringLiteral("a.ISSH")).replace(QStringLiteral("a.ISSH"), QStringLiteral("b.ISSH"));
        // A total holds only lines with a quantity (amount): none left, none shown, as over the lines.
        sums = QStringLiteral("IIF(SUM(x.NQ) > 0, SUM(x.Q), NULL) AS SPQTY, IIF(SUM(x.NM) > 0, SUM(x.MO), NULL) AS SPMONEY "
                              "FROM (%1) x GROUP BY x.Y, x.M, %2 HAVING SUM(x.NL) > 0");
        nulls = int(texts.size()) + 8;
    } else {
        rows = QStringLiteral("SELECT %1, a.DDATE AS D, %2, b.SPQTY AS Q, b.SPMONEY AS MO "
                              "FROM BUSBILL a, BUSBILL_2 b WHERE a.BILLCODE=b.BILLCODE AND")
                   .arg(period, cast.join(QStringLiteral(", ")))
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p, {}, QStringLiteral("c."));
        sums = QStringLiteral("SUM(x.Q) AS SPQTY, SUM(x.MO) AS SPMONEY FROM (%1) x GROUP BY x.Y, x.M, %2");
        nulls = int(texts.size()) + 5;
    }
    rows += QStringLiteral(" UNION ALL SELECT %1 FROM RDB$DATABASE WHERE 1 = 0")
                .arg(QStringList(nulls, QStringLiteral("NULL")).join(QStringLiteral(", ")));
    const QString groups = QStringLiteral("SELECT x.Y, x.M, MIN(x.D) AS D, %1, ").arg(keys.join(QStringLiteral(", ")))
        + sums.arg(rows, keys.join(QStringLiteral(", ")));
    return QStringLiteral("SELECT %1 AS DDATE, %2, k.SPQTY, k.SPMONEY FROM (%3) k "
                          "WHERE EXISTS (SELECT 1 FROM ZLSPINFO c WHERE c.SPCODE = k.SPCODE%4) ORDER BY k.Y, k.M, %5")
        .arg(PeriodColumn(m_period, QStringLiteral("k.D")), full.join(QStringLiteral(", ")), groups,
             FilterConditions(p, QStringLiteral("c.")), keys.join(QStringLiteral(", ")).replace(QStringLiteral("x."), QStringLiteral("k.")));
}

void TfrmSaleReport::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME='ZLSPINFO'"));
}

TfrmDaySale::TfrmDaySale(QWidget *parent) : TfrmSaleReport(PerDay, dm->fdDaySale, parent) { }
TfrmMonthSale::TfrmMonthSale(QWidget *parent) : TfrmSaleReport(PerMonth, dm->fdMonthSale, parent) { }
TfrmYearSale::TfrmYearSale(QWidget *parent) : TfrmSaleReport(PerYear, dm->fdYearSale, parent) { }
