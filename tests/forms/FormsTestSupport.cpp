/*
 * Seeds ZLSPINFO with numbered goods inside one transaction, so the form tests start from known
 * codes, names, classes and prices.
 */
#include "FormsTestSupport.h"

void InsertGoods(int count, const QStringList &names, int classId, int first)
{
    TransactionGuard tx(*dm->fdCon);
    for (int i = 0; i < count; ++i) {
        // Codes are zero-padded to five digits and prices are n plus a half, so first = 1 gives
        // S00001 at 1.5. Names past the end of the list fall back to 商品<n>.
        const int n = first + i;
        dm->fdCon->exec(QStringLiteral("INSERT INTO ZLSPINFO (SPCODE, SPNAME, CLASSID, SPOUTPRICE, INPUTDATE, SPSTATE) "
                                       "VALUES (:c, :n, :k, :p, '2024-01-05 10:00:00', TRUE)"),
                        {{QStringLiteral("c"), QStringLiteral("S%1").arg(n, 5, 10, QLatin1Char('0'))},
                         {QStringLiteral("n"), i < names.size() ? names[i] : QStringLiteral("商品%1").arg(n)},
                         {QStringLiteral("k"), classId},
                         {QStringLiteral("p"), QStringLiteral("%1.5").arg(n)}});
    }
    tx.commit();
}
