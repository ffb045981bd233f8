/*
 * Three-tab settings dialog. Company details live in the first ZLCOMPANY row, decimal places in
 * the FloatSet section of the system ini, and general options in the SysSet section plus COMPANYYB
 * in ZLCOMPANY. Each tab is reloaded from its store whenever it becomes current. Save writes only
 * the current tab, copies the saved values into dm->vars so the running program sees them without
 * rereading, and closes the dialog. Database writes go through one transaction on dm->fdCon;
 * WriteCompanyRow updates the first row or inserts one into an empty table.
 */
#include "UnitSysSet.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "core/CommonRoutines.h"
#include "core/Prompter.h"
#include "db/UnitDm.h"
#include "forms/FieldComboBox.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Ini section names: SysSet holds the general options, FloatSet the decimal patterns.
const QString SysSection = QStringLiteral("SysSet");
const QString FloatSection = QStringLiteral("FloatSet");

// ZLCOMPANY has no key; the first row is the one the data module reads.
const QString FirstCompanyRow = QStringLiteral(" WHERE RDB$DB_KEY = (SELECT FIRST 1 RDB$DB_KEY FROM ZLCOMPANY)");

// Builds the stored pattern for a number of decimals: 2 gives "0.00" and 3 gives "0.000".
// LoadFloat reads it back through Money::decimalsOfPattern.
QString DecimalFormat(int decimals)
{
    return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The item index equals the number of decimals, 0 to 4, which LoadFloat and SaveFloat rely on when
// they set and read currentIndex.
QComboBox *DecimalsCombo(QWidget *parent, const char *name)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (int i = 0; i <= 4; ++i)
        c->addItem(QString::number(i));
    return c;
}

// Updates the first company row, or adds one to an empty table; inside the caller's transaction.
void WriteCompanyRow(const QString &assignments, const QString &insertColumns, const QString &insertValues,
                     const QVariantMap &params)
{
    // The UPDATE reaches at most the row that FirstCompanyRow picks. Zero rows updated means the
    // table is empty, so a row is inserted with the same parameters. Any count other than 0 or 1
    // raises AppError, which the caller shows before its transaction is committed.
    const int n = dm->fdCon->exec(QStringLiteral("UPDATE ZLCOMPANY SET ") + assignments + FirstCompanyRow, params).numRowsAffected();
    if (n == 0)
        dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCOMPANY (%1) VALUES (%2)").arg(insertColumns, insertValues), params);
    else if (n != 1)
        throw AppError(Dataset::RowGoneMessage);
}
}

TfrmSysSet::TfrmSysSet(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSysSet"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    MainPage = new QTabWidget(this);
    MainPage->setObjectName(QStringLiteral("MainPage"));
    // The tabs are built before the connections below, because SpeedButton1 and cbbIme are created
    // inside makeSysSetTab.
    tbCompany = makeCompanyTab();
    tbFloat = makeFloatTab();
    tbSysSet = makeSysSetTab();
    MainPage->addTab(tbCompany, QStringLiteral("公司信息"));
    MainPage->addTab(tbFloat, QStringLiteral("小数点设置"));
    MainPage->addTab(tbSysSet, QStringLiteral("系统参数"));

    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (auto *b : {btnSave, btnClose})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(MainPage, 1);
    lay->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSysSet::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmSysSet::btnCloseClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSysSet::SpeedButton1Click);
    // The input method list is rebuilt from the installed plugins each time it opens.
    cbbIme->onDropDown = [this] { cbbImeDropDown(); };
    // The first tab is loaded before currentChanged is connected, so that load runs once, through
    // FormCreate's own call.
    FormCreate();
    connect(MainPage, &QTabWidget::currentChanged, this, &TfrmSysSet::MainPageChange);
}

QWidget *TfrmSysSet::makeCompanyTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tbCompany"));
    auto *form = new QFormLayout(tab);
    // Column sizes of ZLCOMPANY.
    const struct { QLineEdit **edit; const char *name; const char *label; int length; } rows[] = {
        {&edtName, "edtName", "公司名称", 500}, {&edtAddr, "edtAddr", "联系地址", 1000},
        {&edtMan, "edtMan", "联系人", 200},     {&edtPhone, "edtPhone", "联系电话", 200},
        {&edtFax, "edtFax", "传真号码", 200},   {&edtEmail, "edtEmail", "电子邮箱", 200},
        {&edtURL, "edtURL", "公司网址", 500},   {&edtNote, "edtNote", "公司描述", 1000},
    };
    // Each entry stores the new edit through its member pointer, so one table sets the row order,
    // the object names and the length limits together.
    for (const auto &r : rows) {
        *r.edit = new QLineEdit(tab);
        (*r.edit)->setObjectName(QLatin1String(r.name));
        (*r.edit)->setMaxLength(r.length);
        form->addRow(QString::fromUtf8(r.label), *r.edit);
    }
    return tab;
}

QWidget *TfrmSysSet::makeFloatTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tbFloat"));
    cbbPrice = DecimalsCombo(tab, "cbbPrice");
    cbbCnt = DecimalsCombo(tab, "cbbCnt");
    cbbMoney = DecimalsCombo(tab, "cbbMoney");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("单价小数位数 "), cbbPrice);
    form->addRow(QStringLiteral("数量小数位数 "), cbbCnt);
    form->addRow(QStringLiteral("金额小数位数 "), cbbMoney);
    auto *note = new QLabel(QStringLiteral("提示：建议在系统正式开帐前设置好小数位数，使用过程中设置小数点\n"
                                           "位数会影响已录入单据的小数点位数。"),
                            tab);
    note->setObjectName(QStringLiteral("lbFloatNote"));
    note->setStyleSheet(QStringLiteral("color: #C00000;"));
    auto *lay = new QVBoxLayout(tab);
    lay->addLayout(form);
    lay->addSpacing(12);
    lay->addWidget(note);
    lay->addStretch();
    return tab;
}

QWidget *TfrmSysSet::makeSysSetTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tbSysSet"));
    auto check = [tab](const char *name, const char *caption) {
        auto *c = new QCheckBox(QString::fromUtf8(caption), tab);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    btnUpUser = check("btnUpUser", "记住上次登陆的用户名");
    btnSpAutoCode = check("btnSpAutoCode", "商品资料自动编码");
    btnCusAutoCode = check("btnCusAutoCode", "客户供应商自动编码");
    btnEmpAutoCode = check("btnEmpAutoCode", "职员档案自动编码");
    btnSavedPopPrint = check("btnSavedPopPrint", "单据保存成功后弹出打印窗口");
    btnSaveAndSh = check("btnSaveAndSh", "单据保存成功后自动执行审核过程");
    btnOpMan = check("btnOpMan", "经手人默认为当前操作员");
    btnPage = check("btnPage", "启用分批分页机制显示数据");
    btnSameName = check("btnSameName", "录入商品时不允许商品名称相同");
    btnSameKg = check("btnSameKg", "录入商品时不允许规格型号相同");
    btnBelowCostAsk = check("btnBelowCostAsk", "低于成本价销售时保存前询问");
    btnCreditRefuse = check("btnCreditRefuse", "超出客户信用额度时禁止保存和审核");
    btnCreditRefuse->setToolTip(QStringLiteral("不选时询问是否继续；有“超信用额度”权限的操作员总是可以选择继续"));

    cbbFontSize = new QComboBox(tab);
    cbbFontSize->setObjectName(QStringLiteral("cbbFontSize"));
    // Sizes 8 to 22 are listed; LoadSysSet appends any other size it finds in the file.
    for (int size = 8; size <= 22; ++size)
        cbbFontSize->addItem(QString::number(size));
    // cbbIme gets its items only when opened, through onDropDown; until then it holds just the
    // saved name.
    cbbIme = new TFieldComboBox(tab);
    cbbIme->setObjectName(QStringLiteral("cbbIme"));
    cbbIme->setMinimumWidth(160);
    edtAutoDir = new QLineEdit(tab);
    edtAutoDir->setObjectName(QStringLiteral("edtAutoDir"));
    // The directory changes only through the folder dialog behind SpeedButton1.
    edtAutoDir->setReadOnly(true);
    SpeedButton1 = new QToolButton(tab);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));

    auto *priceBox = new QGroupBox(QStringLiteral("销售送货价格设置"), tab);
    priceBox->setObjectName(QStringLiteral("gbSXPrice"));
    auto *priceLay = new QVBoxLayout(priceBox);
    // The group's ids 1 to 3 are the same numbers stored as SXPrice, so loading and saving use
    // checkedId and id directly.
    m_price = new QButtonGroup(this);
    const char *priceCaptions[] = {"使用商品资料中的预设售价作为销售单中的单价", "使用商品的最后一次售价作为销售单中的单价",
                                   "使用客户的最后一次售价作为销售单中的单价"};
    QRadioButton **priceButtons[] = {&btnSXPrice1, &btnSXPrice2, &btnSXPrice3};
    for (int i = 0; i < 3; ++i) {
        *priceButtons[i] = new QRadioButton(QString::fromUtf8(priceCaptions[i]), priceBox);
        (*priceButtons[i])->setObjectName(QStringLiteral("btnSXPrice%1").arg(i + 1));
        m_price->addButton(*priceButtons[i], i + 1);
        priceLay->addWidget(*priceButtons[i]);
    }
    cbbBillCode = new QComboBox(tab);
    cbbBillCode->setObjectName(QStringLiteral("cbbBillCode"));
    // Index 0 is daily numbering and index 1 is monthly; the index is saved as BillCodeWay.
    cbbBillCode->addItems({QStringLiteral("单据编码流水号按每日计算"), QStringLiteral("单据编码流水号按每月计算")});

    auto *checks = new QGridLayout;
    const QList<QCheckBox *> boxes = {btnUpUser,     btnOpMan,      btnSpAutoCode, btnCusAutoCode, btnEmpAutoCode,
                                      btnPage,       btnSameName,   btnSameKg,     btnSavedPopPrint, btnSaveAndSh,
                                      btnBelowCostAsk, btnCreditRefuse};
    // Two boxes per row in list order: btnUpUser and btnOpMan share row 0, and btnPage sits at row
    // 2, column 1.
    for (int i = 0; i < boxes.size(); ++i)
        checks->addWidget(boxes[i], i / 2, i % 2);
    auto *font = new QHBoxLayout;
    font->addWidget(new QLabel(QStringLiteral("设置表格中的字体为"), tab));
    font->addWidget(cbbFontSize);
    font->addWidget(new QLabel(QStringLiteral("号"), tab));
    font->addSpacing(24);
    font->addWidget(new QLabel(QStringLiteral("设置默认输入法 "), tab));
    font->addWidget(cbbIme);
    font->addStretch();
    auto *billCode = new QHBoxLayout;
    billCode->addWidget(cbbBillCode);
    billCode->addStretch();
    auto *lay = new QVBoxLayout(tab);
    lay->addLayout(checks);
    lay->addLayout(font);
    lay->addWidget(makeAutoBakBox(tab));
    lay->addWidget(priceBox);
    lay->addLayout(billCode);
    lay->addStretch();
    return tab;
}

QWidget *TfrmSysSet::makeAutoBakBox(QWidget *tab)
{
    auto *box = new QGroupBox(QStringLiteral("自动备份"), tab);
    box->setObjectName(QStringLiteral("gbAutoBak"));
    btnAutoBakExit = new QCheckBox(QStringLiteral("退出软件时自动备份"), box);
    btnAutoBakExit->setObjectName(QStringLiteral("btnAutoBakExit"));
    btnAutoBakStart = new QCheckBox(QStringLiteral("每天第一次启动软件时自动备份"), box);
    btnAutoBakStart->setObjectName(QStringLiteral("btnAutoBakStart"));
    auto spin = [box](const char *name, int max) {
        auto *s = new QSpinBox(box);
        s->setObjectName(QLatin1String(name));
        // A value read from the file is held to 1..max by the spin box, so an AutoBakKeep of 0
        // shows as 1 and is saved as 1.
        s->setRange(1, max);
        return s;
    };
    edtAutoBakKeep = spin("edtAutoBakKeep", 999);
    edtAutoBakWarn = spin("edtAutoBakWarn", 365);
    auto *dir = new QHBoxLayout;
    dir->addWidget(new QLabel(QStringLiteral("自动备份目录："), box));
    dir->addWidget(edtAutoDir, 1);
    dir->addWidget(SpeedButton1);
    auto *when = new QHBoxLayout;
    when->addWidget(btnAutoBakExit);
    when->addSpacing(24);
    when->addWidget(btnAutoBakStart);
    when->addStretch();
    auto row = [box](const QString &before, QSpinBox *spin, const QString &after) {
        auto *l = new QHBoxLayout;
        auto *label = new QLabel(before, box);
        label->setBuddy(spin);
        l->addWidget(label);
        l->addWidget(spin);
        l->addWidget(new QLabel(after, box));
        l->addStretch();
        return l;
    };
    auto *lay = new QVBoxLayout(box);
    lay->addLayout(dir);
    lay->addLayout(when);
    lay->addLayout(row(QStringLiteral("保留最近"), edtAutoBakKeep, QStringLiteral("份自动备份，更早的删除")));
    lay->addLayout(row(QStringLiteral("超过"), edtAutoBakWarn, QStringLiteral("天没有校验通过的备份，首页红色提醒")));
    // Tab runs through the box in the order shown, then on to the price buttons.
    QWidget *order[] = {SpeedButton1, btnAutoBakExit, btnAutoBakStart, edtAutoBakKeep, edtAutoBakWarn};
    for (int i = 1; i < 5; ++i)
        setTabOrder(order[i - 1], order[i]);
    // Server sets are backed up on the server.
    if (G().DBType != DbLocal) {
        // Only the two checks and the two counts are disabled; the directory box and its button
        // stay usable.
        for (QWidget *w : std::initializer_list<QWidget *>{btnAutoBakExit, btnAutoBakStart, edtAutoBakKeep, edtAutoBakWarn})
            w->setEnabled(false);
        auto *note = new QLabel(QStringLiteral("网络版的账套在服务器上备份，本机不做自动备份。"), box);
        note->setObjectName(QStringLiteral("lbAutoBakServer"));
        lay->addWidget(note);
    }
    return box;
}

void TfrmSysSet::FormCreate()
{
    MainPage->setCurrentIndex(0);
    // setCurrentIndex(0) raises no change here, since the tab is already current and the signal is
    // not yet connected, so the load is called directly.
    MainPageChange(0);
    edtName->setFocus(); // the first box, not the tab bar (Ctrl+Tab turns the tabs)
}

void TfrmSysSet::MainPageChange(int index)
{
    // A tab is reread every time it becomes current, so unsaved edits on it are replaced when it
    // is selected again. A read error is shown, not thrown.
    try {
        switch (index) {
        case 0: LoadCompany(); break;
        case 1: LoadFloat(); break;
        case 2: LoadSysSet(); break;
        default: break;
        }
    } catch (const std::exception &e) {
        ShowErrorMsg(ErrorText(e));
    }
}

void TfrmSysSet::LoadCompany()
{
    // With no company row, all eight boxes are emptied rather than left with old text.
    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT FIRST 1 * FROM ZlCompany"));
    const bool row = q.next();
    const QList<QPair<QLineEdit *, const char *>> fields = {
        {edtName, "COMPANYNAME"},   {edtAddr, "COMPANYADDR"}, {edtMan, "COMPANYMAN"}, {edtPhone, "COMPANYPHONE"},
        {edtFax, "COMPANYFAX"},     {edtEmail, "COMPANYEMAIL"}, {edtURL, "COMPANYURL"}, {edtNote, "COMPANYNOTE"}};
    for (const auto &[edit, column] : fields)
        edit->setText(row ? q.value(QLatin1String(column)).toString().trimmed() : QString());
}

void TfrmSysSet::LoadFloat()
{
    const IniFile ini = SysIni();
    auto decimals = [&ini](const char *key, int missing) {
        const QString k = QLatin1String(key);
        // An absent key gives the default: 2 for price, 0 for count and 2 for money. A present
        // pattern such as "0.00" gives 2, which is also the combo index.
        return ini.valueExists(FloatSection, k) ? Money::decimalsOfPattern(ini.readString(FloatSection, k, QString())) : missing;
    };
    cbbPrice->setCurrentIndex(decimals("PriceSet", 2));
    cbbCnt->setCurrentIndex(decimals("CountSet", 0));
    cbbMoney->setCurrentIndex(decimals("MoneySet", 2));
}

void TfrmSysSet::LoadSysSet()
{
    const IniFile ini = SysIni();
    // Only "1" selects monthly numbering; any other BillCodeWay shows daily.
    cbbBillCode->setCurrentIndex(dm->vars.BillCodeWay == QLatin1String("1") ? 1 : 0);
    // AutoSpCode, AutoCusCode and AutoEmpCode default to 1 when absent; the other keys default to
    // 0.
    const QList<QPair<QCheckBox *, QPair<const char *, int>>> checks = {
        {btnUpUser, {"IfLogin", 0}},        {btnSpAutoCode, {"AutoSpCode", 1}}, {btnCusAutoCode, {"AutoCusCode", 1}},
        {btnEmpAutoCode, {"AutoEmpCode", 1}}, {btnSavedPopPrint, {"SavedPopPrint", 0}}, {btnSaveAndSh, {"SaveAndSh", 0}},
        {btnOpMan, {"ManType", 0}},         {btnPage, {"iPage", 0}},            {btnSameName, {"SameSpName", 0}},
        {btnSameKg, {"SameSpKg", 0}},       {btnBelowCostAsk, {"BelowCostAsk", 0}}, {btnCreditRefuse, {"CreditRefuse", 0}}};
    for (const auto &[box, key] : checks)
        box->setChecked(ini.readInteger(SysSection, QLatin1String(key.first), key.second) == 1);

    // A size outside 8..22, such as 26, is appended to the list before it is selected, so it shows
    // and saves unchanged.
    const QString font = QString::number(ini.readInteger(SysSection, QStringLiteral("FontSize"), 8));
    if (cbbFontSize->findText(font) < 0)
        cbbFontSize->addItem(font); // a size set by hand in the file stays as it is
    cbbFontSize->setCurrentText(font);

    const QString ime = ini.readString(SysSection, QStringLiteral("IME"), QString());
    // The combo keeps only the saved name, so its current text is the saved input method even if
    // the list is never opened.
    cbbIme->clear();
    cbbIme->addItem(ime);
    // Without an AutoDir key, the directory is Backup under ProgramDir().
    edtAutoDir->setText(ini.readString(SysSection, QStringLiteral("AutoDir"), ProgramDir() + QStringLiteral("Backup")));
    btnAutoBakExit->setChecked(ini.readInteger(SysSection, QStringLiteral("AutoBakExit"), 0) == 1);
    btnAutoBakStart->setChecked(ini.readInteger(SysSection, QStringLiteral("AutoBakStart"), 0) == 1);
    edtAutoBakKeep->setValue(ini.readInteger(SysSection, QStringLiteral("AutoBakKeep"), 7));
    edtAutoBakWarn->setValue(ini.readInteger(SysSection, QStringLiteral("AutoBakWarnDays"), 3));

    const int price = ini.readInteger(SysSection, QStringLiteral("SXPrice"), 1);
    // An exclusive group lets no button be unchecked, so exclusivity is lifted while the buttons
    // are set. A stored SXPrice outside 1..3, such as 0, leaves none checked, and SaveSysSet then
    // saves 1.
    m_price->setExclusive(false);
    for (QAbstractButton *b : m_price->buttons())
        b->setChecked(m_price->id(b) == price);
    m_price->setExclusive(true);
}

void TfrmSysSet::btnSaveClick()
{
    bool saved = false;
    // Only the tab on display is saved; the dialog closes only when that save succeeds.
    switch (MainPage->currentIndex()) {
    case 0: saved = SaveCompany(); break;
    case 1: saved = SaveFloat(); break;
    case 2: saved = SaveSysSet(); break;
    default: break;
    }
    if (saved)
        accept();
}

void TfrmSysSet::btnCloseClick()
{
    reject();
}

bool TfrmSysSet::SaveCompany()
{
    // A blank name stops the save before any database work.
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarnMsg(QStringLiteral("公司名称不能为空，这里将作为所有报表的标题信息打印。"));
        edtName->setFocus();
        return false;
    }
    // Values are trimmed once, and the same map feeds both the SQL parameters and dm->vars.
    const QVariantMap p = {{QStringLiteral("sName"), edtName->text().trimmed()},   {QStringLiteral("sAddr"), edtAddr->text().trimmed()},
                           {QStringLiteral("sMan"), edtMan->text().trimmed()},     {QStringLiteral("sPhone"), edtPhone->text().trimmed()},
                           {QStringLiteral("sFax"), edtFax->text().trimmed()},     {QStringLiteral("sEmail"), edtEmail->text().trimmed()},
                           {QStringLiteral("sURL"), edtURL->text().trimmed()},     {QStringLiteral("sNote"), edtNote->text().trimmed()}};
    try {
        // The update or insert is committed only when WriteCompanyRow returns normally; on an
        // error nothing in dm->vars changes.
        TransactionGuard tx(*dm->fdCon);
        WriteCompanyRow(QStringLiteral("COMPANYNAME=:sName, COMPANYADDR=:sAddr, COMPANYMAN=:sMan, COMPANYPHONE=:sPhone, "
                                       "COMPANYFAX=:sFax, COMPANYEMAIL=:sEmail, COMPANYURL=:sURL, COMPANYNOTE=:sNote"),
                        QStringLiteral("COMPANYNAME, COMPANYADDR, COMPANYMAN, COMPANYPHONE, COMPANYFAX, COMPANYEMAIL, "
                                       "COMPANYURL, COMPANYNOTE"),
                        QStringLiteral(":sName, :sAddr, :sMan, :sPhone, :sFax, :sEmail, :sURL, :sNote"), p);
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败，错误信息：") + ErrorText(e));
        return false;
    }
    // dm->vars changes only after the commit, so a failed save leaves the program's copy matching
    // the database.
    SysVars &v = dm->vars;
    v.CompanyName = p[QStringLiteral("sName")].toString();
    v.CompanyAddr = p[QStringLiteral("sAddr")].toString();
    v.CompanyMan = p[QStringLiteral("sMan")].toString();
    v.CompanyPhone = p[QStringLiteral("sPhone")].toString();
    v.CompanyFax = p[QStringLiteral("sFax")].toString();
    v.CompanyEmail = p[QStringLiteral("sEmail")].toString();
    v.CompanyURL = p[QStringLiteral("sURL")].toString();
    v.CompanyNote = p[QStringLiteral("sNote")].toString();
    // Emitted after dm->vars holds the new values, so a handler that reads them sees the saved
    // ones.
    emit dm->companyChanged();
    ShowInfoMsg(QStringLiteral("公司信息保存成功！"));
    return true;
}

bool TfrmSysSet::SaveFloat()
{
    // Each combo index becomes a pattern; index 2 gives "0.00".
    const QString price = DecimalFormat(cbbPrice->currentIndex()), count = DecimalFormat(cbbCnt->currentIndex()),
                  money = DecimalFormat(cbbMoney->currentIndex());
    try {
        SysIni().writeStrings(FloatSection, {{QStringLiteral("PriceSet"), price},
                                             {QStringLiteral("CountSet"), count},
                                             {QStringLiteral("MoneySet"), money}});
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败，错误信息：") + ErrorText(e));
        return false;
    }
    // The in-memory settings change only after the ini write succeeded.
    dm->vars.MoneySet = money;
    dm->vars.PriceSet = price;
    dm->vars.CountSet = count;
    ShowInfoMsg(QStringLiteral("小数点设置成功！"));
    return true;
}

bool TfrmSysSet::SaveSysSet()
{
    bool isNumber = false;
    // Text that does not parse as a number saves as 8, the same default LoadSysSet uses.
    int fontSize = cbbFontSize->currentText().trimmed().toInt(&isNumber);
    if (!isNumber)
        fontSize = 8;
    // With no price button checked, checkedId gives -1 and 1 is saved.
    const int price = m_price->checkedId() > 0 ? m_price->checkedId() : 1;
    // An index of -1 saves as "0"; monthly numbering gives yb "billcodeway=1".
    const QString billCodeWay = QString::number(qMax(0, cbbBillCode->currentIndex()));
    const QString yb = QStringLiteral("billcodeway=") + billCodeWay;
    // Check states become 1 or 0, the values LoadSysSet compares with 1.
    auto flag = [](QCheckBox *b) { return b->isChecked() ? 1 : 0; };
    const QString ime = cbbIme->currentText().trimmed(), autoDir = edtAutoDir->text().trimmed();
    const QList<QPair<QString, int>> numbers = {
        {QStringLiteral("IfLogin"), flag(btnUpUser)},           {QStringLiteral("FontSize"), fontSize},
        {QStringLiteral("AutoSpCode"), flag(btnSpAutoCode)},    {QStringLiteral("AutoCusCode"), flag(btnCusAutoCode)},
        {QStringLiteral("AutoEmpCode"), flag(btnEmpAutoCode)},  {QStringLiteral("SavedPopPrint"), flag(btnSavedPopPrint)},
        {QStringLiteral("SaveAndSh"), flag(btnSaveAndSh)},      {QStringLiteral("ManType"), flag(btnOpMan)},
        {QStringLiteral("iPage"), flag(btnPage)},               {QStringLiteral("SameSpName"), flag(btnSameName)},
        {QStringLiteral("SameSpKg"), flag(btnSameKg)},          {QStringLiteral("SXPrice"), price},
        {QStringLiteral("AutoBakExit"), flag(btnAutoBakExit)},  {QStringLiteral("AutoBakStart"), flag(btnAutoBakStart)},
        {QStringLiteral("AutoBakKeep"), edtAutoBakKeep->value()}, {QStringLiteral("AutoBakWarnDays"), edtAutoBakWarn->value()},
        {QStringLiteral("BelowCostAsk"), flag(btnBelowCostAsk)}, {QStringLiteral("CreditRefuse"), flag(btnCreditRefuse)}};
    // Every value goes to the file as text; IME and AutoDir may be empty strings.
    QList<QPair<QString, QString>> keys;
    for (const auto &[key, value] : numbers)
        keys.append({key, QString::number(value)});
    keys.append({QStringLiteral("IME"), ime});
    keys.append({QStringLiteral("AutoDir"), autoDir});
    try {
        // The file is written before the commit: a file that cannot be written leaves the row as it was.
        TransactionGuard tx(*dm->fdCon);
        // For an empty table, the inserted row gets an empty COMPANYNAME beside COMPANYYB;
        // otherwise only COMPANYYB of the first row changes.
        WriteCompanyRow(QStringLiteral("COMPANYYB=:sYB"), QStringLiteral("COMPANYNAME, COMPANYYB"), QStringLiteral("'', :sYB"),
                        {{QStringLiteral("sYB"), yb}});
        SysIni().writeStrings(SysSection, keys);
        tx.commit();
    } catch (const std::exception &e) {
        ShowErrorMsg(QStringLiteral("保存失败，错误信息：") + ErrorText(e));
        return false;
    }
    // The same computed values as the ones written are copied in, and only after the commit.
    SysVars &v = dm->vars;
    v.CompanyYB = yb;
    v.BillCodeWay = billCodeWay;
    v.IfLogin = flag(btnUpUser);
    v.FontSize = fontSize;
    v.AutoSpCode = flag(btnSpAutoCode);
    v.AutoCusCode = flag(btnCusAutoCode);
    v.AutoEmpCode = flag(btnEmpAutoCode);
    v.SavedPopPrint = flag(btnSavedPopPrint);
    v.SaveAndSh = flag(btnSaveAndSh);
    v.ManType = flag(btnOpMan);
    v.iPage = flag(btnPage);
    v.SameSpName = flag(btnSameName);
    v.SameSpKg = flag(btnSameKg);
    v.BelowCostAsk = flag(btnBelowCostAsk);
    v.CreditRefuse = flag(btnCreditRefuse);
    v.SXPrice = price;
    v.IME = ime;
    v.AutoDir = autoDir;
    v.AutoBakExit = flag(btnAutoBakExit);
    v.AutoBakStart = flag(btnAutoBakStart);
    v.AutoBakKeep = edtAutoBakKeep->value();
    v.AutoBakWarnDays = edtAutoBakWarn->value();
    ShowInfoMsg(QStringLiteral("参数已更改成功！"));
    return true;
}

QStringList TfrmSysSet::InstalledInputMethods()
{
    // Plugins are named lib<name>platforminputcontextplugin.so.
    QStringList names;
    // Every library path is searched. "libxyzplatforminputcontextplugin.so" gives "xyz", as does
    // "xyzplatforminputcontextplugin.dll", and a name found in several paths is listed once.
    for (const QString &path : QCoreApplication::libraryPaths()) {
        const QDir dir(path + QStringLiteral("/platforminputcontexts"));
        for (QString file : dir.entryList({QStringLiteral("*platforminputcontextplugin*")}, QDir::Files)) {
            file = file.section(QLatin1String("platforminputcontextplugin"), 0, 0);
            if (file.startsWith(QLatin1String("lib")))
                file = file.mid(3);
            if (!file.isEmpty() && !names.contains(file))
                names << file;
        }
    }
    return names;
}

void TfrmSysSet::cbbImeDropDown()
{
    cbbIme->clear();
    cbbIme->addItems(InstalledInputMethods());
    // The empty entry comes last.
    cbbIme->addItem(QString()); // no input method of our choosing
    // The first item becomes current, so opening the list replaces the shown name with the first
    // installed input method, or with the empty entry when none is found.
    cbbIme->setCurrentIndex(0);
}

void TfrmSysSet::SpeedButton1Click()
{
    const QString dir = Prompter::instance()->folderName(QStringLiteral("自动备份目录选择"), edtAutoDir->text()).trimmed();
    // An empty result, from a cancelled dialog, keeps the current directory.
    if (!dir.isEmpty())
        edtAutoDir->setText(dir);
}
