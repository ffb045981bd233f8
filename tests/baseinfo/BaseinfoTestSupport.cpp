/*
 * Seeds the base-information test database. OpenBaseDm opens the test data module and sets the
 * current user, and the Add helpers insert goods, classes, bills, bill lines and receipts through
 * Exec on the data module's connection. AddClass and Count read results back.
 */
#include "BaseinfoTestSupport.h"
#include "TestSupport.h"
#include "core/AppGlobals.h"
#include "db/UnitDm.h"

std::unique_ptr<Tdm> OpenBaseDm()
{
    auto d = OpenTestDm();
    G().CurUserCode = QStringLiteral("admin");
    // The surrounding blanks stay so tests can check that the operator name is stored trimmed, as
    // their OPERMAN comparisons expect.
    G().CurUserName = QStringLiteral(" 张会计 ");
    return d;
}

void Exec(const QString &sql, const QVariantMap &params)
{
    dm->fdCon->exec(sql, params);
}

void AddGoods(const QString &code, const QString &name, int classId, bool inUse)
{
    // SPFIELD1 gets the text '3.00', which the goods form shows in edtOutPrice2; inUse is bound to
    // SPSTATE.
    Exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPINPRICE, SPOUTPRICE, SPSTATE, SPFIELD1) "
                        "VALUES (:c, :n, :k, 1.5, 2.5, :s, '3.00')"),
         {{QStringLiteral("c"), code}, {QStringLiteral("n"), name}, {QStringLiteral("k"), classId}, {QStringLiteral("s"), inUse}});
}

void AddManyGoods(int count, int classId)
{
    // All rows go into one transaction, committed once after the loop.
    TransactionGuard tx(*dm->fdCon);
    for (int n = 1; n <= count; ++n)
        AddGoods(QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(n), classId);
    tx.commit();
}

int AddClass(const QString &classTable, const QString &name, int parentId)
{
    TransactionGuard tx(*dm->fdCon);
    // The table name is spliced into the text, not bound, so it must name a real class table;
    // RETURNING ID yields the new row's key, which next() must reach before value(0).
    DbQuery q = dm->fdCon->exec(QStringLiteral("INSERT INTO %1 (PARENTID, CLASSNAME) VALUES (:p, :n) RETURNING ID").arg(classTable),
                                  {{QStringLiteral("p"), parentId}, {QStringLiteral("n"), name}});
    q.next();
    const int id = q.value(0).toInt();
    tx.commit();
    return id;
}

void AddBillLine(const QString &billCode, const QString &spCode)
{
    Exec(QStringLiteral("INSERT INTO BUSBILL_2 (BILLCODE, SH, SPCODE, SPQTY) VALUES (:b, 1, :s, 1)"),
         {{QStringLiteral("b"), billCode}, {QStringLiteral("s"), spCode}});
}

void AddBill(const QString &billCode, const QString &cusCode, const QString &billMan)
{
    Exec(QStringLiteral("INSERT INTO BUSBILL (BILLCODE, BILLTYPE, CUSCODE, BILLMAN, DDATE) VALUES (:b, 'XS', :c, :m, CURRENT_DATE)"),
         {{QStringLiteral("b"), billCode}, {QStringLiteral("c"), cusCode}, {QStringLiteral("m"), billMan}});
}

void AddReceipt(const QString &billCode, const QString &unitCode)
{
    Exec(QStringLiteral("INSERT INTO SKFKBILL (BILLCODE, UNITCODE, DDATE) VALUES (:b, :u, CURRENT_DATE)"),
         {{QStringLiteral("b"), billCode}, {QStringLiteral("u"), unitCode}});
}

int Count(const QString &sqlWhere)
{
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sqlWhere).toInt();
}
