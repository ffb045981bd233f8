#pragma once
#include "forms/UnitBaseBaseInfoLeftManager.h"

// "员工资料管理": the employee list with its department tree.
class TfrmZlEmployee : public TfrmBaseBaseInfoLeftManager
{
    Q_OBJECT
public:
    explicit TfrmZlEmployee(QWidget *parent = nullptr);

    void AddRecord() override;
    void EditRecord() override;
    void DelRecord() override;
    // "导入": the spreadsheet import, then the list reloaded.
    void PrintRecord() override;
    // The state column holds true or false; "在职" and "离职" stand for them in a search.
    void SearchRecord(const QString &AField, const QString &AKey, bool AExact) override;

protected:
    void AfterRefresh() override;
};
