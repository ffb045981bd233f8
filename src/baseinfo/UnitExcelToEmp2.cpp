/*
 * Sets up the shared spreadsheet import for employees, using the EmployeeImportLayout columns, a
 * sex choice, an employment-state choice and a class box filled from ZlEmployeeClass. CheckChoices
 * checks the employee-number column, the name column and then the three boxes, stopping at the
 * first gap. FixedValues adds, on top of CommonValues, the class ID, the sex as its display text
 * and the state as a boolean.
 */
#include "UnitExcelToEmp2.h"
#include "forms/ClassTree.h"
#include <QComboBox>

TfrmExcelToEmp2::TfrmExcelToEmp2(QWidget *parent) : TfrmBaseExcelImport(EmployeeImportLayout(), parent)
{
    setObjectName(QStringLiteral("frmExcelToEmp2"));
    setWindowTitle(QStringLiteral("职员信息导入"));
    // Sex starts on its first item, "男性", but state starts at -1 with nothing picked, so only the
    // state must be chosen by hand.
    cbbSex = AddChoiceBox(QStringLiteral("cbbSex"), QStringLiteral("性别"), {QStringLiteral("男性"), QStringLiteral("女性")}, 0);
    cbbState = AddChoiceBox(QStringLiteral("cbbState"), QStringLiteral("在职状态"), {QStringLiteral("在职"), QStringLiteral("离职")}, -1);
    cbbClass = AddClassBox(QStringLiteral("cbbClass"), QStringLiteral("所属类别"), QStringLiteral("ZlEmployeeClass"));
    FBlankNameMsg = QStringLiteral("EXCEL文件中的姓名字段为空，不能导入。请填好EXCEL列。");
    FDuplicateMsg = DuplicateMessage(QStringLiteral("导入资料失败, 工号有重复值："), QStringLiteral("可能原因1：EXCEL文件中的工号列有重复值，请检查并修改"),
                                     QStringLiteral("可能原因2：EXCEL文件中的工号列与软件中已存在的工号有重复，请检查并修改"));
}

bool TfrmExcelToEmp2::CheckChoices()
{
    return ColumnRequired(0, QStringLiteral("请选择工号对应的EXCEL列。"))
        && ColumnRequired(1, QStringLiteral("请选择姓名对应的EXCEL列。"))
        && Require(cbbSex, QStringLiteral("请选择性别。"))
        && Require(cbbState, QStringLiteral("请选择职员的在职状态。"))
        && Require(cbbClass, QStringLiteral("请选择本次导入的分类，如没有选择，请新建好对应的分类再导。"));
}

QVariantMap TfrmExcelToEmp2::FixedValues() const
{
    QVariantMap v = CommonValues();
    v.insert(QStringLiteral("CLASSID"), ClassIdOfText(cbbClass->currentText()));
    // The sex is stored as the chosen text itself, not as a flag like the state below.
    v.insert(QStringLiteral("EMPSEX"), cbbSex->currentText());
    // True only for "在职"; "离职" gives false.
    v.insert(QStringLiteral("EMPSTATE"), cbbState->currentText() == QStringLiteral("在职"));
    return v;
}
