/*
 * Builds the goods profit detail page. The constructor sets the goods, customer and employee
 * filters, the note and the grid columns. RefreshRecord hands RunQuery a statement that joins each
 * approved bill to its lines and goods items, and FormShow captions the customer columns from the
 * bill table. The filter columns and the statement's aliases a, b and c must agree, since
 * FilterConditions writes its conditions on those aliases.
 */
#include "UnitSpLR.h"
#include "db/UnitDm.h"

TfrmSpLR::TfrmSpLR(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdSPLR, parent)
{
    setObjectName(QStringLiteral("frmSpLR"));
    setWindowTitle(QStringLiteral("商品利润明细"));
    FTableName = QStringLiteral("ZLSPINFO");
    FMenuName = QStringLiteral("mmSpLR");
    btnView->setVisible(false);
    AddGoodsFilters();
    AddFilter(Filter::Customer, QStringLiteral("a.CUSNAME"));
    AddFilter(Filter::Employee, QStringLiteral("a.BILLMAN"));
    AddNote(QStringLiteral("未审核单据不在统计范围内"));
    // Field and title pairs in display order; each field must be a column the statement selects.
    const char *const columns[][2]
        = {{"DDATE", "业务日期"},   {"BILLCODE", "单据编号"}, {"SPCODE", "商品编码"},    {"SPNAME", "商品名称"},
           {"SPKG", "规格型号"},    {"SPDW", "计量单位"},     {"SPPINPAI", "品牌名称"},  {"SPCOLOR", "颜色名称"},
           {"SPSN", "条形码"},      {"SPQTY", "送货数量"},    {"SPPRICE", "商品单价"},   {"JK", "折扣"},
           {"JKPRICE", "折后单价"}, {"SPMONEY", "送货金额"},  {"SPINPRICE", "成本单价"}, {"SPINMONEY", "成本金额"},
           {"MYMONEY", "商品利润"}, {"CUSCODE", "客户编码"},  {"CUSNAME", "客户名称"},   {"BILLMAN", "经手人"}};
    QList<QPair<QString, QString>> list;
    for (const auto &c : columns)
        list.append({QLatin1String(c[0]), QString::fromUtf8(c[1])});
    SetGridColumns(list,
                   {QStringLiteral("SPQTY"), QStringLiteral("JK"), QStringLiteral("SPMONEY"),
                    QStringLiteral("SPINMONEY"), QStringLiteral("MYMONEY")});
    SetFieldFormat(
        {QStringLiteral("SPQTY"), QStringLiteral("SPMONEY"), QStringLiteral("SPINMONEY"), QStringLiteral("MYMONEY")},
        MoneyFormat);
}

void TfrmSpLR::RefreshRecord()
{
    RunQuery(QStringLiteral("生成商品利润明细出错："), [&](QVariantMap &p) {
        // Profit is amount less cost with a missing value taken as 0, so a line of amount 120 and
        // no cost shows a profit of 120. The join on c keeps only lines whose goods item exists,
        // and a.ISSH=TRUE leaves unapproved bills out, as the note says. Rows come in bill order,
        // then by b.SH.
        return QStringLiteral(
                   "SELECT a.DDATE, b.BILLCODE, a.CUSCODE, a.CUSNAME, a.BILLMAN, b.SPCODE, b.SPNAME, b.SPKG, b.SPDW, "
                   "b.SPPINPAI, b.SPCOLOR, b.SPSN, b.SPQTY, b.SPPRICE, b.JK, b.JKPRICE, b.SPMONEY, b.SPINPRICE, "
                   "b.SPINMONEY, COALESCE(b.SPMONEY, 0) - COALESCE(b.SPINMONEY, 0) AS MYMONEY, b.SH "
                   "FROM BUSBILL a, BUSBILL_2 b, ZLSPINFO c "
                   "WHERE a.BILLCODE=b.BILLCODE AND a.ISSH=TRUE AND b.SPCODE=c.SPCODE AND")
            + PeriodCondition(QStringLiteral("a.DDATE"), p) + FilterConditions(p)
            + QStringLiteral(" ORDER BY b.BILLCODE, b.SH");
    });
}

void TfrmSpLR::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    CaptionColumns(QStringLiteral("BUSBILL"), {QStringLiteral("CUSCODE"), QStringLiteral("CUSNAME")});
}
