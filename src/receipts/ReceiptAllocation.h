#pragma once
#include "ReceiptPosting.h"
#include <QDate>
#include <QList>
#include <QStringList>

// One outstanding approved delivery bill of a customer and what a payment puts on it.
struct BillShare
{
    QString billCode;
    QDate date;
    Money receivable, received; // YSMONEY and GETEDMONEY as read
    Money amount;               // this payment's part
    Money Outstanding() const { return receivable - received; }
};

// A payment of one customer, spread over the customer's bills.
struct CustomerPayment
{
    QDate date;
    QString handler; // SKMAN
    QString unitCode, unitName;
    QString note;
    Money amount;
};

// An amount with two decimals, or up to four where it has them: "200.00", "0.0001".
QString ShareText(Money m);

// The customer's approved bills that still owe money, oldest first (date, then number).
QList<BillShare> OutstandingBills(DbConnection &conn, const QString &cusCode);

// Puts amount on the bills oldest first, each up to what it owes. Empty on success; otherwise the
// refusal (an amount not above 0, or above what all bills owe) and the shares are left as they were.
QString SpreadOldestFirst(QList<BillShare> &bills, Money amount);

struct PaymentResult
{
    bool ok = false;
    QString message;          // the refusal or failure, when not ok
    bool stale = false;       // a bill changed since it was read: read them again
    QStringList receiptCodes; // the approved receipts, in the order of the shares
};

// Stores and approves one receipt per share with an amount, in one transaction, through the
// receipt postings. Every bill is re-read and locked first and must still be approved, the
// customer's and owe what it owed when read; nothing is written otherwise.
PaymentResult SaveCustomerPayment(DbConnection &conn, const CustomerPayment &payment, const QList<BillShare> &shares,
                                  const PostingContext &ctx);
