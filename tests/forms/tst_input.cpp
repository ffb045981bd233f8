/*
 * Tests the base input form through TestEditSp, a goods form with an automatic-code box, a name, a
 * class shown as text, a state, a date, a generated pinyin code and a note. Saves go through
 * PostRecord into the goods dataset. The tests press the form's buttons while a ScriptedPrompter
 * expects each message in turn. Each prompt is declared before the action that raises it, and
 * done() confirms every expected prompt came. Further tests run the class-tree helpers and the
 * class-select dialog against ZLSPCLASS, checking both the tree and the rows that result.
 */
#include "FormsTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "baseinfo/InputCode.h"
#include "forms/ClassTree.h"
#include "forms/DbGrid.h"
#include "forms/FormRoutines.h"
#include "forms/UnitBaseBaseInfoInput.h"
#include "forms/UnitClassSelect.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// An input form built the way the goods form is: its boxes, its check and its two writes.
class TestEditSp : public TfrmBaseBaseInfoInput
{
public:
    // Only inputs given a field name are tied to a column. Their labels get the object name lb
    // plus that field, which ApplyListCaptions relies on. State, date and note are shown but never
    // written by fill.
    TestEditSp()
    {
        setObjectName(QStringLiteral("frmEditSp"));
        AddAutoCodeBox(QStringLiteral("自动编码"));
        edtName = new QLineEdit;
        AddInput(QStringLiteral("商品名称"), edtName, QStringLiteral("SPNAME"));
        cbbCls = new QLineEdit;
        cbbCls->setReadOnly(true);
        MarkPickerEdit(cbbCls);
        AddInput(QStringLiteral("所属类别"), cbbCls, QStringLiteral("CLASSID"));
        cbbState = new QComboBox;
        cbbState->addItems({QStringLiteral("停用"), QStringLiteral("启用")});
        AddInput(QStringLiteral("使用状态 "), cbbState);
        dDate = new QDateEdit;
        AddInput(QStringLiteral("日期"), dDate);
        edtIMCode = new QLineEdit;
        edtIMCode->setReadOnly(true);
        AddInput(QStringLiteral("拼音简码"), edtIMCode, QStringLiteral("IMCODE"));
        mmNote = new QPlainTextEdit;
        AddInput(QStringLiteral("备注"), mmNote, QString(), 2);
        // The pinyin code follows every change to the name; for example 银行存款 yields YHCK.
        connect(edtName, &QLineEdit::textChanged, this, [this](const QString &t) { edtIMCode->setText(GetIMCode(t)); });
    }
    void AddRecord() override
    {
        TfrmBaseBaseInfoInput::AddRecord();
        // With AutoSpCode 1 this fills the code box with the next code (S00001 on an empty table)
        // and disables it. With 0 it leaves the box empty and editable.
        PrepareAutoCode(edtName);
    }
    bool CheckInput() override
    {
        // A name that is blank after trimming is refused before any database write. The form stays
        // as it was, with focus on the name.
        if (edtName->text().trimmed().isEmpty()) {
            ShowWarnMsg(QStringLiteral("商品名称不能为空。"));
            edtName->setFocus();
            return false;
        }
        return true;
    }
    // Only the insert path writes SPCODE, so an edit never changes the key it was opened on.
    bool InsertRecord() override { return PostRecord(dm->fdSpInfo, true, [this](Dataset &ds) { fill(ds, true); }); }
    bool UpdateRecord() override { return PostRecord(dm->fdSpInfo, false, [this](Dataset &ds) { fill(ds, false); }); }
    void fill(Dataset &ds, bool adding)
    {
        if (adding)
            ds.setValue(QStringLiteral("SPCODE"), CodeToStore());
        ds.setValue(QStringLiteral("SPNAME"), edtName->text().trimmed());
        // ClassIdOfText reads the id in front of the ")" in the picker's text, so "3)饮料" is stored
        // as CLASSID 3.
        ds.setValue(QStringLiteral("CLASSID"), ClassIdOfText(cbbCls->text()));
        ds.setValue(QStringLiteral("IMCODE"), edtIMCode->text());
    }
    QLineEdit *edtName, *cbbCls, *edtIMCode;
    QComboBox *cbbState;
    QDateEdit *dDate;
    QPlainTextEdit *mmNote;
};

// Uses the same zero-padded code format as InsertGoods, so codeOf(1) is S00001.
QString codeOf(int n) { return QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0')); }
}

class TestInputForms : public QObject
{
    Q_OBJECT
private slots:
    void addOneAfterAnother();
    void refusalsKeepTheForm();
    void editAndView();
    void classTreeEditing();
    void classPicker();
};

void TestInputForms::addOneAfterAnother()
{
    TempHome home;
    auto d = OpenTestDm();
    // Turns automatic codes on for this form.
    d->vars.AutoSpCode = 1;
    // PostRecord can write only once the dataset knows its table and key.
    d->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    d->fdSpInfo->open();
    ScriptedPrompter p;
    TestEditSp f;
    f.AddRecord();
    QCOMPARE(f.windowTitle(), QStringLiteral("新增记录"));
    QCOMPARE(f.edtCode->text(), codeOf(1));
    QVERIFY(!f.edtCode->isEnabled());
    QVERIFY(f.btnAutoCode->isChecked());
    QVERIFY(!f.btnAdd->isEnabled());
    f.edtName->setText(QStringLiteral("银行存款"));
    f.cbbCls->setText(QStringLiteral("3)饮料"));
    f.cbbState->setCurrentIndex(0);
    f.dDate->setDate(QDate(2020, 1, 1));
    f.mmNote->setPlainText(QStringLiteral("备注"));
    // The prompt is declared before the click, and the prompter checks its kind and text when it
    // appears.
    p.expect(Prompter::Info, QStringLiteral("保存成功，可继续录入下笔记录。"));
    f.btnSave->click();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME || '/' || IMCODE || '/' || CLASSID FROM ZLSPINFO WHERE SPCODE='S00001'")).toString(),
             QStringLiteral("银行存款/YHCK/3"));
    // The open list dataset takes the new row without a reload.
    QCOMPARE(d->fdSpInfo->recordCount(), 1); // the list shows the row at once

    // The next record: a new code, the name, code and remark emptied, the picked values kept.
    QCOMPARE(f.edtCode->text(), codeOf(2));
    QVERIFY(f.edtName->text().isEmpty());
    QVERIFY(f.edtIMCode->text().isEmpty());
    QVERIFY(f.mmNote->toPlainText().isEmpty());
    QCOMPARE(f.dDate->date(), QDate::currentDate());
    QCOMPARE(f.cbbCls->text(), QStringLiteral("3)饮料"));
    QCOMPARE(f.cbbState->currentIndex(), 0);
    QVERIFY(!f.btnAdd->isEnabled());
    QVERIFY(f.btnSave->isEnabled());
    f.edtName->setText(QStringLiteral("中国"));
    p.expect(Prompter::Info, QStringLiteral("保存成功，可继续录入下笔记录。"));
    f.btnSave->click();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT IMCODE FROM ZLSPINFO WHERE SPCODE='S00002'")).toString(), QStringLiteral("ZG"));
    QCOMPARE(f.edtCode->text(), codeOf(3));

    // Switching automatic codes off stores the setting and frees the code box.
    f.btnAutoCode->click();
    QCOMPARE(d->vars.AutoSpCode, 0);
    QCOMPARE(SysIni().readInteger(QStringLiteral("SysSet"), QStringLiteral("AutoSpCode"), 1), 0);
    QVERIFY(f.edtCode->isEnabled());
    QVERIFY(f.edtCode->text().isEmpty());
    // With automatic codes off, a new record leaves the code for the user to type.
    f.btnAddClick();
    QVERIFY(f.edtCode->text().isEmpty());
}

void TestInputForms::refusalsKeepTheForm()
{
    TempHome home;
    auto d = OpenTestDm();
    d->vars.AutoSpCode = 0;
    // S00001 already exists, so typing it again below sets up a duplicate key.
    InsertGoods(1);
    d->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    d->fdSpInfo->open();
    ScriptedPrompter p;
    TestEditSp f;
    f.AddRecord();
    QVERIFY(f.edtCode->isEnabled());
    QVERIFY(f.edtCode->text().isEmpty());
    f.edtCode->setText(codeOf(1));
    p.expect(Prompter::Warn, QStringLiteral("商品名称不能为空。"));
    f.btnSave->click();
    QVERIFY(p.done());
    // The database refuses a second S00001: the row is cancelled and the form keeps its inputs.
    f.edtName->setText(QStringLiteral("扳手"));
    // Only the prefix is matched, because the rest of the text carries the database's own error.
    p.expectStart(Prompter::Warn, QStringLiteral("提示："));
    f.btnSave->click();
    QVERIFY(p.done());
    QCOMPARE(f.edtName->text(), QStringLiteral("扳手"));
    QCOMPARE(f.edtCode->text(), codeOf(1));
    // After the refused insert the form is still adding, the dataset is back in Browse with its
    // one row, and the table is unchanged.
    QCOMPARE(f.FOpt, otAdd);
    QCOMPARE(d->fdSpInfo->state(), Dataset::Browse);
    QCOMPARE(d->fdSpInfo->recordCount(), 1);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(), 1);
}

void TestInputForms::editAndView()
{
    TempHome home;
    auto d = OpenTestDm();
    InsertGoods(2);
    d->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    d->fdSpInfo->setSql(QStringLiteral("SELECT * FROM ZLSPINFO ORDER BY SPCODE"));
    d->fdSpInfo->open();
    // Record 1 is S00002, and EditRecord with an empty string edits the dataset's current record.
    d->fdSpInfo->setRecNo(1);
    ScriptedPrompter p;
    {
        TestEditSp f;
        f.EditRecord(QString());
        QCOMPARE(f.windowTitle(), QStringLiteral("修改记录"));
        QCOMPARE(f.FOpt, otEdit);
        f.edtName->setText(QStringLiteral("新名称"));
        p.expect(Prompter::Info, QStringLiteral("保存成功，即将关闭该窗口。"));
        f.btnSave->click();
        QVERIFY(p.done());
        // A save while editing closes the dialog as Accepted, unlike a save while adding.
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO WHERE SPCODE='S00002'")).toString(), QStringLiteral("新名称"));
        QCOMPARE(d->fdSpInfo->fieldByName(QStringLiteral("SPNAME")).asString(), QStringLiteral("新名称"));
    }
    // The labels follow the list's captions; a column without one keeps the label.
    DbGrid listGrid;
    listGrid.setDataset(d->fdSpInfo);
    listGrid.datasetModel()->setCaption(QStringLiteral("SPNAME"), QStringLiteral("品名"));
    TestEditSp v;
    // Labels take the list grid's column captions where one is set. CLASSID has none here, so its
    // label keeps its own text.
    v.ApplyListCaptions(&listGrid);
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("lbSPNAME"))->text(), QStringLiteral("品名"));
    QCOMPARE(v.findChild<QLabel *>(QStringLiteral("lbCLASSID"))->text(), QStringLiteral("所属类别"));
    v.ViewRecord(QString());
    QCOMPARE(v.windowTitle(), QStringLiteral("查看记录"));
    // Viewing disables every input and action except Close. The class name goes into the failure
    // message.
    for (QWidget *w : QList<QWidget *>{v.edtCode, v.edtName, v.cbbCls, v.cbbState, v.dDate, v.mmNote, v.btnSave, v.btnAdd, v.btnAutoCode, v.lbCode})
        QVERIFY2(!w->isEnabled(), qPrintable(w->metaObject()->className()));
    QVERIFY(v.btnClose->isEnabled());
    v.edtName->setText(QStringLiteral("不应保存"));
    p.expect(Prompter::Error, QStringLiteral("保存失败，不是新增或修改状态。"));
    // btnSaveClick is called directly because the disabled button cannot be clicked. With neither
    // add nor edit mode active, the save is refused with an error.
    v.btnSaveClick();
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO WHERE SPCODE='S00002'")).toString(), QStringLiteral("新名称"));
}

void TestInputForms::classTreeEditing()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString T = QStringLiteral("ZlSpClass"), D = QStringLiteral("ZlSpInfo");
    const QString prompt = QStringLiteral("请输入该分类下的不同名称分类：");
    ScriptedPrompter p;
    QTreeWidget tree;
    // Finds the first item with exactly this text anywhere in the tree, and gives null when there
    // is none.
    auto node = [&tree](const QString &text) { return tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0); };
    auto select = [&tree](QTreeWidgetItem *n) { tree.setCurrentItem(n); };
    auto idOf = [](const QString &name) {
        return Scalar(QStringLiteral("SELECT ID FROM ZLSPCLASS WHERE CLASSNAME='%1'").arg(name)).toInt();
    };

    LoadClassTree(T, &tree);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("所有类别"));
    QCOMPARE(tree.topLevelItem(0)->childCount(), 0);
    QCOMPARE(tree.currentItem(), tree.topLevelItem(0));

    // With only the root selected there is no level beside it, so a same-level add is refused.
    p.expect(Prompter::Notice, QStringLiteral("当前选中的已经是项级分类。。。请新增该项的下级分类"));
    AddSameLevelClass(T, &tree);
    p.expectInput(prompt, QStringLiteral("饮料"));
    // The first class of an empty tree is added under the root.
    AddSubClass(T, &tree); // the first class of an empty tree
    p.expectInput(prompt, QStringLiteral("   "));
    // An input that is blank after trimming adds nothing, which the count of 1 below confirms.
    AddSubClass(T, &tree); // blank: nothing
    QVERIFY(p.done());
    LoadClassTree(T, &tree);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPCLASS")).toInt(), 1);
    select(node(QStringLiteral("饮料")));
    p.expectInput(prompt, QStringLiteral("果汁"));
    AddSubClass(T, &tree);
    LoadClassTree(T, &tree);
    select(node(QStringLiteral("果汁")));
    // The name holds a single quote, to check that it is stored and found again. Added beside 果汁,
    // it lands under 饮料.
    p.expectInput(prompt, QStringLiteral("O'Brien"));
    AddSameLevelClass(T, &tree);
    select(node(QStringLiteral("饮料")));
    p.expectInput(prompt, QStringLiteral("文具"));
    // Added beside 饮料, 文具 becomes a child of the root.
    AddSameLevelClass(T, &tree);
    QVERIFY(p.done());
    LoadClassTree(T, &tree);
    QCOMPARE(node(QStringLiteral("O'Brien"))->parent(), node(QStringLiteral("饮料")));
    QCOMPARE(node(QStringLiteral("文具"))->parent(), tree.topLevelItem(0));
    QCOMPARE(Scalar(QStringLiteral("SELECT PARENTID FROM ZLSPCLASS WHERE CLASSNAME='果汁'")).toInt(), idOf(QStringLiteral("饮料")));

    // Nothing selected.
    tree.clearSelection();
    p.expect(Prompter::Notice, QStringLiteral("请选中一个分类再执行操作。"));
    AddSubClass(T, &tree);
    p.expect(Prompter::Notice, QStringLiteral("请选择一个要修改的分类"));
    RenameClass(T, &tree);
    p.expect(Prompter::Notice, QStringLiteral("请选中一个待删除的分类。"));
    DeleteClass(T, D, &tree);
    QVERIFY(p.done());

    // Renaming: the root refused, the same name (with blanks) silently ignored.
    select(tree.topLevelItem(0));
    p.expect(Prompter::Notice, QStringLiteral("顶级分类，不能再修改。。。"));
    RenameClass(T, &tree);
    select(node(QStringLiteral("饮料")));
    // A name that equals the current one after trimming is dropped without a message, since only
    // the input prompt is expected.
    p.expectInput(QStringLiteral("请输入新的分类名称："), QStringLiteral("  饮料 "));
    RenameClass(T, &tree);
    p.expectInput(QStringLiteral("请输入新的分类名称："), QStringLiteral("酒水"));
    p.expect(Prompter::Notice, QStringLiteral("修改成功"));
    RenameClass(T, &tree);
    QVERIFY(p.done());
    LoadClassTree(T, &tree);
    QVERIFY(node(QStringLiteral("酒水")));

    // Deleting: refused for the root, a class with sub-classes and a class in use.
    InsertGoods(1, {}, idOf(QStringLiteral("果汁")));
    select(tree.topLevelItem(0));
    p.expect(Prompter::Notice, QStringLiteral("顶级分类不能再删除。"));
    DeleteClass(T, D, &tree);
    select(node(QStringLiteral("酒水")));
    p.expect(Prompter::Notice, QStringLiteral("删除失败：该分类下已含有子类，请删除该分类下的子类后再删除该类。"));
    DeleteClass(T, D, &tree);
    select(node(QStringLiteral("果汁")));
    p.expect(Prompter::Notice, QStringLiteral("该分类下有资料不能删除。"));
    DeleteClass(T, D, &tree);
    select(node(QStringLiteral("O'Brien")));
    p.expect(Prompter::Notice, QStringLiteral("删除成功。"));
    DeleteClass(T, D, &tree);
    QVERIFY(p.done());
    // Deleting O'Brien leaves 酒水, 果汁 and 文具.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPCLASS")).toInt(), 3);

    // A class whose parent is missing: the error, the tree filled up to that row.
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (999, '孤儿')"));
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (0, '其后')"));
    p.expectStart(Prompter::Error, QStringLiteral("类别“孤儿”"));
    // Loading stops with an error that names the orphan. Classes read before it stay in the tree,
    // 其后 after it is not added, and fdCommon is left closed.
    LoadClassTree(T, &tree);
    QVERIFY(p.done());
    QVERIFY(node(QStringLiteral("果汁")));
    QVERIFY(!node(QStringLiteral("其后")));
    QVERIFY(!d->fdCommon->isOpen());
}

void TestInputForms::classPicker()
{
    TempHome home;
    auto d = OpenTestDm();
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (0, '饮料')"));
    ScriptedPrompter p;
    {
        TfrmClassSelect dlg;
        // The tree opens with the root current, so the first Yes is refused.
        dlg.Load(QStringLiteral("ZlSpClass"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("选择"));
        p.expect(Prompter::Notice, QStringLiteral("最顶级类别为系统默认，不能选择。"));
        dlg.btnYes->click();
        dlg.TreeView1->clearSelection();
        p.expect(Prompter::Notice, QStringLiteral("还没有选中类别，请点击列表中选中一个类别再点此按钮。"));
        dlg.btnYes->click();
        QVERIFY(p.done());
        QVERIFY(dlg.GetClass().isEmpty());
        // Deleting asks first; "否" keeps the class.
        dlg.TreeView1->setCurrentItem(dlg.TreeView1->topLevelItem(0)->child(0));
        // The third argument answers the question with "否", so nothing is deleted.
        p.expect(Prompter::Ask, QStringLiteral("是否删除当前选中的类别？"), false);
        dlg.btnNo->click();
        QVERIFY(p.done());
        QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPCLASS")).toInt(), 1);
        dlg.TreeView1->setCurrentItem(dlg.TreeView1->topLevelItem(0)->child(0));
        // A double-click accepts the dialog, and GetClass returns "<id>)<name>", the form that
        // ClassIdOfText reads back.
        emit dlg.TreeView1->itemDoubleClicked(dlg.TreeView1->currentItem(), 0);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const int id = Scalar(QStringLiteral("SELECT ID FROM ZLSPCLASS")).toInt();
        QCOMPARE(dlg.GetClass(), QStringLiteral("%1)饮料").arg(id));
        QCOMPARE(ClassIdOfText(dlg.GetClass()), id);
    }
    // Closed with the window's button: no class.
    TfrmClassSelect dlg;
    // The queued close runs inside ShowMe's wait, so the dialog closes through the window path and
    // the test does not block.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.close(); });
    dlg.ShowMe(QStringLiteral("ZlSpClass"));
    QVERIFY(dlg.GetClass().isEmpty());
}

LANHE_TEST_CLASS(TestInputForms)
#include "tst_input.moc"
