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
