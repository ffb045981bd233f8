/*
 * Walks one working day of the program on a freshly made account set, using only the keyboard. The
 * clerk enters goods, a customer and an employee through the shared input form, then makes a
 * delivery bill, a receipt against it and a report. Each form's actions are registered with
 * WhenModal before the key press or call that opens it, and the database checks after that call
 * run once the form has been left with Esc. The helpers send every key to whatever focused()
 * finds, so presses follow the focus into pickers opened on top. One ScriptedPrompter is shared by
 * all sections; p.done() after each step confirms that every message queued with expect was shown.
 */
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "app/WorkPages.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "bills/BillCalc.h"
#include "bills/Unit_SXCHBill.h"
#include "core/AppGlobals.h"
#include "db/AccountSets.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitBaseBaseInfoInput.h"
#include "forms/UnitClassSelect.h"
#include "forms/UnitSelectCustom.h"
#include "forms/UnitSelectEmp.h"
#include "queries/UnitSXCHDetail.h"
#include "receipts/UnitSelectBill.h"
#include "receipts/Unit_SXSKBill.h"
#include <QAbstractButton>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// Types text as key presses, Chinese included.
void typeText(QWidget *w, const QString &text)
{
    // Characters below 128 have key codes that keyClick can send. Any other character is sent as
    // Key_unknown carrying the text, which a Qt editor inserts as typed text.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The control with the focus in the modal dialog on top (a dialog opened from another one's key
// press need not be the active window), else in the active window.
QWidget *focused()
{
    // When nothing inside the top modal dialog has the focus, the dialog itself is returned, so a
    // key press still reaches it rather than the window beneath.
    if (QWidget *dlg = QApplication::activeModalWidget())
        return dlg->focusWidget() ? dlg->focusWidget() : dlg;
    return QApplication::focusWidget();
}

// The target is looked up at the moment of each press, so a run of presses follows focus moves
// made by the keys before it.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focused(), Qt::Key(key), mods); }

// Types into whatever has the focus, key by key (the first key may open a cell's editor).
void typeKeys(const QString &text)
{
    // The focus is looked up again for each character, so characters after the first go to the
    // editor the first one opened rather than to the grid.
    for (const QChar ch : text)
        typeText(focused(), QString(ch));
}

QString name(QWidget *w) { return w ? w->objectName() : QStringLiteral("(none)"); }

// Enter through an input form from the focused box until "保存" has the focus, typing into the
// boxes named in typed and calling at on every box first.
void enterToSave(TfrmBaseBaseInfoInput *f, const QHash<QString, QString> &typed,
                 const std::function<void(QWidget *)> &at = {})
{
    // The loop is bounded at 40 steps, so a form whose Enter chain never reaches 保存 fails through
    // QFAIL instead of looping forever. The check comes before any action, so nothing is typed
    // once 保存 has the focus.
    for (int step = 0; step < 40; ++step) {
        QWidget *w = focused();
        QVERIFY(w);
        if (w == f->btnSave)
            return;
        if (at)
            at(w);
        // The at callback may open a picker and move the focus, so the focus is read again before
        // typing; boxes not named in typed get only the Enter.
        w = focused();
        if (typed.contains(w->objectName()))
            typeText(w, typed.value(w->objectName()));
        QTest::keyClick(w, Qt::Key_Return);
    }
    QFAIL("Enter never reached 保存");
}

// Presses Tab (or Shift+Tab) until the focus is on target or inside it; the number of presses.
int tabTo(QWidget *target, bool back = false)
{
    // Counting starts at 1, so the result is the number of presses made; after 40 presses without
    // reaching the target the result is -1. isAncestorOf accepts a child of the target, such as a
    // grid's cell editor.
    for (int n = 1; n <= 40; ++n) {
        QTest::keyClick(focused(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *w = focused();
        if (w == target || target->isAncestorOf(w))
            return n;
    }
    return -1;
}

// Opens the input form of a list page with the keyboard: "新增" focused, Enter.
void addOnPage(QWidget *page)
{
    auto *add = page->findChild<QAbstractButton *>(QStringLiteral("btnAdd"));
    QVERIFY(add);
    // The focus is set directly and Return then presses the button, the way Enter would for the
    // clerk.
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Return);
}

// Scalar gives the query's single value; trimming lets padded text compare with plain strings.
QString text(const QString &sql) { return Scalar(sql).toString().trimmed(); }
}

// A clerk who never takes the mouse, on the ready account set of a first start.
class TestWalk : public QObject
{
    Q_OBJECT
private slots:
    void keyboardClerkWorkingDay();
};

void TestWalk::keyboardClerkWorkingDay()
{
    // A real first start: the ready set "001" as the program makes it.
    QTemporaryDir home;
    // The globals are reset to their defaults so that nothing from earlier tests carries over. The
    // program directory is copied out first because assigning a fresh AppGlobals clears it too.
    SetProgramDir(home.path());
    {
        AppGlobals &g = G();
        const QString dir = g.programDir;
        g = AppGlobals();
        g.programDir = dir;
    }
    // The data folder has to exist before the account set "001" is opened.
    AccountSets::EnsureDataFolder();
    auto d = OpenTestDm(QStringLiteral("001"));
    // d has to stay alive for the whole test, because every form below works on the opened set.
    QVERIFY(d);
    G().CurUserCode = G().CurUserName = QStringLiteral("admin");
    WorkPages::RegisterAddForms();
    // A first start must hold exactly one class of each kind: LIST joins all the names, so a
    // second class would make the comparison fail.
    for (const char *table : {"ZLSPCLASS", "ZLCUSTOMCLASS", "ZLEMPLOYEECLASS"})
        QCOMPARE(text(QStringLiteral("SELECT LIST(CLASSNAME) FROM %1").arg(QLatin1String(table))), QStringLiteral("默认分类"));
    // The expected box text is the class id, then ")", then the name. The checks after each save
    // take the part before ")" as the saved CLASSID; for example, an id of 1 gives "1)默认分类" and
    // section yields "1".
    const QString spClass = text(QStringLiteral("SELECT ID FROM ZLSPCLASS")) + QStringLiteral(")默认分类");
    const QString cusClass = text(QStringLiteral("SELECT ID FROM ZLCUSTOMCLASS")) + QStringLiteral(")默认分类");
    const QString empClass = text(QStringLiteral("SELECT ID FROM ZLEMPLOYEECLASS")) + QStringLiteral(")默认分类");
    // With these set to 0, the codes the clerk types (G1, K9, E1) are the ones stored, and the
    // queries below look the records up by those codes.
    dm->vars.AutoSpCode = dm->vars.AutoCusCode = dm->vars.AutoEmpCode = 0;

    // What was there before the clerk: 150 customers that sort before the clerk's one, two goods.
    {
        // All the seed rows are committed together before any form reads them.
        TransactionGuard tx(*dm->fdCon);
        // The codes run from A0001 to A0150, zero-padded to four digits (i = 7 gives "A0007").
        // They sort before K9, so the clerk's customer lies beyond the first 100 rows the picker
        // lists.
        for (int i = 1; i <= 150; ++i)
            dm->fdCon->exec(QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CUSSTATE, CLASSID) VALUES (:c, :n, TRUE, 0)"),
                            {{QStringLiteral("c"), QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0'))},
                             {QStringLiteral("n"), QStringLiteral("老客户%1").arg(i)}});
        // G2 and G3 sell at 4. With G1 at 12.5, the bill comes to 5 × 12.5 + 2 × 4 + 10 × 4 =
        // 110.5.
        for (const char *code : {"G2", "G3"})
            dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPSTATE, CLASSID, SPINPRICE, SPOUTPRICE) "
                                           "VALUES (:c, :c, TRUE, 0, 1, 4)"),
                            {{QStringLiteral("c"), QLatin1String(code)}});
        tx.commit();
    }
    ScriptedPrompter p;
    // This is the message expected after each save in an input form.
    const QString savedNext = QStringLiteral("保存成功，可继续录入下笔记录。");

    // A goods item: the class box comes filled with the first class; F4 opens its picker, where
    // Enter takes the class offered.
    {
        TfrmZlSp page;
        page.show();
        WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
            bool picked = false;
            enterToSave(f, {{QStringLiteral("edtCode"), QStringLiteral("G1")}, {QStringLiteral("edtName"), QStringLiteral("扳手")},
                            {QStringLiteral("edtOutPrice"), QStringLiteral("12.5")}, {QStringLiteral("edtInPrice"), QStringLiteral("8")}},
                        [&](QWidget *w) {
                            if (w->objectName() != QLatin1String("cbbCls"))
                                return;
                            QCOMPARE(static_cast<QLineEdit *>(w)->text(), spClass);
                            // The picker's action is armed before F4 is pressed, and picked
                            // records that the picker really opened. Enter takes the class the
                            // picker offers.
                            WhenModal<TfrmClassSelect>([&](TfrmClassSelect *c) {
                                QCOMPARE(focused(), c->TreeView1);
                                press(Qt::Key_Return);
                                picked = true;
                            });
                            QTest::keyClick(w, Qt::Key_F4);
                            QVERIFY(picked);
                            // Once the picker closes, the focus must be back on the class box, so
                            // the Enter chain continues from there.
                            QCOMPARE(focused(), w);
                        });
            QVERIFY(picked);
            // enterToSave left the focus on 保存: Return saves, the info message is expected, and
            // Esc then closes the form.
            p.expect(Prompter::Info, savedNext);
            press(Qt::Key_Return);
            QVERIFY(p.done());
            press(Qt::Key_Escape);
        });
        addOnPage(&page);
        QVERIFY(p.done());
        // The price typed as "12.5" reads back with four decimals in the concatenation.
        QCOMPARE(text(QStringLiteral("SELECT SPNAME || '/' || CLASSID || '/' || SPOUTPRICE FROM ZLSPINFO WHERE SPCODE = 'G1'")),
                 QStringLiteral("扳手/%1/12.5000").arg(spClass.section(QLatin1Char(')'), 0, 0)));
    }

    // A customer: Enter passes over the filled class box.
    {
        TfrmZlCustom page;
        page.show();
        WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
            enterToSave(f, {{QStringLiteral("edtCode"), QStringLiteral("K9")}, {QStringLiteral("edtName"), QStringLiteral("王五建材")},
                            {QStringLiteral("edtPhone"), QStringLiteral("0592-1234567")}},
                        [&](QWidget *w) {
                            // Nothing is opened here; Enter alone must pass over the prefilled
                            // box.
                            if (w->objectName() == QLatin1String("edtClass"))
                                QCOMPARE(static_cast<QLineEdit *>(w)->text(), cusClass);
                        });
            p.expect(Prompter::Info, savedNext);
            press(Qt::Key_Return);
            QVERIFY(p.done());
            press(Qt::Key_Escape);
        });
        addOnPage(&page);
        QVERIFY(p.done());
        QCOMPARE(text(QStringLiteral("SELECT CUSNAME || '/' || CLASSID FROM ZLCUSTOM WHERE CUSCODE = 'K9'")),
                 QStringLiteral("王五建材/") + cusClass.section(QLatin1Char(')'), 0, 0));
    }

    // An employee: Alt+Down opens the department picker, Esc leaves the box as it was.
    {
        TfrmZlEmployee page;
        page.show();
        WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
            bool opened = false;
            enterToSave(f, {{QStringLiteral("edtCode"), QStringLiteral("E1")}, {QStringLiteral("edtName"), QStringLiteral("曾伟")}},
                        [&](QWidget *w) {
                            if (w->objectName() != QLatin1String("edtClass"))
                                return;
                            // Esc closes the picker, and the box text is then compared with the
                            // class it already held.
                            WhenModal<TfrmClassSelect>([&](TfrmClassSelect *) {
                                opened = true;
                                press(Qt::Key_Escape);
                            });
                            QTest::keyClick(w, Qt::Key_Down, Qt::AltModifier);
                            QVERIFY(opened);
                            QCOMPARE(static_cast<QLineEdit *>(w)->text(), empClass);
                        });
            QVERIFY(opened);
            p.expect(Prompter::Info, savedNext);
            press(Qt::Key_Return);
            QVERIFY(p.done());
            press(Qt::Key_Escape);
        });
        addOnPage(&page);
        QVERIFY(p.done());
        QCOMPARE(text(QStringLiteral("SELECT EMPNAME || '/' || CLASSID FROM ZLEMPLOYEE WHERE EMPCODE = 'E1'")),
                 QStringLiteral("曾伟/") + empClass.section(QLatin1Char(')'), 0, 0));
    }

    // A delivery bill: the customer (row 151 of the picker) found by typing, the handler, three
    // lines, the discount and the money received, saved with F2 and approved.
    QString billCode;
    {
        TfrmSXCHBill f;
        // f.AddRecord below opens the bill form modally; the focus starts on the customer box.
        WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
            QCOMPARE(focused(), f.edtCustom);
            bool chosen = false;
            WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) {
                QCOMPARE(focused(), s->edtSearch);
                // The picker first lists 100 rows. K9 is not among them, since the 150 "A" codes
                // sort first, so it has to be found by searching.
                QCOMPARE(s->Query->recordCount(), 100);
                QVERIFY(!s->Query->locate(QStringLiteral("CUSCODE"), QStringLiteral("K9")));
                typeText(s->edtSearch, QStringLiteral("王五"));
                press(Qt::Key_Return); // searches
                QCOMPARE(s->Query->recordCount(), 1);
                press(Qt::Key_Return); // chooses
                chosen = true;
            });
            // Return in the customer box opens the customer picker.
            press(Qt::Key_Return);
            QVERIFY(chosen);
            QCOMPARE(f.edtCustom->text(), QStringLiteral("K9)王五建材"));

            QVERIFY(tabTo(f.edtEmp) > 0);
            WhenModal<TfrmSelectEmp>([&](TfrmSelectEmp *s) {
                QCOMPARE(focused(), s->edtSearch);
                // Down leaves the search box for the grid, and Return takes the grid's current
                // row, which is checked to be 曾伟 below.
                press(Qt::Key_Down);
                QCOMPARE(focused(), s->gdGrid);
                press(Qt::Key_Return);
            });
            press(Qt::Key_Return);
            QCOMPARE(f.edtEmp->text(), QStringLiteral("曾伟"));

            QVERIFY(tabTo(f.strGrid) > 0);
            // Up to three Right presses bring the current cell from wherever Tab landed in the
            // grid to the code column.
            for (int i = 0; i < 3 && f.strGrid->currentColumn() != ColCode; ++i)
                press(Qt::Key_Right);
            QCOMPARE(f.strGrid->currentColumn(), int(ColCode));
            const struct { const char *code, *qty; } lines[] = {{"G1", "5"}, {"G2", "2"}, {"G3", "10"}};
            for (int r = 0; r < 3; ++r) {
                QCOMPARE(f.strGrid->currentRow(), r);
                typeKeys(QLatin1String(lines[r].code));
                press(Qt::Key_Return);
                QCOMPARE(f.strGrid->currentColumn(), int(ColQty));
                // Ctrl+A selects whatever the quantity cell holds, so the typed digits replace it.
                QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
                typeKeys(QLatin1String(lines[r].qty));
                // The fifth Return lands on the next row, which the row check at the top of the
                // loop relies on.
                for (int i = 0; i < 5; ++i) // price, rate, price after discount, note, next row
                    press(Qt::Key_Return);
            }
            QCOMPARE(f.edtSumMoney->text(), QStringLiteral("110.50"));

            // Tab leaves the grid for the discount, then the money received.
            QCOMPARE(tabTo(f.edtYhMoney), 1);
            press(Qt::Key_A, Qt::ControlModifier);
            typeText(focused(), QStringLiteral("0.5"));
            QCOMPARE(tabTo(f.edtGetedMoney), 1);
            press(Qt::Key_A, Qt::ControlModifier);
            typeText(focused(), QStringLiteral("50"));
            // The expectations are queued in order: F2 saves and raises the approval question,
            // which is answered yes, and the confirmation follows.
            p.expect(Prompter::Ask, QStringLiteral("单据保存成功，审核后单据正式生效，是否审核？"), true)
                .expect(Prompter::Info, QStringLiteral("单据信息已审核入账成功。"));
            press(Qt::Key_F2);
            QVERIFY(p.done());
            // After saving, the focus goes to 新增. The bill code is read before Esc closes the
            // form.
            QCOMPARE(focused(), f.btnAdd);
            billCode = f.edtCode->text().trimmed();
            press(Qt::Key_Escape);
        });
        f.AddRecord();
        QVERIFY(p.done());
    }
    QVERIFY(!billCode.isEmpty());
    // The amount due (YSMONEY) is 110.5 − 0.5 = 110, of which 50 has been received.
    QCOMPARE(text(QStringLiteral("SELECT CUSCODE || '/' || BILLMAN || '/' || BILLMONEY || '/' || YHMONEY || '/' || YSMONEY || '/' "
                                 "|| GETEDMONEY || '/' || IIF(ISSH, 'Y', 'N') FROM BUSBILL WHERE BILLCODE = '%1'").arg(billCode)),
             QStringLiteral("K9/曾伟/110.5000/0.5000/110.0000/50.0000/Y"));
    // Ordering by SH lists the lines in the order they were entered.
    QCOMPARE(text(QStringLiteral("SELECT LIST(SPCODE || ':' || CAST(SPQTY AS INTEGER), ',') FROM "
                                 "(SELECT SPCODE, SPQTY FROM BUSBILL_2 WHERE BILLCODE = '%1' ORDER BY SH)").arg(billCode)),
             QStringLiteral("G1:5,G2:2,G3:10"));

    // A receipt of the rest of that bill.
    {
        TfrmSXSKBill f;
        WhenModal<TfrmSXSKBill>([&](TfrmSXSKBill *) {
            QVERIFY(tabTo(f.edtCustom) > 0 || focused() == f.edtCustom);
            WhenModal<TfrmSelectCustom>([&](TfrmSelectCustom *s) {
                typeText(s->edtSearch, QStringLiteral("K9"));
                press(Qt::Key_Return);
                press(Qt::Key_Return);
            });
            press(Qt::Key_Return);
            QCOMPARE(f.edtCustom->text(), QStringLiteral("K9)王五建材"));
            if (focused() != f.edtBusBillCode)
                QVERIFY(tabTo(f.edtBusBillCode) > 0);
            // Return takes the bill the picker offers, which is checked below to be the delivery
            // bill.
            WhenModal<TfrmSelectBill>([&](TfrmSelectBill *) { press(Qt::Key_Return); });
            press(Qt::Key_Return);
            QCOMPARE(f.edtBusBillCode->text(), billCode);
            if (focused() != f.edtMoney)
                QVERIFY(tabTo(f.edtMoney) > 0);
            QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
            // 60 is the rest of the bill: 110 due minus the 50 already received.
            typeText(focused(), QStringLiteral("60"));
            QVERIFY(tabTo(f.edtEmp) > 0);
            WhenModal<TfrmSelectEmp>([&](TfrmSelectEmp *) {
                // "曾" is typed into the focused search box; the first Return searches and the
                // second chooses.
                typeText(focused(), QStringLiteral("曾"));
                press(Qt::Key_Return);
                press(Qt::Key_Return);
            });
            press(Qt::Key_Return);
            QCOMPARE(f.edtEmp->text(), QStringLiteral("曾伟"));
            QVERIFY(tabTo(f.btnSave) > 0);
            // Saving from the 保存 button stores a draft first, so the question differs from the
            // bill's. It is answered yes, and the confirmation follows.
            p.expect(Prompter::Ask, QStringLiteral("单据信息已成功存入草稿，审核后单据正式生效，是否审核？"), true)
                .expect(Prompter::Info, QStringLiteral("单据信息已审核入账成功。"));
            press(Qt::Key_Return);
            QVERIFY(p.done());
            press(Qt::Key_Escape);
        });
        f.AddRecord();
        QVERIFY(p.done());
    }
    // 50 + 60 makes 110 received, which covers the 110 due, so ISOVER must be set.
    QCOMPARE(text(QStringLiteral("SELECT GETEDMONEY || '/' || IIF(ISOVER, 'Y', 'N') FROM BUSBILL WHERE BILLCODE = '%1'").arg(billCode)),
             QStringLiteral("110.0000/Y"));

    // A report page: the start of the period a year back with Down, then "生成报表".
    {
        TfrmSXCHDetail page;
        page.show();
        // The report page is not modal and has no WhenModal, so it is made the active window by
        // hand, letting focused() find its controls.
        QApplication::setActiveWindow(&page);
        page.dDate1->setFocus();
        const QDate before = page.dDate1->date();
        QTest::keyClick(page.dDate1, Qt::Key_Down);
        QCOMPARE(page.dDate1->date(), before.addYears(-1));
        QVERIFY(tabTo(page.btnCount) > 0);
        QTest::keyClick(page.btnCount, Qt::Key_Return);
        QVERIFY(p.done());
        // This independent count covers only the bill lines dated inside the chosen period: the
        // delivery bill's three lines. The report must show exactly that many rows.
        const int lines = Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2 l JOIN BUSBILL b ON b.BILLCODE = l.BILLCODE "
                                                "WHERE b.DDATE BETWEEN '%1' AND '%2'")
                                     .arg(page.dDate1->date().toString(Qt::ISODate), page.dDate2->date().toString(Qt::ISODate)))
                              .toInt();
        QCOMPARE(lines, 3);
        QCOMPARE(page.Query()->recordCount(), lines);
    }
}

LANHE_TEST_CLASS(TestWalk)
#include "tst_walk.moc"
