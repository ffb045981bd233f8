#pragma once
#include "forms/UnitBaseBaseInfoLeftManager.h"

// "客户资料管理": the customer list with its class tree.
class TfrmZlCustom : public TfrmBaseBaseInfoLeftManager
{
    Q_OBJECT
public:
    explicit TfrmZlCustom(QWidget *parent = nullptr);
    ~TfrmZlCustom() override;

    void AddRecord() override;
    void EditRecord() override;
    void DelRecord() override;
    // "导入": the spreadsheet import, then the list reloaded.
    void PrintRecord() override;

protected:
    void AfterRefresh() override;
};
