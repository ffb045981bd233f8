// The account-set files: interrupted creation and start-up repair, schema versions, index statistics.
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "baseinfo/InputCode.h"
#include "db/AccountSets.h"
#include "db/BillLog.h"
#include "bills/DemoData.h"
#include "db/IndexStatistics.h"
#include "db/PasswordHash.h"
#include "db/SchemaUpgrade.h"
#include "db/UnitDm.h"
#include "app/UnitAddDB.h"
#include "app/UnitSelectDB.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QThread>
#include "TestMain.h"

namespace {
// Joins the name onto DataDir() with no separator added, so every helper below relies on DataDir()
// already ending with one.
QString dataFile(const QString &name) { return DataDir() + name; }

// Runs statements on a file of the data folder through a connection of its own.
void execOn(const QString &file, const QStringList &statements)
{
    // Each helper opens its own connection named "test-direct" that lives only for this call. Its
    // statements therefore run apart from the connection of any data module the test has open.
    DbConnection c(QStringLiteral("test-direct"));
    c.setParams(AccountSets::LocalParams(dataFile(file)));
    c.open();
    // Statements run one at a time in list order, and each returned query is discarded. Callers
    // that need DDL committed separately call this once per statement.
    for (const QString &s : statements)
        c.exec(s);
}

// Returns the first column of the first row, or a null QVariant when the query yields no row.
// Tests use the null both for empty results and for NULL column values, such as IMCODE2 of goods
// 'A''1'.
QVariant scalarOn(const QString &file, const QString &sql)
{
    DbConnection c(QStringLiteral("test-direct"));
    c.setParams(AccountSets::LocalParams(dataFile(file)));
    c.open();
    auto q = c.exec(sql);
    return q.next() ? q.value(0) : QVariant();
}

// Reads the schema version stored in the file. Tests call it before and after an opening, to see 0
// once the version table is dropped or emptied, and CurrentVersion after the upgrade.
int fileVersion(const QString &file)
{
    DbConnection c(QStringLiteral("test-direct"));
    c.setParams(AccountSets::LocalParams(dataFile(file)));
    c.open();
    return SchemaUpgrade::FileVersion(c);
}

// The names the chooser lists after a start, with each one's note.
QMap<QString, QString> listedAfterStart()
{
    // Every start in these tests works on local files, so the type is set before each chooser is
    // built.
    G().DBType = DbLocal;
    // A ScriptedPrompter with nothing expected, held for the whole start.
    ScriptedPrompter quiet;
    TfrmSelectDB chooser;
    // A refused start, such as a register newer than the program, yields an empty map.
    if (!chooser.FormCreate())
        return {};
    QMap<QString, QString> listed;
    // Walks the chooser's query by setting the record number, mapping DBNAME to DBNOTE. QMap
    // returns its keys sorted, and a repeated name would keep only its last note.
    for (int i = 0; i < chooser.fdQuery->recordCount(); ++i) {
        chooser.fdQuery->setRecNo(i);
        listed.insert(chooser.fdQuery->fieldByName(QStringLiteral("DBNAME")).asString(),
                      chooser.fdQuery->fieldByName(QStringLiteral("DBNOTE")).asString());
    }
    return listed;
}

// What every start must leave: the chooser lists exactly the set files, and no temporary file is left.
void checkStartInvariant(const QStringList &expected, QMap<QString, QString> *notes = nullptr)
{
    // A full start runs first, so any repair it makes is on disk before the two listings below are
    // read.
    const auto listed = listedAfterStart();
    // QMap keys come out sorted, so expected must be given in sorted order; "001" sorts before
    // names made of letters or CJK characters.
    QCOMPARE(QStringList(listed.keys()), expected);
    // The register's listing and the set files actually on disk must agree name for name.
    QCOMPARE(AccountSets::SetFilesOnDisk(), expected);
    // QDir::Hidden is needed because the leftover copies begin with a dot, for example
    // ".分店.FDB.part". Any such file still present after a start fails the check.
    QCOMPARE(QDir(DataDir()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    if (notes)
        *notes = listed;
}

// Expected as an Error prompt when a set newer than CurrentVersion is opened, and as a Warn prompt
// when the chooser starts on a newer register.
const QString kTooNew = QStringLiteral("该账套由更新版本的程序建立，请升级本软件。");
}

// Each test holds its own TempHome for its whole run. It changes files directly through the
// helpers, then opens a data module or starts the chooser, and compares what is left on disk.
class TestAccountSetFiles : public QObject
{
    Q_OBJECT
private slots:
    // Each _data slot supplies QTest rows, and the slot of the same name without the suffix runs
    // once per row.
    void startRepairsInterruptedWork_data();
    void startRepairsInterruptedWork();
    void interruptedCreationLeavesNameFree();
    void killedDemoGenerator();
    void olderFileUpgraded_data();
    void olderFileUpgraded();
    void upgradeFillsSalesTotals();
    void upgradeFillsSecondInputCode_data();
    void upgradeFillsSecondInputCode();
    void upgradeAddsChangeStamps();
    void upgradeAddsBillRecord();
    void newerFileRefused();
    void statisticsRecomputed();
    void demoDataSearchable();
    void oldStatisticsRefreshedAfterOpening_data();
    void oldStatisticsRefreshedAfterOpening();
};

void TestAccountSetFiles::startRepairsInterruptedWork_data()
{
    QTest::addColumn<QStringList>("copies");   // template copies made under these file names
    // When true, the register file is removed before the start, so the start has to rebuild it
    // from the set files it finds.
    QTest::addColumn<bool>("dropRegister");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    // A hidden .part copy is a copy stopped midway. The start must remove it and list 001 alone.
    QTest::newRow("stopped while copying") << QStringList{QStringLiteral(".分店.FDB.part")} << false << QStringList{QStringLiteral("001")};
    // A complete .FDB with no register row is registered by the start and listed beside 001.
    QTest::newRow("stopped before registering") << QStringList{QStringLiteral("分店.FDB")} << false
                                                << QStringList{QStringLiteral("001"), QStringLiteral("分店")};
    // With the register gone, every set file on disk is registered anew, 001 included.
    QTest::newRow("register lost") << QStringList{QStringLiteral("a.FDB"), QStringLiteral("b.FDB")} << true
                                   << QStringList{QStringLiteral("001"), QStringLiteral("a"), QStringLiteral("b")};
    // Both the register's own .part and a set's .part are discarded while the register is rebuilt,
    // leaving only 001.
    QTest::newRow("register lost while rebuilt") << QStringList{QStringLiteral(".MUTILDB.FDB.part"), QStringLiteral(".c.FDB.part")} << true
                                                 << QStringList{QStringLiteral("001")};
}

void TestAccountSetFiles::startRepairsInterruptedWork()
{
    QFETCH(QStringList, copies);
    QFETCH(bool, dropRegister);
    QFETCH(QStringList, expected);
    TempHome home;
    // Each file of the row is a plain copy of the template under that name.
    for (const QString &f : copies)
        QVERIFY(QFile::copy(AccountSets::TemplatePath(), dataFile(f)));
    if (dropRegister)
        QVERIFY(QFile::remove(AccountSets::RegisterPath()));
    QMap<QString, QString> notes;
    checkStartInvariant(expected, &notes);

    // A set found at start is listed as such and has the default password, like a new one.
    for (const QString &name : expected) {
        // 001 keeps the note it was created with, unless the register was dropped and 001 was also
        // found at start.
        if (name == QLatin1String("001") && !dropRegister)
            continue;
        QCOMPARE(notes.value(name), QStringLiteral("启动时发现并登记"));
        // Reads the password value the start wrote into the register row for this name.
        const QString stored = scalarOn(QStringLiteral("MUTILDB.FDB"),
                                        QStringLiteral("SELECT DBPWD FROM MUTILDBTABLE WHERE DBNAME = '%1'").arg(name)).toString();
        // The stored value is checked through PasswordHash::verify, not compared as text, against
        // "938". That is the same default the deletion prompt below names.
        QVERIFY(PasswordHash::verify(stored, QStringLiteral("938")));
    }
}

void TestAccountSetFiles::interruptedCreationLeavesNameFree()
{
    TempHome home;
    const QString name = QStringLiteral("分店");
    // Starts the chooser and drives the add form to create the set. It returns false if the start
    // fails; otherwise it returns p.done() for a script expecting only the success message. The
    // prompter is made after FormCreate, so prompts during the start are not scripted.
    auto create = [&] {
        G().DBType = DbLocal;
        TfrmSelectDB chooser;
        if (!chooser.FormCreate())
            return false;
        ScriptedPrompter p;
        p.expect(Prompter::Info, QStringLiteral("建立账套成功。"));
        // The add form works on the chooser's register connection. Being declared later, add is
        // destroyed before chooser.
        TfrmAddDB add(chooser.registerConnection());
        add.edtName->setText(name);
        add.btnYesClick();
        return p.done();
    };

    // Stopped while copying: the name is free at the next start.
    QVERIFY(QFile::copy(AccountSets::TemplatePath(), AccountSets::PartPath(AccountSets::LocalPath(name))));
    QVERIFY(create());
    checkStartInvariant({QStringLiteral("001"), name});

    // Stopped between the rename and the register row: listed at the next start, so it can be
    // deleted with the default password and made again.
    execOn(QStringLiteral("MUTILDB.FDB"), {QStringLiteral("DELETE FROM MUTILDBTABLE WHERE DBNAME = '分店'")});
    G().DBType = DbLocal;
    {
        TfrmSelectDB chooser;
        QVERIFY(chooser.FormCreate());
        // The found set is selected in the grid at the query's current record, so btnDelClick acts
        // on it.
        QVERIFY(chooser.fdQuery->locate(QStringLiteral("DBNAME"), name));
        chooser.DBGrid->selectRow(chooser.fdQuery->recNo());
        ScriptedPrompter p;
        // The script first confirms the deletion, then types the default password when asked for
        // the set's password.
        p.expect(Prompter::Ask, QStringLiteral("是否真的要删除当前选中的账套文件：[ 分店 ]"))
            .expectInput(QStringLiteral("输入账套密码:(默认为 938)"), QStringLiteral("938"));
        chooser.btnDelClick();
        QVERIFY(p.done());
    }
    // After the deletion only 001 is left on disk and in the register, so the name can be created
    // again.
    checkStartInvariant({QStringLiteral("001")});
    QVERIFY(create());
    checkStartInvariant({QStringLiteral("001"), name});
}

void TestAccountSetFiles::killedDemoGenerator()
{
    TempHome home;
    // Kills spread from the start of the process to the middle of the filling.
    const QList<int> delays = {40, 120, 200, 300, 450, 700, 1000};
    // Each run gets its own set name, k0 to k6, so a file one kill leaves behind is never reused
    // by the next run.
    for (int i = 0; i < delays.size(); ++i) {
        QProcess demo;
        // Starts the LANHE_DEMO program pointed at this test's home, asking for 5000 bills.
        demo.start(QStringLiteral(LANHE_DEMO), {QStringLiteral("--home"), home.path(), QStringLiteral("--set"),
                                                QStringLiteral("k%1").arg(i), QStringLiteral("--bills"), QStringLiteral("5000")});
        QVERIFY(demo.waitForStarted());
        QThread::msleep(delays[i]);
        // QProcess::kill ends the process at once, with no chance for it to clean up.
        demo.kill();
        QVERIFY(demo.waitForFinished());
    }
    // Every set on disk apart from 001, which the home already had, was left by one of the killed
    // runs.
    QStringList sets = AccountSets::SetFilesOnDisk();
    sets.removeAll(QStringLiteral("001"));
    // How many runs got that far depends on timing, so the count is only reported; any count
    // passes.
    qInfo("%lld of %lld killed runs had their set file in place", qint64(sets.size()), qint64(delays.size()));
    // Both lists here are in sorted order: SetFilesOnDisk's order is compared against the sorted
    // chooser keys inside checkStartInvariant.
    checkStartInvariant(QStringList{QStringLiteral("001")} + sets);
    // Each set that survived is whole: it has exactly one row in ZLUSERINFO.
    for (const QString &name : std::as_const(sets)) // each a complete set
        QCOMPARE(scalarOn(name + QStringLiteral(".FDB"), QStringLiteral("SELECT COUNT(*) FROM ZLUSERINFO")).toInt(), 1);
}

// A set from before the kept sales totals.
static QStringList noSalesTotals()
{
    // The triggers and procedures come before the tables they refer to, and callers run each
    // statement on its own.
    return {QStringLiteral("DROP TRIGGER BUSBILL_SALESUM"), QStringLiteral("DROP TRIGGER BUSBILL_2_SALESUM"),
            QStringLiteral("DROP PROCEDURE SALESUM_LEN_ADD"), QStringLiteral("DROP PROCEDURE SALESUM_ADD"),
            QStringLiteral("DROP TABLE SALESUM"), QStringLiteral("DROP TABLE SALESUM_LEN")};
}

void TestAccountSetFiles::olderFileUpgraded_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("older"); // makes the file an older one
    // With the version table removed entirely, the file reads as version 0 (checked below).
    const QStringList dropped = {QStringLiteral("DROP TABLE LHSCHEMA")};
    // A stop after the version table was made, before the steps.
    const QStringList emptyTable = {QStringLiteral("DROP TABLE LHSCHEMA"),
                                    QStringLiteral("CREATE TABLE LHSCHEMA (ID INTEGER NOT NULL PRIMARY KEY, VERSION INTEGER NOT NULL)")};
    // A set of the first version has no right-aligned code indexes, no default templates and no
    // last-price indexes either.
    const QStringList noCodeIndexes = QStringList{QStringLiteral("DROP INDEX IX_ZLSPINFO_CODE_RIGHT"), QStringLiteral("DROP INDEX IX_ZLCUSTOM_CODE_RIGHT"),
                                       QStringLiteral("DROP INDEX IX_ZLEMPLOYEE_CODE_RIGHT"), QStringLiteral("DELETE FROM REPORTS"),
                                       QStringLiteral("DROP INDEX IX_BUSBILL_INPUTDATE"), QStringLiteral("DROP INDEX IX_BUSBILL_CUS_INPUT"),
                                       QStringLiteral("DROP INDEX IX_BUSBILL_2_BILL_SP"),
                                       QStringLiteral("DROP INDEX IX_BUSBILL_CUS_CODE"), QStringLiteral("DROP INDEX IX_BUSBILL_CUS_NAME"),
                                       QStringLiteral("DROP INDEX IX_BUSBILL_CUSNAME_DATE"),
                                       QStringLiteral("DROP INDEX IX_BUSBILL_CUS_DATE"),
                                       QStringLiteral("ALTER TABLE ZLSPINFO DROP IMCODE2"), QStringLiteral("ALTER TABLE ZLCUSTOM DROP IMCODE2"),
                                       QStringLiteral("ALTER TABLE ZLEMPLOYEE DROP IMCODE2"),
                                       QStringLiteral("ALTER TABLE ZLCUSTOM DROP CREDITLIMIT"),
                                       QStringLiteral("DELETE FROM ZLFUNMODULE WHERE MAINKEY = 1309"),
                                       // an operator with rights rows of that time
                                       QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, CANPOP) "
                                                      "VALUES ('E1', 1300, 0, 'mmSXCH', 1)")} + noSalesTotals();
    // The two set rows undo both the later schema steps and the version table. The two register
    // rows below undo only the version table.
    QTest::newRow("set without version table") << QStringLiteral("001.FDB") << noCodeIndexes + dropped;
    QTest::newRow("set with empty version table") << QStringLiteral("001.FDB") << noCodeIndexes + emptyTable;
    QTest::newRow("register without version table") << QStringLiteral("MUTILDB.FDB") << dropped;
    QTest::newRow("register with empty version table") << QStringLiteral("MUTILDB.FDB") << emptyTable;
}

void TestAccountSetFiles::olderFileUpgraded()
{
    QFETCH(QString, file);
    QFETCH(QStringList, older);
    TempHome home;
    // Lists LHSCHEMA's column names sorted and joined by commas, for example "ID,STATSAT,VERSION".
    // It shows the upgrade leaves the table with exactly a fresh file's columns.
    const QString columns = QStringLiteral("SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                           "WHERE RDB$RELATION_NAME = 'LHSCHEMA' ORDER BY RDB$FIELD_NAME)");
    const QString fresh = scalarOn(file, columns).toString();
    QCOMPARE(fresh, QStringLiteral("ID,STATSAT,VERSION"));
    for (const QString &s : older)
        execOn(file, {s}); // each DDL on its own, as they would have been committed
    // A missing table and an empty one both read as version 0.
    QCOMPARE(fileVersion(file), 0);

    const bool isSet = file == QLatin1String("001.FDB");
    // A set is upgraded when a data module opens it, the register when the chooser starts.
    if (isSet) {
        ScriptedPrompter quiet;
        QVERIFY(OpenTestDm());
    } else {
        // Upgrading the register during the start must leave its listing unchanged.
        QCOMPARE(listedAfterStart().keys(), QStringList{QStringLiteral("001")});
    }
    const auto kind = isSet ? SchemaUpgrade::AccountSet : SchemaUpgrade::Register;
    QCOMPARE(fileVersion(file), SchemaUpgrade::CurrentVersion(kind));
    // Exactly one row, whether the table was recreated or the empty one was kept.
    QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM LHSCHEMA")).toInt(), 1);
    QCOMPARE(scalarOn(file, columns).toString(), fresh);
    // All ten indexes that noCodeIndexes dropped are back.
    if (isSet)
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE TRIM(RDB$INDEX_NAME) IN "
                                                  "('IX_ZLSPINFO_CODE_RIGHT', 'IX_ZLCUSTOM_CODE_RIGHT', 'IX_ZLEMPLOYEE_CODE_RIGHT', "
                                                  "'IX_BUSBILL_INPUTDATE', 'IX_BUSBILL_CUS_INPUT', 'IX_BUSBILL_2_BILL_SP', "
                                                  "'IX_BUSBILL_CUS_CODE', 'IX_BUSBILL_CUS_NAME', 'IX_BUSBILL_CUSNAME_DATE', "
                                                  "'IX_BUSBILL_CUS_DATE')")).toInt(), 10);
    // The goods texts' length indexes of older versions are gone (their lengths are kept in a table).
    if (isSet)
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME LIKE 'IX\\_%\\_LEN\\_%' ESCAPE '\\'")).toInt(), 0);
    // The upgrade also brings back the delivery-note template emptied by DELETE FROM REPORTS, the
    // two sales-total triggers, and the CREDITLIMIT column.
    if (isSet) {
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM REPORTS WHERE REPORTNAME = '送货单' AND TYPE = 0")).toInt(), 1);
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE TRIM(RDB$TRIGGER_NAME) IN "
                                                  "('BUSBILL_SALESUM', 'BUSBILL_2_SALESUM')")).toInt(), 2);
        // Customers' credit limits, the right to go beyond one in the catalogue, not granted.
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ZLCUSTOM' "
                                                  "AND RDB$FIELD_NAME = 'CREDITLIMIT'")).toInt(), 1);
        // Module 1309 is recreated under parent 1300. The value is UPKEY, English name and Chinese
        // name run together.
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT UPKEY || MODULEENNAME || MODULECHNAME FROM ZLFUNMODULE WHERE MAINKEY = 1309")).toString(),
                 QStringLiteral("1300OverCreditLimit超信用额度"));
        // Operator E1, who had a 1300 row, gets a 1309 row with CANPOP 0, so USERCODE || CANPOP
        // reads "E10".
        QCOMPARE(scalarOn(file, QStringLiteral("SELECT LIST(USERCODE || CANPOP) FROM ZLUSERMODULE WHERE MAINKEY = 1309")).toString(),
                 QStringLiteral("E10"));
    }
}

// The upgrade puts the lines already stored into the day and month totals, and from then on the
// bills' triggers keep them.
void TestAccountSetFiles::upgradeFillsSalesTotals()
{
    TempHome home;
    const QString set = QStringLiteral("001.FDB");
    for (const QString &s : noSalesTotals())
        execOn(set, {s});
    // A version-13 set holding lines of three bills and one line whose bill X9 has no header row.
    execOn(set, {QStringLiteral("UPDATE LHSCHEMA SET VERSION = 13"),
                 QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, ISSH) VALUES ('X1', '2026-01-31', TRUE)"),
                 QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, ISSH) VALUES ('X2', '2026-02-01', FALSE)"),
                 QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE, ISSH) VALUES ('X3', NULL, FALSE)"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPMONEY) VALUES ('X1', 1, 'G1', '螺丝', 2, 0.0001)"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPNAME, SPQTY, SPMONEY) VALUES ('X1', 2, 'G1', '螺丝', NULL, 3)"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPKG, SPQTY, SPMONEY) VALUES ('X2', 1, 'G1', 'L''1', 5, 50)"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPQTY, SPMONEY) VALUES ('X3', 1, 'G1', 7, 70)"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPQTY, SPMONEY) VALUES ('X9', 1, 'G1', 9, 90)")});
    {
        ScriptedPrompter quiet;
        QVERIFY(OpenTestDm());
    }
    QCOMPARE(fileVersion(set), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    // Lists the SALESUM rows of one level, in the form date, approved Y/N, SPKG or "-", quantity
    // or "-", money and line count, ordered by date and SPKG.
    const auto kept = [&](int level) {
        return scalarOn(set, QStringLiteral("SELECT LIST(R, ';') FROM (SELECT SDATE || ' ' || IIF(ISSH, 'Y', 'N') || ' ' || COALESCE(SPKG, '-') || ' ' "
                                            "|| COALESCE(SPQTY, '-') || ' ' || SPMONEY || ' ' || NLINES AS R FROM SALESUM WHERE LVL = %1 "
                                            "ORDER BY SDATE, SPKG)").arg(level)).toString();
    };
    // Day level: X1 is approved on 2026-01-31, with quantities 2 and NULL giving 2.0000 and money
    // 0.0001 + 3 = 3.0001 over 2 lines. X2 gives 5 and 50 over 1 line. X3, with no date, and X9,
    // with no header, are left out.
    QCOMPARE(kept(1), QStringLiteral("2026-01-31 Y - 2.0000 3.0001 2;2026-02-01 N L'1 5.0000 50.0000 1"));
    // Month level: the 2026-01-31 row is kept under 2026-01-01, while 2026-02-01 already is the
    // first of its month.
    QCOMPARE(kept(2), QStringLiteral("2026-01-01 Y - 2.0000 3.0001 2;2026-02-01 N L'1 5.0000 50.0000 1"));
    // Now kept by the triggers: a new line of an existing bill counts at once.
    execOn(set, {QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPKG, SPQTY, SPMONEY) VALUES ('X2', 2, 'G1', 'L''1', 1, 1)")});
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT SUM(SPQTY) FROM SALESUM WHERE LVL = 2 AND SDATE = '2026-02-01'")).toString(),
             QStringLiteral("6.0000"));
}

void TestAccountSetFiles::upgradeFillsSecondInputCode_data()
{
    QTest::addColumn<bool>("columnsLeft");
    // The version-7 row starts the upgrade with no IMCODE2 columns at all.
    QTest::newRow("set of version 7") << false;
    // A stop after the columns were added, before the steps' transaction committed.
    QTest::newRow("columns left by a stop") << true;
}

// The upgrade gives existing goods, customers and employees their second input code, over more
// rows than one read takes; names that read the same either way keep NULL.
void TestAccountSetFiles::upgradeFillsSecondInputCode()
{
    QFETCH(bool, columnsLeft);
    TempHome home;
    const QString set = QStringLiteral("001.FDB");
    // Removes IMCODE2 from all three tables, as in a set from before it existed.
    for (const QString &table : {QStringLiteral("ZLSPINFO"), QStringLiteral("ZLCUSTOM"), QStringLiteral("ZLEMPLOYEE")})
        execOn(set, {QStringLiteral("ALTER TABLE %1 DROP IMCODE2").arg(table)});
    for (const QString &s : noSalesTotals())
        execOn(set, {s});
    // Version 11, with 50,001 generated goods plus one goods, one customer and one employee added
    // by hand.
    execOn(set, {QStringLiteral("UPDATE LHSCHEMA SET VERSION = 11"),
                 // 50,001 goods 长沙1.. in steps of one, and one that reads the same either way.
                 QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 50001) DO BEGIN "
                                "INSERT INTO ZLSPINFO (SPCODE, SPNAME, IMCODE) VALUES ('S' || LPAD(:i, 6, '0'), '长沙' || :i, 'ZS' || :i); "
                                "i = i + 1; END END"),
                 QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, IMCODE) VALUES ('A''1', '银行存款', 'YHCK')"),
                 QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME, IMCODE) VALUES ('K1', '厦门五金', 'SMWJ')"),
                 QStringLiteral("INSERT INTO ZLEMPLOYEE (EMPCODE, EMPNAME, IMCODE) VALUES ('E1', '曾伟', 'CW')")});
    // In this row the columns already exist, empty, when the upgrade begins, so adding them must
    // not fail it.
    if (columnsLeft)
        for (const QString &table : {QStringLiteral("ZLSPINFO"), QStringLiteral("ZLCUSTOM"), QStringLiteral("ZLEMPLOYEE")})
            execOn(set, {QStringLiteral("ALTER TABLE %1 ADD IMCODE2 VARCHAR(255)").arg(table)});
    {
        ScriptedPrompter quiet;
        QVERIFY(OpenTestDm());
    }
    QCOMPARE(fileVersion(set), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    // Every generated goods gets 'CS' followed by the number in its name, for example SPNAME 长沙17
    // gives IMCODE2 CS17, across all 50,001 rows.
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO WHERE IMCODE2 = 'CS' || SUBSTRING(SPNAME FROM 3)")).toInt(), 50001);
    // '银行存款' keeps IMCODE2 NULL, being a name that reads the same either way.
    QVERIFY(scalarOn(set, QStringLiteral("SELECT IMCODE2 FROM ZLSPINFO WHERE SPCODE = 'A''1'")).isNull());
    // The customer gets XMWJ, though its first code is SMWJ; the employee below gets ZW beside CW.
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT IMCODE2 FROM ZLCUSTOM WHERE CUSCODE = 'K1'")).toString(), QStringLiteral("XMWJ"));
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT IMCODE2 FROM ZLEMPLOYEE WHERE EMPCODE = 'E1'")).toString(), QStringLiteral("ZW"));
}

// A set from before the change stamps gets them: existing rows start at 0, and from then on every
// write moves a record's stamp (a bill's also by its lines), the printed mark alone does not.
void TestAccountSetFiles::upgradeAddsChangeStamps()
{
    TempHome home;
    const QString set = QStringLiteral("001.FDB");
    QStringList drop;
    // Stamp triggers are dropped on six tables but CHANGENO on only five: BUSBILL_2 has a trigger
    // but no column, since its lines move their bill's stamp.
    for (const char *t : {"BUSBILL", "BUSBILL_2", "SKFKBILL", "ZLSPINFO", "ZLCUSTOM", "ZLEMPLOYEE"})
        drop << QStringLiteral("DROP TRIGGER %1_STAMP").arg(QLatin1String(t));
    for (const char *t : {"BUSBILL", "SKFKBILL", "ZLSPINFO", "ZLCUSTOM", "ZLEMPLOYEE"})
        drop << QStringLiteral("ALTER TABLE %1 DROP CHANGENO").arg(QLatin1String(t));
    // The triggers go before the columns they use, all in this one call.
    execOn(set, drop);
    // Marks the file as version 17 and adds one bill with one line and one customer, whose stamps
    // should start at 0.
    execOn(set, {QStringLiteral("UPDATE LHSCHEMA SET VERSION = 17"),
                 QStringLiteral("INSERT INTO BUSBILL (BILLCODE, DDATE) VALUES ('X''1', '2026-01-31')"),
                 QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE) VALUES ('X''1', 1, 'G1')"),
                 QStringLiteral("INSERT INTO ZLCUSTOM (CUSCODE, CUSNAME) VALUES ('K1', '客户')")});
    {
        ScriptedPrompter quiet;
        QVERIFY(OpenTestDm());
    }
    QCOMPARE(fileVersion(set), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    // Returns the bill's stamp and the customer's, joined by "|". Each table holds a single row
    // here, so each subquery returns one value.
    const auto stamps = [&] {
        return scalarOn(set, QStringLiteral("SELECT (SELECT CHANGENO FROM BUSBILL) || '|' || (SELECT CHANGENO FROM ZLCUSTOM) "
                                            "FROM RDB$DATABASE")).toString();
    };
    QCOMPARE(stamps(), QStringLiteral("0|0"));
    // Renaming the customer moves its stamp 0 to 1, but setting only ISPRINT on the bill leaves
    // the bill at 0.
    execOn(set, {QStringLiteral("UPDATE ZLCUSTOM SET CUSNAME = '客户乙'"), QStringLiteral("UPDATE BUSBILL SET ISPRINT = TRUE")});
    QCOMPARE(stamps(), QStringLiteral("0|1"));
    // Changing a line moves its bill's stamp from 0 to 1.
    execOn(set, {QStringLiteral("UPDATE BUSBILL_2 SET SPNAME = '螺丝'")});
    QCOMPARE(stamps(), QStringLiteral("1|1"));
    // Header and lines in one transaction move the bill's stamp once.
    DbConnection c(QStringLiteral("test-direct"));
    c.setParams(AccountSets::LocalParams(dataFile(set)));
    c.open();
    c.beginTransaction();
    c.exec(QStringLiteral("UPDATE BUSBILL SET BILLNOTE = 'n'"));
    c.exec(QStringLiteral("DELETE FROM BUSBILL_2"));
    c.exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE) VALUES ('X''1', 1, 'G2')"));
    c.commit();
    QCOMPARE(stamps(), QStringLiteral("2|1"));
}

// A set of version 19 gets the record of the bills' changes and its right: operators who may
// view bills have it, the others not; from then on every writer is recorded.
void TestAccountSetFiles::upgradeAddsBillRecord()
{
    TempHome home;
    const QString set = QStringLiteral("001.FDB");
    // Removes the triggers and procedures first; the BILLLOG table goes in a later call, once
    // nothing refers to it.
    execOn(set, {QStringLiteral("DROP TRIGGER BUSBILL_LOG"), QStringLiteral("DROP TRIGGER SKFKBILL_LOG"),
                 QStringLiteral("DROP TRIGGER BUSBILL_2_LOG"), QStringLiteral("DROP PROCEDURE BILLLOG_LINES"),
                 QStringLiteral("DROP PROCEDURE BILLLOG_WRITE")});
    execOn(set, {QStringLiteral("DROP TABLE BILLLOG")});
    // Sets up a version-19 set: 1310 is removed, E1 has the bill-view right (CANPOP 1), E2 has the
    // row without it (CANPOP 0), and a bill's code and customer name hold quotes.
    execOn(set, {QStringLiteral("DELETE FROM ZLFUNMODULE WHERE MAINKEY = 1310"), QStringLiteral("UPDATE LHSCHEMA SET VERSION = 19"),
                 QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, IFFORM, CANPOP) "
                                "VALUES ('E1', 1304, 1300, 'btnView', 0, 1)"),
                 QStringLiteral("INSERT INTO ZLUSERMODULE (USERCODE, MAINKEY, UPKEY, MODULEENNAME, IFFORM, CANPOP) "
                                "VALUES ('E2', 1304, 1300, 'btnView', 0, 0)"),
                 QStringLiteral("INSERT INTO BUSBILL (BILLCODE, CUSNAME) VALUES ('X''1', 'O''Brien')")});
    {
        ScriptedPrompter quiet;
        QVERIFY(OpenTestDm());
    }
    QCOMPARE(fileVersion(set), SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet));
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT UPKEY || MODULEENNAME || MODULECHNAME FROM ZLFUNMODULE WHERE MAINKEY = 1310")).toString(),
             QStringLiteral("1300mmBillLog操作记录"));
    // E1 and E2 both get a 1310 row, with CANPOP 1 and 0, listed as "E11,E20".
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT LIST(USERCODE || CANPOP) FROM (SELECT USERCODE, CANPOP FROM ZLUSERMODULE "
                                          "WHERE MAINKEY = 1310 ORDER BY USERCODE)")).toString(),
             QStringLiteral("E11,E20"));
    // This write comes through the direct connection, not the program, and the test expects it
    // logged as 修改 with operator SYSDBA.
    execOn(set, {QStringLiteral("UPDATE BUSBILL SET CUSNAME = '甲' WHERE BILLCODE = 'X''1'")});
    QCOMPARE(scalarOn(set, QStringLiteral("SELECT ACTION || ' ' || OPERATOR FROM BILLLOG WHERE BILLCODE = 'X''1'")).toString(),
             QStringLiteral("修改 SYSDBA"));
    auto d = OpenTestDm();
    QVERIFY(d);
    // Entries are looked up by the code as stored, X'1, on the data module's connection.
    const QVector<BillLog::Entry> e = BillLog::Entries(*d->fdCon, BillLog::Kind::Delivery, QStringLiteral("X'1"));
    QCOMPARE(e.size(), 1);
    // The detail shows the old and new customer names, with O'Brien's quote kept.
    QCOMPARE(e[0].details, QStringLiteral("客户名称：O'Brien → 甲"));
}

void TestAccountSetFiles::newerFileRefused()
{
    TempHome home;
    // One past the version this program knows.
    const int newer = SchemaUpgrade::CurrentVersion(SchemaUpgrade::AccountSet) + 1;
    const QString version = QStringLiteral("SELECT VERSION FROM LHSCHEMA WHERE ID = 1");
    execOn(QStringLiteral("001.FDB"), {QStringLiteral("UPDATE LHSCHEMA SET VERSION = %1").arg(newer)});
    {
        // Opening must fail with the Error prompt, and the file's version must stay as written.
        ScriptedPrompter p;
        p.expect(Prompter::Error, kTooNew);
        QVERIFY(!OpenTestDm());
        QVERIFY(p.done());
    }
    QCOMPARE(scalarOn(QStringLiteral("001.FDB"), version).toInt(), newer);

    // A newer register is refused before the start repairs anything in it.
    QVERIFY(QFile::copy(AccountSets::TemplatePath(), dataFile(QStringLiteral("分店.FDB"))));
    execOn(QStringLiteral("MUTILDB.FDB"), {QStringLiteral("UPDATE LHSCHEMA SET VERSION = %1").arg(newer)});
    G().DBType = DbLocal;
    ScriptedPrompter p;
    // For the register the prompt is a Warn, and the start itself fails.
    p.expect(Prompter::Warn, kTooNew);
    TfrmSelectDB chooser;
    QVERIFY(!chooser.FormCreate());
    QVERIFY(p.done());
    QCOMPARE(scalarOn(QStringLiteral("MUTILDB.FDB"), version).toInt(), newer);
    // Only 001's row remains, so 分店.FDB was not registered.
    QCOMPARE(scalarOn(QStringLiteral("MUTILDB.FDB"), QStringLiteral("SELECT COUNT(*) FROM MUTILDBTABLE")).toInt(), 1);
}

void TestAccountSetFiles::statisticsRecomputed()
{
    TempHome home;
    ScriptedPrompter quiet;
    auto d = OpenTestDm();
    QVERIFY(d);
    // Asks for 400 bills spread over 100 days.
    DemoOptions opt;
    opt.goods = 30;
    opt.customers = 5;
    opt.employees = 2;
    opt.bills = 400;
    opt.days = 100;
    FillDemoData(*d->fdCon, opt);
    // The bills run over the days up to today, so the current month of a list shows some.
    QCOMPARE(Scalar(QStringLiteral("SELECT MAX(DDATE) FROM BUSBILL")).toDate(), QDate::currentDate());
    // 100 days up to today means the earliest bill is 99 days back.
    QCOMPARE(Scalar(QStringLiteral("SELECT MIN(DDATE) FROM BUSBILL")).toDate(), QDate::currentDate().addDays(-99));
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(DISTINCT DDATE) FROM BUSBILL")).toInt(), 100);
    const QString stat = QStringLiteral("SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_BUSBILL_DDATE'");
    QCOMPARE(Scalar(stat).toDouble(), 0.0); // as made on the empty template
    // STATSAT stays NULL until the first recompute.
    QVERIFY(Scalar(QStringLiteral("SELECT STATSAT FROM LHSCHEMA")).isNull());

    IndexStatistics::Recompute(*d->fdCon);
    const double days = Scalar(QStringLiteral("SELECT COUNT(DISTINCT DDATE) FROM BUSBILL")).toDouble();
    QVERIFY(days > 50);
    // A single-column index's figure is 1 divided by its distinct keys; with 100 distinct dates it
    // is 0.01.
    QVERIFY(qAbs(Scalar(stat).toDouble() - 1.0 / days) < 1e-6);
    const QDateTime at = Scalar(QStringLiteral("SELECT STATSAT FROM LHSCHEMA")).toDateTime();
    // STATSAT is set to the time of the recompute, within a minute.
    QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTime())) < 60);
    // Right after a recompute the statistics do not count as old.
    QVERIFY(!IndexStatistics::Old(*d->fdCon));
    // Every user index, none left at the empty template's figure.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                   "AND RDB$RELATION_NAME IN ('BUSBILL', 'BUSBILL_2') AND COALESCE(RDB$STATISTICS, 0) = 0")).toInt(), 0);
}

void TestAccountSetFiles::demoDataSearchable()
{
    TempHome home;
    ScriptedPrompter quiet;
    auto d = OpenTestDm();
    DemoOptions opt;
    opt.goods = 40;
    opt.customers = 12;
    opt.employees = 5;
    // No bills are made, so only the catalogues and company data are filled.
    opt.bills = 0;
    FillDemoData(*d->fdCon, opt);
    // Every name carries its input code, so searching by "拼音简码" finds it at once.
    const std::pair<const char *, const char *> names[] = {{"ZLSPINFO", "SPNAME"}, {"ZLCUSTOM", "CUSNAME"}, {"ZLEMPLOYEE", "EMPNAME"}};
    // For each table, every row's IMCODE must equal GetIMCode of its name, trimmed.
    for (const auto &[table, nameColumn] : names) {
        DbQuery q = d->fdCon->exec(QStringLiteral("SELECT %1, IMCODE FROM %2").arg(QLatin1String(nameColumn), QLatin1String(table)));
        int rows = 0;
        for (; q.next(); ++rows)
            QCOMPARE(q.value(1).toString(), GetIMCode(q.value(0).toString()).trimmed());
        // The table name is the failure message, so an empty table is easy to spot.
        QVERIFY2(rows > 0, table);
    }
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO WHERE IMCODE = ''")).toInt(), 0);
    QVERIFY(!Scalar(QStringLiteral("SELECT COMPANYNAME FROM ZLCOMPANY")).toString().trimmed().isEmpty());
    // Each class table must hold at least two rows.
    for (const char *classes : {"ZLSPCLASS", "ZLCUSTOMCLASS", "ZLEMPLOYEECLASS"})
        QVERIFY2(Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(classes))).toInt() >= 2, classes);
}

void TestAccountSetFiles::oldStatisticsRefreshedAfterOpening_data()
{
    // The SQL expression to store in STATSAT, and whether opening should then refresh the
    // statistics.
    QTest::addColumn<QString>("statsAt");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("never") << QStringLiteral("NULL") << true;
    QTest::newRow("two days ago") << QStringLiteral("DATEADD(-2 DAY TO CURRENT_TIMESTAMP)") << true;
    QTest::newRow("an hour ago") << QStringLiteral("DATEADD(-1 HOUR TO CURRENT_TIMESTAMP)") << false;
}

void TestAccountSetFiles::oldStatisticsRefreshedAfterOpening()
{
    QFETCH(QString, statsAt);
    QFETCH(bool, refreshed);
    TempHome home;
    // statsAt is put into the statement as raw SQL, so the database works out the time.
    execOn(QStringLiteral("001.FDB"), {QStringLiteral("UPDATE LHSCHEMA SET STATSAT = %1").arg(statsAt)});
    QStringList types;
    // 50 rows with ten distinct TYPE values, so IX_ZLTYPE_TYPE shows a nonzero figure (0.1) only
    // after a recompute.
    for (int i = 0; i < 50; ++i)
        types << QStringLiteral("INSERT INTO ZLTYPE (TYPENAME, TYPE) VALUES ('t%1', %2)").arg(i).arg(i % 10);
    execOn(QStringLiteral("001.FDB"), types);
    const QString stat = QStringLiteral("SELECT RDB$STATISTICS FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_ZLTYPE_TYPE'");
    ScriptedPrompter quiet;
    auto d = OpenTestDm();
    QVERIFY(d);
    // Reports whether a refresh was started. WaitStatistics is called before reading the figure,
    // since the refresh runs apart from this call.
    QCOMPARE(d->RefreshStatisticsIfOld(), refreshed);
    d->WaitStatistics();
    QCOMPARE(Scalar(stat).toDouble() > 0, refreshed);
    // Afterwards neither case counts as old: the statistics were either just refreshed or an hour
    // old.
    QCOMPARE(IndexStatistics::Old(*d->fdCon), false);

    // Ending the program while it runs neither crashes nor leaves the thread behind.
    d->fdCon->exec(QStringLiteral("UPDATE LHSCHEMA SET STATSAT = NULL"));
    QVERIFY(d->RefreshStatisticsIfOld());
    d.reset();
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included just below.
LANHE_TEST_CLASS(TestAccountSetFiles)
#include "tst_sets.moc"
