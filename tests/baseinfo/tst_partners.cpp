/*
 * Tests the customer and employee list pages and the edit forms they open. It covers automatic
 * codes, required-field and duplicate checks, state changes and their prompts, and code changes
 * carried into bills, receipts and operator rights. It also covers deletion rules, credit limits
 * against bill balances, and the default handler. Rows are written straight into the database with
 * Exec and the Add helpers, a Page shows the list, and a WhenModal callback drives the edit form
 * opened by the add or modify button. ScriptedPrompter holds the expected messages in order,
 * p.done() checks that each one was shown, and results are read back with Count, Scalar and the
 * grid's model.
 */
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "core/Money.h"
#include "db/Dataset.h"
#include "baseinfo/UnitEditCustom.h"
#include "baseinfo/UnitEditEmployee.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "TestMain.h"

namespace {
// A shown list page, freed with the fixture.
template <class T>
struct Page
{
    // The page is shown as soon as it is built. The QPointer becomes null if the page is destroyed
    // elsewhere, and deleting a null pointer does nothing, so the destructor never deletes it
    // twice.
    Page() : p(new T) { p->show(); }
    ~Page() { delete p.data(); }
    T *operator->() const { return p; }
    QPointer<T> p;
};

void AddCustomer(const QString &code, const QString &name)
{
    // Customers go in enabled under class 0; a test that needs a real class sets CLASSID
    // afterwards, as the credit-limit test does.
    Exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID) VALUES (:c, :n, TRUE, 0)"),
         {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
}

void AddEmployee(const QString &code, const QString &name, int classId = 0)
{
    // Each employee gets the same sex and joining date and starts enabled; classId defaults to 0.
    Exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, EMPSEX, EMPSTATE, CLASSID, EMPINDATE) "
                        "VALUES (:c, :n, '女性', TRUE, :k, '2020-02-03')"),
         {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("k"), classId}});
}

// Saved is shown when the add form stays open for the next record; SavedClosing is shown when an
// edit saves and the form closes.
const QString Saved = QStringLiteral("保存成功，可继续录入下笔记录。");
const QString SavedClosing = QStringLiteral("保存成功，即将关闭该窗口。");
}

class TestPartners : public QObject
{
    Q_OBJECT
private slots:
    void customerCodesAndPriceLevel();
    void customerChecksAndEdit();
    void customerCodeChangeReachesBills();
    void customerDelete();
    void customerCreditLimitAndBalance();
    void employeeLeftAndDefaultHandler();
    void employeeNumberChange();
    void employeeDelete();
};

void TestPartners::customerCodesAndPriceLevel()
{
    TempHome home;
    auto d = OpenBaseDm();
    // With automatic codes the next code follows the highest existing one, so K00003 leads to
    // K00004.
    d->vars.AutoCusCode = 1;
    AddCustomer(QStringLiteral("K00003"), QStringLiteral("老客户"));
    const int shops = AddClass(QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("门店"));
    ScriptedPrompter p;
    Page<TfrmZlCustom> page;
    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        QCOMPARE(f->edtCode->text(), QStringLiteral("K00004"));
        // The two drop-downs can only be picked from.
        const int state = f->cbbState->currentIndex(), level = f->cbbPrice->currentIndex();
        for (QComboBox *c : {f->cbbState, f->cbbPrice}) {
            QTest::keyClicks(c, QStringLiteral("sx"));
            QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("送停"));
            QApplication::sendEvent(c, &typed);
        }
        QCOMPARE(f->cbbState->currentIndex(), state);
        QCOMPARE(f->cbbPrice->currentIndex(), level);
        QCOMPARE(f->cbbPrice->currentText(), QString());
        f->edtName->setText(QStringLiteral("岚禾商店"));
        f->edtClass->setText(QStringLiteral("%1)门店").arg(shops));
        // The contact has blanks around it and must be stored trimmed as "李四", as the final query
        // shows.
        f->edtMan->setText(QStringLiteral(" 李四 "));
        f->edtPhone->setText(QStringLiteral("123"));
        f->edtAddr->setText(QStringLiteral("长街1号"));
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
        // After a save the add form moves on to the next code and clears the fields, except the
        // class.
        QCOMPARE(f->edtCode->text(), QStringLiteral("K00005"));
        QVERIFY(f->edtMan->text().isEmpty());
        QCOMPARE(f->edtClass->text(), QStringLiteral("%1)门店").arg(shops)); // carried over
        f->edtName->setText(QStringLiteral("第二家"));
        f->cbbPrice->setCurrentText(QStringLiteral("送货单价二"));
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
    });
    page->btnAdd->click();
    QVERIFY(p.done());
    // IMCODE is LHSD, the initials of the name; YSMONEY starts at 0.0000, and OPERMAN is the
    // operator the fixture logs in as.
    QCOMPARE(Scalar(QStringLiteral("SELECT CUSNAME||'/'||CUSMAN||'/'||CUSPHONE||'/'||CUSADDR||'/'||CLASSID||'/'||IMCODE||'/'||YSMONEY||'/'||OPERMAN"
                                   " FROM ZLCUSTOM WHERE CUSCODE='K00004'")).toString(),
             QStringLiteral("岚禾商店/李四/123/长街1号/%1/LHSD/0.0000/张会计").arg(shops));
    // An empty price level is an empty text, not a missing one.
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE='K00004' AND CUSFIELD1 = '' AND CUSSTATE")), 1);
    QCOMPARE(Scalar(QStringLiteral("SELECT CUSFIELD1 FROM ZLCUSTOM WHERE CUSCODE='K00005'")).toString(), QStringLiteral("送货单价二"));
    // The list holds the fixture customer and both new ones, so the page reloaded after the saves.
    QCOMPARE(page->Query()->recordCount(), 3);
}

void TestPartners::customerChecksAndEdit()
{
    TempHome home;
    auto d = OpenBaseDm();
    // Codes are typed here, which makes an empty code and a code already taken possible.
    d->vars.AutoCusCode = 0;
    const int shops = AddClass(QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("门店"));
    AddCustomer(QStringLiteral("K1"), QStringLiteral("甲"));
    Exec(QStringLiteral("UPDATE ZLCUSTOM SET CUSFIELD1='送货单价三', CLASSID=:k, CUSTAXNO='T9'"), {{QStringLiteral("k"), shops}});
    ScriptedPrompter p;
    Page<TfrmZlCustom> page;
    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        struct Step { QString code, name, cls, message; };
        // Each step fills all three fields but leaves one wrong, so exactly one warning is
        // expected; the steps follow the order of the checks: code, name, class, then uniqueness.
        const QList<Step> steps = {
            {QString(), QStringLiteral("乙"), QStringLiteral("1)c"), QStringLiteral("客户编码不能为空。")},
            {QStringLiteral("K2"), QString(), QStringLiteral("1)c"), QStringLiteral("客户名称不能为空。")},
            {QStringLiteral("K2"), QStringLiteral("乙"), QString(), QStringLiteral("所属分类不能为空。")},
            {QStringLiteral("K1"), QStringLiteral("乙"), QStringLiteral("1)c"), QStringLiteral("系统已存在相同的客户编码，请重新录入。")},
        };
        for (const Step &s : steps) {
            f->edtCode->setText(s.code);
            f->edtName->setText(s.name);
            f->edtClass->setText(s.cls);
            p.expect(Prompter::Warn, s.message);
            f->btnSave->click();
            QVERIFY2(p.done(), qPrintable(s.message));
        }
        f->edtCode->setText(QStringLiteral("K2"));
        f->cbbState->setCurrentText(QStringLiteral("停用"));
        // Disabling a customer asks first, and answering no cancels the save and keeps the form
        // open, so no row is added.
        p.expect(Prompter::Ask, QStringLiteral("是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？"), false);
        f->btnSave->click();
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        p.expectChoice(QStringLiteral("资料已修改，是否保存？"), 1); // closed unsaved
    });
    page->btnAdd->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM")), 1);

    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        QCOMPARE(f->edtCode->text(), QStringLiteral("K1"));
        // An existing customer's code is not typed into the box; it is changed through
        // btnEditCode.
        QVERIFY(!f->edtCode->isEnabled());
        QVERIFY(f->btnEditCode->isVisible());
        QCOMPARE(f->cbbPrice->currentText(), QStringLiteral("送货单价三"));
        QCOMPARE(f->edtClass->text(), QStringLiteral("%1)门店").arg(shops));
        QCOMPARE(f->edtTax->text(), QStringLiteral("T9"));
        // Index 0 is the empty price level, stored as an empty string; the tax number loaded from
        // the row must survive the save.
        f->cbbPrice->setCurrentIndex(0);
        f->cbbState->setCurrentText(QStringLiteral("停用"));
        p.expect(Prompter::Ask, QStringLiteral("是否要停用该客户信息？停用后在业务单据中将不能使用本信息，继续吗？"), true);
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE='K1' AND CUSFIELD1 = '' AND NOT CUSSTATE AND CUSTAXNO='T9'")), 1);
    // A disabled customer is drawn grey in the list.
    QCOMPARE(page->DBGrid->model()->data(page->DBGrid->model()->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
}

void TestPartners::customerCodeChangeReachesBills()
{
    TempHome home;
    auto d = OpenBaseDm();
    AddCustomer(QStringLiteral("K00001"), QStringLiteral("甲"));
    AddCustomer(QStringLiteral("K00002"), QStringLiteral("乙"));
    AddBill(QStringLiteral("XS.1"), QStringLiteral("K00001"));
    AddBill(QStringLiteral("XS.2"), QStringLiteral("K00001"));
    AddBill(QStringLiteral("XS.3"), QStringLiteral("K00002"));
    AddReceipt(QStringLiteral("SK.1"), QStringLiteral("K00001"));
    ScriptedPrompter p;
    Page<TfrmZlCustom> page;
    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        // The first new code belongs to the other customer, so it is refused and no bill changes.
        p.expectInput(QStringLiteral("请输入一个新的编码"), QStringLiteral("K00002"));
        p.expect(Prompter::Warn, QStringLiteral("系统已存在该编码，请输入另一个。"));
        f->btnEditCode->click();
        QVERIFY(p.done());
        QCOMPARE(Count(QStringLiteral("BUSBILL WHERE CUSCODE='K00001'")), 2);
        p.expectInput(QStringLiteral("请输入一个新的编码"), QStringLiteral("C9"));
        // The second attempt moves the code: bills in BUSBILL.CUSCODE and receipts in
        // SKFKBILL.UNITCODE follow it.
        p.expect(Prompter::Info, QStringLiteral("编码修改成功，刷新客户资料窗口将会看到已修改的编码。"));
        f->btnEditCode->click();
    });
    // The modify button opens the current row, K00001; K00002's own bill must stay where it was.
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("BUSBILL WHERE CUSCODE='C9'")), 2);
    QCOMPARE(Count(QStringLiteral("SKFKBILL WHERE UNITCODE='C9'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE='C9' AND CUSNAME='甲'")), 1);
    QCOMPARE(Count(QStringLiteral("BUSBILL WHERE CUSCODE='K00002'")), 1);
}

void TestPartners::customerDelete()
{
    TempHome home;
    auto d = OpenBaseDm();
    ScriptedPrompter p;
    Page<TfrmZlCustom> page;
    // On an empty list, delete and modify each give their own warning.
    p.expect(Prompter::Warn, QStringLiteral("当前没有客户记录。"));
    page->btnDel->click();
    p.expect(Prompter::Warn, QStringLiteral("当前没有客户资料记录。"));
    page->btnMod->click();
    QVERIFY(p.done());
    AddCustomer(QStringLiteral("K1"), QStringLiteral("甲"));
    AddCustomer(QStringLiteral("K2"), QStringLiteral("乙"));
    AddBill(QStringLiteral("XS.1"), QStringLiteral("K1"));
    // Rows inserted after the page opened appear only after a refresh.
    page->btnRefresh->click();
    // The current row, K1, has a bill, so it cannot be deleted.
    p.expect(Prompter::Warn, QStringLiteral("该客户已经开始使用，不能删除，如不使用请修改为停用状态。"));
    page->btnDel->click();
    // setRecNo(1) moves to K2, which has no bill; after the confirmation only K1 remains.
    page->Query()->setRecNo(1);
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的客户信息。"), true);
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM")), 1);
    QCOMPARE(Count(QStringLiteral("ZLCUSTOM WHERE CUSCODE='K1'")), 1);
}

// The limit is typed on the customer form (empty: none); the list shows it beside the balance
// of the customer's approved bills and draws a customer over its limit in red.
void TestPartners::customerCreditLimitAndBalance()
{
    TempHome home;
    auto d = OpenBaseDm();
    // The first name carries a single quote, and its balance and limit must still show in the
    // list.
    AddCustomer(QStringLiteral("K1"), QStringLiteral("O'Brien 五金"));
    AddCustomer(QStringLiteral("K2"), QStringLiteral("乙"));
    Exec(QStringLiteral("UPDATE ZLCUSTOM SET CLASSID=:k"), {{QStringLiteral("k"), AddClass(QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("门店"))}});
    const QString bill = QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSCODE, YSMONEY, GETEDMONEY, ISSH) VALUES (:b, 'XS', :c, :ys, :got, :sh)");
    // The balance comes from approved bills only. For K1, 300 − 100.0001 = 199.9999, and the
    // unapproved 999 is left out. For K2, 50 − 80 = −30.
    const struct { const char *code, *cus, *ys, *got; bool approved; } bills[] = {
        {"XS.1", "K1", "300", "100.0001", true}, {"XS.2", "K1", "999", "0", false}, {"XS.3", "K2", "50", "80", true}};
    for (const auto &b : bills)
        Exec(bill, {{QStringLiteral("b"), QLatin1String(b.code)}, {QStringLiteral("c"), QLatin1String(b.cus)},
                    {QStringLiteral("ys"), QVariant::fromValue(Money::fromText(QLatin1String(b.ys)))},
                    {QStringLiteral("got"), QVariant::fromValue(Money::fromText(QLatin1String(b.got)))},
                    {QStringLiteral("sh"), b.approved}});
    ScriptedPrompter p;
    Page<TfrmZlCustom> page;
    QAbstractItemModel *m = page->DBGrid->model();
    // Columns are found by field name, so the checks do not depend on the grid's column order.
    const int balance = page->DBGrid->datasetModel()->columnOf(QStringLiteral("CUSBALANCE"));
    const int limit = page->DBGrid->datasetModel()->columnOf(QStringLiteral("CREDITLIMIT"));
    // Both lambdas read the model each time they run, so they see the list as it stands after each
    // edit.
    auto shown = [&](int row) {
        return m->data(m->index(row, balance)).toString() + QLatin1Char('/') + m->data(m->index(row, limit)).toString();
    };
    auto colour = [&](int row) { return m->data(m->index(row, 0), Qt::ForegroundRole).value<QColor>(); };
    QCOMPARE(shown(0), QStringLiteral("199.9999/")); // the money format never hides a stored digit
    QCOMPARE(shown(1), QStringLiteral("-30.00/"));   // paid more than owed

    const QString bad = QStringLiteral("信用额度请输入不小于0的金额，不限额度请留空。");
    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        QVERIFY(f->edtCredit->text().isEmpty());
        // Text, a negative amount and an amount too large all give the same warning and put focus
        // back on the credit box, so nothing is saved.
        for (const QString &text : {QStringLiteral("abc"), QStringLiteral("-1"), QStringLiteral("100000000000000")}) {
            f->edtCredit->setText(text);
            p.expect(Prompter::Warn, bad);
            f->btnSave->click();
            QVERIFY2(p.done(), qPrintable(text));
            QCOMPARE(f->focusWidget(), f->edtCredit);
        }
        // The blanks around the amount are trimmed before it is stored as 199.99.
        f->edtCredit->setText(QStringLiteral(" 199.99 "));
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT CREDITLIMIT FROM ZLCUSTOM WHERE CUSCODE='K1'")).value<Money>(), Money::fromText(QStringLiteral("199.99")));
    QCOMPARE(shown(0), QStringLiteral("199.9999/199.99"));
    QCOMPARE(colour(0), QColor(192, 0, 0)); // over by a hundredth less a ten-thousandth
    // K2 has no limit, so it keeps the default colour even with a negative balance.
    QCOMPARE(colour(1), QColor());

    WhenModal<TfrmEditCustom>([&](TfrmEditCustom *f) {
        QCOMPARE(f->edtCredit->text(), QStringLiteral("199.99"));
        // Clearing the box stores NULL, which means no limit, and the red goes away.
        f->edtCredit->clear();
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QVERIFY(Scalar(QStringLiteral("SELECT CREDITLIMIT FROM ZLCUSTOM WHERE CUSCODE='K1'")).isNull());
    QCOMPARE(colour(0), QColor());
}

void TestPartners::employeeLeftAndDefaultHandler()
{
    TempHome home;
    auto d = OpenBaseDm();
    // With automatic codes and no employees yet, the first code is E00001.
    d->vars.AutoEmpCode = 1;
    const int sales = AddClass(QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("销售部"));
    ScriptedPrompter p;
    Page<TfrmZlEmployee> page;
    WhenModal<TfrmEditEmployee>([&](TfrmEditEmployee *f) {
        QCOMPARE(f->edtCode->text(), QStringLiteral("E00001"));
        QCOMPARE(f->cbbSex->currentText(), QStringLiteral("男性"));
        QCOMPARE(f->cbbState->currentText(), QStringLiteral("在职"));
        QCOMPARE(f->dDate->date(), QDate::currentDate());
        QCOMPARE(f->edtClass->text(), QStringLiteral("%1)销售部").arg(sales)); // the first class
        // Clearing the class makes both required-field warnings fire, name first; each fix runs
        // only after its warning has been shown.
        f->edtClass->clear();
        const struct { QString message; std::function<void()> fix; } steps[] = {
            {QStringLiteral("姓名不能为空。"), [f] { f->edtName->setText(QStringLiteral("张三")); }},
            {QStringLiteral("请选择所属分类。"), [&] { f->edtClass->setText(QStringLiteral("%1)销售部").arg(sales)); }},
        };
        for (const auto &s : steps) {
            p.expect(Prompter::Warn, s.message);
            f->btnSave->click();
            QVERIFY2(p.done(), qPrintable(s.message));
            s.fix();
        }
        // "离职" asks nothing.
        f->cbbState->setCurrentText(QStringLiteral("离职"));
        f->dDate->setDate(QDate(2023, 5, 6));
        f->mmNote->setPlainText(QStringLiteral("第一行\n第二行"));
        // Ticking btnDefault makes this employee the default handler, kept both in vars and in the
        // SysSet section of the system ini file.
        f->btnDefault->setChecked(true);
        p.expect(Prompter::Info, Saved);
        f->btnSave->click();
        QVERIFY(p.done());
        // After the save, the tick is cleared and the next code, E00002, is shown.
        QVERIFY(!f->btnDefault->isChecked());
        QCOMPARE(f->edtCode->text(), QStringLiteral("E00002"));
    });
    page->btnAdd->click();
    QVERIFY(p.done());
    // The two-line note is stored with its line break, and IMCODE is ZS.
    QCOMPARE(Scalar(QStringLiteral("SELECT EMPNAME||'/'||EMPSEX||'/'||CLASSID||'/'||EMPINDATE||'/'||EMPNOTE||'/'||IMCODE||'/'||OPERMAN"
                                   " FROM ZLEMPLOYEE WHERE EMPCODE='E00001' AND NOT EMPSTATE")).toString(),
             QStringLiteral("张三/男性/%1/2023-05-06/第一行\n第二行/ZS/张会计").arg(sales));
    QCOMPARE(d->vars.DefaultEmp, QStringLiteral("张三"));
    QCOMPARE(SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QString()), QStringLiteral("张三"));
    // An employee who has left is drawn grey.
    QCOMPARE(page->DBGrid->model()->data(page->DBGrid->model()->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));

    // Editing: the box shows the default; unticking it keeps the stored default.
    WhenModal<TfrmEditEmployee>([&](TfrmEditEmployee *f) {
        QVERIFY(f->btnDefault->isChecked());
        // When editing, the code box can be typed into, but the automatic-code button is disabled.
        QVERIFY(f->edtCode->isEnabled());
        QVERIFY(!f->btnAutoCode->isEnabled());
        QCOMPARE(f->cbbState->currentText(), QStringLiteral("离职"));
        QCOMPARE(f->dDate->date(), QDate(2023, 5, 6));
        f->btnDefault->setChecked(false);
        f->cbbState->setCurrentText(QStringLiteral("在职"));
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(d->vars.DefaultEmp, QStringLiteral("张三"));
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPSTATE")), 1);

    // A search on the state takes the words the form shows.
    AddEmployee(QStringLiteral("E00009"), QStringLiteral("王五"));
    Exec(QStringLiteral("UPDATE ZLEMPLOYEE SET EMPSTATE = FALSE WHERE EMPCODE = 'E00009'"));
    // Searching EmpState matches the words shown, not the stored boolean. An exact 离职 finds the
    // one employee who left, a partial 在 finds the one working, and a partial 职 finds both.
    const QList<std::tuple<QString, bool, int>> searches = {
        {QStringLiteral("离职"), true, 1}, {QStringLiteral("在"), false, 1}, {QStringLiteral("职"), false, 2}};
    for (const auto &[key, exact, rows] : searches) {
        page->SearchRecord(QStringLiteral("EmpState"), key, exact);
        QCOMPARE(page->Query()->recordCount(), rows);
    }
    // ... and the grid shows those words too.
    const int state = page->DBGrid->datasetModel()->columnOf(QStringLiteral("EMPSTATE"));
    QStringList shown;
    for (int r = 0; r < page->DBGrid->model()->rowCount(); ++r)
        shown << page->DBGrid->model()->index(r, state).data().toString();
    shown.sort();
    QCOMPARE(shown, (QStringList{QStringLiteral("在职"), QStringLiteral("离职")}));
}

void TestPartners::employeeNumberChange()
{
    TempHome home;
    auto d = OpenBaseDm();
    AddEmployee(QStringLiteral("E00001"), QStringLiteral("张三"));
    AddEmployee(QStringLiteral("E00002"), QStringLiteral("李四"));
    // 张三 is also an operator, made from the employee.
    Exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USESTATE) VALUES ('E00001', '张三', 1)"));
    // The operator gets one rights row for each ZLFUNMODULE row; the count is kept to check that
    // every row moves.
    Exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, IFFORM, CANPOP) "
                        "SELECT 'E00001', MAINKEY, UPKEY, MODULEENNAME, IFFORM, 1 FROM ZLFUNMODULE"));
    const int rights = Count(QStringLiteral("ZLUSERMODULE WHERE USERCODE='E00001'"));
    ScriptedPrompter p;
    Page<TfrmZlEmployee> page;
    WhenModal<TfrmEditEmployee>([&](TfrmEditEmployee *f) {
        QCOMPARE(f->edtCode->text(), QStringLiteral("E00001"));
        // The code is changed to one that already exists, so the save is refused; the employee,
        // the operator and the rights must all stay under E00001.
        f->edtCode->setText(QStringLiteral("E00002"));
        f->edtName->setText(QStringLiteral("张三丰"));
        // The class box is filled so the class check does not stop the save before the code check
        // runs.
        f->edtClass->setText(QStringLiteral("1)x"));
        p.expect(Prompter::Warn, QStringLiteral("系统已存在相同工号，请重新输入。"));
        f->btnSave->click();
        QVERIFY(p.done());
        QVERIFY(f->isVisible());
        p.expectChoice(QStringLiteral("资料已修改，是否保存？"), 1); // closed unsaved
    });
    page->btnMod->click();
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPCODE='E00001' AND EMPNAME='张三'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLUSERINFO WHERE USERCODE='E00001'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLUSERMODULE WHERE USERCODE='E00001'")), rights);
    // The page's current row still holds the old code after the refusal.
    QCOMPARE(page->Query()->fieldByName(QStringLiteral("EMPCODE")).asString(), QStringLiteral("E00001"));

    WhenModal<TfrmEditEmployee>([&](TfrmEditEmployee *f) {
        // The name change from the refused attempt was never saved, so the row keeps 张三. The new
        // code takes the operator row and every rights row with it.
        f->edtCode->setText(QStringLiteral("E00010"));
        f->edtClass->setText(QStringLiteral("1)x"));
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE WHERE EMPCODE='E00010' AND EMPNAME='张三'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLUSERINFO WHERE USERCODE='E00010'")), 1);
    QCOMPARE(Count(QStringLiteral("ZLUSERMODULE WHERE USERCODE='E00010'")), rights);
    QCOMPARE(Count(QStringLiteral("ZLUSERMODULE WHERE USERCODE='E00001'")), 0);
}

void TestPartners::employeeDelete()
{
    TempHome home;
    auto d = OpenBaseDm();
    ScriptedPrompter p;
    AddEmployee(QStringLiteral("E1"), QStringLiteral("张三"));
    // The bill names 张三 as its handler, which blocks deleting the employee.
    AddBill(QStringLiteral("XS.1"), QStringLiteral("K1"), QStringLiteral("张三"));
    Page<TfrmZlEmployee> page;
    p.expect(Prompter::Warn, QStringLiteral("该员工资料已经开始使用，不能删除，如不使用请修改为离职状态。"));
    page->btnDel->click();
    QVERIFY(p.done());
    // Bills keep the handler's old name: after a rename they no longer hold the employee.
    WhenModal<TfrmEditEmployee>([&](TfrmEditEmployee *f) {
        f->edtName->setText(QStringLiteral("张三丰"));
        f->edtClass->setText(QStringLiteral("1)x"));
        p.expect(Prompter::Info, SavedClosing);
        f->btnSave->click();
    });
    page->btnMod->click();
    // After the rename the bill no longer holds this employee, so deletion asks and then succeeds.
    p.expect(Prompter::Ask, QStringLiteral("是否真的要删除该员工资料。"), true);
    page->btnDel->click();
    QVERIFY(p.done());
    QCOMPARE(Count(QStringLiteral("ZLEMPLOYEE")), 0);
    // With no employees left, modify and delete both warn with the same message.
    p.expect(Prompter::Warn, QStringLiteral("当前没有员工记录。"));
    page->btnMod->click();
    p.expect(Prompter::Warn, QStringLiteral("当前没有员工记录。"));
    page->btnDel->click();
    QVERIFY(p.done());
}

#include "tst_partners.moc"
LANHE_TEST_CLASS(TestPartners)
