/*
 * Builds the CHANGENO stamp columns for five tables and the Firebird triggers that raise them on
 * each write. Install adds the columns, each committed on its own, and then creates the triggers,
 * because unchanged() reads BUSBILL's column list from the system tables. Most tables get a
 * trigger that adds one on every update. BUSBILL's own trigger zeroes the stamp on insert, leaves
 * it alone when only ISPRINT changed, and otherwise raises it and stores the bill code in the
 * transaction context variable LHSTAMP. The trigger on BUSBILL_2 reads LHSTAMP to decide whether a
 * line write still has to raise its bill's stamp.
 */
#include "ChangeStamp.h"
#include "DbConnection.h"

namespace ChangeStamp {
namespace {
// Columns() covers all five tables, but the generic trigger loop skips BUSBILL, which gets its own
// trigger below.
const char *const kTables[] = {"BUSBILL", "SKFKBILL", "ZLSPINFO", "ZLCUSTOM", "ZLEMPLOYEE"};

// "NEW.A IS NOT DISTINCT FROM OLD.A AND …" over the table's columns but the stamp and `except`.
QString unchanged(DbConnection &conn, const QString &table, const QString &except)
{
    // The column list comes from RDB$RELATION_FIELDS, so the columns must already be committed;
    // the comparison string is built from whatever columns the table has when the triggers are
    // created.
    DbQuery q = conn.exec(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t "
                                         "ORDER BY RDB$FIELD_POSITION"),
                          {{QStringLiteral("t"), table}});
    QStringList same;
    while (q.next()) {
        const QString c = q.value(0).toString();
        // CHANGENO is left out because the trigger sets it, and `except` (ISPRINT for bills) is
        // left out so that an update touching only that column is recognised: ISPRINT changing
        // from 0 to 1 with every other column equal makes the test true and takes the EXIT branch.
        if (c != Column && c != except)
            same << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(c);
    }
    return same.join(QStringLiteral(" AND "));
}
}

QStringList Columns()
{
    QStringList out;
    for (const char *t : kTables)
        out << QStringLiteral("%1 %2 INTEGER DEFAULT 0 NOT NULL").arg(QLatin1String(t), Column);
    return out;
}

void CreateTriggers(DbConnection &conn)
{
    for (const char *t : kTables) {
        const QString table = QLatin1String(t);
        if (table == QLatin1String("BUSBILL"))
            continue;
        // NEW.CHANGENO is set from OLD, so a value the writer puts in the column is overwritten
        // and the stamp always rises by exactly one per updated row.
        conn.exec(QStringLiteral("CREATE OR ALTER TRIGGER %1_STAMP FOR %1 ACTIVE BEFORE UPDATE POSITION 0 AS\n"
                                 "BEGIN\n    NEW.CHANGENO = OLD.CHANGENO + 1;\nEND")
                      .arg(table));
    }
    // The bill's own write marks the transaction, so its lines written after it do not move the
    // stamp once more for every line; lines written alone move it once.
    conn.exec(QStringLiteral("CREATE OR ALTER TRIGGER BUSBILL_STAMP FOR BUSBILL ACTIVE BEFORE INSERT OR UPDATE POSITION 0 AS\n"
                             "DECLARE X INTEGER;\n"
                             "BEGIN\n"
                             "    IF (INSERTING) THEN\n"
                             "        NEW.CHANGENO = 0;\n"
                             "    ELSE IF (NEW.ISPRINT IS NOT DISTINCT FROM OLD.ISPRINT OR NOT (%1)) THEN\n"
                             "        NEW.CHANGENO = OLD.CHANGENO + 1;\n"
                             "    ELSE\n"
                             "        EXIT;\n"
                             "    X = RDB$SET_CONTEXT('USER_TRANSACTION', 'LHSTAMP', NEW.BILLCODE);\n"
                             "END")
                  .arg(unchanged(conn, QStringLiteral("BUSBILL"), QStringLiteral("ISPRINT"))));
    // A write to a line raises its bill's stamp unless LHSTAMP already names that bill. The
    // raising UPDATE fires BUSBILL_STAMP, which sets LHSTAMP to this bill, so later lines of the
    // same bill in this transaction do not raise it again. A line moved to another bill also
    // raises the stamp of the bill it left.
    conn.exec(QStringLiteral("CREATE OR ALTER TRIGGER BUSBILL_2_STAMP FOR BUSBILL_2 ACTIVE AFTER INSERT OR UPDATE OR DELETE "
                             "POSITION 10 AS\n"
                             "DECLARE C VARCHAR(50);\n"
                             "BEGIN\n"
                             "    IF (DELETING) THEN\n"
                             "        C = OLD.BILLCODE;\n"
                             "    ELSE\n"
                             "        C = NEW.BILLCODE;\n"
                             "    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'LHSTAMP') IS DISTINCT FROM C) THEN\n"
                             "        UPDATE BUSBILL SET CHANGENO = CHANGENO + 1 WHERE BILLCODE = :C;\n"
                             "    IF (UPDATING AND OLD.BILLCODE IS DISTINCT FROM NEW.BILLCODE) THEN\n"
                             "        UPDATE BUSBILL SET CHANGENO = CHANGENO + 1 WHERE BILLCODE = OLD.BILLCODE;\n"
                             "END"));
}

void Install(DbConnection &conn)
{
    // Each entry splits at spaces into the table and the column definition, e.g. "ZLCUSTOM
    // CHANGENO INTEGER DEFAULT 0 NOT NULL" becomes "ALTER TABLE ZLCUSTOM ADD CHANGENO INTEGER
    // DEFAULT 0 NOT NULL".
    for (const QString &c : Columns()) {
        const QStringList parts = c.split(QLatin1Char(' '));
        TransactionGuard tx(conn);
        conn.exec(QStringLiteral("ALTER TABLE %1 ADD %2").arg(parts[0], parts.mid(1).join(QLatin1Char(' '))));
        tx.commit();
    }
    // All triggers are created in one transaction once every column has been committed.
    TransactionGuard tx(conn);
    CreateTriggers(conn);
    tx.commit();
}
}
