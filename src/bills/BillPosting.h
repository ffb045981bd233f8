#pragma once
#include "BillCalc.h"
#include "db/Posting.h"
#include <functional>

class DbConnection;

// Storage of delivery bills: each operation is one transaction on the given connection.

// Writes a new bill (header and all lines) under a fresh number. A number another workstation
// took meanwhile is replaced by the next one, in a new transaction, up to ctx.tries times.
// Totals are derived from the lines; ISSH, ISOVER and ISPRINT start false.
PostResult SaveNewBill(DbConnection &conn, const Bill &bill, const PostingContext &ctx);

// Rewrites the unapproved bill bill.head.billCode: header (INPUTDATE and SHMAN kept) and lines.
PostResult SaveEditedBill(DbConnection &conn, const Bill &bill, const PostingContext &ctx);

// Approves a stored, unapproved bill from its stored values: sets ISSH, SHMAN and ISOVER
// (received = receivable) and books a non-zero received amount as an approved receipt bill.
// Saving and approving re-read the customer's credit inside their transaction (ctx.credit); a
// bill over the limit is not stored and the result carries the figures (PostResult::credit).
PostResult ApproveBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx);

// A stored bill as the form shows it: every stored digit kept, totals in their formats.
struct LoadedBill
{
    BillEntry entry;
    bool approved = false;
    QString qtyText, moneyText, ysText;
};
std::optional<LoadedBill> LoadBill(DbConnection &conn, const QString &billCode, const BillFormats &f);

// The price rule with the customer's level and the SXPrice setting, read from the database.
PriceChoice LinePrice(DbConnection &conn, const QString &cusCode, const GoodsPrices &g, int sxPrice,
                      const BillFormats &f);

// A goods item's price on one of the customer's earlier bills.
struct PastPrice
{
    QDate date;
    QString billCode;
    Money price, rate, jkPrice;
};
// The customer's latest lines of the goods item, newest bill first (by creation time), at most
// `count`; the bill `except` (the one on screen) left out.
QVector<PastPrice> LastPrices(DbConnection &conn, const QString &cusCode, const QString &spCode, const QString &except,
                              int count = 3);

// The list's commands on a delivery bill. Each re-reads the bill inside its transaction and
// refuses (rolled back, refused set, the state text as message) when the stored state no
// longer allows it, whatever the list showed.

// Approves an unapproved bill: ISSH, SHMAN, ISOVER (received = receivable), and a non-zero
// received amount booked as an approved receipt dated with the bill's date.
PostResult ApproveListedBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx);

// Withdraws an approved bill's approval: ISSH and ISOVER false, SHMAN the withdrawing operator,
// and every receipt booked against it deleted. GETEDMONEY stays, so approving again books it
// as one receipt.
PostResult WithdrawBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx);

// Deletes an unapproved bill with its lines; refused for an approved bill or one with receipts.
PostResult DeleteBill(DbConnection &conn, const QString &billCode, const PostingContext &ctx);

// The texts of the stored states the list's commands refuse.
namespace BillStateText {
inline const QString Approved = QStringLiteral("单据已经处于审核状态，不需执行此操作。");
inline const QString Unapproved = QStringLiteral("单据已经处于未审核状态，不需执行此操作。");
inline const QString Gone = QStringLiteral("单据不存在，原因：没保存或已被删除。");
inline const QString NoDeleteApproved = QStringLiteral("单据已审核不能删除，请点击去审后再删除。");
inline const QString HasReceipts = QStringLiteral("该单据已有收款记录，请先删除收款单据。");
}
