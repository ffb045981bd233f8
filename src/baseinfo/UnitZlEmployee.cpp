/*
 * Manages employees: a list with a tree over dm->fdZlEmployee and table ZLEMPLOYEE, keyed by
 * EMPCODE for writes, with rows drawn grey when EMPSTATE is false. Add and edit open
 * TfrmEditEmployee, and delete refuses an employee whose name appears as BILLMAN in BUSBILL.
 * SearchRecord turns the words "在职" and "离职" in a state search into a true or false condition and
 * passes every other search to the base class. The print button runs the spreadsheet import and
 * then reloads classes and rows.
 */
#include "UnitZlEmployee.h"
#include "UnitExcelToEmp2.h"
#include "UnitEditEmployee.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QToolButton>

namespace {
// One message shared by edit, delete and the pinyin-code setup in FIMCode.
const QString NoEmployees = QStringLiteral("当前没有员工记录。");
}

TfrmZlEmployee::TfrmZlEmployee(QWidget *parent) : TfrmBaseBaseInfoLeftManager(dm->fdZlEmployee, parent)
{
    setObjectName(QStringLiteral("frmZlEmployee"));
    setWindowTitle(QStringLiteral("员工资料管理"));
    FTableName = QStringLiteral("ZLEMPLOYEE");
    FOrderBy = QStringLiteral(" ORDER BY EMPCODE ASC");
    FMenuName = QStringLiteral("mmEmp");
    FClassTable = QStringLiteral("ZlEmployeeClass");
    FSearchFields = {{QStringLiteral("EmpCode"), QStringLiteral("工号")},
                     {QStringLiteral("EmpName"), QStringLiteral("姓名")},
                     {QStringLiteral("EmpSex"), QStringLiteral("性别")},
                     {QStringLiteral("EmpPhone"), QStringLiteral("电话")},
                     {QStringLiteral("EmpAddr"), QStringLiteral("地址")},
                     {QStringLiteral("EmpState"), QStringLiteral("职员状态"), true},
                     {QStringLiteral("IMCode"), QStringLiteral("拼音简码"), true},
                     {QStringLiteral("EmpNote"), QStringLiteral("备注")}};
    FIMCode = {QStringLiteral("EMPNAME"), QStringLiteral("EMPCODE"), NoEmployees,
               QStringLiteral("生成拼音简码成功。刷新数据后可看到效果")};
    DBGrid->setColumns({{QStringLiteral("EMPCODE"), QStringLiteral("工号")},
                        {QStringLiteral("EMPNAME"), QStringLiteral("姓名")},
                        {QStringLiteral("EMPSEX"), QStringLiteral("性别")},
                        {QStringLiteral("EMPPHONE"), QStringLiteral("联系电话")},
                        {QStringLiteral("EMPADDR"), QStringLiteral("联系地址")},
                        {QStringLiteral("EMPINDATE"), QStringLiteral("入职日期")},
                        {QStringLiteral("EMPNOTE"), QStringLiteral("备注说明")},
                        {QStringLiteral("EMPSTATE"), QStringLiteral("在职状态")},
                        {QStringLiteral("OPERMAN"), QStringLiteral("操作员")},
                        {QStringLiteral("IMCODE"), QStringLiteral("拼音简码")},
                        {QStringLiteral("INPUTDATE"), QStringLiteral("录入时间")},
                        {QStringLiteral("LASTDATE"), QStringLiteral("最后修改时间")}});
    // EMPCODE is the key used when rows are written back to ZLEMPLOYEE.
    dm->fdZlEmployee->setUpdateTable(QStringLiteral("ZLEMPLOYEE"), {QStringLiteral("EMPCODE")});
    DBGrid->setRowTextColor([ds = dm->fdZlEmployee](int row) {
        // A false EMPSTATE (someone who has left) draws the whole row grey; the default colour is
        // used otherwise.
        return ds->value(row, ds->fieldIndex(QStringLiteral("EMPSTATE"))).toBool() ? QColor() : QColor(128, 128, 128);
    });
    // The print button opens the spreadsheet import.
    btnPrint->setText(QStringLiteral("导入"));
    btnPrint->show();
    btnPrint->setEnabled(true);
}

void TfrmZlEmployee::AddRecord()
{
    OpenInputForm([this] {
        TfrmEditEmployee f(this);
        f.AddRecord();
    });
}

void TfrmZlEmployee::EditRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(NoEmployees);
        return;
    }
    OpenInputForm([this] {
        TfrmEditEmployee f(this);
        f.EditRecord(QString());
    });
}

void TfrmZlEmployee::DelRecord()
{
    if (!HasRecords()) {
        ShowWarnMsg(NoEmployees);
        return;
    }
    // Use is checked by the trimmed name in BUSBILL.BILLMAN, not by code, so any bill carrying the
    // same name blocks the delete.
    const QString name = Query()->fieldByName(QStringLiteral("EMPNAME")).asString().trimmed();
    if (dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 BILLMAN FROM BUSBILL WHERE BILLMAN=:n"), {{QStringLiteral("n"), name}}).next()) {
        ShowWarnMsg(QStringLiteral("该员工资料已经开始使用，不能删除，如不使用请修改为离职状态。"));
        return;
    }
    DeleteCurrentRow(QStringLiteral("是否真的要删除该员工资料。"));
}

void TfrmZlEmployee::SearchRecord(const QString &AField, const QString &AKey, bool AExact)
{
    const QString key = AKey.trimmed();
    // The field is compared without regard to case, so "empstate" is handled too; an empty key
    // goes straight to the base search.
    if (AField.compare(QLatin1String("EmpState"), Qt::CaseInsensitive) == 0 && !key.isEmpty()) {
        // An exact search needs the whole word; a loose one needs the key inside it. For example,
        // "职" matches both words and "在" matches only "在职".
        auto matches = [&](const QString &word) { return AExact ? word == key : word.contains(key); };
        const bool employed = matches(QStringLiteral("在职")), left = matches(QStringLiteral("离职"));
        // Exactly one word matched, e.g. "在", which reloads with WHERE EmpState = TRUE.
        if (employed != left) {
            RefreshRecord(employed ? QStringLiteral(" WHERE EmpState = TRUE") : QStringLiteral(" WHERE EmpState = FALSE"));
            return;
        }
        // Both words matched, e.g. "职" in a loose search, so every employee qualifies and the list
        // reloads without a condition.
        if (employed) {
            RefreshRecord(QString());
            return;
        }
    }
    // Neither word matched (e.g. "x"), or the search is on another field: the base class searches
    // the raw text.
    TfrmBaseBaseInfoLeftManager::SearchRecord(AField, AKey, AExact);
}

void TfrmZlEmployee::AfterRefresh()
{
    // EMPSTATE is shown with the "在职;离职" format after every reload.
    Query()->setDisplayFormat(QStringLiteral("EMPSTATE"), QStringLiteral("在职;离职"));
}

void TfrmZlEmployee::PrintRecord()
{
    {
        // The dialog is scoped so it is destroyed before the classes and rows are reloaded.
        TfrmExcelToEmp2 dlg(this);
        dlg.exec();
    }
    // Classes may have been added in the import's class picker.
    N16Click();
    // The rows are reloaded with an empty condition so that imported employees appear.
    RefreshRecord(QString());
}
