#pragma once
#include "core/Money.h"
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class DbConnection;

// What customers owe: their approved delivery bills (receivable YSMONEY) less the approved
// receipts booked against those bills. Bills follow each other by date, then bill number (a
// six-digit sequence after "99999" counts as the larger number).
namespace CustomerBalance {

// The balance figures printed on a delivery bill.
struct BillBalance
{
    Money previous;   // the approved bills before this one: Σ (YSMONEY − GETEDMONEY)
    Money receivable; // this bill's YSMONEY
    Money received;   // this bill's GETEDMONEY
    Money after() const { return previous + receivable - received; }
};

// What the customer owes now: Σ (YSMONEY − GETEDMONEY) over all its approved delivery bills.
Money Owed(DbConnection &conn, const QString &cusCode);
// The same for customers of the customer list (a page of it), in one statement per 500 codes;
// codes the list does not hold are left out.
QHash<QString, Money> OwedBy(DbConnection &conn, const QStringList &cusCodes);

// previous for a bill of the customer on that date; the bill itself never counts. An empty bill
// number (a bill not stored yet) comes after every bill of its day.
Money PreviousBalance(DbConnection &conn, const QString &cusCode, const QDate &date, const QString &billCode);
// The bill's own figures are the ones given (as printed from its header), whether it is
// approved or not: an unapproved bill shows what it will add once approved.
BillBalance OfBill(DbConnection &conn, const QString &cusCode, const QDate &date, const QString &billCode,
                   Money receivable, Money received);

// One line of a customer statement.
struct StatementRow
{
    enum Kind { Opening, Delivery, Receipt };
    Kind kind = Delivery;
    QDate date;
    QString billCode;    // the delivery bill or the receipt
    QString busBillCode; // receipts: the delivery bill they pay
    Money receivable;    // delivery bills: YSMONEY
    Money received;      // receipts: BILLMONEY
    Money balance;       // after this line
    QString note;
    static QString KindText(Kind k);
};

struct Statement
{
    QString cusCode, cusName, cusAddr, cusPhone, cusMan;
    QDate begin, end;
    Money opening, totalReceivable, totalReceived, closing;
    QVector<StatementRow> rows; // the opening line first, then the period's bills and receipts
};

// The customer's statement for the period: the opening balance (everything dated before begin),
// every approved delivery bill and approved receipt of the period in date order (on one day the
// bills before the receipts, each by number) with the running balance, and the closing balance.
Statement StatementOf(DbConnection &conn, const QString &cusCode, const QDate &begin, const QDate &end);

struct CustomerAmount
{
    QString code;
    Money balance;
};
// The customers whose balance at the end of the day asOf is not zero, by code.
QVector<CustomerAmount> CustomersOwing(DbConnection &conn, const QDate &asOf);

} // namespace CustomerBalance
