#pragma once
#include "forms/UnitBase.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Settings of the network server kind (section Servercfg of SysSet.ini); they take effect at the
// next start.
class TfrmNetConfig : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmNetConfig(QWidget *parent = nullptr);

    QRadioButton *btnLan;
    QLineEdit *edtIP, *edtPort, *edtName, *edtPwd, *edtServicePort, *edtSecret;
    QPushButton *btnYes, *btnClose, *btnMore;
    QWidget *pnlMore;

public slots:
    void FormShow();
    void btnYesClick();
    void btnMoreClick();
};
