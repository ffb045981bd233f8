/*
 * Exercises the account-set initialisation dialog through real clicks and keys, with a scripted
 * prompter answering its questions and checking its messages. Each test opens the test data module
 * in a temporary home, fills every listed table with related rows, and compares row counts before
 * and after. The checks cover three things: each preset empties exactly its tables after one
 * 初始化前_*.fbz safety backup; a refused combination, a failing delete or a failed backup leaves
 * every count unchanged; and forced writes are on again afterwards, even after a stopped run.
 */
#include "BackupTestSupport.h"
#include "TestSupport.h"
#include "admin/UnitInitSys.h"
#include "core/AppGlobals.h"
#include "db/AccountBackup.h"
#include "db/AccountInit.h"
#include "db/AccountSets.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include "TestMain.h"

namespace {
// The confirmation every run goes through; refusal warnings and failure messages are expected only
// after it.
const QString Ask = QStringLiteral("是否真的要执行此操作，数据将不能再恢复，继续吗？");
// The ten tables shown in the dialog's list, in the order the tests rely on: ZLTYPE first,
// ZLEMPLOYEECLASS second.
const QStringList AllTables = {QStringLiteral("ZLTYPE"), QStringLiteral("ZLEMPLOYEECLASS"), QStringLiteral("ZLEMPLOYEE"),
                               QStringLiteral("ZLCUSTOMCLASS"), QStringLiteral("ZLCUSTOM"), QStringLiteral("ZLSPCLASS"),
                               QStringLiteral("ZLSPINFO"), QStringLiteral("BUSBILL"), QStringLiteral("BUSBILL_2"),
                               QStringLiteral("SKFKBILL")};
// Tables the initialisation never empties.
const QStringList KeptTables = {QStringLiteral("ZLUSERINFO"), QStringLiteral("REPORTS"), QStringLiteral("ZLCOMPANY"),
                                QStringLiteral("ZLFUNMODULE")};

// The table name is inserted as-is into the statement, so callers pass only the fixed names above.
int rows(const QString &table) { return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }

// Rows in every table of the list, related as the program relates them.
void fill()
{
    // The rows point at one another through class ID 901, customer C1, goods S1 and bill code
    // XS.20260101-00001, so emptying a referenced table on its own would leave dangling rows;
    // refusedCombinations depends on these links existing.
    const QStringList sql = {
        "INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES ('个', 6)",
        "INSERT INTO ZLEMPLOYEECLASS (ID, CLASSNAME) VALUES (901, '销售部')",
        "INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, CLASSID) VALUES ('E1', '张三', 901)",
        "INSERT INTO ZLCUSTOMCLASS (ID, CLASSNAME) VALUES (901, '批发')",
        "INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, CLASSID) VALUES ('C1', 'O''Brien 商行', 901)",
        "INSERT INTO ZLSPCLASS (ID, CLASSNAME) VALUES (901, '饮料')",
        "INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID) VALUES ('S1', '可乐', 901)",
        "INSERT INTO BUSBILL (BILLCODE, DDATE, BILLTYPE, CUSCODE, BILLMAN, YSMONEY, GETEDMONEY, ISSH) "
        "VALUES ('XS.20260101-00001', '2026-01-01', 'XS', 'C1', '张三', 100, 40, TRUE)",
        "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPQTY, SPPRICE, SPMONEY) VALUES ('XS.20260101-00001', 1, 'S1', 10, 10, 100)",
        "INSERT INTO SKFKBILL (BILLCODE, BUSBILLCODE, UNITCODE, SKMAN, BILLMONEY, ISSH) "
        "VALUES ('SK.20260101-00001', 'XS.20260101-00001', 'C1', '张三', 40, TRUE)",
    };
    // Runs on the data module's shared connection, the same one rows() and the dialog read.
    for (const QString &s : sql)
        dm->fdCon->exec(s);
}

// A whole snapshot, so one QCOMPARE of two maps proves that no table of either list changed.
QMap<QString, int> counts()
{
    QMap<QString, int> m;
    for (const QString &t : AllTables + KeptTables)
        m[t] = rows(t);
    return m;
}

// n is 1-based to match the button names; only 1 to 4 are valid.
QRadioButton *preset(TfrmInitSys &f, int n)
{
    return QList<QRadioButton *>{f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4}[n - 1];
}

// Returns the status column (2) of the row whose name matches case-insensitively; "?" when the
// table is not listed, which fails any comparison against a real status.
QString status(TfrmInitSys &f, const QString &table)
{
    for (int i = 0; i < f.lstView->topLevelItemCount(); ++i)
        if (f.lstView->topLevelItem(i)->text(0).compare(table, Qt::CaseInsensitive) == 0)
            return f.lstView->topLevelItem(i)->text(2);
    return QStringLiteral("?");
}

// Sets every item, not just the listed ones, so the result is exactly the given ticks; names are
// compared upper-cased, so the list must hold upper-case names.
void tick(TfrmInitSys &f, const QStringList &tables)
{
    for (int i = 0; i < f.lstView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = f.lstView->topLevelItem(i);
        item->setCheckState(0, tables.contains(item->text(0).toUpper()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Clicks a radio button on its indicator (the blank part of a wide button takes no click).
void clickRadio(QRadioButton *r) { QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2)); }

// Only safety copies made by the initialisation match this pattern, not the restore copies.
QStringList safetyBackups() { return QDir(AccountBackup::BackupDir()).entryList({QStringLiteral("初始化前_*.fbz")}); }
}

class TestInitSys : public QObject
{
    Q_OBJECT
private slots:
    void presets_data();
    void presets();
    void refusedCombinations_data();
    void refusedCombinations();
    void failureOnSecondTableDeletesNothing();
    void failedSafetyBackupDeletesNothing();
    void advancedToggle();
    void stoppedWhileEmptyingOpensWithForcedWrites();
};

// Button 2 is not covered; buttons 1 and 4 are expected to empty the same ten tables.
void TestInitSys::presets_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("emptied");
    QTest::newRow("全选") << 1 << AllTables;
    QTest::newRow("清空业务数据，保留基础资料") << 3 << QStringList{"BUSBILL", "BUSBILL_2", "SKFKBILL"};
    QTest::newRow("清空系统所有数据") << 4 << AllTables;
}

// Each preset empties exactly its tables, after a safety backup; users, templates and company
// data stay.
void TestInitSys::presets()
{
    QFETCH(int, button);
    QFETCH(QStringList, emptied);
    TempHome home;
    auto d = OpenTestDm();
    fill();
    const QMap<QString, int> before = counts();
    // SALESUM is in neither list; it must hold rows here for the later check that it was emptied
    // to mean anything.
    QVERIFY(rows(QStringLiteral("SALESUM")) > 0);
    TfrmInitSys f;
    f.show();
    clickRadio(preset(f, button));
    ScriptedPrompter p;
    p.expect(Prompter::Ask, Ask, true);
    QTest::mouseClick(f.btnYes, Qt::LeftButton);
    QVERIFY(p.done());
    // Every untouched table must have started non-empty, otherwise an equal count would prove
    // nothing.
    for (const QString &t : AllTables + KeptTables) {
        if (emptied.contains(t)) {
            QCOMPARE(rows(t), 0);
            QCOMPARE(status(f, t), TfrmInitSys::Cleared);
        } else {
            QVERIFY2(before[t] > 0, qPrintable(t));
            QCOMPARE(rows(t), before[t]);
        }
    }
    // The kept sales totals go with the bills.
    QCOMPARE(rows(QStringLiteral("SALESUM")), 0);
    // A full bar shows the run went through every table rather than stopping early.
    QCOMPARE(f.ProgressBar1->value(), f.ProgressBar1->maximum());
    QCOMPARE(safetyBackups().size(), 1);
    // Forced writes, off while emptying, are on again.
    QCOMPARE(Scalar(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
}

void TestInitSys::refusedCombinations_data()
{
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QString>("warning");
    // Shared by every case that splits the bill, its lines and its receipts.
    const QString bills = QStringLiteral("销售送货单、送货单明细和收款单只能一起清空，请同时选中这三项。没有清除任何数据。");
    QTest::newRow("nothing ticked") << QStringList{} << QStringLiteral("至少要选中一个项目。");
    QTest::newRow("bills without lines") << QStringList{"BUSBILL", "SKFKBILL"} << bills;
    QTest::newRow("lines alone") << QStringList{"BUSBILL_2"} << bills;
    QTest::newRow("receipts alone") << QStringList{"SKFKBILL"} << bills;
    QTest::newRow("goods used by lines")
        << QStringList{"ZLSPINFO"} << QStringLiteral("清空商品资料表时必须同时选中“清销售送货单明细”，那里还有引用它的数据。没有清除任何数据。");
    QTest::newRow("goods classes without goods")
        << QStringList{"ZLSPCLASS", "BUSBILL", "BUSBILL_2", "SKFKBILL"}
        << QStringLiteral("清空商品类别表时必须同时选中“清空商品资料表”，那里还有引用它的数据。没有清除任何数据。");
    QTest::newRow("customers named by bills")
        << QStringList{"ZLCUSTOMCLASS", "ZLCUSTOM"}
        << QStringLiteral("清空往来单位表时必须同时选中“清空销售送货单”，那里还有引用它的数据。没有清除任何数据。");
    QTest::newRow("employee classes without employees")
        << QStringList{"ZLEMPLOYEECLASS"}
        << QStringLiteral("清空职员类别表时必须同时选中“清空职员信息表”，那里还有引用它的数据。没有清除任何数据。");
}

// A combination that would leave rows pointing at nothing is refused before anything happens:
// no backup, nothing deleted.
void TestInitSys::refusedCombinations()
{
    QFETCH(QStringList, ticked);
    QFETCH(QString, warning);
    TempHome home;
    auto d = OpenTestDm();
    fill();
    const QMap<QString, int> before = counts();
    TfrmInitSys f;
    f.show();
    // Opens the advanced list first, as a user would before ticking single tables.
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    tick(f, ticked);
    ScriptedPrompter p;
    // The warning comes after the yes, so validation runs only once the user has confirmed.
    p.expect(Prompter::Ask, Ask, true).expect(Prompter::Warn, warning);
    QTest::mouseClick(f.btnYes, Qt::LeftButton);
    QVERIFY(p.done());
    QCOMPARE(counts(), before);
    // Refusal happens before the safety backup, so no backup file exists either.
    QVERIFY(safetyBackups().isEmpty());
}

// The second table's deletion fails: the first is not emptied either, and the list says which
// one failed.
void TestInitSys::failureOnSecondTableDeletesNothing()
{
    TempHome home;
    auto d = OpenTestDm();
    fill();
    // The trigger makes any delete from ZLEMPLOYEECLASS raise; because it is the second table,
    // ZLTYPE would already be empty if the deletions were not undone together.
    dm->fdCon->exec(QStringLiteral("CREATE EXCEPTION E_KEEP '职员类别不能删除'"));
    dm->fdCon->exec(QStringLiteral("CREATE TRIGGER T_KEEP FOR ZLEMPLOYEECLASS BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"));
    const QMap<QString, int> before = counts();
    TfrmInitSys f;
    f.show();
    clickRadio(f.RadioButton1);
    ScriptedPrompter p;
    p.expect(Prompter::Ask, Ask, true).expectStart(Prompter::Error, QStringLiteral("清除失败，没有清除任何数据："));
    QTest::mouseClick(f.btnYes, Qt::LeftButton);
    QVERIFY(p.done());
    // The error text carries the database exception's own message.
    QVERIFY(p.seen().last().text.contains(QStringLiteral("职员类别不能删除")));
    QCOMPARE(counts(), before);
    QCOMPARE(status(f, QStringLiteral("ZLTYPE")), TfrmInitSys::NotCleared);
    // Mixed case here also checks that status() finds rows regardless of case.
    QCOMPARE(status(f, QStringLiteral("ZlEmployeeClass")), TfrmInitSys::Failed);
    QCOMPARE(status(f, QStringLiteral("SKFKBILL")), TfrmInitSys::NotCleared);
    QCOMPARE(Scalar(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
}

// Without its safety backup the initialisation deletes nothing.
void TestInitSys::failedSafetyBackupDeletesNothing()
{
    TempHome home;
    auto d = OpenTestDm();
    fill();
    // Replaces the backup folder with a plain file of the same name, so the safety backup cannot
    // be written.
    QDir(AccountBackup::BackupDir()).removeRecursively();
    {
        QFile blocker(AccountBackup::BackupDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QMap<QString, int> before = counts();
    TfrmInitSys f;
    f.show();
    clickRadio(f.RadioButton3);
    ScriptedPrompter p;
    p.expect(Prompter::Ask, Ask, true).expectStart(Prompter::Error, QStringLiteral("清除前备份当前账套失败，没有清除任何数据。"));
    QTest::mouseClick(f.btnYes, Qt::LeftButton);
    QVERIFY(p.done());
    QCOMPARE(counts(), before);
    // The failed run must still leave maintenance, or later statements would refuse to reconnect.
    QVERIFY(!dm->InMaintenance());
}

// "高级选项>>" switches between the small and the full size; the list is reached by keyboard.
void TestInitSys::advancedToggle()
{
    TempHome home;
    auto d = OpenTestDm();
    TfrmInitSys f;
    f.show();
    QVERIFY(!f.IsAdvanced());
    const int small = f.height();
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    QVERIFY(f.IsAdvanced());
    QVERIFY(f.height() > small);
    // One item for each entry of AllTables.
    QCOMPARE(f.lstView->topLevelItemCount(), 10);
    clickRadio(f.RadioButton3);
    QCOMPARE(f.TickedTables(), (QStringList{"BUSBILL", "BUSBILL_2", "SKFKBILL"}));
    // A single tick changed by keyboard after a preset.
    f.lstView->setFocus();
    // Item 0 is ZLTYPE; Space toggles its tick on top of the preset's three, and TickedTables
    // lists them in list order.
    f.lstView->setCurrentItem(f.lstView->topLevelItem(0));
    QTest::keyClick(f.lstView, Qt::Key_Space);
    QCOMPARE(f.TickedTables(), (QStringList{"ZLTYPE", "BUSBILL", "BUSBILL_2", "SKFKBILL"}));
    QTest::mouseClick(f.BitBtn1, Qt::LeftButton);
    // Clicking the same button again returns to exactly the first height.
    QCOMPARE(f.height(), small);
}

LANHE_TEST_CLASS(TestInitSys)
// A run stopped while emptying leaves forced writes off; the next open of the set puts them on.
void TestInitSys::stoppedWhileEmptyingOpensWithForcedWrites()
{
    TempHome home;
    // Releases the data module first, so the connection below is the only attachment to the set.
    OpenTestDm().reset();
    {
        ConnectionParams p = AccountSets::LocalParams(AccountSets::LocalPath(QStringLiteral("001")));
        // Opening with forced writes set to 0 leaves the file as a run stopped mid-emptying would
        // leave it.
        p.forcedWrites = 0;
        DbConnection c(QStringLiteral("stopped-init"));
        c.setParams(p);
        c.open();
        DbQuery q = c.exec(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
    // An ordinary open through the data module must switch forced writes back to 1.
    auto d = OpenTestDm();
    QVERIFY(d);
    QCOMPARE(Scalar(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
}

#include "tst_init.moc"
