/*
 * Delivery bills of the period summed per customer into dm->fdKHSum. The constructor sets up the
 * customer filter, the ISSH state group, the money and quantity columns and their formats.
 * RefreshRecord builds the grouped query that RunQuery executes with the period and filter
 * conditions. FormShow then applies column captions from BUSBILL for the code and name.
 */
#include "UnitKhSum.h"
#include "db/UnitDm.h"

TfrmKhSum::TfrmKhSum(QWidget *parent) : TfrmBaseQueryLeftManager(dm->fdKHSum, parent)
{
    setObjectName(QStringLiteral("frmKhSum"));
    setWindowTitle(QStringLiteral("按客户统计送货"));
    FMenuName = QStringLiteral("mmkhSum");
    SetReportKind(BillType::KhSum);
    btnView->setVisible(false);
    AddFilter(Filter::Customer, QStringLiteral("CUSNAME"));
    AddStateGroup(QStringLiteral("ISSH"));
    const QStringList money = {QStringLiteral("BILLMONEY"), QStringLiteral("YHMONEY"), QStringLiteral("YSMONEY"),
                               QStringLiteral("GETEDMONEY")};
    SetGridColumns({{QStringLiteral("CUSCODE"), QStringLiteral("客户编码")},
                    {QStringLiteral("CUSNAME"), QStringLiteral("客户名称")},
                    {QStringLiteral("BILLMONEY"), QStringLiteral("单据总金额")},
                    {QStringLiteral("BILLQTY"), QStringLiteral("送货总数量")},
                    {QStringLiteral("YHMONEY"), QStringLiteral("优惠总金额")},
                    {QStringLiteral("YSMONEY"), QStringLiteral("应收总金额")},
                    {QStringLiteral("GETEDMONEY"), QStringLiteral("已收总金额")}},
                   money + QStringList {QStringLiteral("BILLQTY")});
    SetFieldFormat(money, MoneyFormat);
    SetFieldFormat({QStringLiteral("BILLQTY")}, CountFormat);
}

void TfrmKhSum::RefreshRecord()
{
    RunQuery(QStringLiteral("按客户统计报表出错："), [&](QVariantMap &p) {
        // Grouped by code and name together: a code that appears with two different names across
        // bills gives two rows. COALESCE makes an all-null group show 0 for those three sums;
        // BILLMONEY and BILLQTY lack it.
        return QStringLiteral("SELECT CUSCODE, CUSNAME, SUM(BILLMONEY) AS BILLMONEY, SUM(BILLQTY) AS BILLQTY, "
                              "SUM(COALESCE(YHMONEY, 0)) AS YHMONEY, SUM(COALESCE(YSMONEY, 0)) AS YSMONEY, SUM(COALESCE(GETEDMONEY, 0)) AS GETEDMONEY "
                              "FROM BUSBILL WHERE")
            + PeriodCondition(QStringLiteral("DDATE"), p) + FilterConditions(p)
            + QStringLiteral(" GROUP BY CUSCODE, CUSNAME ORDER BY CUSCODE, CUSNAME");
    });
}

void TfrmKhSum::FormShow()
{
    TfrmBaseQueryLeftManager::FormShow();
    // Called after the base FormShow, for the customer code and name columns of BUSBILL.
    CaptionColumns(QStringLiteral("BUSBILL"), {QStringLiteral("CUSCODE"), QStringLiteral("CUSNAME")});
}
