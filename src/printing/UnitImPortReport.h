#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPushButton;

// "导入报表格式": asks for the new template's name and its file.
class TfrmImPortReport : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmImPortReport(QWidget *parent = nullptr);

    int FisSelect = 0; // 1 when "导入" accepted the input
    QLineEdit *edtName, *edtFileName;
    QPushButton *btnFile, *BitBtn1, *BitBtn2;

public slots:
    void btnFileClick();
    void BitBtn1Click();
};
