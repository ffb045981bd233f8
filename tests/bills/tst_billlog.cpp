/*
 * Tests what the bill log records for delivery bills as they are stored, edited, approved,
 * withdrawn and deleted: one entry per step, each with operator, workstation and details, and no
 * entry for writes that were rolled back. Each test gets a fresh temporary home and data module
 * from init. The helpers below store bills and read entries through the global dm connection. Peer
 * connections play other writers, whose entries carry the database user. The last two tests open
 * the log dialog with Ctrl+Shift+L from the bill form and the list, first with full rights and
 * then with operator E1 lacking the log right.
 */
#include "BillsTestSupport.h"
#include "TestSupport.h"
#include "../baseinfo/BaseinfoTestSupport.h"
#include "bills/Unit_SXCH.h"
#include "bills/Unit_SXCHBill.h"
#include "core/AppGlobals.h"
#include "db/BillLog.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include "forms/UnitBillLog.h"
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include "TestMain.h"

namespace {
// One goods line given as literal texts; makeBill parses them with Money::fromText, so values such
// as "0.0001" are read as decimal text rather than as binary floating point.
struct Goods
{
    // Becomes the bill line's sh, the number the log names lines by, as in 新增第3行.
    int sh;
    const char *code, *name, *qty, *price;
};

// A bill of customer "O'Brien 五金" with the lines given; an edit when billCode is set.
Bill makeBill(const QString &note, std::initializer_list<Goods> goods, const QString &billCode = QString())
{
    Bill b;
    // An empty billCode sends store down the new-bill path, while a set one makes the bill an edit
    // of that number.
    b.head.billCode = billCode;
    b.head.date = QDate::currentDate(); // shown by the list, which opens on this month
    b.head.handler = QStringLiteral("张伟");
    b.head.cusCode = QStringLiteral("K1");
    b.head.cusName = QStringLiteral("O'Brien 五金");
    b.head.note = note;
    for (const Goods &g : goods) {
        BillLine l;
        l.sh = g.sh;
        l.code = QString::fromUtf8(g.code);
        l.name = QString::fromUtf8(g.name);
        l.qty = Money::fromText(QString::fromUtf8(g.qty));
        // Sale price and jkPrice get the same value and the rate is 1, so the amount below is
        // simply qty × price.
        l.price = l.jkPrice = Money::fromText(QString::fromUtf8(g.price));
        l.rate = Money::fromInt(1);
        l.amount = l.qty * l.price;
        b.lines << l;
    }
    return b;
}

// Amounts 2×10=20, 3×0.0001=0.0003 and 100000×1=100000 give 100020.0003 over a quantity of 100005,
// the "from" values the edit entry is checked against.
const std::initializer_list<Goods> kFirstLines = {{1, "G1", "扳手", "2", "10"}, {2, "G2", "钳子", "3", "0.0001"},
                                                  {3, "G3", "锤子", "100000", "1"}};

QString store(const Bill &b)
{
    // Chooses SaveNewBill or SaveEditedBill by whether the bill carries a number; both run under
    // the TestPosting context.
    const PostResult r = b.head.billCode.isEmpty() ? SaveNewBill(*dm->fdCon, b, TestPosting())
                                                   : SaveEditedBill(*dm->fdCon, b, TestPosting());
    // QTest::qFail marks the running test failed with the posting's message; this helper still
    // returns r.billCode to its caller.
    if (!r.ok)
        QTest::qFail(qPrintable(r.message), __FILE__, __LINE__);
    return r.billCode;
}

QVector<BillLog::Entry> entries(const QString &code, BillLog::Kind kind = BillLog::Kind::Delivery)
{
    // Callers index the result in recording order, with e[0] as the creation.
    return BillLog::Entries(*dm->fdCon, kind, code);
}

QStringList actions(const QString &code)
{
    QStringList out;
    for (const BillLog::Entry &e : entries(code))
        out << e.action;
    return out;
}

// Counts every BILLLOG row of every kind, so it also catches an entry of any kind that a
// rolled-back write might have left.
int logRows() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM BILLLOG")).toInt(); }

// The operator E1 with every right but "操作记录", which he has when `right`.
void operatorE1(bool right)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USESTATE) VALUES ('E1', '张伟', 1)"));
    // Copies every module of ZLFUNMODULE to E1 with CANPOP 1, except mmBillLog, whose CANPOP is
    // the bound :r: 1 with the right, 0 without.
    dm->fdCon->exec(QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, CANPOP) "
                                   "SELECT 'E1', MAINKEY, UPKEY, MODULEENNAME, MODULECHNAME, IFFORM, "
                                   "IIF(MODULEENNAME = 'mmBillLog', :r, 1) FROM ZLFUNMODULE"),
                    {{QStringLiteral("r"), right ? 1 : 0}});
    // The current user is switched to E1 before MenuPop runs on a menu bar that lives only for
    // this call.
    G().CurUserCode = QStringLiteral("E1");
    G().CurUserName = QStringLiteral("张伟");
    QMenuBar bar;
    dm->MenuPop(&bar);
}

void ctrlShiftL(QWidget *w) { QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier); }

// Ctrl+Shift+L on the control that has the focus in the active modal form.
void ctrlShiftLInModal()
{
    // The key goes to the focused control of the modal dialog, or to the dialog itself when no
    // control has the focus.
    QWidget *dlg = activateModal();
    QWidget *w = QApplication::focusWidget();
    ctrlShiftL(w ? w : dlg);
}
}

class TestBillLog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recordsTheBillsLife();
    void rolledBackWritesLeaveNoRecord();
    void otherWritersRecorded_data();
    void otherWritersRecorded();
    void manyBillsInOneTransaction();
    void dialogFromTheKeyboard();
    void rightTurnsEntriesOff_data();
    void rightTurnsEntriesOff();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<Tdm> m_dm;
};

void TestBillLog::init()
{
    m_home = std::make_unique<TempHome>();
    m_dm = OpenTestDm();
    QVERIFY(m_dm);
    G().CurUserCode = QStringLiteral("admin");
    G().CurUserName = QStringLiteral("admin");
    // recordsTheBillsLife expects this name, together with the host name, on every entry of the
    // bill.
    BillLog::Identify(*m_dm->fdCon, QStringLiteral("李四 O'Neil"));
}

void TestBillLog::cleanup()
{
    // Resets in the reverse order of init, so the data module goes first while its temporary home
    // still exists.
    m_dm.reset();
    m_home.reset();
}

// Created, edited (header and lines, from what to what), approved, withdrawn, deleted with its
// whole content, each with operator and workstation; a later bill under the freed number does
// not change what the record says of the deleted one.
void TestBillLog::recordsTheBillsLife()
{
    // The single quotes in the note and in the customer name are checked to come back in the
    // details exactly as typed.
    const QString code = store(makeBill(QStringLiteral("备注 'x'"), kFirstLines));
    QVector<BillLog::Entry> e = entries(code);
    QCOMPARE(e.size(), 1);
    QCOMPARE(e[0].action, QStringLiteral("新建"));
    QCOMPARE(e[0].operatorName, QStringLiteral("李四 O'Neil"));
    QCOMPARE(e[0].station, QSysInfo::machineHostName());
    for (const char *part : {"客户名称：O'Brien 五金", "摘要说明：备注 'x'", "新增第3行 锤子（G3）：数量 100000", "单价 0.0001"})
        QVERIFY2(e[0].details.contains(QString::fromUtf8(part)), qPrintable(e[0].details));

    // Line 2's quantity changed, line 3 removed, line 4 added, line 1 kept.
    store(makeBill(QStringLiteral("改过"), {{1, "G1", "扳手", "2", "10"}, {2, "G2", "钳子", "5", "0.0001"}, {4, "G4", "螺丝", "1", "0.0001"}}, code));
    e = entries(code);
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[1].action, QStringLiteral("修改"));
    // Split on newlines so that header changes match as whole lines, old → new: amount 100020.0003
    // → 20.0006 (20 + 0.0005 + 0.0001) and quantity 100005 → 8.
    const QStringList edit = e[1].details.split(QLatin1Char('\n'));
    for (const char *line : {"摘要说明：备注 'x' → 改过", "单据金额：100020.0003 → 20.0006", "单据数量：100005 → 8"})
        QVERIFY2(edit.contains(QString::fromUtf8(line)), qPrintable(e[1].details));
    for (const char *part : {"修改第2行 钳子：数量 3 → 5", "新增第4行 螺丝（G4）", "删除第3行 锤子（G3）"})
        QVERIFY2(e[1].details.contains(QString::fromUtf8(part)), qPrintable(e[1].details));
    QVERIFY2(!e[1].details.contains(QStringLiteral("第1行")), qPrintable(e[1].details));
    // Kept to show below that a later bill under the same number leaves this entry as it was.
    const QString editText = e[1].details;

    // Approval comes before withdrawal and deletion; staleStateRefused in the posting tests shows
    // deletion refused while a bill is approved.
    QVERIFY(ApproveListedBill(*dm->fdCon, code, TestPosting()).ok);
    QVERIFY(WithdrawBill(*dm->fdCon, code, TestPosting()).ok);
    QVERIFY(DeleteBill(*dm->fdCon, code, TestPosting()).ok);
    e = entries(code);
    QCOMPARE(actions(code), (QStringList{QStringLiteral("新建"), QStringLiteral("修改"), QStringLiteral("审核"),
                                         QStringLiteral("弃审"), QStringLiteral("删除")}));
    for (const char *part : {"客户名称：O'Brien 五金", "摘要说明：改过", "第2行 钳子（G2）：数量 5", "第4行 螺丝（G4）"})
        QVERIFY2(e[4].details.contains(QString::fromUtf8(part)), qPrintable(e[4].details));
    // The bill row is gone by now, so WasDeleted answers from the log alone.
    QVERIFY(BillLog::WasDeleted(*dm->fdCon, BillLog::Kind::Delivery, code));
    for (const BillLog::Entry &x : std::as_const(e))
        QCOMPARE(x.operatorName + x.station, QStringLiteral("李四 O'Neil") + QSysInfo::machineHostName());

    // The freed number is taken again by the next bill.
    QCOMPARE(store(makeBill(QString(), {{1, "G9", "新货", "1", "1"}})), code);
    // The new bill's creation is appended as the sixth entry under the reused number, and e[1]
    // must still equal the saved text.
    e = entries(code);
    QCOMPARE(e.size(), 6);
    QCOMPARE(e[1].details, editText);
    QCOMPARE(e[5].action, QStringLiteral("新建"));
}

// A save that fails after writing, and a peer's rolled-back transaction, leave no record.
void TestBillLog::rolledBackWritesLeaveNoRecord()
{
    const QString code = store(makeBill(QStringLiteral("n"), kFirstLines));
    const int before = logRows();
    // A bill without lines: its edit is refused with the incomplete-goods message, and no log row
    // is added.
    Bill noLines = makeBill(QStringLiteral("改过"), {}, code);
    const PostResult r = SaveEditedBill(*dm->fdCon, noLines, TestPosting());
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("表格中的商品资料填写不完整。如：数量、单价等商品信息"));
    // The peer writes to the header, line and receipt tables in one transaction and rolls it back;
    // the row count is compared with the count taken before both attempts.
    auto peer = PeerConnection(dm);
    peer->beginTransaction();
    peer->exec(QStringLiteral("UPDATE BUSBILL SET BILLNOTE = 'x'"));
    peer->exec(QStringLiteral("DELETE FROM BUSBILL_2"));
    peer->exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, BILLMONEY) VALUES ('SK.1', 1)"));
    peer->rollback();
    QCOMPARE(logRows(), before);
    QCOMPARE(actions(code), QStringList{QStringLiteral("新建")});
}

void TestBillLog::otherWritersRecorded_data()
{
    // Each row gives the SQL a peer runs in one transaction, whether the entry sought is a
    // receipt's (SK.1 under Kind::Receipt), the last entry's action, and a text its details must
    // contain.
    QTest::addColumn<QStringList>("sql"); // %1: the stored bill's number
    QTest::addColumn<bool>("receipt");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("detail");
    QTest::newRow("header") << QStringList{QStringLiteral("UPDATE BUSBILL SET CUSNAME = 'X''Y' WHERE BILLCODE = '%1'")} << false
                            << QStringLiteral("修改") << QStringLiteral("客户名称：O'Brien 五金 → X'Y");
    QTest::newRow("a line alone") << QStringList{QStringLiteral("UPDATE BUSBILL_2 SET SPQTY = 7 WHERE SH = 1")} << false
                                  << QStringLiteral("修改") << QStringLiteral("修改第1行 扳手：数量 2 → 7");
    QTest::newRow("the 201st line")
        << QStringList{QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY) VALUES ('%1', 201, 'G9', '第201行', 1)")}
        << false << QStringLiteral("修改") << QStringLiteral("新增第201行 第201行（G9）：数量 1");
    // No detail is expected for an approval; an empty QString is contained in any details.
    QTest::newRow("approved") << QStringList{QStringLiteral("UPDATE BUSBILL SET ISSH = TRUE")} << false << QStringLiteral("审核") << QString();
    // These deletes have no WHERE clause; the fresh database holds only the one bill that was
    // stored.
    QTest::newRow("deleted") << QStringList{QStringLiteral("DELETE FROM BUSBILL"), QStringLiteral("DELETE FROM BUSBILL_2")} << false
                             << QStringLiteral("删除") << QStringLiteral("第3行 锤子（G3）：数量 100000");
    QTest::newRow("receipt") << QStringList{QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, UNITNAME, BILLMONEY, BUSBILLCODE) "
                                                           "VALUES ('SK.1', 'O''Brien', 100000, '%1')")}
                             << true << QStringLiteral("新建") << QStringLiteral("本次收款：100000");
    // Inserted and deleted in one transaction, yet two receipt entries are expected: the creation
    // and the deletion.
    QTest::newRow("receipt deleted") << QStringList{QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, BILLMONEY) VALUES ('SK.1', 0.0001)"),
                                                    QStringLiteral("DELETE FROM SKFKBILL")}
                                     << true << QStringLiteral("删除") << QStringLiteral("本次收款：0.0001");
}

// A second plain connection (a peer, the SQL console) is recorded as its database user, each
// statement list in one transaction.
void TestBillLog::otherWritersRecorded()
{
    QFETCH(QStringList, sql);
    QFETCH(bool, receipt);
    QFETCH(QString, action);
    QFETCH(QString, detail);
    const QString code = store(makeBill(QStringLiteral("n"), kFirstLines));
    auto peer = PeerConnection(dm);
    peer->beginTransaction();
    for (const QString &s : std::as_const(sql))
        peer->exec(s.contains(QLatin1String("%1")) ? s.arg(code) : s);
    peer->commit();
    const QVector<BillLog::Entry> e = receipt ? entries(QStringLiteral("SK.1"), BillLog::Kind::Receipt) : entries(code);
    QVERIFY(!e.isEmpty());
    QCOMPARE(e.last().action, action);
    // Entries from a plain connection carry the database user SYSDBA, not the name that init
    // passed to Identify.
    QCOMPARE(e.last().operatorName, QStringLiteral("SYSDBA"));
    QVERIFY2(e.last().details.contains(detail), qPrintable(e.last().details));
    // Bill rows: store's creation plus the peer's entry, 2. Receipt rows: 1 for a creation, 2 when
    // the same transaction also deleted it.
    QCOMPARE(e.size(), receipt ? (action == QStringLiteral("删除") ? 2 : 1) : 2);
}

// One transaction writing more bills than the engine has context variables (an import, a
// statement in the console) is recorded bill by bill.
void TestBillLog::manyBillsInOneTransaction()
{
    auto peer = PeerConnection(dm);
    peer->beginTransaction();
    // The block inserts 1200 headers, B1 to B1200, each with one line, in a single transaction;
    // the next transaction changes every line's quantity to 2.
    peer->exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 1200) DO BEGIN "
                              "INSERT INTO BUSBILL (BILLCODE, CUSNAME) VALUES ('B' || :i, 'O''Brien'); "
                              "INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY) VALUES ('B' || :i, 1, 'G1', '扳手', 1); "
                              "i = i + 1; END END"));
    peer->commit();
    peer->beginTransaction();
    peer->exec(QStringLiteral("UPDATE BUSBILL_2 SET SPQTY = 2"));
    peer->commit();
    // Every one of the 1200 bills has its own creation and its own edit entry, none dropped or
    // merged; B1200, the last one, is checked entry by entry.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BILLLOG WHERE ACTION = '新建' AND LINES = ''")).toInt(), 1200);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(DISTINCT BILLCODE) FROM BILLLOG WHERE ACTION = '修改'")).toInt(), 1200);
    const QVector<BillLog::Entry> e = entries(QStringLiteral("B1200"));
    QCOMPARE(e.size(), 2);
    QVERIFY2(e[0].details.contains(QStringLiteral("新增第1行 扳手（G1）：数量 1")), qPrintable(e[0].details));
    QCOMPARE(e[1].details, QStringLiteral("修改第1行 扳手：数量 1 → 2"));
}

// Ctrl+Shift+L opens the record from the bill form and from the list; a deleted bill is found by
// its number typed into the dialog; Escape closes it.
void TestBillLog::dialogFromTheKeyboard()
{
    // One bill is approved, so its log holds 新建 and 审核; the other is deleted, so only its log
    // still shows it.
    const QString code = store(makeBill(QStringLiteral("n"), kFirstLines));
    QVERIFY(ApproveListedBill(*dm->fdCon, code, TestPosting()).ok);
    const QString gone = store(makeBill(QStringLiteral("删掉的"), {{1, "G5", "坏货", "1", "1"}}));
    QVERIFY(DeleteBill(*dm->fdCon, gone, TestPosting()).ok);
    ScriptedPrompter p;

    bool seen = false;
    TfrmSXCHBill f;
    // Nested handlers: the outer one runs while ViewRecord shows the bill form modally, registers
    // the log handler and sends the key; the inner one checks the dialog while it is modal.
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        WhenModal<TfrmBillLog>([&](TfrmBillLog *log) {
            QCOMPARE(log->edtBillCode->text(), code);
            // Row 1 is the approval; column 3 holds the action and column 1 the operator.
            QCOMPARE(log->gdLog->rowCount(), 2);
            QCOMPARE(log->gdLog->item(1, 3)->text(), QStringLiteral("审核"));
            QCOMPARE(log->gdLog->item(1, 1)->text(), QStringLiteral("李四 O'Neil"));
            QVERIFY(log->mmDetail->toPlainText().isEmpty()); // an approval changes no field
            log->edtBillCode->setFocus();
            log->edtBillCode->selectAll();
            // The selected number is replaced with the deleted bill's, and Return reloads the
            // list: two rows, ending in 删除, with the state label marking the bill as deleted.
            typeText(log->edtBillCode, gone);
            QTest::keyClick(log->edtBillCode, Qt::Key_Return);
            QCOMPARE(log->gdLog->rowCount(), 2);
            QCOMPARE(log->gdLog->item(1, 3)->text(), QStringLiteral("删除"));
            QVERIFY(log->lbState->text().contains(QStringLiteral("曾被删除")));
            QVERIFY(log->mmDetail->toPlainText().contains(QStringLiteral("第1行 坏货（G5）")));
            QTest::keyClick(log->gdLog, Qt::Key_Escape);
            // Set only when Escape has hidden the dialog; it is checked after ViewRecord returns,
            // so a dialog that never opened fails as well.
            seen = !log->isVisible();
        });
        ctrlShiftLInModal();
    });
    f.ViewRecord(code);
    QVERIFY(seen);

    seen = false;
    // Created on the heap, sized, shown and made active so that its grid can take the focus and
    // the key; it is deleted before the checks.
    auto *list = new TfrmSXCH;
    list->resize(1366, 700);
    list->show();
    QApplication::setActiveWindow(list);
    list->DBGridMain->setFocus();
    // The log action must appear in both the popup menu and the More menu.
    QVERIFY(list->PopupMenu->actions().contains(list->mmBillLog) && list->MoreMenu->actions().contains(list->mmBillLog));
    WhenModal<TfrmBillLog>([&](TfrmBillLog *log) {
        QCOMPARE(log->edtBillCode->text(), code);
        QCOMPARE(log->gdLog->rowCount(), 2);
        QTest::keyClick(log->gdLog, Qt::Key_Escape);
        seen = !log->isVisible();
    });
    ctrlShiftL(list->DBGridMain);
    delete list;
    QVERIFY(seen);
    QVERIFY(p.done());
}

void TestBillLog::rightTurnsEntriesOff_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("with the right") << true;
    QTest::newRow("without") << false;
}

// Without the right "操作记录" the entries are off in the form and the list, and the key opens nothing.
void TestBillLog::rightTurnsEntriesOff()
{
    QFETCH(bool, right);
    const QString code = store(makeBill(QStringLiteral("n"), kFirstLines));
    // E1 is set up after the bill is stored, so the store itself still runs as admin.
    operatorE1(right);
    ScriptedPrompter p;
    bool opened = false;
    TfrmSXCHBill f;
    WhenModal<TfrmSXCHBill>([&](TfrmSXCHBill *) {
        QCOMPARE(f.mmBillLog->isEnabled(), right);
        // A dialog that came anyway is noted and closed, so the test cannot hang on it.
        QTimer::singleShot(300, [&] {
            // Looks for a log dialog 300 ms after the key; with the right one should be there, and
            // it is rejected.
            if (auto *log = qobject_cast<TfrmBillLog *>(QApplication::activeModalWidget())) {
                opened = true;
                log->reject();
            }
        });
        ctrlShiftLInModal();
        // Waits past the 300 ms timer so that it fires while the bill form is still modal.
        QTest::qWait(400);
    });
    f.ViewRecord(code);
    QCOMPARE(opened, right);
    auto *list = new TfrmSXCH;
    list->show();
    // The list's log action follows the same right as the form's.
    QCOMPARE(list->mmBillLog->isEnabled(), right);
    delete list;
    QVERIFY(p.done());
}

LANHE_TEST_CLASS(TestBillLog)
#include "tst_billlog.moc"
