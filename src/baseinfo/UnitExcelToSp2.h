#pragma once
#include "UnitBaseExcelImport.h"

// "从EXCEL中导入商品信息": the spreadsheet import of the goods list.
class TfrmExcelToSp2 : public TfrmBaseExcelImport
{
    Q_OBJECT
public:
    explicit TfrmExcelToSp2(QWidget *parent = nullptr);

    QComboBox *cbbSpClass, *cbbSpState;

protected:
    bool CheckChoices() override;
    QVariantMap FixedValues() const override;
};
