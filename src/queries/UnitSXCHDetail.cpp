/*
 * Every line of the period's delivery bills, joined with its bill header and its goods record,
 * into dm->fdSXCHDetail. The constructor sets up filters on the header and goods, an ISSH state
 * group and a long column list with count, price and money formats. RefreshRecord builds the
 * three-table query that RunQuery executes. ViewRecord opens the bill of the current line, and
 * FormShow loads field information for the goods and bill tables onto the grid.
 */
#include "UnitSXCHDetail.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QRadioButton>

TfrmSXCHDetail::TfrmSXCHDetail(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdSXCHDetail, parent)
{
    setObjectName(QStringLiteral("frmSXCHDetail"));
    setWindowTitle(QStringLiteral("送货明细对账单"));
    FMenuName = QStringLiteral("mmSXCHDetail");
    // Filters and the state group name a. columns, because the query aliases BUSBILL as a.
    AddFilter(Filter::Customer, QStringLiteral("a.CUSNAME"));
    AddFilter(Filter::Employee, QStringLiteral("a.BILLMAN"));
    AddFilter(Filter::MoneyType, QStringLiteral("a.MONEYTYPE"));
    AddFilter(Filter::ShType, QStringLiteral("a.SHTYPE"));
    AddGoodsFilters();
    AddStateGroup(QStringLiteral("a.ISSH"));

    // Pairs of field name and caption. Names are plain ASCII and go through QLatin1String;
    // captions are UTF-8 and go through QString::fromUtf8 below.
    const char *const columns[][2] = {{"BILLCODE", "单据编号"},
                                      {"DDATE", "业务日期"},
                                      {"BILLMAN", "经手人"},
                                      {"CUSCODE", "客户编码"},
                                      {"CUSNAME", "客户名称"},
                                      {"CUSADDR", "联系地址"},
                                      {"CUSPHONE", "联系电话"},
                                      {"CUSMAN", "联系人"},
                                      {"DBILLCODE", "订单号码"},
                                      {"BILLMONEY", "单据金额"},
                                      {"BILLQTY", "单据数量"},
                                      {"YHMONEY", "优惠金额"},
                                      {"YSMONEY", "应收金额"},
                                      {"GETEDMONEY", "已收金额"},
                                      {"BILLNOTE", "摘要说明"},
                                      {"ISSH", "审核状态"},
                                      {"ISPRINT", "打印状态"},
                                      {"OPERMAN", "操作员"},
                                      {"INPUTDATE", "录入时间"},
                                      {"LASTDATE", "最后修改时间"},
                                      {"FPCODE", "发票号码"},
                                      {"SHMAN", "审核人"},
                                      {"MONEYTYPE", "结算方式"},
                                      {"SHTYPE", "送货方式"},
                                      {"WLMONEY", "运输费用"},
                                      {"BILLTYPE", "单据类型"},
                                      {"ISOVER", "结算状态"},
                                      {"MYBILLCODE", "自定义单号"},
                                      {"CARNO", "送货车号"},
                                      {"SPCODE", "商品编码"},
                                      {"SPNAME", "商品名称"},
                                      {"SPKG", "规格型号"},
                                      {"SPDW", "计量单位"},
                                      {"SPPINPAI", "品牌名称"},
                                      {"SPCOLOR", "商品颜色"},
                                      {"SPSN", "条形码"},
                                      {"SPPRICE", "单价"},
                                      {"SPQTY", "数量"},
                                      {"JK", "折扣"},
                                      {"JKPRICE", "折后价"},
                                      {"SPMONEY", "金额"},
                                      {"SH", "序号"},
                                      {"SPNOTE", "备注说明"},
                                      {"SPINPRICE", "成本价"}};
    QList<QPair<QString, QString>> list;
    for (const auto &c : columns)
        list.append({QLatin1String(c[0]), QString::fromUtf8(c[1])});
    // The grid gets every listed field; only price, quantity and amount form the second list.
    SetGridColumns(list, {QStringLiteral("SPPRICE"), QStringLiteral("SPQTY"), QStringLiteral("SPMONEY")});
    // Line and bill quantities both use the count format; the line's price, discounted price and
    // cost price use the price format.
    SetFieldFormat({QStringLiteral("SPQTY"), QStringLiteral("BILLQTY")}, CountFormat);
    SetFieldFormat({QStringLiteral("SPPRICE"), QStringLiteral("JKPRICE"), QStringLiteral("SPINPRICE")}, PriceFormat);
    SetFieldFormat({QStringLiteral("SPMONEY"), QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"),
                    QStringLiteral("YSMONEY"), QStringLiteral("GETEDMONEY"), QStringLiteral("WLMONEY")},
                   MoneyFormat);
}

void TfrmSXCHDetail::RefreshRecord()
{
    RunQuery(QStringLiteral("生成送货单明细报表出错："), [&](QVariantMap &p) {
        // The line's own columns by name: b.* would bring a second BILLCODE (and FIELD1…5).
        return QStringLiteral("SELECT a.*, b.SH, b.SPCODE, b.SPNAME, b.SPKG, b.SPDW, b.SPSN, b.SPPINPAI, b.SPCOLOR, b.SPQTY, "
                              "b.SPPRICE, b.JK, b.JKPRICE, b.SPMONEY, b.SPNOTE, b.SPINPRICE, b.SPINMONEY, c.CLASSID "
                              "FROM BUSBILL a, BUSBILL_2 b, ZLSPINFO c "
                              "WHERE a.BILLCODE=b.BILLCODE AND b.SPCODE=c.SPCODE AND")
            + LinesOfPeriodCondition(QStringLiteral("a.DDATE"), QStringLiteral("b.BILLCODE"), p) + FilterConditions(p)
            + QStringLiteral(" ORDER BY b.BILLCODE, b.SH");
    });
}

void TfrmSXCHDetail::ViewRecord()
{
    // Checked first so BILLCODE is never read from a closed or empty dataset.
    if (!Query()->isOpen() || Query()->isEmpty()) {
        ShowWarnMsg(QStringLiteral("当前没有送货单明细报表。"));
        return;
    }
    ViewBill(this, Query()->fieldByName(QStringLiteral("BILLCODE")).asString().trimmed());
}

void TfrmSXCHDetail::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    // Both tables are needed because the grid shows columns from the goods table and from the bill
    // header.
    dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME='ZLSPINFO'"));
    dm->GetFieldInfo(DBGrid, QStringLiteral("FTABLENAME='BUSBILL'"));
}
