/*
 * Tests the system settings dialog TfrmSysSet. Its tabs (company information, decimal places and
 * system parameters) share one btnSave, which saves only the tab in front. Each test starts from a
 * fresh temporary home and test data module and drives the dialog through keyboard and mouse
 * helpers. It then checks where a save lands: the ZLCOMPANY row, the settings file read through
 * SysIni and Ini, and the live variables in d->vars that other windows read. ScriptedPrompter
 * supplies the expected messages and the folder choices, and some tests open a goods list,
 * TfrmZlSp, to see a saved setting take effect there.
 */
#include "TestSupport.h"
#include "AdminTestSupport.h"
#include "admin/UnitSysSet.h"
#include "app/UnitMain.h"
#include "baseinfo/UnitZlSp.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
// Whole message texts expected after each tab's save, and when the company name is left empty.
const QString CompanySaved = QStringLiteral("公司信息保存成功！");
const QString NameRequired = QStringLiteral("公司名称不能为空，这里将作为所有报表的标题信息打印。");
const QString FloatSaved = QStringLiteral("小数点设置成功！");
const QString SysSetSaved = QStringLiteral("参数已更改成功！");

void Exec(const QString &sql) { dm->fdCon->exec(sql); }

QString Ini(const QString &section, const QString &key)
{
    // "<missing>" is returned for an absent key, so an absent key can be told apart from an empty
    // value.
    return SysIni().readString(section, key, QStringLiteral("<missing>"));
}

// Chooses a combo item with the keyboard, as a user without a mouse would.
void ChooseByKeys(QComboBox *combo, int index)
{
    // Home selects item 0 first, so the number of Down presses equals the index.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), index);
}

// Brings a tab to the front with Ctrl+Tab.
void GoToTab(TfrmSysSet &f, int index)
{
    // Each press moves one tab forward, and the loop stops at the wanted index.
    while (f.MainPage->currentIndex() != index)
        QTest::keyClick(f.MainPage, Qt::Key_Tab, Qt::ControlModifier);
}

void ReplaceText(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // Select-all and Delete empty the box before typing, so the typed text replaces whatever the
    // dialog loaded; with empty text the box is left empty.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
}

// A shown goods list, freed with the fixture.
struct SpPage
{
    // QPointer becomes null if the page is destroyed first, and deleting null does nothing.
    SpPage() : p(new TfrmZlSp) { p->show(); }
    ~SpPage() { delete p.data(); }
    TfrmZlSp *operator->() const { return p; }
    QPointer<TfrmZlSp> p;
};

// The column is found by field name, and the text read is the formatted display text, so it shows
// the decimal format in use.
QString PriceShown(TfrmZlSp *page, int row = 0)
{
    DbGrid *grid = page->DBGrid;
    const int col = grid->datasetModel()->columnOf(QStringLiteral("SPOUTPRICE"));
    return grid->model()->index(row, col).data().toString();
}
}

class TestSysSet : public QObject
{
    Q_OBJECT
private slots:
    void companyTab();
    void companyNameRequired_data();
    void companyNameRequired();
    void floatTab_data();
    void floatTab();
    void floatLoad_data();
    void floatLoad();
    void floatTakesEffect();
    void sysSetTab();
    void sysSetLoad();
    void sysSetFileFailure();
    void tabsSavedOnTheirOwn();
};

void TestSysSet::companyTab()
{
    TempHome home;
    auto d = OpenTestDm();
    // A logged-in user and a created main window are set up so the title update after saving can
    // be checked.
    G().CurUserCode = G().CurUserName = QStringLiteral("admin");
    ScriptedPrompter p;
    TfrmMain main;
    main.FormCreate();
    {
        TfrmSysSet f;
        f.show();
        QCOMPARE(f.MainPage->currentIndex(), 0);
        QCOMPARE(f.edtName->text(), QString());
        // The leading and trailing spaces must be trimmed on save; the quote must be stored as
        // typed.
        TypeText(f.edtName, QStringLiteral("  张记'商行 "));
        TypeText(f.edtAddr, QStringLiteral("北京路1号"));
        // 1001 copies of one character; the stored note is cut to 1000.
        TypeText(f.edtNote, QString(1001, QChar(0x5907))); // one past the column's size
        p.expect(Prompter::Info, CompanySaved);
        QTest::mouseClick(f.btnSave, Qt::LeftButton);
        QVERIFY(p.done());
        QVERIFY(!f.isVisible());
        // Saving the company tab accepts and closes the dialog.
        QCOMPARE(f.result(), int(QDialog::Accepted));
    }
    // The one row is changed, trimmed; the bill-number rule in the same row stays.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).toInt(), 1);
    // COMPANYYB keeps its value through a company save.
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYNAME || '|' || COMPANYADDR || '|' || COMPANYYB FROM ZLCOMPANY")).toString(),
             QStringLiteral("张记'商行|北京路1号|billcodeway=0"));
    QCOMPARE(Scalar(QStringLiteral("SELECT CHAR_LENGTH(COMPANYNOTE) FROM ZLCOMPANY")).toInt(), 1000);
    // At once: the system variables the reports read, and the open main window's title.
    QCOMPARE(d->vars.CompanyName, QStringLiteral("张记'商行"));
    QCOMPARE(d->vars.CompanyAddr, QStringLiteral("北京路1号"));
    QVERIFY2(main.windowTitle().endsWith(QStringLiteral("【张记'商行】")), qPrintable(main.windowTitle()));
    {
        // A new dialog loads the saved, trimmed values.
        TfrmSysSet f;
        QCOMPARE(f.edtName->text(), QStringLiteral("张记'商行"));
        QCOMPARE(f.edtAddr->text(), QStringLiteral("北京路1号"));
    }

    // An empty table gets its row.
    Exec(QStringLiteral("DELETE FROM ZLCOMPANY"));
    TfrmSysSet f;
    f.show();
    QCOMPARE(f.focusWidget(), f.edtName); // the first box, not the tab bar
    QCOMPARE(f.edtName->text(), QString());
    TypeText(f.edtName, QStringLiteral("新公司"));
    p.expect(Prompter::Info, CompanySaved);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLCOMPANY")).toInt(), 1);
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYNAME FROM ZLCOMPANY")).toString(), QStringLiteral("新公司"));
}

void TestSysSet::companyNameRequired_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
}

void TestSysSet::companyNameRequired()
{
    QFETCH(QString, name);
    TempHome home;
    auto d = OpenTestDm();
    // InitVar reloads the variables after the direct UPDATE, so the dialog and d->vars both start
    // from the old values.
    Exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYNAME='老店', COMPANYPHONE='1'"));
    d->InitVar();
    ScriptedPrompter p;
    TfrmSysSet f;
    f.show();
    QCOMPARE(f.edtName->text(), QStringLiteral("老店"));
    ReplaceText(f.edtName, name);
    // The phone is changed too, yet nothing is saved while the name is empty: the row and the
    // variables keep name and phone.
    ReplaceText(f.edtPhone, QStringLiteral("2"));
    p.expect(Prompter::Warn, NameRequired);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(f.isVisible());
    QCOMPARE(f.focusWidget(), f.edtName);
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYNAME || '|' || COMPANYPHONE FROM ZLCOMPANY")).toString(), QStringLiteral("老店|1"));
    QCOMPARE(d->vars.CompanyName, QStringLiteral("老店"));
    QCOMPARE(d->vars.CompanyPhone, QStringLiteral("1"));
}

void TestSysSet::floatTab_data()
{
    QTest::addColumn<int>("price");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("money");
    QTest::addColumn<QString>("priceSet");
    QTest::addColumn<QString>("countSet");
    QTest::addColumn<QString>("moneySet");
    // The combo index is the number of decimals, and the stored format is "0." followed by that
    // many zeros, so index 3 writes "0.000" and index 0 writes "0.".
    QTest::newRow("3 decimals for amounts") << 2 << 0 << 3 << "0.00" << "0." << "0.000";
    QTest::newRow("the ends: 4 and none") << 4 << 4 << 0 << "0.0000" << "0.0000" << "0.";
}

void TestSysSet::floatTab()
{
    QFETCH(int, price);
    QFETCH(int, count);
    QFETCH(int, money);
    QFETCH(QString, priceSet);
    QFETCH(QString, countSet);
    QFETCH(QString, moneySet);
    TempHome home;
    auto d = OpenTestDm();
    // A key of the same section that the dialog does not own must survive the save.
    SysIni().writeString(QStringLiteral("FloatSet"), QStringLiteral("Mine"), QStringLiteral("kept"));
    ScriptedPrompter p;
    TfrmSysSet f;
    f.show();
    GoToTab(f, 1);
    ChooseByKeys(f.cbbPrice, price);
    ChooseByKeys(f.cbbCnt, count);
    ChooseByKeys(f.cbbMoney, money);
    // Only the five choices: typing is no way in.
    QVERIFY(!f.cbbMoney->isEditable());
    QCOMPARE(f.cbbMoney->count(), 5);
    p.expect(Prompter::Info, FloatSaved);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(!f.isVisible());
    QCOMPARE(Ini(QStringLiteral("FloatSet"), QStringLiteral("PriceSet")), priceSet);
    QCOMPARE(Ini(QStringLiteral("FloatSet"), QStringLiteral("CountSet")), countSet);
    QCOMPARE(Ini(QStringLiteral("FloatSet"), QStringLiteral("MoneySet")), moneySet);
    QCOMPARE(Ini(QStringLiteral("FloatSet"), QStringLiteral("Mine")), QStringLiteral("kept"));
    QCOMPARE(d->vars.PriceSet, priceSet);
    QCOMPARE(d->vars.CountSet, countSet);
    QCOMPARE(d->vars.MoneySet, moneySet);
}

void TestSysSet::floatLoad_data()
{
    QTest::addColumn<QString>("stored"); // "<missing>": no key
    QTest::addColumn<int>("priceShown");
    QTest::addColumn<int>("countShown");
    // A loaded format shows as its count of zeros after the dot, capped at 4. "0" with no dot
    // shows 0. A missing section shows price 2 and count 0.
    QTest::newRow("no dot") << "0." << 0 << 0;
    QTest::newRow("two") << "0.00" << 2 << 2;
    QTest::newRow("more than the program keeps") << "0.0000000" << 4 << 4;
    QTest::newRow("no dot at all") << "0" << 0 << 0;
    QTest::newRow("missing keys") << "<missing>" << 2 << 0;
}

void TestSysSet::floatLoad()
{
    QFETCH(QString, stored);
    QFETCH(int, priceShown);
    QFETCH(int, countShown);
    TempHome home;
    auto d = OpenTestDm();
    if (stored == QLatin1String("<missing>"))
        SysIni().eraseSection(QStringLiteral("FloatSet"));
    else
        SysIni().writeStrings(QStringLiteral("FloatSet"), {{QStringLiteral("PriceSet"), stored}, {QStringLiteral("CountSet"), stored}});
    TfrmSysSet f;
    // The combos are already filled from the file when the dialog is built; it is not shown here.
    f.MainPage->setCurrentIndex(1);
    QCOMPARE(f.cbbPrice->currentIndex(), priceShown);
    QCOMPARE(f.cbbCnt->currentIndex(), countShown);
}

// A list shows the new format the next time it loads its rows; a stored digit beyond the format
// stays visible.
void TestSysSet::floatTakesEffect()
{
    TempHome home;
    auto d = OpenTestDm();
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPOUTPRICE, SPSTATE) VALUES ('A1', '扳手', 12.5, TRUE)"));
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPOUTPRICE, SPSTATE) VALUES ('A2', '钳子', 0.0001, TRUE)"));
    ScriptedPrompter p;
    SpPage page;
    // Before the change, prices use 2 decimals: 12.5 shows as "12.50", while 0.0001 keeps its
    // fourth digit.
    QCOMPARE(PriceShown(page.p), QStringLiteral("12.50"));
    QCOMPARE(PriceShown(page.p, 1), QStringLiteral("0.0001"));
    {
        TfrmSysSet f;
        f.show();
        GoToTab(f, 1);
        ChooseByKeys(f.cbbPrice, 3);
        p.expect(Prompter::Info, FloatSaved);
        QTest::mouseClick(f.btnSave, Qt::LeftButton);
        QVERIFY(p.done());
    }
    // The open list picks up the new format only when its rows are reloaded.
    QTest::mouseClick(page->btnRefresh, Qt::LeftButton);
    // With 3 decimals chosen, 12.5 shows as "12.500", and 0.0001 still shows every stored digit.
    QCOMPARE(PriceShown(page.p), QStringLiteral("12.500"));
    QCOMPARE(PriceShown(page.p, 1), QStringLiteral("0.0001"));
}

void TestSysSet::sysSetTab()
{
    TempHome home;
    auto d = OpenTestDm();
    // Extra keys around billcodeway; the save is later expected to replace the whole text.
    Exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYYB='note=x;billcodeway=0;other=1'"));
    d->InitVar();
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    // The bill code is "XS." plus the year and month plus "00-00007": it is of this month but of
    // no real day. Under the per-day rule it is not counted, so today's next code is -00001.
    Exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE) VALUES ('XS.%100-00007', 'XS')").arg(month));
    const QString today = QStringLiteral("XS.") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BILLCODE"), QStringLiteral("XS.")), today + QStringLiteral("-00001"));
    // The folder name has a space and quotes; it is answered with two trailing spaces, which the
    // dialog trims.
    const QString folder = home.path() + QStringLiteral("备份 'x'");
    QDir().mkpath(folder);

    ScriptedPrompter p;
    TfrmSysSet f;
    f.show();
    GoToTab(f, 2);
    // What a first start wrote.
    QVERIFY(f.btnSpAutoCode->isChecked());
    QVERIFY(!f.btnSaveAndSh->isChecked());
    QVERIFY(f.btnSXPrice1->isChecked());
    QCOMPARE(f.cbbFontSize->currentText(), QStringLiteral("8"));
    QCOMPARE(f.cbbBillCode->currentIndex(), 0);
    // The default backup folder is shown, and it can be changed only through the folder button.
    QCOMPARE(f.edtAutoDir->text(), home.path() + QStringLiteral("Backup"));
    QVERIFY(f.edtAutoDir->isReadOnly());

    QVERIFY(!f.btnBelowCostAsk->isChecked());
    QVERIFY(!f.btnCreditRefuse->isChecked());
    // Each click flips one box; the box for automatic goods codes starts checked and is turned
    // off.
    for (QCheckBox *b : {f.btnSaveAndSh, f.btnSavedPopPrint, f.btnSpAutoCode, f.btnSameName, f.btnUpUser, f.btnCreditRefuse})
        QTest::mouseClick(b, Qt::LeftButton);
    f.btnSXPrice3->setFocus();
    // Space on the focused radio button selects the third price choice from the keyboard.
    QTest::keyClick(f.btnSXPrice3, Qt::Key_Space);
    // Item 6 of the font sizes is written as "14".
    ChooseByKeys(f.cbbFontSize, 6);
    ChooseByKeys(f.cbbBillCode, 1);
    // An empty folder answer is a cancel, and the text stays as it was.
    p.expectFolder(QStringLiteral("自动备份目录选择"), QString()); // cancelled: nothing changes
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.edtAutoDir->text(), home.path() + QStringLiteral("Backup"));
    p.expectFolder(QStringLiteral("自动备份目录选择"), folder + QStringLiteral("  "));
    QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    QCOMPARE(f.edtAutoDir->text(), folder);
    p.expect(Prompter::Info, SysSetSaved);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(!f.isVisible());

    const QString S = QStringLiteral("SysSet");
    // The values the file must hold after the save. The last two keys belong to other dialogs and
    // must stay.
    const QList<QPair<const char *, QString>> written = {
        {"SaveAndSh", "1"}, {"SavedPopPrint", "1"}, {"AutoSpCode", "0"}, {"AutoCusCode", "1"}, {"AutoEmpCode", "1"},
        {"SameSpName", "1"}, {"SameSpKg", "0"}, {"IfLogin", "1"}, {"ManType", "0"}, {"iPage", "0"},
        {"SXPrice", "3"}, {"FontSize", "14"}, {"AutoDir", folder}, {"CreditRefuse", "1"}, {"BelowCostAsk", "0"},
        // keys of other dialogs stay
        {"LastLoginUser", "admin"}, {"iPageSize", "100"}};
    for (const auto &[key, value] : written)
        QVERIFY2(Ini(S, QLatin1String(key)) == value, key);
    // The whole parameter text is replaced.
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYYB FROM ZLCOMPANY")).toString(), QStringLiteral("billcodeway=1"));

    // At once: the variables, bill numbers counted per month, and the font of a list opened now.
    QCOMPARE(d->vars.SaveAndSh, 1);
    QCOMPARE(d->vars.SavedPopPrint, 1);
    QCOMPARE(d->vars.AutoSpCode, 0);
    QCOMPARE(d->vars.SameSpName, 1);
    QCOMPARE(d->vars.SXPrice, 3);
    QCOMPARE(d->vars.CreditRefuse, 1);
    QCOMPARE(d->vars.BelowCostAsk, 0);
    QCOMPARE(d->vars.AutoDir, folder);
    QCOMPARE(d->vars.BillCodeWay, QStringLiteral("1"));
    // Under the per-month rule (billcodeway=1), the -00007 bill of this month counts, so the next
    // code is -00008.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BILLCODE"), QStringLiteral("XS.")), today + QStringLiteral("-00008"));
    SpPage page;
    // A goods list opened after the save uses the new font size at once.
    QCOMPARE(page->DBGrid->font().pointSize(), 14);
}

void TestSysSet::sysSetLoad()
{
    TempHome home;
    auto d = OpenTestDm();
    // The stored price choice 7 matches no radio button, the font size 30 is not one of the listed
    // sizes, and the IME value is free text.
    SysIni().writeStrings(QStringLiteral("SysSet"), {{QStringLiteral("SXPrice"), QStringLiteral("7")},
                                                     {QStringLiteral("FontSize"), QStringLiteral("30")},
                                                     {QStringLiteral("IME"), QStringLiteral("fcitx5")}});
    // An unknown numbering rule in the variables shows as item 0 and is saved as "0".
    d->vars.BillCodeWay = QStringLiteral("x");
    ScriptedPrompter p;
    TfrmSysSet f;
    f.show();
    GoToTab(f, 2);
    for (QRadioButton *b : {f.btnSXPrice1, f.btnSXPrice2, f.btnSXPrice3})
        QVERIFY(!b->isChecked());
    QCOMPARE(f.cbbFontSize->currentText(), QStringLiteral("30"));
    QCOMPARE(f.cbbIme->currentText(), QStringLiteral("fcitx5"));
    QCOMPARE(f.cbbBillCode->currentIndex(), 0);
    p.expect(Prompter::Info, SysSetSaved);
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    // With no price button checked, the save writes choice 1.
    QCOMPARE(Ini(QStringLiteral("SysSet"), QStringLiteral("SXPrice")), QStringLiteral("1"));
    QCOMPARE(Ini(QStringLiteral("SysSet"), QStringLiteral("FontSize")), QStringLiteral("30"));
    QCOMPARE(Ini(QStringLiteral("SysSet"), QStringLiteral("IME")), QStringLiteral("fcitx5"));
    QCOMPARE(d->vars.SXPrice, 1);
    QCOMPARE(d->vars.BillCodeWay, QStringLiteral("0"));
}

// A settings file that cannot be written: the message, the dialog stays, nothing changed anywhere.
void TestSysSet::sysSetFileFailure()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString ini = home.path() + QStringLiteral("SysSet.ini");
    // A directory takes the place of the settings file, so writing it fails.
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkdir(ini));
    ScriptedPrompter p;
    TfrmSysSet f;
    f.show();
    GoToTab(f, 2);
    QTest::mouseClick(f.btnSaveAndSh, Qt::LeftButton);
    ChooseByKeys(f.cbbBillCode, 1);
    // The failure message starts with the fixed prefix followed by the error text.
    p.expectStart(Prompter::Error, QStringLiteral("保存失败，错误信息："));
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    QVERIFY(f.isVisible());
    // The numbering rule is kept in the database, yet it stays unchanged when the file write
    // fails, and the variables do too.
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYYB FROM ZLCOMPANY")).toString(), QStringLiteral("billcodeway=0"));
    QCOMPARE(d->vars.BillCodeWay, QStringLiteral("0"));
    QCOMPARE(d->vars.SaveAndSh, 0);

    GoToTab(f, 1);
    ChooseByKeys(f.cbbMoney, 4);
    p.expectStart(Prompter::Error, QStringLiteral("保存失败，错误信息："));
    QTest::mouseClick(f.btnSave, Qt::LeftButton);
    QVERIFY(p.done());
    // The decimal tab's failed save leaves MoneySet at its earlier "0.00".
    QCOMPARE(d->vars.MoneySet, QStringLiteral("0.00"));
}

// Save writes the tab in front only; edits on the other tabs and "关闭" write nothing.
void TestSysSet::tabsSavedOnTheirOwn()
{
    TempHome home;
    auto d = OpenTestDm();
    Exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYNAME='老店'"));
    d->InitVar();
    ScriptedPrompter p;
    {
        TfrmSysSet f;
        f.show();
        // The name and parameter edits on the other tabs are not written; only the decimal tab in
        // front is.
        ReplaceText(f.edtName, QStringLiteral("改过的名字"));
        GoToTab(f, 2);
        QTest::mouseClick(f.btnSaveAndSh, Qt::LeftButton);
        GoToTab(f, 1);
        ChooseByKeys(f.cbbMoney, 4);
        p.expect(Prompter::Info, FloatSaved);
        QTest::mouseClick(f.btnSave, Qt::LeftButton);
        QVERIFY(p.done());
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYNAME FROM ZLCOMPANY")).toString(), QStringLiteral("老店"));
    QCOMPARE(Ini(QStringLiteral("SysSet"), QStringLiteral("SaveAndSh")), QStringLiteral("0"));
    // Item 4 of the money combo is "0.0000".
    QCOMPARE(Ini(QStringLiteral("FloatSet"), QStringLiteral("MoneySet")), QStringLiteral("0.0000"));
    QCOMPARE(d->vars.CompanyName, QStringLiteral("老店"));

    TfrmSysSet f;
    f.show();
    ReplaceText(f.edtName, QStringLiteral("又改了"));
    // Closing with an unsaved edit neither asks nor writes.
    QTest::mouseClick(f.btnClose, Qt::LeftButton); // no prompt
    QVERIFY(!f.isVisible());
    QCOMPARE(Scalar(QStringLiteral("SELECT COMPANYNAME FROM ZLCOMPANY")).toString(), QStringLiteral("老店"));
}

LANHE_TEST_CLASS(TestSysSet)
#include "tst_sysset.moc"
