#pragma once
#include "forms/UnitBase.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TFieldComboBox;

// "系统设置": company data, decimals and the behaviour switches. Each tab is loaded when it comes
// to the front and saved on its own; a saved value takes effect at once through dm->vars.
class TfrmSysSet : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSysSet(QWidget *parent = nullptr);

    QTabWidget *MainPage = nullptr;
    QWidget *tbCompany = nullptr, *tbFloat = nullptr, *tbSysSet = nullptr;
    // 公司信息
    QLineEdit *edtName = nullptr, *edtAddr = nullptr, *edtMan = nullptr, *edtPhone = nullptr, *edtFax = nullptr,
              *edtEmail = nullptr, *edtURL = nullptr, *edtNote = nullptr;
    // 小数点设置
    QComboBox *cbbPrice = nullptr, *cbbCnt = nullptr, *cbbMoney = nullptr;
    // 系统参数
    QCheckBox *btnUpUser = nullptr, *btnSpAutoCode = nullptr, *btnCusAutoCode = nullptr, *btnEmpAutoCode = nullptr,
              *btnSavedPopPrint = nullptr, *btnSaveAndSh = nullptr, *btnOpMan = nullptr, *btnPage = nullptr,
              *btnSameName = nullptr, *btnSameKg = nullptr, *btnBelowCostAsk = nullptr, *btnCreditRefuse = nullptr;
    QComboBox *cbbFontSize = nullptr, *cbbBillCode = nullptr;
    TFieldComboBox *cbbIme = nullptr;
    QLineEdit *edtAutoDir = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    // Automatic verified backups of the local set.
    QCheckBox *btnAutoBakExit = nullptr, *btnAutoBakStart = nullptr;
    QSpinBox *edtAutoBakKeep = nullptr, *edtAutoBakWarn = nullptr;
    QRadioButton *btnSXPrice1 = nullptr, *btnSXPrice2 = nullptr, *btnSXPrice3 = nullptr;
    QPushButton *btnSave = nullptr, *btnClose = nullptr;

    // The input methods offered by cbbIme (the input-context plugins of this Qt).
    static QStringList InstalledInputMethods();

public slots:
    void FormCreate();
    void MainPageChange(int index);
    void btnSaveClick();
    void btnCloseClick();
    void cbbImeDropDown();
    void SpeedButton1Click();

private:
    QWidget *makeCompanyTab();
    QWidget *makeFloatTab();
    QWidget *makeSysSetTab();
    QWidget *makeAutoBakBox(QWidget *tab);
    void LoadCompany();
    void LoadFloat();
    void LoadSysSet();
    bool SaveCompany();
    bool SaveFloat();
    bool SaveSysSet();
    QButtonGroup *m_price = nullptr;
};
