/*
 * Writes demo receipts. Each approved bill with ISOVER false is drawn with a chance of share in
 * 100. For a drawn bill with money outstanding, one receipt is saved and approved through the
 * receipt postings under today's receipt numbers. A seeded generator makes the same randomStart
 * draw the same bills, dates and amounts when the bills come in the same order.
 */
#include "DemoReceipts.h"
#include "ReceiptPosting.h"
#include "core/AppError.h"
#include "db/DbConnection.h"
#include <QRandomGenerator>

qint64 FillDemoReceipts(DbConnection &conn, int share, quint32 randomStart, const std::function<void(const QString &)> &progress)
{
    if (share <= 0)
        return 0;
    QRandomGenerator rng(randomStart);
    DbQuery bills = conn.exec(QStringLiteral("SELECT BILLCODE, CUSCODE, CUSNAME, BILLMAN, DDATE, YSMONEY, GETEDMONEY FROM BUSBILL "
                                             "WHERE ISSH=TRUE AND ISOVER=FALSE"));
    // The generator is the only writer: numbers of today count on from the highest one stored.
    const QString stem = QStringLiteral("SK.") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-');
    DbQuery top = conn.exec(QStringLiteral("SELECT MAX(BILLCODE) FROM SKFKBILL WHERE BILLCODE STARTING WITH :s"),
                            {{QStringLiteral("s"), stem}});
    // MAX yields one row: a top code ending in 00042 gives 42, so the next code ends in 00043; no
    // code for today gives NULL, read as 0.
    int seq = top.next() ? top.value(0).toString().mid(stem.size()).toInt() : 0;
    PostingContext ctx;
    ctx.operatorName = QStringLiteral("admin");
    ctx.nextReceiptCode = [&] { return stem + QStringLiteral("%1").arg(++seq, 5, 10, QLatin1Char('0')); };
    qint64 written = 0, seen = 0;
    const QDate today = QDate::currentDate();
    while (bills.next()) {
        ++seen;
        // bounded(100) gives 0 to 99, so share 30 keeps about 30 bills in 100 and a share of 100
        // or more keeps every bill.
        if (int(rng.bounded(100)) >= share)
            continue;
        const Money outstanding = bills.value(5).value<Money>() - bills.value(6).value<Money>();
        if (outstanding.isZero() || outstanding.isNegative())
            continue;
        Receipt r;
        r.handler = bills.value(3).toString().trimmed();
        r.unitCode = bills.value(1).toString().trimmed();
        r.unitName = bills.value(2).toString().trimmed();
        r.busBillCode = bills.value(0).toString().trimmed();
        // The receipt is dated 1 to 59 days after the bill, but never after today.
        r.date = std::min(today, bills.value(4).toDate().addDays(rng.bounded(1, 60)));
        // Half pay the rest, half a part of it in whole yuan.
        const qint64 part = outstanding.raw() / 20000 * 10000;
        r.money = rng.bounded(2) == 0 || part <= 0 ? outstanding : Money::fromRaw(part);
        r.note = QStringLiteral("客户付款");
        const PostResult saved = SaveNewReceipt(conn, r, ctx);
        const PostResult approved = saved.ok ? ApproveReceipt(conn, saved.billCode, ctx) : saved;
        // A refused save or approval stops the whole fill with the posting's message.
        if (!approved.ok)
            throw AppError(approved.message);
        if (++written % 10000 == 0 && progress)
            progress(QStringLiteral("收款单 %1（已看过送货单 %2）").arg(written).arg(seen));
    }
    return written;
}
