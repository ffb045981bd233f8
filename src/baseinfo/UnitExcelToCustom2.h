#pragma once
#include "UnitBaseExcelImport.h"

// "往来单位信息导入": the spreadsheet import of the customers list.
class TfrmExcelToCustom2 : public TfrmBaseExcelImport
{
    Q_OBJECT
public:
    explicit TfrmExcelToCustom2(QWidget *parent = nullptr);

    QComboBox *cbbSpState, *cbbSpClass;

protected:
    bool CheckChoices() override;
    QVariantMap FixedValues() const override;
};
