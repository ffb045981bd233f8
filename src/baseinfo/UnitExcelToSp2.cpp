/*
 * Sets up the shared spreadsheet import for goods, using the GoodsImportLayout columns, a class
 * box filled from ZlSpClass and a state choice. CheckChoices checks the code column, the name
 * column, the class and then the state, stopping at the first gap. FixedValues adds, on top of
 * CommonValues, the class ID, the state as a boolean and default Money values for the lowest and
 * highest sale price.
 */
#include "UnitExcelToSp2.h"
#include "core/Money.h"
#include "forms/ClassTree.h"
#include <QComboBox>

TfrmExcelToSp2::TfrmExcelToSp2(QWidget *parent) : TfrmBaseExcelImport(GoodsImportLayout(), parent)
{
    setObjectName(QStringLiteral("frmExcelToSp2"));
    setWindowTitle(QStringLiteral("从EXCEL中导入商品信息"));
    cbbSpClass = AddClassBox(QStringLiteral("cbbSpClass"), QStringLiteral("所属类别"), QStringLiteral("ZlSpClass"));
    // The state starts on "启用" (index 0), unlike the customer import, where nothing is
    // preselected.
    cbbSpState = AddChoiceBox(QStringLiteral("cbbSpState"), QStringLiteral("使用状态"), {QStringLiteral("启用"), QStringLiteral("停用")}, 0);
    FBlankNameMsg = QStringLiteral("EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。");
    FDuplicateMsg = DuplicateMessage(QStringLiteral("导入资料失败, 商品编码有重复值："), QStringLiteral("可能原因1：EXCEL文件中的编码列有重复值，请检查并修改"),
                                     QStringLiteral("可能原因2：EXCEL文件中的编码列与软件中已存在的编码有重复，请检查并修改"));
}

bool TfrmExcelToSp2::CheckChoices()
{
    return ColumnRequired(0, QStringLiteral("请选择商品编码对应的EXCEL列。"))
        && ColumnRequired(1, QStringLiteral("请选择商品名称对应的EXCEL列。"))
        && Require(cbbSpClass, QStringLiteral("请选择本次导入的分类，如果没有分类选择，请新建好对应的分类再导入。"))
        && Require(cbbSpState, QStringLiteral("请选择商品的使用状态。"));
}

QVariantMap TfrmExcelToSp2::FixedValues() const
{
    QVariantMap v = CommonValues();
    v.insert(QStringLiteral("CLASSID"), ClassIdOfText(cbbSpClass->currentText()));
    // True only for "启用"; "停用" gives false.
    v.insert(QStringLiteral("SPSTATE"), cbbSpState->currentText() == QStringLiteral("启用"));
    // SPLOW and SPHI are not taken from the sheet; each gets a default-constructed Money.
    v.insert(QStringLiteral("SPLOW"), QVariant::fromValue(Money()));
    v.insert(QStringLiteral("SPHI"), QVariant::fromValue(Money()));
    return v;
}
