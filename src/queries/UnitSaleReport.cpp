#include "UnitSaleReport.h"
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
struct GoodsText
{
    const char *column;
    int size; // declared length
};
const GoodsText kTexts[] = {{"SPCODE", 50}, {"SPNAME", 500}, {"SPKG", 200},   {"SPDW", 100},
                            {"SPPINPAI", 200}, {"SPCOLOR", 200}, {"SPSN", 100}};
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

// The longest text of each goods column on any bill line, rounded up; the descending indexes on
// the lengths give each at once.
QList<int> TfrmSaleReport::LineTextLengths()
{
    QStringList longest;
    for (const GoodsText &t : kTexts)
        longest << QStringLiteral("(SELECT FIRST 1 CHAR_LENGTH(%1) FROM BUSBILL_2 ORDER BY CHAR_LENGTH(%1) DESC)")
                       .arg(QLatin1String(t.column));
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(longest.join(QStringLiteral(", "))));
    q.next();
    QList<int> lengths;
    for (int i = 0; i < int(std::size(kTexts)); ++i) {
        const int n = q.value(i).isNull() ? 0 : q.value(i).toInt();
        lengths << std::min(kTexts[i].size, std::max(10, (n + 9) / 10 * 10));
    }
    return lengths;
}

void TfrmSaleReport::RefreshRecord()
{
    RunQuery(QString::fromUtf8(kErrors[m_period]), [&](QVariantMap &p) {
        // One row per period and per goods texts as written on the lines. The lines are grouped on
        // their texts cast to the longest text any line holds (exact: a longer one is refused, not
        // cut), so that the sort of every line of the period carries short keys; the union keeps
        // the lines' full-width columns out of that sort. The goods item must exist (and be of the
        // class filtered), checked once per group.
        const QList<int> lengths = LineTextLengths();
        QStringList cast, keys, full;
        for (int i = 0; i < int(std::size(kTexts)); ++i) {
            const QString column = QLatin1String(kTexts[i].column);
            cast << QStringLiteral("CAST(b.%1 AS VARCHAR(%2)) AS %1").arg(column).arg(lengths[i]);
            keys << QStringLiteral("x.") + column;
            full << QStringLiteral("CAST(k.%1 AS VARCHAR(%2)) AS %1").arg(column).arg(kTexts[i].size);
        }
        const QString period = m_period == PerDay ? QStringLiteral("a.DDATE AS Y, 0 AS M")
            : m_period == PerMonth ? QStringLiteral("EXTRACT(YEAR FROM a.DDATE) AS Y, EXTRACT(MONTH FROM a.DDATE) AS M")
                                   : QStringLiteral("EXTRACT(YEAR FROM a.DDATE) AS Y, 0 AS M");
        const QString lines = QStringLiteral("SELECT %1, a.DDATE AS D, %2, b.SPQTY AS Q, b.SPMONEY AS MO "
                                             "FROM BUSBILL a, BUSBILL_2 b WHERE a.BILLCODE=b.BILLCODE AND")
                                  .arg(period, cast.join(QStringLiteral(", ")))
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p, {}, QStringLiteral("c."))
            + QStringLiteral(" UNION ALL SELECT %1 FROM RDB$DATABASE WHERE 1 = 0")
                  .arg(QStringList(int(std::size(kTexts)) + 5, QStringLiteral("NULL")).join(QStringLiteral(", ")));
        const QString groups = QStringLiteral("SELECT x.Y, x.M, MIN(x.D) AS D, %1, SUM(x.Q) AS SPQTY, SUM(x.MO) AS SPMONEY "
                                              "FROM (%2) x GROUP BY x.Y, x.M, %1")
                                   .arg(keys.join(QStringLiteral(", ")), lines);
        return QStringLiteral("SELECT %1 AS DDATE, %2, k.SPQTY, k.SPMONEY FROM (%3) k "
                              "WHERE EXISTS (SELECT 1 FROM ZLSPINFO c WHERE c.SPCODE = k.SPCODE%4) ORDER BY k.Y, k.M, %5")
            .arg(PeriodColumn(m_period, QStringLiteral("k.D")), full.join(QStringLiteral(", ")), groups,
                 FilterConditions(p, QStringLiteral("c.")), keys.join(QStringLiteral(", ")).replace(QStringLiteral("x."), QStringLiteral("k.")));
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
