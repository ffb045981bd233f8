#pragma once
#include "forms/UnitBase.h"

class QPlainTextEdit;
class QPushButton;

// The access key of the internet server kind (section Servercfg, key UKEY of SysSet.ini); it takes
// effect at the next start.
class TfrmYunConfig : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmYunConfig(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
    QPushButton *BitBtn1;

public slots:
    void BitBtn1Click();
};
