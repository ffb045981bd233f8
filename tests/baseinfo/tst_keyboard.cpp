/*
 * Drives the base-info input forms with key presses only. One slot opens the goods, customer and
 * employee pages in turn, presses Return in each box until the save button has focus, compares the
 * boxes visited with an expected order and then checks the two input codes of the saved row. The
 * other slot works the class box: it opens the class picker from the box, adds and picks a class
 * there, and checks that a new record starts with the class chosen in the page's tree. Each modal
 * form is handled by a WhenModal callback set up before the key or click that opens it, and
 * ScriptedPrompter answers message boxes in the order they are expected.
 */
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "baseinfo/UnitZlCustom.h"
#include "baseinfo/UnitZlEmployee.h"
#include "baseinfo/UnitZlSp.h"
#include "db/UnitDm.h"
#include "forms/UnitBaseBaseInfoInput.h"
#include "forms/UnitClassSelect.h"
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include "TestMain.h"

// A keyboard user fills the input forms with Enter alone.
class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void enterWalksThroughInputForms();
    void classBoxFromTheKeyboard();
};

void TestKeyboard::enterWalksThroughInputForms()
{
    // Describes one form to walk: the list page that opens it, its class and record tables, the
    // name column used in the final query, whether codes are generated, and the expected Enter
    // order.
    struct Form
    {
        const char *what;
        std::function<QWidget *()> page;
        QString classTable, table, nameColumn;
        bool autoCode;
        QStringList order; // the boxes Enter visits, from the first one to "保存"
    };
    const Form forms[] = {
        {"goods, code typed", [] { return new TfrmZlSp; }, QStringLiteral("ZLSPCLASS"), QStringLiteral("ZLSPINFO"),
         QStringLiteral("SPNAME"), false,
         {"edtCode", "edtName", "edtSn", "cbbCls", "cbbState", "edtKG", "edtPinPai", "edtColor", "edtDW", "edtInPrice",
          "edtOutPrice", "edtOutPrice2", "edtOutPrice3", "edtRemark", "edtIMCode", "btnAutoCode"}},
        {"customers, automatic code", [] { return new TfrmZlCustom; }, QStringLiteral("ZLCUSTOMCLASS"),
         QStringLiteral("ZLCUSTOM"), QStringLiteral("CUSNAME"), true,
         {"edtName", "cbbState", "edtClass", "cbbPrice", "edtMan", "edtPhone", "edtFax", "edtEmail", "edtAddr", "edtUrl",
          "edtBank", "edtAcc", "edtTax", "edtRemark", "edtCredit", "edtIMCode", "btnAutoCode"}},
        {"employees, automatic code", [] { return new TfrmZlEmployee; }, QStringLiteral("ZLEMPLOYEECLASS"),
         QStringLiteral("ZLEMPLOYEE"), QStringLiteral("EMPNAME"), true,
         {"edtName", "cbbSex", "cbbState", "edtClass", "dDate", "edtPhone", "edtAddr", "mmNote", "btnDefault",
          "edtIMCode", "btnAutoCode"}},
    };
    for (const Form &form : forms) {
        // Each form gets a fresh home and database, so the single-row count at the end sees only
        // the record saved in this pass.
        TempHome home;
        auto d = OpenBaseDm();
        // With automatic codes the code box is not in the Enter order, which is why the customer
        // and employee orders start at edtName while the goods order starts at edtCode.
        d->vars.AutoSpCode = d->vars.AutoCusCode = d->vars.AutoEmpCode = form.autoCode ? 1 : 0;
        const int cls = AddClass(form.classTable, QStringLiteral("一类"));
        ScriptedPrompter p;
        std::unique_ptr<QWidget> page(form.page());
        page->show();
        WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
            // The class box is filled by its picker, not by typing.
            for (auto *box : f->findChildren<QLineEdit *>())
                if (box->objectName() == QLatin1String("cbbCls") || box->objectName() == QLatin1String("edtClass"))
                    box->setText(QStringLiteral("%1)一类").arg(cls));
            QStringList visited;
            // The cap of 40 steps ends a focus cycle that never reaches the save button, so the
            // order comparison fails instead of the test hanging.
            for (QWidget *w = f->focusWidget(); w && w != f->btnSave && visited.size() < 40; w = f->focusWidget()) {
                visited << w->objectName();
                if (w->objectName() == QLatin1String("edtCode"))
                    QTest::keyClicks(w, QStringLiteral("A1"));
                if (w->objectName() == QLatin1String("edtName")) {
                    // Sends all four characters as one key event with key code 0, the way an input
                    // method commits text, rather than as separate key presses.
                    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("长沙回车"));
                    QApplication::sendEvent(w, &typed);
                }
                QTest::keyClick(w, Qt::Key_Return);
            }
            QCOMPARE(visited, form.order);
            p.expect(Prompter::Info, QStringLiteral("保存成功，可继续录入下笔记录。"));
            // Return on the focused save button saves. The info message says the form stays open
            // for another record, and focus must come back to the first box of the order.
            QTest::keyClick(f->btnSave, Qt::Key_Return);
            QVERIFY(p.done());
            QCOMPARE(f->focusWidget()->objectName(), form.order.first()); // ready for the next record
        });
        page->findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->click();
        QVERIFY2(p.done(), form.what);
        // For 长沙回车 the character code is ZSHC, while the phrase code reads 长沙 as a place and gives
        // CSHC; because the two differ, IMCODE2 holds the second one.
        QVERIFY2(Count(QStringLiteral("%1 WHERE %2 = '长沙回车' AND IMCODE = 'ZSHC' AND IMCODE2 = 'CSHC'").arg(form.table, form.nameColumn)) == 1, form.what);
    }
}

#include "tst_keyboard.moc"
// The class box: empty while there is no class, Enter opens its picker (where a class can be
// added and chosen) and goes on; a new record starts with the class selected in the list's tree.
void TestKeyboard::classBoxFromTheKeyboard()
{
    TempHome home;
    auto d = OpenBaseDm();
    d->vars.AutoSpCode = 1;
    ScriptedPrompter p;
    TfrmZlSp page;
    page.show();
    WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
        auto *box = f->findChild<QLineEdit *>(QStringLiteral("cbbCls"));
        // The fresh database has no goods class yet, so the box starts empty.
        QVERIFY(box->text().isEmpty());
        box->setFocus();
        // The picker opened from a key press of the form: its keys go to its own focus.
        WhenModal<TfrmClassSelect>([&](TfrmClassSelect *c) {
            // The picker opens with its tree focused. Return on the sub-add button asks for a
            // name, and Down then Return in the tree picks the new class.
            QCOMPARE(c->focusWidget(), c->TreeView1);
            c->btnSubAdd->setFocus();
            p.expectInput(QStringLiteral("请输入该分类下的不同名称分类："), QStringLiteral("五金"));
            QTest::keyClick(c->focusWidget(), Qt::Key_Return);
            QVERIFY(p.done());
            c->TreeView1->setFocus();
            QTest::keyClick(c->TreeView1, Qt::Key_Down);
            QTest::keyClick(c->TreeView1, Qt::Key_Return);
        });
        // The Return goes to the focused class box, which opens the picker set up just above.
        keyToFocus(Qt::Key_Return);
        const int id = Scalar(QStringLiteral("SELECT ID FROM ZLSPCLASS WHERE CLASSNAME = '五金'")).toInt();
        // The box shows the new class as "id)五金", with the id read back from ZLSPCLASS, and focus
        // has moved on to the state box.
        QCOMPARE(box->text(), QStringLiteral("%1)五金").arg(id));
        QCOMPARE(f->focusWidget()->objectName(), QStringLiteral("cbbState"));
        // F4 opens the picker on the box's class; Esc leaves the box as it was.
        box->setFocus();
        WhenModal<TfrmClassSelect>([&](TfrmClassSelect *c) {
            QCOMPARE(c->TreeView1->currentItem()->text(0), QStringLiteral("五金"));
            QTest::keyClick(c->focusWidget(), Qt::Key_Escape);
        });
        keyToFocus(Qt::Key_F4);
        QCOMPARE(box->text(), QStringLiteral("%1)五金").arg(id));
        p.expectChoice(QStringLiteral("资料已修改，是否保存？"), 1); // closed unsaved
    });
    // The add button is focused and pressed with Return rather than clicked, so this form is also
    // opened from a key press.
    page.findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->setFocus();
    QTest::keyClick(page.findChild<QAbstractButton *>(QStringLiteral("btnAdd")), Qt::Key_Return);
    QVERIFY(p.done());

    // The class selected in the list's tree comes first.
    const int second = AddClass(QStringLiteral("ZLSPCLASS"), QStringLiteral("二类"));
    page.N16->trigger(); // reload the tree
    // The item is found by its text wherever it sits in the tree and made current.
    for (QTreeWidgetItemIterator it(page.tvClass); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("二类"))
            page.tvClass->setCurrentItem(*it);
    QString preset;
    // This callback only records the preset class text; the comparison runs after the form has
    // gone.
    WhenModal<TfrmBaseBaseInfoInput>([&](TfrmBaseBaseInfoInput *f) {
        preset = f->findChild<QLineEdit *>(QStringLiteral("cbbCls"))->text();
    });
    page.findChild<QAbstractButton *>(QStringLiteral("btnAdd"))->setFocus();
    QTest::keyClick(page.findChild<QAbstractButton *>(QStringLiteral("btnAdd")), Qt::Key_Return);
    QCOMPARE(preset, QStringLiteral("%1)二类").arg(second));
}

LANHE_TEST_CLASS(TestKeyboard)
