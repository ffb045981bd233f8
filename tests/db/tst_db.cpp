/*
 * Runs the data module and the account-set dialogs against a throwaway home directory and
 * database. It covers first-run settings, automatic item and bill numbers, lookups, paging, exact
 * Dataset writes with stale-row detection, engine error wording, transaction guards, saved grid
 * layouts, idle disconnection, and creating, renaming the password of, deleting and entering
 * account sets. Most tests build their own TempHome and open a fresh module with OpenTestDm, so no
 * state carries from one test to the next. ScriptedPrompter answers message and input boxes in the
 * order they were queued, and p.done() confirms every queued box appeared. The chooser tests set
 * G().DBType before building TfrmSelectDB, because FormCreate depends on it.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/AppGlobals.h"
#include "db/AccountSets.h"
#include "db/Dataset.h"
#include "db/PasswordHash.h"
#include "app/UnitAddDB.h"
#include "db/UnitDm.h"
#include "app/UnitSelectDB.h"
#include "db/DatasetModel.h"
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include "TestMain.h"

namespace {
// Formats the current date the same way bill codes embed it, so expected codes are built from the
// run's own date.
QString today(const char *fmt) { return QDate::currentDate().toString(QLatin1String(fmt)); }

// Writes only a code and the type 'XS' through the global dm connection, so it must run after
// OpenTestDm has opened the module.
void insertBill(const QString &code)
{
    dm->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE) VALUES (:c, 'XS')"), {{QStringLiteral("c"), code}});
}
}

class TestDb : public QObject
{
    Q_OBJECT
private slots:
    void firstRunSettings();
    void autoCode_data();
    void autoCode();
    void billCodeDaily();
    void billCodeMonthly();
    void haveValueAndClassName();
    void paging();
    void datasetWritesExactly();
    void datasetRefusesStaleEdit();
    void engineFailuresInChinese();
    void transactionRollsBack();
    void captionsAndGridLayout();
    void reconnectAfterIdle();
    void accountSetCreate();
    void accountSetDeleteAndPassword();
    void enterAndMissingFile();
};

// A first start must write the default settings file and load those values into vars. A later
// start must read back whatever values are already in the file.
void TestDb::firstRunSettings()
{
    TempHome home;
    // The file must be absent beforehand, so every value checked below comes from the first-run
    // defaults.
    QVERIFY(!QFile::exists(home.path() + QStringLiteral("SysSet.ini")));
    auto d = OpenTestDm();
    QVERIFY(d);
    const IniFile ini = SysIni();
    QVERIFY(ini.exists());
    QCOMPARE(ini.readString(QStringLiteral("FloatSet"), QStringLiteral("CountSet"), QString()), QStringLiteral("0."));
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoDir"), QString()), home.path() + QStringLiteral("Backup"));
    QCOMPARE(ini.readString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), QString()), QStringLiteral("938"));
    QVERIFY(!ini.valueExists(QStringLiteral("SysSet"), QStringLiteral("SameSpName"))); // not a first-run key
    QCOMPARE(d->vars.CountSet, QStringLiteral("0."));
    QCOMPARE(d->vars.iPageSize, 100);
    QCOMPARE(d->vars.LastLoginUser, QStringLiteral("admin"));
    QCOMPARE(d->vars.BillCodeWay, QStringLiteral("0"));
    // A module opened by OpenTestDm has no register connection of its own.
    QVERIFY(!d->registerCon);

    // A second start reads what is there (any letter case) and keeps a default handler that
    // names nobody only in the file.
    d.reset();
    // The module is destroyed before the file is edited, so the next OpenTestDm reads the edited
    // values.
    IniFile w = SysIni();
    // The section and key are written in a different letter case from the defaults, yet
    // vars.iPageSize must come out as 25 instead of 100.
    w.writeString(QStringLiteral("sysset"), QStringLiteral("IPAGESIZE"), QStringLiteral("25"));
    w.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QStringLiteral("不存在的人"));
    d = OpenTestDm();
    QCOMPARE(d->vars.iPageSize, 25);
    // An employee name that matches nobody leaves vars.DefaultEmp empty.
    QCOMPARE(d->vars.DefaultEmp, QString());
    QCOMPARE(SysIni().readString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QString()), QStringLiteral("不存在的人"));

    // A page of no rows or fewer would fetch whole tables: the default instead.
    for (const char *size : {"0", "-1"}) {
        d.reset();
        // Each bad size is written with the module closed, and every restart must fall back to
        // 100.
        w.writeString(QStringLiteral("SysSet"), QStringLiteral("iPageSize"), QLatin1String(size));
        d = OpenTestDm();
        QCOMPARE(d->vars.iPageSize, 100);
    }
}

// Each row lists the codes already stored and the code expected next for prefix "S". Codes with
// another prefix are ignored. The number is one more than the largest numeric value, padded to at
// least five digits. For example, S00040 and S00041 give 41 + 1 = S00042, and S99999 gives S100000
// with no truncation. An empty expected code marks the case where the rule fails.
void TestDb::autoCode_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("next");
    QTest::newRow("first") << QStringList() << "S00001";
    QTest::newRow("consecutive") << QStringList{"S00040", "S00041", "K00099"} << "S00042";
    QTest::newRow("six digits") << QStringList{"S99999"} << "S100000";
    QTest::newRow("past six digits") << QStringList{"S99999", "S100000", "S100001"} << "S100002";
    // S9 is read as the number 9, so the next code is 10 padded to S00010.
    QTest::newRow("S9 alone") << QStringList{"S9"} << "S00010";
    // The highest code is the longest: S9 sorts above S00012 only as text.
    QTest::newRow("text maximum S9") << QStringList{"S00012", "S9", "S00010"} << "S00013";
    // The S numbers here are 7, 1, 99999, 100000, 999998, 999999 and 1000000, so the next is
    // 1000001. K2000000 is larger but carries another prefix.
    QTest::newRow("past seven digits") << QStringList{"S00007", "S1", "S99999", "S100000", "S999998", "S999999", "S1000000", "K2000000"}
                                       << "S1000001";
    // A suffix that is not a number makes GetAutoCode return an empty code and raise the Info box
    // queued below.
    QTest::newRow("not a number") << QStringList{"S00001", "SABCDEF"} << "";
}

// Seeds ZLSPINFO with the row's codes and asks for the next "S" code. The Info box is queued only
// when no code is expected.
void TestDb::autoCode()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, next);
    TempHome home;
    auto d = OpenTestDm();
    for (const QString &c : existing)
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE) VALUES (:c)"), {{QStringLiteral("c"), c}});
    ScriptedPrompter p;
    if (next.isEmpty())
        p.expect(Prompter::Info, QStringLiteral("获取自动编码规则失效，请去掉自动编码选项并手工输入编码即可。"));
    QCOMPARE(d->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S")), next);
    QVERIFY(p.done());
    if (!next.isEmpty())
        QVERIFY(!d->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), next));
    // A prefix of a single space yields no code.
    QCOMPARE(d->GetAutoCode(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral(" ")), QString());
}

// A daily bill code is prefix + yyyyMMdd + "-" + a sequence of at least five digits. The sequence
// counts only today's codes for that prefix in that table.
void TestDb::billCodeDaily()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString stem = QStringLiteral("XS.") + today("yyyyMMdd");
    // With no bills yet today, the sequence starts at 00001.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")), stem + QStringLiteral("-00001"));
    insertBill(stem + QStringLiteral("-00001"));
    insertBill(stem + QStringLiteral("-00002"));
    insertBill(QStringLiteral("XS.20000101-00077")); // another day does not count
    // Today's highest number is 2, so the next is 3. The 77 from another day plays no part.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")), stem + QStringLiteral("-00003"));
    insertBill(stem + QStringLiteral("-99999"));
    // 99999 + 1 overflows the five-digit width, and the number simply grows to six digits.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")), stem + QStringLiteral("-100000"));
    insertBill(stem + QStringLiteral("-100000"));
    // "-100000" sorts below "-99999" as text; the next number must still be new.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")), stem + QStringLiteral("-100001"));
    // SKFKBILL keeps its own sequence, so it starts at 00001 even though BUSBILL already has
    // today's codes.
    QCOMPARE(d->GetBillCode(QStringLiteral("SKFKBILL"), QStringLiteral("BillCode"), QStringLiteral("SK.")),
             QStringLiteral("SK.") + today("yyyyMMdd") + QStringLiteral("-00001"));
    // A non-numeric suffix among today's codes makes GetBillCode throw AppError. GetAutoCode in
    // the same situation instead returns an empty code with a prompt.
    insertBill(stem + QStringLiteral("-ABCDE"));
    QVERIFY_THROWS_EXCEPTION(AppError, d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")));
}

// With BillCodeWay 1, the sequence runs over the whole current month, but the new code still
// carries today's date.
void TestDb::billCodeMonthly()
{
    TempHome home;
    auto d = OpenTestDm();
    // BillCodeWay is read from ZLCOMPANY.COMPANYYB, so InitVar must run again for the changed row
    // to reach vars.
    d->fdCon->exec(QStringLiteral("UPDATE ZLCOMPANY SET COMPANYYB='BillCodeWay=1'"));
    d->InitVar();
    QCOMPARE(d->vars.BillCodeWay, QStringLiteral("1"));
    const QDate now = QDate::currentDate();
    // Picks another day of the same month: the 1st, or the 2nd when today is the 1st. Today the
    // 15th gives the 1st; today the 1st gives the 2nd.
    const QDate otherDay = now.day() == 1 ? now.addDays(1) : QDate(now.year(), now.month(), 1);
    insertBill(QStringLiteral("XS.") + otherDay.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-00006"));
    // A code from last month with the higher number 50 must be ignored, so the next number is 6 +
    // 1 = 7.
    insertBill(QStringLiteral("XS.") + now.addMonths(-1).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-00050"));
    // The sequence runs across the days of the month; the number carries today's date.
    QCOMPARE(d->GetBillCode(QStringLiteral("BUSBILL"), QStringLiteral("BillCode"), QStringLiteral("XS.")),
             QStringLiteral("XS.") + today("yyyyMMdd") + QStringLiteral("-00007"));
}

// HaveValue compares a trimmed value as data, not as SQL text, and refuses a table name that is
// not a plain identifier. GetZlClassCodeAndName formats a class as "id)name".
void TestDb::haveValueAndClassName()
{
    TempHome home;
    auto d = OpenTestDm();
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('S1', 'O''Brien')"));
    // The probe has surrounding spaces and a quote, yet it still matches the stored O'Brien.
    QVERIFY(d->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpName"), QStringLiteral(" O'Brien ")));
    // Quote-laden input must find nothing rather than alter the query.
    QVERIFY(!d->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpName"), QStringLiteral("x' OR '1'='1")));
    QVERIFY_THROWS_EXCEPTION(AppError, d->HaveValue(QStringLiteral("ZlSpInfo; DROP TABLE X"), QStringLiteral("SpName"), QStringLiteral("a")));
    int id = 0;
    {
        // The insert uses RETURNING to learn the generated ID, and it is committed so that the
        // module's lookups can see the row.
        TransactionGuard tx(*d->fdCon);
        DbQuery q = d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPCLASS (PARENTID, CLASSNAME) VALUES (0, ' Tools ') RETURNING ID"));
        QVERIFY(q.next());
        id = q.value(0).toInt();
        tx.commit();
    }
    // The stored name " Tools " is trimmed: ID 7 would give "7)Tools".
    QCOMPARE(d->GetZlClassCodeAndName(QStringLiteral("ZlSpClass"), id), QString::number(id) + QStringLiteral(")Tools"));
    // An ID with no class yields an empty string rather than an error.
    QCOMPARE(d->GetZlClassCodeAndName(QStringLiteral("ZlSpClass"), id + 100), QString());
}

// Loads 250 codes and walks pages at the default page size of 100. A broken statement must show
// the error and leave the dataset closed.
void TestDb::paging()
{
    TempHome home;
    auto d = OpenTestDm();
    {
        // All 250 inserts run in one transaction, committed once.
        TransactionGuard tx(*d->fdCon);
        for (int i = 1; i <= 250; ++i)
            d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE) VALUES (:c)"),
                           {{QStringLiteral("c"), QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0'))}});
        tx.commit();
    }
    d->fdSpInfo->setSql(QStringLiteral("SELECT * FROM ZLSPINFO ORDER BY SPCODE"));
    // The 250 rows split as 100, 100, 50, and an empty fourth page.
    const QList<int> sizes = {100, 100, 50, 0};
    for (int page = 0; page < sizes.size(); ++page) {
        // PageQuery returns the page number it was asked for. The first row of page n is code
        // n*100+1, so page 2 starts at S00201.
        QCOMPARE(d->PageQuery(d->fdSpInfo, page), page);
        QCOMPARE(d->fdSpInfo->recordCount(), sizes[page]);
        if (sizes[page])
            QCOMPARE(d->fdSpInfo->fieldByName(QStringLiteral("SPCODE")).asString(),
                     QStringLiteral("S%1").arg(page * 100 + 1, 5, 10, QLatin1Char('0')));
    }
    // A broken statement: the error box, and the dataset stays closed.
    ScriptedPrompter p;
    // The failing query must raise exactly one Error box. expectStart is given an empty text.
    p.expectStart(Prompter::Error, QString());
    d->fdSpInfo->setSql(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
    d->PageQuery(d->fdSpInfo, 0);
    QVERIFY(!d->fdSpInfo->isOpen());
    QVERIFY(p.done());
}

// Round-trips a bill through Dataset to check exact money values, nulls, quotes and delete. The
// model tester reports any inconsistent model signals raised by append, post and delete.
void TestDb::datasetWritesExactly()
{
    TempHome home;
    auto d = OpenTestDm();
    Dataset *ds = d->fdSXCH1;
    // Writes go to BUSBILL, and rows are identified by BILLCODE.
    ds->setUpdateTable(QStringLiteral("BUSBILL"), {QStringLiteral("BILLCODE")});
    ds->open();
    DatasetModel model(ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ds->append();
    ds->setValue(QStringLiteral("BILLCODE"), QStringLiteral("XS.20240101-00001"));
    ds->setValue(QStringLiteral("BILLTYPE"), QStringLiteral("XS"));
    // Both amounts carry four decimals at the edge of 1e11 and must come back digit for digit.
    ds->setValue(QStringLiteral("YSMONEY"), QVariant::fromValue(Money::fromText(QStringLiteral("99999999999.9999"))));
    ds->setValue(QStringLiteral("GETEDMONEY"), QVariant::fromValue(Money::fromText(QStringLiteral("100000000000.4322"))));
    ds->setValue(QStringLiteral("ISSH"), true);
    ds->setValue(QStringLiteral("CUSNAME"), QStringLiteral("某'公司"));
    ds->post();
    QCOMPARE(model.rowCount(), 1);
    // Overpaid: the outstanding amount goes negative.
    QCOMPARE(ds->fieldByName(QStringLiteral("NOGET")).asMoney().toString(), QStringLiteral("-0.4323"));
    // Reopening reads the row back from the database, so the checks below compare stored values,
    // not cached ones.
    ds->open();
    QCOMPARE(ds->recordCount(), 1);
    QCOMPARE(ds->fieldByName(QStringLiteral("YSMONEY")).asMoney().toString(), QStringLiteral("99999999999.9999"));
    QCOMPARE(ds->fieldByName(QStringLiteral("CUSNAME")).asString(), QStringLiteral("某'公司"));
    QVERIFY(ds->fieldByName(QStringLiteral("ISSH")).asBool());
    ds->setDisplayFormat(QStringLiteral("YSMONEY"), QStringLiteral("0.00"));
    // The format never hides a stored digit.
    QCOMPARE(ds->fieldByName(QStringLiteral("YSMONEY")).displayText(), QStringLiteral("99999999999.9999"));
    // Even a format with no decimal places still shows all four stored decimals.
    ds->setDisplayFormat(QStringLiteral("GETEDMONEY"), QStringLiteral("0."));
    QCOMPARE(ds->fieldByName(QStringLiteral("GETEDMONEY")).displayText(), QStringLiteral("100000000000.4322"));

    ds->edit();
    // An empty QVariant must be written as SQL NULL, not as zero.
    ds->setValue(QStringLiteral("YSMONEY"), QVariant());
    ds->post();
    QVERIFY(ds->fieldByName(QStringLiteral("NOGET")).isNull()); // no receivable: no outstanding amount
    QVERIFY(Scalar(QStringLiteral("SELECT YSMONEY FROM BUSBILL")).isNull());
    // deleteRow removes the row from the table and from the model as well.
    ds->deleteRow();
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).toInt(), 0);
    QCOMPARE(model.rowCount(), 0);

    // A key the database refuses: its message names the key; nothing is added.
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE) VALUES ('S1')"));
    d->fdSpInfo->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    d->fdSpInfo->open();
    d->fdSpInfo->append();
    d->fdSpInfo->setValue(QStringLiteral("SPCODE"), QStringLiteral("S1"));
    try {
        d->fdSpInfo->post();
        QFAIL("a second S1 was accepted");
    } catch (const AppError &e) {
        // The message carries the engine's own wording on its details line, which is where the key
        // text is found.
        QVERIFY2(e.message().contains(QLatin1String("primary or unique key"), Qt::CaseInsensitive), qPrintable(e.message()));
    }
    // After cancel, only the row read at open remains; the refused append is gone.
    d->fdSpInfo->cancel();
    QCOMPARE(d->fdSpInfo->recordCount(), 1);
}

// An input form writes through its list's row: a row another workstation changed after it was
// loaded is not written over; the row's own writes keep it editable.
void TestDb::datasetRefusesStaleEdit()
{
    // Checks that a post is refused when another connection has changed or deleted the row since
    // it was read.
    TempHome home;
    auto d = OpenTestDm();
    // A second connection to the same database plays the other workstation.
    auto peer = PeerConnection(d.get());
    Dataset *ds = d->fdSpInfo;
    ds->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    ds->open();
    ds->append();
    // The key contains a quote, so the row check must bind it as a value.
    ds->setValue(QStringLiteral("SPCODE"), QStringLiteral("S'1"));
    ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("螺丝"));
    ds->post();
    for (const char *name : {"螺母", "垫片"}) { // each write reads the new stamp back
        ds->edit();
        ds->setValue(QStringLiteral("SPNAME"), QString::fromUtf8(name));
        ds->post();
    }
    // The change is made on the peer connection, so ds still holds the older copy of the row.
    peer->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNAME='同事改的' WHERE SPCODE='S''1'"));
    ds->edit();
    ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("我的"));
    try {
        ds->post();
        QFAIL("a stale row was written");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("该资料已被其他用户修改，请重新打开后再修改。"));
    }
    ds->cancel();
    // The refused post leaves the peer's value in place.
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO")).toString(), QStringLiteral("同事改的"));
    // Once the row is gone, the same kind of edit fails with a different, dedicated message.
    peer->exec(QStringLiteral("DELETE FROM ZLSPINFO"));
    ds->edit();
    ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("我的"));
    try {
        ds->post();
        QFAIL("a deleted row was written");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), Dataset::RowGoneMessage);
    }
    ds->cancel();
}

// Engine failures reach the user in Chinese, saying what to do; the engine's words follow on a
// details line.
void TestDb::engineFailuresInChinese()
{
    // Each engine code maps to a fixed user message.
    const struct { qint64 code; const char *text; } cases[] = {
        {335544856, "与数据库服务器的连接已断开，请检查网络后重试。"}, // connection shutdown
        {335544345, "该数据正被其他用户修改，请稍后再试。"},           // lock conflict
        {335544665, "该编号已经存在，不能重复保存，请检查后重试。"},   // unique key
        {335544466, "该数据正被其他资料使用，不能删除或修改。"},       // foreign key
        {335544321, "数值超出范围，请检查输入的数量、单价和金额。"},   // arithmetic overflow
        {335544569, "数据库操作失败，请稍后重试；如仍失败，请联系系统管理员。"}, // syntax error
    };
    for (const auto &c : cases) {
        // The error is built from the engine's text and a list of codes.
        const DbError e(QStringLiteral("engine's own words"), {c.code});
        // message() is summary + "\n详细信息：" + the engine text; summary() is the first part alone.
        QCOMPARE(e.message(), QString::fromUtf8(c.text) + QStringLiteral("\n详细信息：engine's own words"));
        QCOMPARE(e.summary(), QString::fromUtf8(c.text));
    }
}

// A TransactionGuard left without commit undoes every statement made under it. A nested guard left
// without commit spoils the outer one.
void TestDb::transactionRollsBack()
{
    TempHome home;
    auto d = OpenTestDm();
    try {
        // The guard lives inside the try block, so the throw destroys it before commit and both
        // earlier inserts are undone, including the BUSBILL_2 row.
        TransactionGuard tx(*d->fdCon);
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE) VALUES ('A')"));
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH) VALUES ('A', 1)"));
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE) VALUES ('A')")); // refused
        tx.commit();
        QFAIL("the duplicate was accepted");
    } catch (const AppError &) {
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).toInt(), 0);
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL_2")).toInt(), 0);

    // An inner scope that fails takes the outer one with it.
    {
        // The outer 'B' insert must also be gone afterwards, because the failed commit rolls back
        // everything.
        TransactionGuard outer(*d->fdCon);
        d->fdCon->exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE) VALUES ('B')"));
        { TransactionGuard inner(*d->fdCon); }
        QVERIFY_THROWS_EXCEPTION(AppError, outer.commit());
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM BUSBILL")).toInt(), 0);
}

// Checks field captions from SYSFIELDINFO, then saves a grid's widths, order and hidden columns
// and restores them into a new view.
void TestDb::captionsAndGridLayout()
{
    TempHome home;
    {
        auto d = OpenTestDm();
        d->fdCon->exec(QStringLiteral("INSERT INTO SYSFIELDINFO VALUES ('ZLSPINFO', 'SPNAME', ' 货品名称 ')"));
        d->fdCon->exec(QStringLiteral("INSERT INTO SYSFIELDINFO VALUES ('ZLSPINFO', 'SPKG', '')"));
    }
    auto d = OpenTestDm(); // captions are read at start
    // The lower-case table name still matches. The caption comes back exactly as stored, spaces
    // included.
    QCOMPARE(d->GetFieldInfoOnlyOne(QStringLiteral("名称"), QStringLiteral("FTABLENAME='zlspinfo' AND FFIELDNAME='SPNAME'")),
             QStringLiteral(" 货品名称 "));
    // A stored empty caption gives an empty string, not the default.
    QCOMPARE(d->GetFieldInfoOnlyOne(QStringLiteral("规格"), QStringLiteral("FTABLENAME='ZLSPINFO' AND FFIELDNAME='SPKG'")), QString());
    // With no row at all, the default passed in is returned.
    QCOMPARE(d->GetFieldInfoOnlyOne(QStringLiteral("颜色"), QStringLiteral("FTABLENAME='ZLSPINFO' AND FFIELDNAME='SPCOLOR'")),
             QStringLiteral("颜色"));

    QTableView grid;
    DatasetModel model(d->fdSpInfo);
    grid.setModel(&model);
    d->fdSpInfo->setSql(QStringLiteral("SELECT SPCODE, SPNAME, SPKG FROM ZLSPINFO"));
    d->GetDBGridCol(QStringLiteral("frmZlSp"), &grid); // closed: every column 100
    d->fdSpInfo->open();
    // Header captions are trimmed. SPCODE has no caption row and keeps its field name.
    d->GetFieldInfo(&grid, QStringLiteral("FTABLENAME='ZLSPINFO'"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("货品名称"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("SPCODE"));

    QHeaderView *h = grid.horizontalHeader();
    // Column 0 is made wider than 800, column 1 is set to 240, column 2 is moved to the front and
    // column 1 is hidden. The layout is saved under GridDB in the home directory.
    h->resizeSection(0, 900);
    h->resizeSection(1, 240);
    h->moveSection(2, 0);
    h->setSectionHidden(1, true);
    d->SaveDBGridCol(QStringLiteral("frmZlSp"), &grid);
    QVERIFY(QFile::exists(home.path() + QStringLiteral("GridDB/frmZlSp.db")));

    QTableView again;
    again.setModel(&model);
    d->GetDBGridCol(QStringLiteral("frmZlSp"), &again);
    QHeaderView *h2 = again.horizontalHeader();
    // The moved column keeps its visual position when the layout is restored into a new view.
    QCOMPARE(h2->visualIndex(2), 0);
    QCOMPARE(h2->sectionSize(0), 100); // wider than 800: back to 100
    QVERIFY(h2->isSectionHidden(1));
    h2->showSection(1);
    // A hidden column keeps its saved width for when it is shown again.
    QCOMPARE(h2->sectionSize(1), 240);
}

// conOfflineTimerTimer counts idle ticks and takes the connection offline on the 90th. Any key
// press sends the count back to zero, and an open transaction keeps the connection up.
void TestDb::reconnectAfterIdle()
{
    TempHome home;
    auto d = OpenTestDm();
    // 89 ticks still leave the connection up; the 90th takes it down.
    for (int i = 0; i < 89; ++i)
        d->conOfflineTimerTimer();
    QVERIFY(!d->fdCon->isOffline());
    d->conOfflineTimerTimer();
    QVERIFY(d->fdCon->isOffline());
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLUSERINFO")).toInt(), 1); // reconnects first
    QVERIFY(!d->fdCon->isOffline());
    d->conOfflineTimerTimer(); // the count is not reset by coming back
    QVERIFY(d->fdCon->isOffline());
    // A key press delivered to the application clears the idle count.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(qApp, &key);
    QCOMPARE(d->idleCount(), 0);

    // Not while a transaction is open.
    Scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    TransactionGuard tx(*d->fdCon);
    // 95 ticks would pass the limit, but the open transaction holds the connection.
    for (int i = 0; i < 95; ++i)
        d->conOfflineTimerTimer();
    QVERIFY(!d->fdCon->isOffline());
    tx.commit();
}

// The local chooser lists one account set, 001. Names that are empty, built in, already present or
// path-like are refused with a warning and the dialog stays open. A valid name typed by keyboard
// creates the file and a listed row.
void TestDb::accountSetCreate()
{
    TempHome home;
    G().DBType = DbLocal;
    TfrmSelectDB chooser;
    QVERIFY(chooser.FormCreate());
    QCOMPARE(chooser.fdQuery->recordCount(), 1);
    QCOMPARE(chooser.fdQuery->fieldByName(QStringLiteral("DBNAME")).asString(), QStringLiteral("001"));
    QVERIFY(chooser.DBGrid->isColumnHidden(1)); // the password column is never shown

    // The built-in name is refused in any letter case. " 001 " is trimmed before being compared
    // with existing files. "../outside" is refused for its characters.
    const QList<QPair<QString, QString>> refused = {
        {QString(), QStringLiteral("请输入账套名称，请使用数字或字母。")},
        {QStringLiteral("lhsale.fdb"), QStringLiteral("该名称为系统内置账套，不能使用这个名称，请重新输入。")},
        {QStringLiteral("LHSale.FDB"), QStringLiteral("该名称为系统内置账套，不能使用这个名称，请重新输入。")},
        {QStringLiteral("lhSale"), QStringLiteral("该账套文件已存在，请重新输入。")},
        {QStringLiteral(" 001 "), QStringLiteral("该账套文件已存在，请重新输入。")},
        {QStringLiteral("../outside"), QStringLiteral("账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能以“.”开头或结尾，请重新输入。")},
    };
    for (const auto &[name, message] : refused) {
        ScriptedPrompter p;
        p.expect(Prompter::Warn, message);
        TfrmAddDB add(chooser.registerConnection());
        add.edtName->setText(name);
        add.btnYesClick();
        QVERIFY(p.done());
        QCOMPARE(add.result(), 0); // stays open
    }
    // None of the refused names created a file, so the data directory still holds its three files.
    QCOMPARE(QDir(home.dataDir()).entryList(QDir::Files).size(), 3);

    // By keyboard: Enter moves from the name through the memo (no new line) to "确定" and presses it.
    ScriptedPrompter p;
    TfrmAddDB add(chooser.registerConnection());
    add.show();
    QVERIFY(QTest::qWaitForWindowExposed(&add));
    add.edtName->setFocus();
    // The spaces are trimmed, so the file is named 分店.FDB.
    add.edtName->setText(QStringLiteral(" 分店 "));
    QTest::keyClick(add.edtName, Qt::Key_Return);
    QCOMPARE(add.focusWidget(), add.mmNote);
    QTest::keyClicks(add.mmNote, QStringLiteral("shop"));
    QTest::keyClick(add.mmNote, Qt::Key_Return);
    QCOMPARE(add.focusWidget(), add.btnYes);
    p.expect(Prompter::Info, QStringLiteral("建立账套成功。"));
    QTest::keyClick(add.btnYes, Qt::Key_Return);
    QVERIFY(p.done());
    QCOMPARE(add.result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(home.dataDir() + QStringLiteral("分店.FDB")));
    // The list is reloaded to pick up the new set, dated today and carrying its note.
    chooser.LoadMultiDB();
    QCOMPARE(chooser.fdQuery->recordCount(), 2);
    QVERIFY(chooser.fdQuery->locate(QStringLiteral("DBNAME"), QStringLiteral("分店")));
    QCOMPARE(chooser.fdQuery->fieldByName(QStringLiteral("DBDATE")).asDate(), QDate::currentDate());
    QCOMPARE(chooser.fdQuery->fieldByName(QStringLiteral("DBNOTE")).asString(), QStringLiteral("shop"));
    // The stored password is a PasswordHash of the default 938, not the plain text.
    const QString stored = chooser.fdQuery->fieldByName(QStringLiteral("DBPWD")).asString();
    QVERIFY(!stored.contains(QLatin1String("938")));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("938")));
}

// Changing the password checks that the two new entries agree before checking the old password,
// and trims all of them. Deleting needs a yes answer and the current password; the file is removed
// only then.
void TestDb::accountSetDeleteAndPassword()
{
    TempHome home;
    G().DBType = DbLocal;
    TfrmSelectDB chooser;
    QVERIFY(chooser.FormCreate());
    chooser.DBGrid->selectRow(0);
    const QString file = home.dataDir() + QStringLiteral("001.FDB");
    const QString title = QStringLiteral("账套密码");
    {
        ScriptedPrompter p; // mismatched new passwords: checked before the old one
        p.expectInput(QStringLiteral("请输入旧密码：(默认为 938)"), QStringLiteral("wrong"))
            .expectInput(QStringLiteral("请输入新密码："), QStringLiteral("a1"))
            .expectInput(QStringLiteral("请再次输入新密码："), QStringLiteral("a2"))
            .expect(Prompter::Warn, QStringLiteral("两次输入的新密码不一样，请重新输入。"));
        chooser.btnModClick();
        QVERIFY(p.done());
        // The prompts are shown under the title 账套密码.
        QCOMPARE(p.seen().first().title, title);
    }
    {
        ScriptedPrompter p;
        p.expectInput(QStringLiteral("请输入旧密码：(默认为 938)"), QStringLiteral("wrong"))
            .expectInput(QStringLiteral("请输入新密码："), QStringLiteral("abc"))
            .expectInput(QStringLiteral("请再次输入新密码："), QStringLiteral("abc"))
            .expect(Prompter::Warn, QStringLiteral("输入的账套旧密码不正确，请重试。"));
        chooser.btnModClick();
        QVERIFY(p.done());
    }
    {
        ScriptedPrompter p;
        // " 938 " and "abc " are trimmed, so the old password matches and both new entries are
        // "abc".
        p.expectInput(QStringLiteral("请输入旧密码：(默认为 938)"), QStringLiteral(" 938 "))
            .expectInput(QStringLiteral("请输入新密码："), QStringLiteral("abc "))
            .expectInput(QStringLiteral("请再次输入新密码："), QStringLiteral("abc"))
            .expect(Prompter::Info, QStringLiteral("该账套的新密码修改成功，请记住新密码。"));
        chooser.btnModClick();
        QVERIFY(p.done());
    }
    {
        ScriptedPrompter p; // "否" ends it
        p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的账套文件：[ 001 ]"), false);
        chooser.btnDelClick();
        QVERIFY(p.done());
    }
    {
        ScriptedPrompter p; // the old password no longer deletes; a cancelled box neither
        p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的账套文件：[ 001 ]"))
            .expectInput(QStringLiteral("输入账套密码:(默认为 938)"), QStringLiteral("938"))
            .expect(Prompter::Warn, QStringLiteral("您提供的账套密码不正确，不能删除。"))
            .expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的账套文件：[ 001 ]"))
            .expectInput(QStringLiteral("输入账套密码:(默认为 938)"), QString(), false)
            .expect(Prompter::Warn, QStringLiteral("您提供的账套密码不正确，不能删除。"));
        chooser.btnDelClick();
        chooser.btnDelClick();
        QVERIFY(p.done());
        QVERIFY(QFile::exists(file));
    }
    {
        // Only the new password "abc" deletes the set, and the file and its list row disappear
        // together.
        ScriptedPrompter p;
        p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的账套文件：[ 001 ]"))
            .expectInput(QStringLiteral("输入账套密码:(默认为 938)"), QStringLiteral("abc"));
        chooser.btnDelClick();
        QVERIFY(p.done());
    }
    QVERIFY(!QFile::exists(file));
    QCOMPARE(chooser.fdQuery->recordCount(), 0);
    {
        ScriptedPrompter p;
        // With no set left, deleting warns and entering reports an Error that leaves CanLogin
        // false.
        p.expect(Prompter::Warn, QStringLiteral("当前没有账套信息。"))
            .expect(Prompter::Error, QStringLiteral("当前没有账套信息，不能进入系统。"));
        chooser.btnDelClick();
        chooser.btnInClick();
        QVERIFY(p.done());
        QVERIFY(!chooser.CanLogin);
    }
}

// A file removed outside the program makes deletion fail, yet entering still succeeds. The data
// module then refuses to start for the missing file. An unknown DBType makes FormCreate fail.
void TestDb::enterAndMissingFile()
{
    TempHome home;
    G().DBType = DbLocal;
    DbConnection *reg = nullptr;
    {
        TfrmSelectDB chooser;
        QVERIFY(chooser.FormCreate());
        chooser.DBGrid->selectRow(0);
        QFile::remove(home.dataDir() + QStringLiteral("001.FDB")); // deleted outside the program
        {
            ScriptedPrompter p;
            // Deletion checks for the file first and reports an Error when it is missing.
            p.expect(Prompter::Error, QStringLiteral("当前选中的账套文件不存在，删除失败。"));
            chooser.btnDelClick();
            QVERIFY(p.done());
        }
        chooser.btnInClick(); // entering asks for no password
        QVERIFY(chooser.CanLogin);
        QCOMPARE(G().CurDBName, QStringLiteral("001"));
        // The register connection is taken out of the chooser before the chooser is destroyed, and
        // it is then handed to Tdm.
        reg = chooser.takeRegister();
    }
    Tdm d(reg);
    ScriptedPrompter p;
    p.expect(Prompter::Error, QStringLiteral("账套文件不存在，不能启动应用程序！"));
    // DataModuleCreate finds 001.FDB missing, so it reports the error and returns false.
    QVERIFY(!d.DataModuleCreate());
    QVERIFY(p.done());

    // A wrong connection kind ends the chooser with its warning.
    G().DBType = 111;
    TfrmSelectDB other;
    ScriptedPrompter p2;
    p2.expect(Prompter::Warn, QStringLiteral("没有该软件连接类型"));
    QVERIFY(!other.FormCreate());
    QVERIFY(p2.done());
}

LANHE_TEST_CLASS(TestDb)
#include "tst_db.moc"
