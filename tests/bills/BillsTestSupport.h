#pragma once
#include "bills/BillPosting.h"
#include <QDate>
#include <QStringList>

class Tdm;
class TfrmSXCHBill;
class QWidget;

// A delivery bill of one line whose receivable is `receivable`, stored through SaveNewBill and,
// when `approve`, approved as the entry form does (the received money booked on the bill's date).
struct TestBill
{
    QDate date;
    QString cusCode = QStringLiteral("K00001");
    QString cusName = QStringLiteral("客户甲");
    QString receivable = QStringLiteral("300");
    QString received = QStringLiteral("0");
    bool approve = false;
};
// A bill that cannot be stored fails the running test (the number is then empty).
QString StoreBill(const TestBill &b);

// The data module's posting context with the operator "admin".
PostingContext TestPosting();

// The approved delivery bills that break the money rule: GETEDMONEY must equal the sum of the
// bill's approved receipts, and ISOVER must be true exactly when GETEDMONEY equals YSMONEY.
// Empty when every approved bill keeps it.
QStringList MoneyRuleBreaches();

// Driving the entry form of the active modal dialog with real key events.
// Types text as key presses, Chinese included.
void typeText(QWidget *w, const QString &text);
// Puts the cursor into a cell (its editor opens with the text selected) and types.
void typeCell(TfrmSXCHBill *f, int row, int col, const QString &text);
// A barcode typed into the scan box, then Enter.
void scan(TfrmSXCHBill *f, const QString &barcode);
// Customer K1 "O'Brien 五金" and handler 张伟 in the header.
void header(TfrmSXCHBill *f);
