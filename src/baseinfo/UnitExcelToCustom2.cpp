/*
 * Sets up the shared spreadsheet import for customers, using the CustomImportLayout columns, a
 * state choice and a class box filled from ZlCustomClass. CheckChoices stops at the first missing
 * choice: code column, then name column, then state, then class. FixedValues adds, on top of
 * CommonValues, the chosen class's ID, the state as a boolean, and default Money values for the
 * receivable and payable amounts.
 */
#include "UnitExcelToCustom2.h"
#include "core/Money.h"
#include "forms/ClassTree.h"
#include <QComboBox>

TfrmExcelToCustom2::TfrmExcelToCustom2(QWidget *parent) : TfrmBaseExcelImport(CustomImportLayout(), parent)
{
    setObjectName(QStringLiteral("frmExcelToCustom2"));
    setWindowTitle(QStringLiteral("往来单位信息导入"));
    // Index -1 leaves no state preselected, so the user has to pick one before Require passes.
    cbbSpState = AddChoiceBox(QStringLiteral("cbbSpState"), QStringLiteral("使用状态"), {QStringLiteral("启用"), QStringLiteral("停用")}, -1);
    cbbSpClass = AddClassBox(QStringLiteral("cbbSpClass"), QStringLiteral("所属类别"), QStringLiteral("ZlCustomClass"));
    FBlankNameMsg = QStringLiteral("EXCEL文件中的名称列为空，不能导入。请填好EXCEL的名称列。");
    FDuplicateMsg = DuplicateMessage(QStringLiteral("导入资料失败, 编码有重复值："), QStringLiteral("可能原因1：EXCEL文件中的编码列有重复值，请检查并修改"),
                                     QStringLiteral("可能原因2：EXCEL文件中的编码列与软件中已存在的编码有重复，请检查并修改"));
}

bool TfrmExcelToCustom2::CheckChoices()
{
    return ColumnRequired(0, QStringLiteral("请选择编码对应的EXCEL列。"))
        && ColumnRequired(1, QStringLiteral("请选择名称对应的EXCEL列。"))
        && Require(cbbSpState, QStringLiteral("请选择使用状态。"))
        && Require(cbbSpClass, QStringLiteral("请选择本次导入的分类，如没有分类，请新建好对应的分类再导。"));
}

QVariantMap TfrmExcelToCustom2::FixedValues() const
{
    QVariantMap v = CommonValues();
    v.insert(QStringLiteral("CLASSID"), ClassIdOfText(cbbSpClass->currentText()));
    // True only for the text "启用"; any other text, "停用" included, gives false.
    v.insert(QStringLiteral("CUSSTATE"), cbbSpState->currentText() == QStringLiteral("启用"));
    // YSMONEY and YFMONEY are not read from the sheet; both get a default-constructed Money.
    v.insert(QStringLiteral("YSMONEY"), QVariant::fromValue(Money()));
    v.insert(QStringLiteral("YFMONEY"), QVariant::fromValue(Money()));
    return v;
}
