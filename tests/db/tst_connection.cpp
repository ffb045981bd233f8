/*
 * Tests the database connection and dataset layer on a temporary account set. The areas covered
 * are exact DECIMAL(18,4) round trips, named-parameter parsing and column types, reconnection
 * after the idle release, keyed updates and deletes of rows another connection removed, engine
 * errors told apart by code, and the shared read-only transaction used for lookups.
 * `PeerConnection` plays a second workstation on the same database. `releaseIdle` forces the data
 * module's connection offline between steps.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "db/Dataset.h"
#include "db/DbConnection.h"
#include "db/UnitDm.h"
#include <QElapsedTimer>
#include <QTest>
#include "TestMain.h"

namespace {

// Returns the first column of the first row, or a null value when the query returns no rows.
QVariant scalarOn(DbConnection &c, const QString &sql, const QVariantMap &params = {})
{
    DbQuery q = c.exec(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// Ninety ticks of the offline timer must be enough to take the idle connection offline.
void releaseIdle(Tdm *d)
{
    for (int i = 0; i < 90; ++i)
        d->conOfflineTimerTimer();
    QVERIFY(d->fdCon->isOffline());
}

// Ordered by code, so after opening a dataset the first record is the lowest code.
const QString GoodsSql = QStringLiteral("SELECT SPCODE, SPNAME, SPINPRICE, SPOUTPRICE FROM ZLSPINFO ORDER BY SPCODE");
}

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void decimalsExact_data();
    void decimalsExact();
    void parametersAndTypes();
    void writesAfterIdleRelease();
    void keyedWritesFindTheirRow();
    void engineErrorsByCode();
    void lookupsShareOneReadTransaction();
};

// The extremes are the largest and smallest signed 64-bit integers scaled by 10^4, the full range
// of a four-decimal scaled value. The cases with 5 in the last place would show any rounding.
void TestConnection::decimalsExact_data()
{
    QTest::addColumn<QString>("text");
    for (const char *v : {"0.0000", "0.0001", "-0.0001", "0.0005", "-0.0005", "1.0000", "99999.9999", "100000.0000",
                          "200000.0000", "1000000.0000", "123456.7891", "10000000000.0000", "900000000000000.0000",
                          "922337203685477.5807", "-922337203685477.5808"})
        QTest::newRow(v) << QString::fromLatin1(v);
}

// Every DECIMAL(18,4) value reads back as the engine holds it, written by the engine itself or
// through a dataset, and survives an edit of another field.
void TestConnection::decimalsExact()
{
    QFETCH(QString, text);
    TempHome home;
    auto d = OpenTestDm();
    // The value goes in as a literal, so the engine, not the binding code, decides what is stored.
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, SPINPRICE) VALUES ('S1', 'a', %1)").arg(text));
    Dataset *ds = d->fdSpInfo;
    ds->setSql(GoodsSql);
    ds->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    ds->open();
    QCOMPARE(ds->fieldByName(QStringLiteral("SPINPRICE")).asMoney().toString(), text);

    ds->edit();
    ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("b"));
    ds->setValue(QStringLiteral("SPOUTPRICE"), QVariant::fromValue(Money::fromText(text)));
    ds->post();
    // The engine's own text of what is stored.
    QCOMPARE(Scalar(QStringLiteral("SELECT CAST(SPINPRICE AS VARCHAR(30)) FROM ZLSPINFO")).toString(), text);
    QCOMPARE(Scalar(QStringLiteral("SELECT CAST(SPOUTPRICE AS VARCHAR(30)) FROM ZLSPINFO")).toString(), text);
    ds->open();
    QCOMPARE(ds->fieldByName(QStringLiteral("SPOUTPRICE")).asMoney().toString(), text);
    QCOMPARE(ds->fieldByName(QStringLiteral("SPNAME")).asString(), QStringLiteral("b"));
}

void TestConnection::parametersAndTypes()
{
    TempHome home;
    auto d = OpenTestDm();
    DbConnection &c = *d->fdCon;
    // Only names given are parameters; quoted text and comments keep their colons.
    QCOMPARE(scalarOn(c, QStringLiteral("SELECT ':a' || CAST(:a AS VARCHAR(20)) /* :b */ FROM RDB$DATABASE -- :c\n"), {{QStringLiteral("a"), QStringLiteral("x'y")}})
                 .toString(),
             QStringLiteral(":ax'y"));
    // Naming a parameter that has no value raises an AppError instead of binding it as null.
    QVERIFY_THROWS_EXCEPTION(AppError, c.exec(QStringLiteral("SELECT :a, :b FROM RDB$DATABASE"), {{QStringLiteral("a"), 1}}));

    // Text and binary blobs of any size, dates, times, booleans and nulls.
    QByteArray bytes(100000, '\0');
    // Byte values wrap around, so the blob holds every byte value, zero included.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    // 25000 characters, well past what a short string column would hold.
    const QString note = QStringLiteral("送货单模板").repeated(5000);
    c.exec(QStringLiteral("CREATE TABLE T_PARAM (ID INTEGER, TXT BLOB SUB_TYPE TEXT, BIN BLOB, D DATE, TS TIMESTAMP, B BOOLEAN, V VARCHAR(10))"));
    const QDateTime ts(QDate(2026, 12, 31), QTime(23, 59, 58, 123));
    c.exec(QStringLiteral("INSERT INTO T_PARAM VALUES (:id, :t, :b, :d, :ts, :f, :v)"),
           {{QStringLiteral("id"), 1}, {QStringLiteral("t"), note}, {QStringLiteral("b"), bytes}, {QStringLiteral("d"), QDate(1900, 1, 1)},
            {QStringLiteral("ts"), ts}, {QStringLiteral("f"), false}, {QStringLiteral("v"), QVariant()}});
    DbQuery q = c.exec(QStringLiteral("SELECT TXT, BIN, D, TS, B, V FROM T_PARAM WHERE ID=:id"), {{QStringLiteral("id"), 1}});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), note);
    QCOMPARE(q.value(1).toByteArray(), bytes);
    QCOMPARE(q.value(2).toDate(), QDate(1900, 1, 1));
    QCOMPARE(q.value(3).toDateTime(), ts);
    QCOMPARE(q.value(4).toBool(), false);
    QVERIFY(q.value(5).isNull());
    QCOMPARE(q.columnKind(0), FieldKind::Text);
    QCOMPARE(q.columnKind(1), FieldKind::Blob);
    QVERIFY(!q.next());
}

// A write after the idle release reconnects first and is really committed: a fresh connection
// sees it, and the connection goes on working after the next release.
void TestConnection::writesAfterIdleRelease()
{
    TempHome home;
    auto d = OpenTestDm();

    // Each write path below starts with the connection already offline.
    releaseIdle(d.get());
    {
        TransactionGuard tx(*d->fdCon);
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('S1', 'guard')"));
        tx.commit();
    }
    // Committing the guard leaves no transaction open.
    QVERIFY(!d->fdCon->inTransaction());

    Dataset *ds = d->fdSpInfo;
    ds->setSql(GoodsSql);
    ds->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    ds->open();
    releaseIdle(d.get());
    ds->append();
    ds->setValue(QStringLiteral("SPCODE"), QStringLiteral("S2"));
    ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("post"));
    ds->post();

    releaseIdle(d.get());
    d->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNAME='plain' WHERE SPCODE='S1'"));

    // Only committed changes are visible on a separate connection, so both rows seen here prove
    // the writes were committed.
    auto other = PeerConnection(d.get());
    QCOMPARE(scalarOn(*other, QStringLiteral("SELECT LIST(SPCODE || '=' || SPNAME, ',') FROM (SELECT * FROM ZLSPINFO ORDER BY SPCODE)"))
                 .toString(),
             QStringLiteral("S1=plain,S2=post"));
    releaseIdle(d.get());
    // A plain read after yet another release reconnects and sees both rows.
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(), 2);
}

// An update or delete keyed on a row that another workstation removed or re-keyed is an
// error, and the whole transaction around it is undone.
void TestConnection::keyedWritesFindTheirRow()
{
    TempHome home;
    auto d = OpenTestDm();
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('S1', 'a')"));
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME) VALUES ('S2', 'b')"));
    Dataset *ds = d->fdSpInfo;
    ds->setSql(GoodsSql);
    ds->setUpdateTable(QStringLiteral("ZLSPINFO"), {QStringLiteral("SPCODE")});
    ds->open();
    auto other = PeerConnection(d.get());
    // The first record of the dataset (S1) disappears behind its back.
    other->exec(QStringLiteral("DELETE FROM ZLSPINFO WHERE SPCODE='S1'"));

    try {
        TransactionGuard tx(*d->fdCon);
        // This update shares the transaction with the failing post. The check below shows it was
        // undone when the guard left scope without a commit.
        d->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNAME='changed' WHERE SPCODE='S2'"));
        ds->edit();
        ds->setValue(QStringLiteral("SPNAME"), QStringLiteral("x"));
        ds->post();
        tx.commit();
        QFAIL("an update of a vanished row passed");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), Dataset::RowGoneMessage);
    }
    // Leaves edit state so that the dataset can be used again.
    ds->cancel();
    QCOMPARE(Scalar(QStringLiteral("SELECT SPNAME FROM ZLSPINFO WHERE SPCODE='S2'")).toString(), QStringLiteral("b"));

    ds->first();
    try {
        ds->deleteRow();
        QFAIL("a delete of a vanished row passed");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), Dataset::RowGoneMessage);
    }
    QCOMPARE(ds->recordCount(), 2); // the list keeps the row until it is refreshed
    QCOMPARE(Scalar(QStringLiteral("SELECT COUNT(*) FROM ZLSPINFO")).toInt(), 1);
}

void TestConnection::engineErrorsByCode()
{
    TempHome home;
    auto d = OpenTestDm();
    d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE) VALUES ('S1')"));
    try {
        d->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE) VALUES ('S1')"));
        QFAIL("a duplicate key was accepted");
    } catch (const DbError &e) {
        // The duplicate key is reported as a unique violation and is not mistaken for a lost
        // connection.
        QVERIFY(e.isUniqueViolation());
        QVERIFY(!e.isConnectionLost());
    }

    // Two workstations on one row: the second waits for the lock, then is told of the conflict.
    auto other = PeerConnection(d.get());
    // The peer waits a limited time for a row lock before giving up.
    other->setLockTimeout(2);
    TransactionGuard tx(*d->fdCon);
    d->fdCon->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNAME='mine' WHERE SPCODE='S1'"));
    QElapsedTimer t;
    t.start();
    try {
        other->exec(QStringLiteral("UPDATE ZLSPINFO SET SPNAME='theirs' WHERE SPCODE='S1'"));
        QFAIL("a locked row was updated");
    } catch (const DbError &e) {
        QVERIFY2(e.isLockConflict(), qPrintable(e.message()));
    }
    // At least one second passed before the conflict was reported.
    QVERIFY2(t.elapsed() >= 1000, qPrintable(QString::number(t.elapsed()))); // it waited rather than failing at once
    tx.commit();
    // Once the first transaction commits, the peer sees its value.
    QCOMPARE(scalarOn(*other, QStringLiteral("SELECT SPNAME FROM ZLSPINFO")).toString(), QStringLiteral("mine"));
}

// Reads outside a write share one read-only transaction; a write gets its own and is committed.
void TestConnection::lookupsShareOneReadTransaction()
{
    TempHome home;
    auto d = OpenTestDm();
    const QString sql = QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE");
    const qint64 first = Scalar(sql).toLongLong();
    // A lookup outside a write runs in the same read-only transaction as the query before it.
    d->HaveValue(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"), QStringLiteral("S1"));
    QCOMPARE(Scalar(sql).toLongLong(), first);
    TransactionGuard tx(*d->fdCon);
    QVERIFY(Scalar(sql).toLongLong() != first);
    tx.commit();
    // After the write is committed, reads return to the original read transaction.
    QCOMPARE(Scalar(sql).toLongLong(), first);
}

LANHE_TEST_CLASS(TestConnection)
#include "tst_connection.moc"
