/*
 * Computes what customers owe from approved 'XS' delivery bills in BUSBILL and the approved
 * receipts in SKFKBILL tied to them. Owed, OwedBy and PreviousBalance sum each bill header's
 * YSMONEY less GETEDMONEY. StatementOf and CustomersOwing instead subtract the receipts' BILLMONEY
 * from summed YSMONEY. The shared SQL fragments carry the filters, and each expects a parameter
 * named c. Bills on the same day are ordered by number length, then by text, both in SQL and in
 * numberBefore.
 */
#include "CustomerBalance.h"
#include "DbConnection.h"
#include "Posting.h"
#include <QMap>
#include <QVariant>
#include <algorithm>

namespace CustomerBalance {
namespace {
using posting_detail::toMoney;


// Bill numbers in the order of their sequence: the longer number is the later one.
bool numberBefore(const QString &a, const QString &b)
{
    // Example: "99999" against "100000" gives lengths 5 and 6, so "99999" comes first, while a
    // plain text comparison would put "100000" first.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Approved delivery bills of one customer, and what they leave owing.
const QString OwnBills = QStringLiteral("BILLTYPE='XS' AND ISSH=TRUE AND CUSCODE=:c");
// COALESCE makes a missing received or receivable amount count as zero, so the bill still adds its
// other amount to the sum.
const QString OwedSum = QStringLiteral("SUM(COALESCE(YSMONEY, 0) - COALESCE(GETEDMONEY, 0))");
// Approved receipts r of the approved delivery bills b of one customer.
const QString OwnReceipts = QStringLiteral(
    "FROM SKFKBILL r JOIN BUSBILL b ON b.BILLCODE=r.BUSBILLCODE "
    "WHERE r.ISSH=TRUE AND b.BILLTYPE='XS' AND b.ISSH=TRUE AND b.CUSCODE=:c");

} // namespace

QString StatementRow::KindText(Kind k)
{
    switch (k) {
    case Opening: return QStringLiteral("期初欠款");
    case Delivery: return QStringLiteral("送货单");
    case Receipt: return QStringLiteral("收款单");
    }
    return QString();
}

Money Owed(DbConnection &conn, const QString &cusCode)
{
    // The code is trimmed before binding; when no row comes back the result is a zero Money.
    DbQuery q = conn.exec(QStringLiteral("SELECT ") + OwedSum + QStringLiteral(" FROM BUSBILL WHERE ") + OwnBills,
                          {{QStringLiteral("c"), cusCode.trimmed()}});
    return q.next() ? toMoney(q.value(0)) : Money();
}

QHash<QString, Money> OwedBy(DbConnection &conn, const QStringList &cusCodes)
{
    QHash<QString, Money> out;
    // At most 500 named parameters per statement, renamed c0…c499 in each chunk; e.g. 1200 codes
    // run as three statements of 500, 500 and 200.
    constexpr int chunk = 500;
    for (qsizetype from = 0; from < cusCodes.size(); from += chunk) {
        QStringList marks;
        QVariantMap p;
        for (qsizetype i = from; i < std::min(from + chunk, cusCodes.size()); ++i) {
            const QString name = QStringLiteral("c%1").arg(i - from);
            marks << QLatin1Char(':') + name;
            p.insert(name, cusCodes[i].trimmed());
        }
        // One sum per customer, each over its own bills found through the customer index: an
        // IN list over the bills themselves would be tested for every bill read.
        DbQuery q = conn.exec(QStringLiteral("SELECT c.CUSCODE, (SELECT ") + OwedSum
                                  + QStringLiteral(" FROM BUSBILL WHERE BILLTYPE='XS' AND ISSH=TRUE AND CUSCODE=c.CUSCODE) "
                                                   "FROM ZLCUSTOM c WHERE c.CUSCODE IN (")
                                  + marks.join(QLatin1Char(',')) + QStringLiteral(")"),
                              p);
        // Only codes found in ZLCUSTOM produce a row, and each key is trimmed before it is
        // inserted.
        while (q.next())
            out.insert(q.value(0).toString().trimmed(), toMoney(q.value(1)));
    }
    return out;
}

Money PreviousBalance(DbConnection &conn, const QString &cusCode, const QDate &date, const QString &billCode)
{
    const QString code = billCode.trimmed();
    QVariantMap p{{QStringLiteral("c"), cusCode}, {QStringLiteral("d"), date}};
    QString sameDay;
    // With no bill number, every approved bill of that day counts, which places the unsaved bill
    // last in its day.
    if (code.isEmpty()) {
        sameDay = QStringLiteral("DDATE = :d");
    } else {
        // Same-day bills count when their number is shorter, or equally long and smaller as text.
        // For code "000123", a same-day "99999" counts and "000124" does not; the strict < keeps
        // the bill itself out.
        sameDay = QStringLiteral("DDATE = :d AND (CHAR_LENGTH(BILLCODE) < :n OR (CHAR_LENGTH(BILLCODE) = :n AND BILLCODE < :b))");
        p.insert(QStringLiteral("b"), code);
        p.insert(QStringLiteral("n"), int(code.size()));
    }
    DbQuery q = conn.exec(QStringLiteral("SELECT ") + OwedSum + QStringLiteral(" FROM BUSBILL WHERE ") + OwnBills + QStringLiteral(" AND (DDATE < :d OR (") + sameDay + QStringLiteral("))"),
                          p);
    return q.next() ? toMoney(q.value(0)) : Money();
}

BillBalance OfBill(DbConnection &conn, const QString &cusCode, const QDate &date, const QString &billCode,
                   Money receivable, Money received)
{
    BillBalance b;
    // Only previous is read from the database; the bill's own amounts are taken as passed in.
    b.previous = PreviousBalance(conn, cusCode, date, billCode);
    b.receivable = receivable;
    b.received = received;
    return b;
}

Statement StatementOf(DbConnection &conn, const QString &cusCode, const QDate &begin, const QDate &end)
{
    Statement s;
    s.cusCode = cusCode;
    s.begin = begin;
    s.end = end;
    const QVariantMap c{{QStringLiteral("c"), cusCode}};
    DbQuery cus = conn.exec(QStringLiteral("SELECT CUSNAME, CUSADDR, CUSPHONE, CUSMAN FROM ZLCUSTOM WHERE CUSCODE=:c"), c);
    if (cus.next()) {
        s.cusName = cus.value(0).toString().trimmed();
        s.cusAddr = cus.value(1).toString().trimmed();
        s.cusPhone = cus.value(2).toString().trimmed();
        s.cusMan = cus.value(3).toString().trimmed();
    } else {
        // A customer deleted from the list keeps the name its latest bill carries.
        DbQuery last = conn.exec(QStringLiteral("SELECT FIRST 1 CUSNAME FROM BUSBILL WHERE CUSCODE=:c ORDER BY BILLCODE DESC"), c);
        if (last.next())
            s.cusName = last.value(0).toString().trimmed();
    }

    QVariantMap p = c;
    p.insert(QStringLiteral("b"), begin);
    p.insert(QStringLiteral("e"), end);
    // Both sums are scalar subqueries over the one-row RDB$DATABASE, so they arrive in a single
    // row. The opening balance is bills dated before begin less receipts dated before begin, each
    // by its own DDATE.
    DbQuery before = conn.exec(QStringLiteral("SELECT (SELECT SUM(YSMONEY) FROM BUSBILL WHERE ") + OwnBills
                                 + QStringLiteral(" AND DDATE < :b), (SELECT SUM(r.BILLMONEY) ") + OwnReceipts
                                 + QStringLiteral(" AND r.DDATE < :b) FROM RDB$DATABASE"),
                             p);
    if (before.next())
        s.opening = toMoney(before.value(0)) - toMoney(before.value(1));

    QVector<StatementRow> rows;
    DbQuery bills = conn.exec(QStringLiteral("SELECT DDATE, BILLCODE, YSMONEY, BILLNOTE FROM BUSBILL WHERE ") + OwnBills
                                  + QStringLiteral(" AND DDATE BETWEEN :b AND :e"),
                              p);
    while (bills.next()) {
        StatementRow r;
        r.kind = StatementRow::Delivery;
        r.date = bills.value(0).toDate();
        r.billCode = bills.value(1).toString().trimmed();
        r.receivable = toMoney(bills.value(2));
        r.note = bills.value(3).toString().trimmed();
        rows << r;
    }
    // A receipt is taken by its own date, so a receipt in the period can pay a bill dated before
    // it.
    DbQuery receipts = conn.exec(QStringLiteral("SELECT r.DDATE, r.BILLCODE, r.BUSBILLCODE, r.BILLMONEY, r.BILLNOTE ") + OwnReceipts
                                     + QStringLiteral(" AND r.DDATE BETWEEN :b AND :e"),
                                 p);
    while (receipts.next()) {
        StatementRow r;
        r.kind = StatementRow::Receipt;
        r.date = receipts.value(0).toDate();
        r.billCode = receipts.value(1).toString().trimmed();
        r.busBillCode = receipts.value(2).toString().trimmed();
        r.received = toMoney(receipts.value(3));
        r.note = receipts.value(4).toString().trimmed();
        rows << r;
    }
    // Kind's declaration order (Opening, Delivery, Receipt) puts a day's bills before its
    // receipts; within a kind, numberBefore orders them.
    std::sort(rows.begin(), rows.end(), [](const StatementRow &a, const StatementRow &b) {
        if (a.date != b.date)
            return a.date < b.date;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return numberBefore(a.billCode, b.billCode);
    });

    // The opening row comes first and carries the opening balance. Example: opening 100, then a
    // bill of 50 and a receipt of 30 give running balances 150 and 120, and a closing balance of
    // 120.
    StatementRow opening;
    opening.kind = StatementRow::Opening;
    opening.date = begin;
    opening.balance = s.opening;
    s.rows << opening;
    Money balance = s.opening;
    for (StatementRow &r : rows) {
        balance = balance + r.receivable - r.received;
        r.balance = balance;
        s.totalReceivable += r.receivable;
        s.totalReceived += r.received;
        s.rows << r;
    }
    s.closing = balance;
    return s;
}

QVector<CustomerAmount> CustomersOwing(DbConnection &conn, const QDate &asOf)
{
    const QVariantMap p{{QStringLiteral("e"), asOf}};
    // QMap returns the customers ordered by code, and customer codes are used untrimmed.
    QMap<QString, Money> owed;
    // Nearly every bill and receipt counts: one pass over the table and a sort beats walking the
    // customer or date index record by record (the date + 0 keeps the receipts' date index out).
    DbQuery bills = conn.exec(QStringLiteral("SELECT CUSCODE, SUM(YSMONEY) FROM BUSBILL WHERE BILLTYPE='XS' AND ISSH=TRUE "
                                             "AND DDATE <= :e GROUP BY CUSCODE PLAN (BUSBILL NATURAL)"),
                              p);
    while (bills.next())
        owed[bills.value(0).toString()] += toMoney(bills.value(1));
    // Receipts count against the customer of the bill they pay. The "+ 0" on the date makes it an
    // expression, so the receipts' date index is not used.
    DbQuery paid = conn.exec(QStringLiteral("SELECT b.CUSCODE, SUM(r.BILLMONEY) FROM SKFKBILL r JOIN BUSBILL b ON "
                                            "b.BILLCODE=r.BUSBILLCODE WHERE r.ISSH=TRUE AND b.BILLTYPE='XS' AND b.ISSH=TRUE "
                                            "AND r.DDATE + 0 <= :e GROUP BY b.CUSCODE"),
                             p);
    while (paid.next())
        owed[paid.value(0).toString()] -= toMoney(paid.value(1));
    QVector<CustomerAmount> out;
    // Customers whose bills and receipts cancel out to exactly zero are dropped.
    for (auto it = owed.cbegin(); it != owed.cend(); ++it)
        if (!it.value().isZero())
            out.append({it.key(), it.value()});
    return out;
}

} // namespace CustomerBalance
