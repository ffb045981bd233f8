/*
 * Tests the SQL console form TfrmSQL by driving its widgets the way a user would: typing into
 * mmSQL, picking query or command mode, and clicking the run, load, clear and exit buttons. Each
 * test builds a Console fixture, which gives a fresh temporary home, an opened test data module
 * and the shown form. A ScriptedPrompter answers the form's questions and records its messages.
 * Expectations are queued on the prompter before the click that raises them, and p.done() then
 * confirms every queued prompt was met. Results are read back through the shared dm connection
 * with Scalar and Note, next to the grid DBGridEh1 and the row label lbRows.
 */
#include "TestSupport.h"
#include "AdminTestSupport.h"
#include "admin/UnitSQL.h"
#include "db/UnitDm.h"
#include "forms/DbGrid.h"
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include "TestMain.h"

namespace {
// Whole message texts the console is expected to show for an empty statement and for a command
// that went through.
const QString Empty = QStringLiteral("SQL命令不能为空。");
const QString Updated = QStringLiteral("更新成功。");

// Runs straight on the shared data module connection, bypassing the form, so rows exist before the
// console acts on them.
void Exec(const QString &sql) { dm->fdCon->exec(sql); }

// COALESCE turns a NULL note into the literal '<null>', so an untouched column still compares as a
// string; commandFailure uses this to show that a failed block left nothing behind.
QString Note() { return Scalar(QStringLiteral("SELECT COALESCE(COMPANYNOTE, '<null>') FROM ZLCOMPANY")).toString(); }

// Types the text into the statement box key by key (Enter for each line break).
void Type(TfrmSQL &f, const QString &text)
{
    // Focus goes to the editor first so the key events land there.
    f.mmSQL->setFocus();
    // Line breaks are sent as Enter presses, so they reach the editor through its own key
    // handling. For example, "A\n\nB" splits into "A", "" and "B", which gives A, Enter, Enter, B.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(f.mmSQL, Qt::Key_Return);
        TypeText(f.mmSQL, lines[i]);
    }
}

// BitBtn1 is the run button. queryCancelled relies on this click returning only once the run ends,
// with events still processed meanwhile.
void Run(TfrmSQL &f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }

// RadioButton1 picks query mode; RadioButton2 is command mode and is the one checked when the form
// opens.
void QueryMode(TfrmSQL &f) { QTest::mouseClick(f.RadioButton1, Qt::LeftButton); }

// A fresh account set with the console shown over it.
struct Console
{
    // Order matters: members are built top to bottom and destroyed in reverse. The home and data
    // module exist before the form, and the form is destroyed before them.
    TempHome home;
    std::unique_ptr<Tdm> d = OpenTestDm();
    ScriptedPrompter p;
    TfrmSQL f;
    // The form is shown so that the focus and visibility checks in the tests mean something.
    Console() { f.show(); }
};
}

// Each private slot is one QtTest test; a slot ending in _data supplies rows to the slot of the
// same name, which then runs once per row.
class TestSqlConsole : public QObject
{
    Q_OBJECT
private slots:
    void emptyRefused_data();
    void emptyRefused();
    void commandConfirmed();
    void commandDeclined();
    void commentLineKeepsTheRest();
    void executeBlockAsTyped();
    void commandFailure();
    void transactionStatementsRefused();
    void query();
    void queryChangesNothing();
    void queryByPages();
    void queryCancelled();
    void loadFile_data();
    void loadFile();
    void clearAndExit();
};

void TestSqlConsole::emptyRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QString();
    // Only spaces, tabs and line breaks, which must count as no statement at all.
    QTest::newRow("blank lines") << QStringLiteral("  \n\t\n   ");
}

void TestSqlConsole::emptyRefused()
{
    QFETCH(QString, text);
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // Command mode is the starting mode.
    QVERIFY(f.RadioButton2->isChecked());
    f.mmSQL->setPlainText(text);
    p.expect(Prompter::Warn, Empty);
    Run(f);
    QVERIFY(p.done());
    // The editor has focus again after the warning; the second check also passes when the window
    // itself is not active.
    QVERIFY(f.mmSQL->hasFocus() || f.focusWidget() == f.mmSQL);
}

void TestSqlConsole::commandConfirmed()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // The typed text has a blank line, leading spaces and a doubled quote; the SQL literal stores
    // one quote, as the note check below shows.
    Type(f, QStringLiteral("UPDATE ZLCOMPANY\n\n   SET COMPANYNOTE = 'O''Brien 的店'"));
    QCOMPARE(f.mmSQL->toPlainText().count(QLatin1Char('\n')), 2); // Enter makes lines, it does not leave the box
    // The confirmation is answered yes, then the success message is expected.
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Note(), QStringLiteral("O'Brien 的店"));
    // A command leaves the grid with no rows.
    QCOMPARE(f.DBGridEh1->model()->rowCount(), 0);
    // The command ends its own transaction on the shared connection.
    QVERIFY(!dm->fdCon->inTransaction());
}

void TestSqlConsole::commandDeclined()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // One row is added behind the form; answering no means the DELETE never runs, so one row is
    // still counted.
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('A1', '扳手')"));
    Type(f, QStringLiteral("DELETE FROM ZLSPINFO"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, false);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(), 1);
}

// Kept lines go on lines of their own: a comment line ends with its line, also with CR LF.
void TestSqlConsole::commentLineKeepsTheRest()
{
    // CommandText turns CR LF into LF, drops lines that are empty or only whitespace, and keeps
    // the other lines as typed, spaces included. Here five lines go in and three come out. The
    // comment line stays on a line of its own instead of swallowing the statement after it.
    QCOMPARE(TfrmSQL::CommandText(QStringLiteral("-- note\r\n\r\n  UPDATE X  \r\n\t\r\nSET A=1")),
             QStringLiteral("-- note\n  UPDATE X  \nSET A=1"));
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // The trailing comment on the UPDATE line must not stop the SET on the next line from running.
    f.mmSQL->setPlainText(QStringLiteral("-- 改备注\n\nUPDATE ZLCOMPANY -- 全部\nSET COMPANYNOTE='x'"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Note(), QStringLiteral("x"));
}

// ":x" inside a block is the block's variable: the text goes to the engine as typed.
void TestSqlConsole::executeBlockAsTyped()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('A1', '扳手')"));
    // This name holds ':x' only as text. Neither name equals the literal ':x', so the block
    // variable counts both rows and the note becomes 'n=2'.
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('A2', ':x 不是参数')"));
    f.mmSQL->setPlainText(QStringLiteral("EXECUTE BLOCK AS\n"
                                         "  DECLARE VARIABLE x INTEGER;\n"
                                         "BEGIN\n"
                                         "  SELECT COUNT(*) FROM ZLSPINFO WHERE SPNAME <> ':x' INTO :x;\n"
                                         "  UPDATE ZLCOMPANY SET COMPANYNOTE = 'n=' || :x;\n"
                                         "END"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Note(), QStringLiteral("n=2"));
}

// The engine's message; nothing of a failing block stays; the window and the connection go on.
void TestSqlConsole::commandFailure()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // The insert of NULLs fails on USERCODE. Because the note is still '<null>' afterwards, the
    // UPDATE before it was undone as well.
    f.mmSQL->setPlainText(QStringLiteral("EXECUTE BLOCK AS BEGIN\n"
                                         "  UPDATE ZLCOMPANY SET COMPANYNOTE = 'half';\n"
                                         "  INSERT INTO ZLUSERINFO (USERCODE, USERNAME) VALUES (NULL, NULL);\n"
                                         "END"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expectStart(Prompter::Warn, QStringLiteral("更新失败："));
    Run(f);
    QVERIFY(p.done());
    // The engine's own text follows the failure prefix and names the column.
    QVERIFY(p.seen().last().text.contains(QStringLiteral("USERCODE")));
    QCOMPARE(Note(), QStringLiteral("<null>"));
    QVERIFY(f.isVisible());
    QVERIFY(!dm->fdCon->inTransaction());

    // The misspelled table makes the query fail in query mode; the scalar right after shows the
    // connection still answers.
    f.mmSQL->setPlainText(QStringLiteral("SELECT 1 FROM RDB$DATABAS"));
    QueryMode(f);
    p.expectStart(Prompter::Warn, QStringLiteral("查询失败："));
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
}

// The program keeps the transactions: a statement that would end or replace one is refused in
// both modes (the engine would otherwise pull the transaction away under the connection).
void TestSqlConsole::transactionStatementsRefused()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // Each statement is tried in both modes. Command mode asks, then reports an update failure;
    // query mode warns with NotQueryText without asking. No transaction is left open after either.
    for (const QString &sql : {QStringLiteral("COMMIT"), QStringLiteral("rollback"), QStringLiteral("COMMIT RETAIN"),
                               QStringLiteral("SET TRANSACTION READ ONLY")}) {
        f.mmSQL->setPlainText(sql);
        QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
        p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expectStart(Prompter::Warn, QStringLiteral("更新失败："));
        Run(f);
        QueryMode(f); // no query: not run
        p.expect(Prompter::Warn, TfrmSQL::NotQueryText);
        Run(f);
        QVERIFY2(p.done(), qPrintable(sql));
        QVERIFY(!dm->fdCon->inTransaction());
    }
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    // A normal command still goes through after all the refusals.
    f.mmSQL->setPlainText(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYNOTE='after'"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Note(), QStringLiteral("after"));
}

void TestSqlConsole::query()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // The quote in the name and the very large and very small prices check what the grid shows:
    // 0.0001 appears in full, not rounded.
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPOUTPRICE) VALUES ('A1', 'O''Brien 钳子', 100000)"));
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPOUTPRICE) VALUES ('A2', '扳手', 0.0001)"));
    QueryMode(f);
    // Leading and trailing spaces, a comment at the end of a line and typed line breaks are all
    // accepted in a query.
    Type(f, QStringLiteral("  SELECT SPNAME, SPOUTPRICE\nFROM ZLSPINFO -- 全部商品\nORDER BY SPCODE  "));
    Run(f); // no question for a query
    QVERIFY(p.done());
    QAbstractItemModel *m = f.DBGridEh1->model(); // each page has a model of its own
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("O'Brien 钳子"));
    // Row 1 is 'A2' because of ORDER BY SPCODE; column 1 is its price.
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("0.0001"));

    // A command afterwards: the grid empties.
    QTest::mouseClick(f.RadioButton2, Qt::LeftButton);
    f.mmSQL->setPlainText(QStringLiteral("UPDATE ZLSPINFO SET SPNOTE='n'"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(f.DBGridEh1->model()->rowCount(), 0);
}

// "查询命令" runs queries only: a statement that would change data or structure is not run,
// and the message says so and names the mode that runs it.
void TestSqlConsole::queryChangesNothing()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('A1', '扳手')"));
    // A second connection with a short lock timeout updates the same row after each refused
    // statement. Getting 1 affected row shows the console left no lock on it.
    auto peer = PeerConnection(c.d.get());
    peer->setLockTimeout(1);
    QueryMode(f);
    // The RETURNING forms give back rows like a query would, yet they change data, so they are
    // refused too, as is a block.
    for (const QString &sql : {QStringLiteral("UPDATE ZLSPINFO SET SPNAME='改'"), QStringLiteral("DELETE FROM ZLSPINFO"),
                               QStringLiteral("DELETE FROM ZLSPINFO RETURNING SPCODE"),
                               QStringLiteral("UPDATE ZLSPINFO SET SPNAME='改' RETURNING SPNAME"),
                               QStringLiteral("CREATE TABLE CONSOLE_T (A INTEGER)"),
                               QStringLiteral("EXECUTE BLOCK AS BEGIN UPDATE ZLSPINFO SET SPNAME='改'; END")}) {
        f.mmSQL->setPlainText(sql);
        p.expect(Prompter::Warn, TfrmSQL::NotQueryText);
        Run(f);
        QVERIFY2(p.done(), qPrintable(sql));
        QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO")).toString(), QStringLiteral("扳手"));
        QVERIFY(!dm->fdCon->inTransaction());
        QCOMPARE(f.DBGridEh1->model()->rowCount(), 0);
        TransactionGuard tx(*peer);
        QCOMPARE(peer->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNOTE='peer'")).numRowsAffected(), 1);
    }
    // The CREATE TABLE was never run.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='CONSOLE_T'")).toInt(), 0);
    // The refusal text says the statement was not run and names command mode in quotes.
    QVERIFY(TfrmSQL::NotQueryText.contains(QStringLiteral("没有执行")));
    QVERIFY(TfrmSQL::NotQueryText.contains(QStringLiteral("“更新命令”")));
}

namespace {
// A million rows made by the engine: every pair of 1..1000.
const QString Million = QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 1000)\n"
                                       "SELECT A.I, B.I AS J, 'O''Brien 的店' AS T FROM N A CROSS JOIN N B");

// Reads the resident set size in kB from the VmRSS line of /proc/self/status. For "VmRSS:   12345
// kB", mid(6) gives "   12345 kB", trimming leaves "12345 kB", and the first space-separated piece
// gives 12345. It returns -1 if the file cannot be opened or has no such line.
long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
}

// A query is shown a page at a time with its row count; the pages go forward and back.
void TestSqlConsole::queryByPages()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    // The page size is set on the shared variables. With 250 rows and pages of 100, the pages are
    // 1-100, 101-200 and 201-250.
    dm->vars.iPageSize = 100;
    // LPAD gives codes 0001 to 0250, so text order matches number order and the first row of page
    // three is '0201'.
    Exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 250) DO BEGIN "
                        "INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES (LPAD(:I, 4, '0'), 'G' || :I); I = I + 1; END END"));
    QueryMode(f);
    // Columns of the same name too (they cannot go into a derived table).
    for (const QString &sql : {QStringLiteral("SELECT SPCODE, SPNAME FROM ZLSPINFO ORDER BY SPCODE;"),
                               QStringLiteral("SELECT A.SPCODE, B.SPCODE FROM ZLSPINFO A JOIN ZLSPINFO B ON B.SPCODE = A.SPCODE ORDER BY 1")}) {
        f.mmSQL->setPlainText(sql);
        Run(f);
        QVERIFY2(p.done(), qPrintable(sql));
        QCOMPARE(f.DBGridEh1->model()->rowCount(), 100);
        QCOMPARE(f.lbRows->text(), QStringLiteral("共 250 行，显示第 1-100 行"));
        // On the first page there is no earlier page to go to.
        QVERIFY(!f.btnUpPage->isEnabled());
        QTest::mouseClick(f.btnNextPage, Qt::LeftButton);
        QTest::mouseClick(f.btnNextPage, Qt::LeftButton);
        QCOMPARE(f.DBGridEh1->model()->rowCount(), 50);
        QCOMPARE(f.DBGridEh1->model()->index(0, 0).data().toString(), QStringLiteral("0201"));
        QCOMPARE(f.lbRows->text(), QStringLiteral("共 250 行，显示第 201-250 行"));
        QVERIFY(!f.btnNextPage->isEnabled());
        QTest::mouseClick(f.btnUpPage, Qt::LeftButton);
        QCOMPARE(f.DBGridEh1->model()->index(99, 1).data().toString(), sql.contains(QStringLiteral("B.SPCODE")) ? QStringLiteral("0200") : QStringLiteral("G200"));
        QVERIFY(p.done());
    }

    // A million rows: one page is held, the count is told.
    const long before = RssKb();
    // Million is 1000 × 1000 = 1,000,000 rows.
    f.mmSQL->setPlainText(Million);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(f.DBGridEh1->model()->rowCount(), 100);
    QCOMPARE(f.lbRows->text(), QStringLiteral("共 1000000 行，显示第 1-100 行"));
    // Growth must stay under 40 × 1024 kB, which is 40 MiB, so only about a page of rows can be
    // held in memory, not the million.
    QVERIFY2(RssKb() - before < 40 * 1024, qPrintable(QString::number(RssKb() - before)));
    QVERIFY(!dm->fdCon->inTransaction());
}

// "取消" stops a long query in the engine; meanwhile the window answers and cannot be closed.
void TestSqlConsole::queryCancelled()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    QueryMode(f);
    // A triple cross join over 1000 rows counts 10^9 combinations, which takes long enough for the
    // timer to fire during the run.
    f.mmSQL->setPlainText(QStringLiteral("WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 1000)\n"
                                         "SELECT COUNT(*) FROM N A, N B, N C"));
    bool running = false, closeRefused = false, runRefused = false;
    // The timer fires 700 ms into the run, while Run is still waiting. It records that the form is
    // running, tries to close the window and to start a second run, records that both were
    // refused, then clicks cancel.
    QTimer::singleShot(700, &f, [&] {
        running = f.isRunning() && f.btnCancel->isEnabled() && !f.BitBtn1->isEnabled();
        f.close();
        closeRefused = f.isVisible();
        f.BitBtn1->click();
        runRefused = f.isRunning();
        QTest::mouseClick(f.btnCancel, Qt::LeftButton);
    });
    QElapsedTimer t;
    t.start();
    Run(f);
    // The cancel must end the run well within 20 seconds.
    QVERIFY(t.elapsed() < 20000);
    QVERIFY(running);
    QVERIFY(closeRefused);
    QVERIFY(runRefused);
    QVERIFY(p.done()); // no message box
    // A cancel shows CancelledText in the label instead of raising a message, and leaves the grid
    // empty.
    QCOMPARE(f.lbRows->text(), TfrmSQL::CancelledText);
    QCOMPARE(f.DBGridEh1->model()->rowCount(), 0);
    QVERIFY(f.BitBtn1->isEnabled() && !f.btnCancel->isEnabled());
    // The window and the connection go on.
    f.mmSQL->setPlainText(QStringLiteral("SELECT 1 AS ONE FROM RDB$DATABASE"));
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(f.DBGridEh1->model()->index(0, 0).data().toInt(), 1);
    QCOMPARE(f.lbRows->text(), QStringLiteral("共 1 行，显示第 1-1 行"));
}

void TestSqlConsole::loadFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file uses CR LF; the editor is expected to show LF only.
    const QString text = QStringLiteral("-- 改备注\r\nUPDATE ZLCOMPANY SET COMPANYNOTE='中文备注，€'");
    QStringEncoder gb("GB18030");
    QTest::newRow("UTF-8") << text.toUtf8();
    // The three bytes form the UTF-8 byte-order mark, which must not appear in the loaded text.
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("GB18030") << QByteArray(gb(text));
}

void TestSqlConsole::loadFile()
{
    QFETCH(QByteArray, bytes);
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    QTemporaryDir dir;
    // The file name has non-ASCII letters and a space.
    const QString file = dir.path() + QStringLiteral("/脚本 1.sql");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    f.mmSQL->setPlainText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    // An empty path answers the open-file question as a cancel.
    p.expectOpenFile(QString()); // cancelled: the text stays
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    QCOMPARE(f.mmSQL->toPlainText(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    p.expectOpenFile(file);
    QTest::mouseClick(f.BitBtn2, Qt::LeftButton);
    QVERIFY(p.done());
    // All three encodings load as the same text.
    QCOMPARE(f.mmSQL->toPlainText(), QStringLiteral("-- 改备注\nUPDATE ZLCOMPANY SET COMPANYNOTE='中文备注，€'"));
    p.expect(Prompter::Ask, TfrmSQL::ConfirmText, true).expect(Prompter::Info, Updated);
    Run(f);
    QVERIFY(p.done());
    QCOMPARE(Note(), QStringLiteral("中文备注，€"));
}

void TestSqlConsole::clearAndExit()
{
    Console c;
    auto &p = c.p;
    auto &f = c.f;
    QueryMode(f);
    f.mmSQL->setPlainText(QStringLiteral("SELECT * FROM ZLCOMPANY"));
    Run(f);
    QCOMPARE(f.DBGridEh1->model()->rowCount(), 1);
    // BitBtn4 clears the editor and puts focus back on it.
    QTest::mouseClick(f.BitBtn4, Qt::LeftButton);
    QVERIFY(f.mmSQL->toPlainText().isEmpty());
    QCOMPARE(f.focusWidget(), f.mmSQL);
    // BitBtn3 closes the form, and the script dataset of the data module is closed as well.
    QTest::mouseClick(f.BitBtn3, Qt::LeftButton);
    QVERIFY(!f.isVisible());
    QVERIFY(!dm->fdSQLScript->isOpen());
    QVERIFY(p.done());
}

LANHE_TEST_CLASS(TestSqlConsole)
#include "tst_sqlconsole.moc"
