/*
 * Checks how operator rights reach the interface and how the operator forms change those rights.
 * MenuPop loads the current operator's ZLUSERMODULE rows and enables or disables menu entries;
 * ModuleIfTrue does the same for a page's buttons and actions. TfrmEditUser, TfrmUserManager and
 * TfrmModPWD add, edit, refuse, grant and delete. The helpers write rows directly through
 * dm->fdCon: addOperator copies the whole ZLFUNMODULE catalogue with every right off, allow turns
 * on one entry or one button, and loginAs sets the current user in G(). Passwords and answers are
 * stored as PasswordHash values and checked with verify.
 */
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "db/PasswordHash.h"
#include "db/UnitDm.h"
#include "admin/UnitEditUser.h"
#include "admin/UnitModPWD.h"
#include "forms/DbGrid.h"
#include "forms/UnitSelectEmp.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "admin/UnitUserManager.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// Adds only an employee, so it can later be picked as an operator; no operator or rights rows are
// written.
void addEmployee(const QString &code, const QString &name)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME) VALUES (:c, :n)"),
                    {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}});
}

// An operator with a copy of the rights catalogue, nothing allowed.
void addOperator(const QString &code, const QString &name, const QString &pwd = QString())
{
    // The password goes through PasswordHash::make even when it is empty, so no plain text is ever
    // stored.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES (:c, :n, :p, 1)"),
                    {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("p"), PasswordHash::make(pwd)}});
    // Copies every catalogue row for the new code with CANPOP 0. The parameter is cast because in
    // a select list it has no column to take a type from.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                                   "SELECT CAST(:c AS VARCHAR(50)), MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, 0 FROM ZLFUNMODULE"),
                    {{QStringLiteral("c"), code}});
}

// Allows one item: a menu entry, or "entry/button" for a page's button.
void allow(const QString &code, const QString &item)
{
    // "mmSpInfo/btnMod" splits into entry "mmSpInfo" and button "btnMod". A plain "mmModPas"
    // leaves the button empty.
    const QString entry = item.section(QLatin1Char('/'), 0, 0), button = item.section(QLatin1Char('/'), 1, 1);
    // An entry is its IFFORM=1 row. A button is the row whose UPKEY is the MAINKEY of that entry
    // in the catalogue.
    const QString sql = button.isEmpty()
                            ? QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=1 WHERE USERCODE=:c AND MODULEENNAME=:e AND IFFORM=1")
                            : QStringLiteral("UPDATE ZLUSERMODULE SET CANPOP=1 WHERE USERCODE=:c AND MODULEENNAME=:b AND UPKEY="
                                             "(SELECT MAINKEY FROM ZLFUNMODULE WHERE MODULEENNAME=:e AND IFFORM=1)");
    dm->fdCon->exec(sql, {{QStringLiteral("c"), code}, {QStringLiteral("e"), entry}, {QStringLiteral("b"), button}});
}

void loginAs(const QString &code, const QString &pwd = QString())
{
    // Only sets the session fields; no password is checked. The name is looked up from ZLUSERINFO.
    G().CurUserCode = code;
    G().CurUserName = Scalar(QStringLiteral("SELECT USERNAME FROM ZLUSERINFO WHERE USERCODE='%1'").arg(code)).toString();
    G().CurUserPwd = pwd;
}

int count(const QString &table, const QString &code)
{
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USERCODE='%2'").arg(table, code)).toInt();
}

// Finds the operator in fdUser, then selects the grid row at that record number.
void select(TfrmUserManager &page, const QString &code)
{
    QVERIFY(dm->fdUser->locate(QStringLiteral("USERCODE"), code));
    page.selectRow(dm->fdUser->recNo());
}

// Searches only the direct children of parent, or the top level when parent is null, by exact
// caption. It returns null when nothing matches.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &caption, QTreeWidgetItem *parent = nullptr)
{
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *it = parent ? parent->child(i) : tree->topLevelItem(i);
        if (it->text(0) == caption)
            return it;
    }
    return nullptr;
}
}

class TestRights : public QObject
{
    Q_OBJECT
private slots:
    void menuPop();
    void moduleIfTrue();
    void addOperator();
    void operatorRefusals_data();
    void operatorRefusals();
    void passwordKeys();
    void editKeepsSecrets();
    void managerRefusals();
    void saveRights();
    void deleteOperator();
    void changeOwnPassword();
};

// MenuPop looks only at the second level of a menu bar. Entries with a row follow CANPOP, entries
// without a row keep their state, and the administrator is never restricted.
void TestRights::menuPop()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    allow(QStringLiteral("E01"), QStringLiteral("mmModPas"));

    QMenuBar bar;
    QMenu *sys = bar.addMenu(QStringLiteral("系统管理"));
    sys->menuAction()->setObjectName(QStringLiteral("mmSK")); // top entries are not looked at
    // mmNoRow has no catalogue row, which is why it stays enabled below.
    const QStringList names = {"mmOperMan", "mmModPas", "mmNoRow"};
    for (const QString &n : names)
        sys->addAction(n)->setObjectName(n);
    QMenu *day = sys->addMenu(QStringLiteral("每日商品送货统计"));
    day->menuAction()->setObjectName(QStringLiteral("MMDAYSALEREPORT"));
    QMenu *deeper = day->addMenu(QStringLiteral("x"));
    deeper->menuAction()->setObjectName(QStringLiteral("mmSysSet")); // deeper levels are not looked at either
    auto entry = [sys](const QString &n) { return sys->findChild<QAction *>(n); };

    // The administrator is exempt in any letter case, even with rows that deny everything.
    ::addOperator(QStringLiteral("Admin"), QStringLiteral("管理员二"));
    // Spaces and a different letter case still mark the administrator.
    G().CurUserCode = QStringLiteral(" ADMIN ");
    d->MenuPop(&bar);
    QVERIFY(entry(QStringLiteral("mmOperMan"))->isEnabled());
    QVERIFY(day->menuAction()->isEnabled());

    loginAs(QStringLiteral("E01"));
    d->MenuPop(&bar);
    QVERIFY(!entry(QStringLiteral("mmOperMan"))->isEnabled());
    QVERIFY(entry(QStringLiteral("mmModPas"))->isEnabled());
    QVERIFY(entry(QStringLiteral("mmNoRow"))->isEnabled());
    // The submenu's own action sits at the second level, so its denied row disables it.
    QVERIFY(!day->menuAction()->isEnabled());
    QVERIFY(sys->menuAction()->isEnabled());
    QVERIFY(deeper->menuAction()->isEnabled());
    // After MenuPop, FDMemRight holds one record for each catalogue row.
    QCOMPARE(d->FDMemRight->recordCount(), Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLFUNMODULE")).toInt());
}

// ModuleIfTrue sets each named button or action on a page from the rows under one entry. It does
// nothing before MenuPop has loaded the rights, and it leaves the administrator's pages alone.
void TestRights::moduleIfTrue()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    allow(QStringLiteral("E01"), QStringLiteral("mmSpInfo/btnMod"));
    allow(QStringLiteral("E01"), QStringLiteral("mmSpInfo/btnExcel"));
    // Four tool buttons and one QAction named btnDel, so both kinds of control are covered.
    auto makePage = [](QWidget &page) {
        for (const char *n : {"btnAdd", "btnMod", "btnExcel", "btnOwn"})
            (new QToolButton(&page))->setObjectName(QLatin1String(n));
        (new QAction(&page))->setObjectName(QStringLiteral("btnDel")); // a toolbar command as an action
    };
    // An action of that name is preferred; otherwise the widget is checked.
    auto enabled = [](QWidget &page, const char *n) {
        if (auto *a = page.findChild<QAction *>(QLatin1String(n)))
            return a->isEnabled();
        return page.findChild<QWidget *>(QLatin1String(n))->isEnabled();
    };
    loginAs(QStringLiteral("E01"));
    QWidget before;
    makePage(before);
    d->ModuleIfTrue(QStringLiteral("mmSpInfo"), &before); // rights not loaded yet: nothing changes
    QVERIFY(enabled(before, "btnAdd"));

    QMenuBar bar;
    d->MenuPop(&bar);
    QWidget goods, customers;
    makePage(goods);
    makePage(customers);
    // The entry name matches in any letter case.
    d->ModuleIfTrue(QStringLiteral("MMSPINFO"), &goods);
    QVERIFY(!enabled(goods, "btnAdd"));
    QVERIFY(enabled(goods, "btnMod"));
    QVERIFY(enabled(goods, "btnExcel"));
    QVERIFY(!enabled(goods, "btnDel"));
    QVERIFY(enabled(goods, "btnOwn")); // no row: keeps its state
    // The same names under another entry follow that entry's rows.
    d->ModuleIfTrue(QStringLiteral("mmCustom"), &customers);
    QVERIFY(!enabled(customers, "btnMod"));
    QVERIFY(!enabled(customers, "btnExcel"));

    loginAs(QStringLiteral("admin"));
    QWidget admins;
    makePage(admins);
    // The administrator's buttons all stay enabled.
    d->ModuleIfTrue(QStringLiteral("mmSpInfo"), &admins);
    QVERIFY(enabled(admins, "btnAdd"));
}

// Adds an operator through the form: the employee picker, password and answer hashing, a note
// capped at 255 characters, a full rights copy with nothing allowed, and the list's current row
// moved to the new operator.
void TestRights::addOperator()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAs(QStringLiteral("admin"));
    addEmployee(QStringLiteral("E01"), QStringLiteral("张三"));
    addEmployee(QStringLiteral("E02"), QStringLiteral(" 李四 "));
    d->fdUser->open();
    const int listed = d->fdUser->recordCount();

    TfrmEditUser form;
    form.prepareAdd();
    QCOMPARE(form.cbbState->currentText(), QStringLiteral("使用"));
    // The password question box offers ten ready-made questions.
    QCOMPARE(form.cbbWen->count(), 10);
    // Runs once the picker opens: the second of the two employees, E02, is chosen with Return.
    WhenModal<TfrmSelectEmp>([](TfrmSelectEmp *picker) {
        QCOMPARE(picker->Query->recordCount(), 2);
        picker->gdGrid->setFocus();
        picker->gdGrid->setCurrentIndex(picker->gdGrid->model()->index(1, 0));
        QTest::keyClick(picker->gdGrid, Qt::Key_Return);
    });
    form.btnEmp->click();
    QCOMPARE(form.FCode, QStringLiteral("E02"));
    // The employee's name " 李四 " arrives trimmed.
    QCOMPARE(form.edtEmp->text(), QStringLiteral("李四"));
    // The picker's dataset is closed again once it returns.
    QVERIFY(!dm->fdSelectEmp->isOpen());
    form.edtPwd1->setText(QStringLiteral("ab.C_1~!"));
    // The trailing space is trimmed, so the two entries match.
    form.edtPwd2->setText(QStringLiteral("ab.C_1~! "));
    form.cbbWen->setEditText(QStringLiteral("我的生日是多少"));
    form.edtTi->setText(QStringLiteral("0101"));
    form.mmNote->setPlainText(QString(300, QLatin1Char('x')));
    QCOMPARE(form.mmNote->toPlainText().size(), 255);
    ScriptedPrompter p;
    p.expect(Prompter::Notice, QStringLiteral("添加操作员成功，请返回操作员管理界面分配权限。"));
    QVERIFY(form.Save());
    QVERIFY(p.done());

    DbQuery q = dm->fdCon->exec(QStringLiteral("SELECT USERNAME, USERPASSWORD, USESTATE, USERWENTI, USERDAAN FROM ZLUSERINFO WHERE USERCODE='E02'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("李四"));
    QVERIFY(PasswordHash::verify(q.value(1).toString(), QStringLiteral("ab.C_1~!")));
    QVERIFY(!q.value(1).toString().contains(QStringLiteral("ab.C")));
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toString(), QStringLiteral("我的生日是多少"));
    // The answer to the question is hashed like the password.
    QVERIFY(PasswordHash::verify(q.value(4).toString(), QStringLiteral("0101")));
    // A copy of the whole catalogue, nothing allowed, and the list shows the new row at once.
    QCOMPARE(count(QStringLiteral("ZLUSERMODULE"), QStringLiteral("E02")), Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLFUNMODULE")).toInt());
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(CANPOP) FROM ZLUSERMODULE WHERE USERCODE='E02'")).toInt(), 0);
    QCOMPARE(d->fdUser->recordCount(), listed + 1);
    QCOMPARE(d->fdUser->fieldByName(QStringLiteral("USERCODE")).asString(), QStringLiteral("E02"));
}

// Each row is one refusal. The first seven add an employee and the last edits the administrator.
// The message is the warning Save must show. "密码1" contains characters outside the allowed
// password set. E01 is already an operator in every run. The administrator is recognised by code
// ADMIN or by name 管理员.
void TestRights::operatorRefusals_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd1");
    QTest::addColumn<QString>("pwd2");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    const QString q = QStringLiteral("我的家乡在那里");
    QTest::newRow("no employee") << false << "" << "" << "" << "" << q << "使用" << "操作员编码不能为空。";
    QTest::newRow("no question") << false << "E09" << "新人" << "" << "" << "" << "使用" << "请输入密码提示问题，用于找回密码。";
    QTest::newRow("passwords differ") << false << "E09" << "新人" << "abc" << "abd" << q << "使用" << "两次输入的用户密码不一致，请重新输入。";
    QTest::newRow("pasted character outside the set") << false << "E09" << "新人" << "密码1" << "密码1" << q << "使用" << "非法的密码字符。";
    QTest::newRow("employee already an operator") << false << "E01" << "张三" << "" << "" << q << "使用" << "该操作员的编号已经存在，请选择其它职员作为操作员。";
    QTest::newRow("employee coded ADMIN") << false << "ADMIN" << "某人" << "" << "" << q << "使用" << "该名称为内置管理员账号，不能添加，请重新选择。";
    QTest::newRow("employee named 管理员") << false << "E09" << "管理员" << "" << "" << q << "使用" << "该名称为内置管理员账号，不能添加，请重新选择。";
    QTest::newRow("disable the administrator") << true << "admin" << "admin" << "" << "" << "" << "停用" << "系统内置帐号，不能停用。";
}

// Applies one row's inputs and expects Save to fail with its warning while ZLUSERINFO and
// ZLUSERMODULE stay unchanged.
void TestRights::operatorRefusals()
{
    QFETCH(bool, edit);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, pwd1);
    QFETCH(QString, pwd2);
    QFETCH(QString, question);
    QFETCH(QString, state);
    QFETCH(QString, message);
    TempHome home;
    auto d = OpenTestDm();
    loginAs(QStringLiteral("admin"));
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    d->fdUser->open();
    // A snapshot of every operator's code, name, state and password, to compare after the refusal.
    const QString before = Scalar(QStringLiteral("SELECT LIST(USERCODE || USERNAME || USESTATE || COALESCE(USERPASSWORD, '')) FROM ZLUSERINFO")).toString();
    const int rights = Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLUSERMODULE")).toInt();

    TfrmEditUser form;
    if (edit)
        QVERIFY(form.prepareEdit(code));
    else {
        form.prepareAdd();
        // Sets the employee directly instead of going through the picker.
        form.setEmployee(code, name);
    }
    form.edtPwd1->setText(pwd1);
    form.edtPwd2->setText(pwd2);
    form.cbbWen->setEditText(question);
    form.edtTi->setText(QStringLiteral("答案"));
    form.cbbState->setCurrentText(state);
    ScriptedPrompter p;
    p.expect(Prompter::Warn, message);
    QVERIFY(!form.Save());
    form.cbbWen->hidePopup();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT LIST(USERCODE || USERNAME || USESTATE || COALESCE(USERPASSWORD, '')) FROM ZLUSERINFO")).toString(), before);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLUSERMODULE")).toInt(), rights);
}

// A character outside the password set is refused as it is typed, with a warning, while allowed
// keys and Backspace still work. Typed keys do not change the state box away from 使用.
void TestRights::passwordKeys()
{
    TempHome home;
    auto d = OpenTestDm();
    TfrmEditUser form;
    form.prepareAdd();
    ScriptedPrompter p;
    p.expect(Prompter::Warn, QStringLiteral("非法的密码字符。"));
    // The space is dropped and "~" is kept, giving "ab~".
    QTest::keyClicks(form.edtPwd1, QStringLiteral("a b~"));
    QVERIFY(p.done());
    QCOMPARE(form.edtPwd1->text(), QStringLiteral("ab~"));
    QTest::keyClick(form.edtPwd1, Qt::Key_Backspace);
    QCOMPARE(form.edtPwd1->text(), QStringLiteral("ab"));
    // A key carrying the text 停, which could select 停用, is sent straight to the state box.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("停"));
    QApplication::sendEvent(form.cbbState, &typed);
    QTest::keyClicks(form.cbbState, QStringLiteral("x"));
    QCOMPARE(form.cbbState->currentText(), QStringLiteral("使用"));
}

// Editing with blank password fields keeps the stored hashes and question but changes the name and
// state. Typing a new password replaces its hash.
void TestRights::editKeepsSecrets()
{
    TempHome home;
    auto d = OpenTestDm();
    loginAs(QStringLiteral("admin"));
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("old"));
    dm->fdCon->exec(QStringLiteral("UPDATE ZLUSERINFO SET USERWENTI='问题', USERDAAN=:a WHERE USERCODE='E01'"),
                    {{QStringLiteral("a"), PasswordHash::make(QStringLiteral("答"))}});
    d->fdUser->open();
    auto column = [](const char *c) { return Scalar(QStringLiteral("SELECT %1 FROM ZLUSERINFO WHERE USERCODE='E01'").arg(QLatin1String(c))).toString(); };
    const QString pwd = column("USERPASSWORD"), answer = column("USERDAAN");

    TfrmEditUser form;
    QVERIFY(form.prepareEdit(QStringLiteral("E01")));
    QCOMPARE(form.windowTitle(), QStringLiteral("修改操作员"));
    QVERIFY(form.edtPwd1->text().isEmpty()); // a hash is never shown
    form.setEmployee(QStringLiteral("E77"), QStringLiteral("张三丰")); // the code of an operator stays
    form.cbbState->setCurrentText(QStringLiteral("停用"));
    ScriptedPrompter p;
    p.expect(Prompter::Notice, QStringLiteral("修改用户成功，请您记住该用户的新信息。"));
    QVERIFY(form.Save());
    // A blank password field leaves the stored hash unchanged, and the answer hash stays as well.
    QCOMPARE(column("USERPASSWORD"), pwd);
    QCOMPARE(column("USERDAAN"), answer);
    QCOMPARE(column("USERWENTI"), QStringLiteral("问题"));
    QCOMPARE(column("USERNAME"), QStringLiteral("张三丰"));
    // 停用 is stored as 0; the operators written by addOperator start at 1.
    QCOMPARE(column("USESTATE"), QStringLiteral("0"));

    TfrmEditUser again;
    QVERIFY(again.prepareEdit(QStringLiteral("E01")));
    QCOMPARE(again.cbbState->currentText(), QStringLiteral("停用"));
    // Both entries match, so this time the stored hash must change.
    again.edtPwd1->setText(QStringLiteral("new"));
    again.edtPwd2->setText(QStringLiteral("new"));
    p.expect(Prompter::Notice, QStringLiteral("修改用户成功，请您记住该用户的新信息。"));
    QVERIFY(again.Save());
    QVERIFY(p.done());
    QVERIFY(PasswordHash::verify(column("USERPASSWORD"), QStringLiteral("new")));
}

// A non-administrator acting on another operator, and the administrator acting on his own account,
// are each refused with a warning. No operator is removed and no right is granted.
void TestRights::managerRefusals()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    ::addOperator(QStringLiteral("E02"), QStringLiteral("李四"));
    // who is the logged-in code, selected is the row chosen in the list, button is the handler to
    // press, and message is the warning it must give.
    struct Case { QString who, selected; void (TfrmUserManager::*button)(); QString message; };
    const QList<Case> cases = {
        {"E01", "E02", &TfrmUserManager::btnDelClick, "不是系统管理员，不能删除操作员，请用系统管理员登陆再操作。"},
        {"E01", "E02", &TfrmUserManager::btnModClick, "您不是系统管理员，不能修改其它操作员信息。"},
        {"E01", "E02", &TfrmUserManager::btnSaveClick, "您不是系统管理员，不能修改其它操作员信息，请联系管理员来操作。"},
        {"E01", "E02", &TfrmUserManager::btnSelectAllClick, "您不是系统管理员，不能更改其它操作员信息，请联系管理员来操作。"},
        {"E01", "E02", &TfrmUserManager::btnCleanClick, "您不是管理员，不能更改其它操作员信息，请联系管理员来操作。"},
        {"admin", "admin", &TfrmUserManager::btnDelClick, "系统内置的管理员帐号不能删除。"},
        {"admin", "admin", &TfrmUserManager::btnSaveClick, "当前选中的为系统管理员，不能更改权限。"},
        {"admin", "admin", &TfrmUserManager::btnSelectAllClick, "当前选中的为系统管理员，具有最高权限，不需再执行此操作。"},
        {"admin", "admin", &TfrmUserManager::btnCleanClick, "系统管理员为内置账号，不能修改权限。"},
    };
    for (const Case &c : cases) {
        loginAs(c.who);
        TfrmUserManager page;
        page.show();
        select(page, c.selected);
        // The rights tree must still hold as many items after the refused action.
        const int items = page.tvQX->topLevelItemCount();
        ScriptedPrompter p;
        p.expect(Prompter::Warn, c.message);
        (page.*c.button)();
        QVERIFY2(p.done(), qPrintable(c.message));
        QCOMPARE(page.tvQX->topLevelItemCount(), items);
    }
    QCOMPARE(count(QStringLiteral("ZLUSERINFO"), QStringLiteral("E02")), 1);
    QCOMPARE(count(QStringLiteral("ZLUSERINFO"), QStringLiteral("admin")), 1);
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(CANPOP) FROM ZLUSERMODULE")).toInt(), 0);
}

// Selecting everything, unchecking two items and saving grants every catalogue right but those
// two. Answering no writes nothing. An operator may also clear his own rights.
void TestRights::saveRights()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    loginAs(QStringLiteral("admin"));
    TfrmUserManager page;
    page.show();
    // The password column is hidden in the operator list.
    QCOMPARE(page.DBGrid->isColumnHidden(d->fdUser->fieldIndex(QStringLiteral("USERPASSWORD"))), true);
    select(page, QStringLiteral("E01"));
    // The tree has one top-level item for each catalogue row with IFFORM=1.
    QCOMPARE(page.tvQX->topLevelItemCount(), Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLFUNMODULE WHERE IFFORM=1")).toInt());
    QTreeWidgetItem *goods = node(page.tvQX, QStringLiteral("商品资料管理"));
    QVERIFY(goods);
    QTreeWidgetItem *add = node(page.tvQX, QStringLiteral("新增"), goods);
    QVERIFY(add);
    QCOMPARE(add->checkState(0), Qt::Unchecked);

    page.btnSelectAllClick();
    add->setCheckState(0, Qt::Unchecked);
    goods->child(2)->setCheckState(0, Qt::Unchecked); // checking is per node: the parent stays checked
    QCOMPARE(goods->checkState(0), Qt::Checked);
    ScriptedPrompter p;
    // Answering no leaves every CANPOP at 0.
    p.expect(Prompter::Ask, QStringLiteral("确定要更改操作员：张三 的权限吗？"), false);
    page.btnSaveClick();
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(CANPOP) FROM ZLUSERMODULE")).toInt(), 0);
    p.expect(Prompter::Ask, QStringLiteral("确定要更改操作员：张三 的权限吗？"), true);
    p.expect(Prompter::Notice, QStringLiteral("操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。"));
    page.btnSaveClick();
    QVERIFY(p.done());
    const int all = Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLFUNMODULE")).toInt();
    // Every catalogue row is granted except the two unchecked items: all − 2.
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(CANPOP) FROM ZLUSERMODULE WHERE USERCODE='E01'")).toInt(), all - 2);
    // The item keeps the catalogue MAINKEY in its UserRole data, and that key is used to check its
    // row.
    QCOMPARE(Scalar(QStringLiteral("SELECT CANPOP FROM ZLUSERMODULE WHERE USERCODE='E01' AND MAINKEY=%1").arg(add->data(0, Qt::UserRole).toInt())).toInt(), 0);

    // An operator may change his own rights.
    loginAs(QStringLiteral("E01"));
    select(page, QStringLiteral("E01"));
    QCOMPARE(node(page.tvQX, QStringLiteral("商品资料管理"))->checkState(0), Qt::Checked);
    // Clears every check before saving.
    page.btnCleanClick();
    p.expect(Prompter::Ask, QStringLiteral("确定要更改操作员：张三 的权限吗？"), true);
    p.expect(Prompter::Notice, QStringLiteral("操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。"));
    page.btnSaveClick();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT SUM(CANPOP) FROM ZLUSERMODULE WHERE USERCODE='E01'")).toInt(), 0);
}

// Deleting removes the operator's row and all his rights rows, and it shortens the list. A failed
// delete shows an Error box and keeps everything.
void TestRights::deleteOperator()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"));
    ::addOperator(QStringLiteral("E02"), QStringLiteral("李四"));
    loginAs(QStringLiteral("admin"));
    TfrmUserManager page;
    page.show();
    const int listed = d->fdUser->recordCount();
    select(page, QStringLiteral("E01"));
    ScriptedPrompter p;
    // Answering no keeps the operator.
    p.expect(Prompter::Ask, QStringLiteral("确定要从系统中删除操作员：张三 吗？"), false);
    page.btnDelClick();
    QCOMPARE(count(QStringLiteral("ZLUSERINFO"), QStringLiteral("E01")), 1);
    p.expect(Prompter::Ask, QStringLiteral("确定要从系统中删除操作员：张三 吗？"), true);
    p.expect(Prompter::Notice, QStringLiteral("已成功删除该操作员。"));
    page.btnDelClick();
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("ZLUSERINFO"), QStringLiteral("E01")), 0);
    QCOMPARE(count(QStringLiteral("ZLUSERMODULE"), QStringLiteral("E01")), 0);
    QCOMPARE(d->fdUser->recordCount(), listed - 1);

    // The operator's row cannot go: his rights rows stay too.
    select(page, QStringLiteral("E02"));
    const int rights = count(QStringLiteral("ZLUSERMODULE"), QStringLiteral("E02"));
    // Pointing fdUser at a table that does not exist makes the row delete fail.
    d->fdUser->setUpdateTable(QStringLiteral("NO_SUCH_TABLE"), {QStringLiteral("USERCODE")});
    p.expect(Prompter::Ask, QStringLiteral("确定要从系统中删除操作员：李四 吗？"), true);
    p.expect(Prompter::Error, QStringLiteral("删除失败，请重试。"));
    page.btnDelClick();
    QVERIFY(p.done());
    QCOMPARE(count(QStringLiteral("ZLUSERMODULE"), QStringLiteral("E02")), rights);
    QCOMPARE(count(QStringLiteral("ZLUSERINFO"), QStringLiteral("E02")), 1);
    // The failed operator is still in fdUser.
    QVERIFY(d->fdUser->locate(QStringLiteral("USERCODE"), QStringLiteral("E02")));
}

// The old password must match exactly after trimming, and the two new entries must agree. Only the
// logged-in operator's hash changes.
void TestRights::changeOwnPassword()
{
    TempHome home;
    auto d = OpenTestDm();
    ::addOperator(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("old"));
    ::addOperator(QStringLiteral("E03"), QStringLiteral("张三"), QStringLiteral("other")); // the same name
    loginAs(QStringLiteral("E01"), QStringLiteral("old"));
    auto stored = [](const char *code) { return Scalar(QStringLiteral("SELECT USERPASSWORD FROM ZLUSERINFO WHERE USERCODE='%1'").arg(QLatin1String(code))).toString(); };
    const QString other = stored("E03");

    TfrmModPWD form;
    // The form shows the logged-in operator's name.
    QCOMPARE(form.edtCurUser->text(), QStringLiteral("张三"));
    ScriptedPrompter p;
    // "OLD" is refused, so the comparison is case-sensitive.
    form.edtOldPWD->setText(QStringLiteral("OLD"));
    p.expect(Prompter::Warn, QStringLiteral("旧密码不正确。"));
    form.btnSaveClick();
    form.edtOldPWD->setText(QStringLiteral(" old "));
    form.edtNewPWD->setText(QStringLiteral("new"));
    // "neW" differs from "new" by case, so the entries do not match.
    form.edtNewPWD2->setText(QStringLiteral("neW"));
    p.expect(Prompter::Warn, QStringLiteral("两次输入的新密码不一致，请重新输入。"));
    form.btnSaveClick();
    // "new " is trimmed, so it now matches.
    form.edtNewPWD2->setText(QStringLiteral("new "));
    p.expect(Prompter::Info, QStringLiteral("已成功修改当前用户密码，请您记住新密码。"));
    form.btnSaveClick();
    QVERIFY(p.done());
    QVERIFY(PasswordHash::verify(stored("E01"), QStringLiteral("new")));
    // E03 has the same name but keeps its hash, so the change applies by code.
    QCOMPARE(stored("E03"), other);
    QCOMPARE(G().CurUserPwd, QStringLiteral("old")); // the login's password until the next login
}

#include "tst_rights.moc"
LANHE_TEST_CLASS(TestRights)
