#pragma once
#include "UnitBaseExcelImport.h"

// "职员信息导入": the spreadsheet import of the employees list.
class TfrmExcelToEmp2 : public TfrmBaseExcelImport
{
    Q_OBJECT
public:
    explicit TfrmExcelToEmp2(QWidget *parent = nullptr);

    QComboBox *cbbSex, *cbbState, *cbbClass;

protected:
    bool CheckChoices() override;
    QVariantMap FixedValues() const override;
};
