#pragma once
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitBaseBaseInfoLeftManager.h"
#include <QStringList>

// A list page over ZLSPINFO built the way the concrete lists are: its query, table, order,
// menu entry, columns, search fields and class table, nothing more.
class TestGoodsList : public TfrmBaseBaseInfoLeftManager
{
public:
    explicit TestGoodsList(bool withClasses = false) : TfrmBaseBaseInfoLeftManager(dm->fdSpInfo)
    {
        setObjectName(QStringLiteral("frmTestSp"));
        setWindowTitle(QStringLiteral("商品资料管理"));
        FTableName = QStringLiteral("ZLSPINFO");
        FOrderBy = QStringLiteral(" ORDER BY SPCODE ASC");
        FMenuName = QStringLiteral("mmSpInfo");
        if (withClasses)
            FClassTable = QStringLiteral("ZlSpClass");
        FSearchFields = {{QStringLiteral("SpCode"), QStringLiteral("商品编码")},
                         {QStringLiteral("SpName"), QStringLiteral("商品名称")},
                         {QStringLiteral("InputDate"), QStringLiteral("录入日期")},
                         {QStringLiteral("IMCode"), QStringLiteral("拼音简码"), true}};
        FIMCode = {QStringLiteral("SPNAME"), QStringLiteral("SPCODE"), QStringLiteral("当前没有商品记录。"),
                   QStringLiteral("生成拼音简码成功, 请刷新数据")};
        DBGrid->setColumns({{QStringLiteral("SPCODE"), QStringLiteral("商品编码")},
                            {QStringLiteral("SPNAME"), QStringLiteral("商品名称")},
                            {QStringLiteral("SPKG"), QStringLiteral("规格型号")},
                            {QStringLiteral("SPOUTPRICE"), QStringLiteral("送货单价")},
                            {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")}});
    }
    void AddRecord() override { ++adds; }
    void EditRecord() override { ++edits; }
    int adds = 0, edits = 0;
};

// Inserts goods S00001.. with the given names (or "商品<n>"), class and price n.
void InsertGoods(int count, const QStringList &names = {}, int classId = 0, int first = 1);
