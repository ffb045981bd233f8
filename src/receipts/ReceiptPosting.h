#pragma once
#include "db/Posting.h"
#include <QDate>
#include <QString>

class DbConnection;

// A receipt bill as the entry form hands it over.
struct Receipt
{
    QString billCode;    // empty for a new receipt
    QDate date;
    QString handler;     // SKMAN
    QString unitCode, unitName;
    QString busBillCode; // the delivery bill the money is for
    Money money;
    QString note;
    int stamp = -1;      // the change stamp when the receipt was opened (-1: not known)
};

// Refusals whose text the callers recognise.
namespace ReceiptText {
inline const QString ZeroMoney = QStringLiteral("请正确输入本次收款金额，不能等于0");
inline const QString AlreadyApproved = QStringLiteral("单据已经处于审核状态，不需执行此操作。");
inline const QString AlreadyWithdrawn = QStringLiteral("单据已经处于去审状态，不需执行此操作。");
inline const QString BillGoneApprove = QStringLiteral("关联的送货单据已经不存在，审核失败。");
inline const QString BillGoneWithdraw = QStringLiteral("关联的送货单据不存在，去审失败。");
inline const QString BillNotApproved = QStringLiteral("关联的送货单据还未审核，不能审核收款单。");
inline const QString ApprovedNoEdit = QStringLiteral("已审核的单据不能修改，请点击去审后再修改。");
inline const QString ApprovedNoDelete = QStringLiteral("单据已审核不能删除，请点击去审后再删除。");
inline const QString BillMissing = QStringLiteral("所选送货单已经不存在，请重新选择送货单。");
inline const QString OtherCustomer = QStringLiteral("所选送货单不属于当前收款客户，请重新选择送货单。");
} // namespace ReceiptText

// Storage and approval of receipt bills: each operation is one transaction on the given
// connection and reads the amounts and states it depends on from the database.

// Stores a new, unapproved receipt under a fresh "SK." number (a number another workstation took
// meanwhile is replaced by the next one). The delivery bill must belong to the receipt's customer.
PostResult SaveNewReceipt(DbConnection &conn, const Receipt &r, const PostingContext &ctx);

// Rewrites the unapproved receipt r.billCode (INPUTDATE and SHMAN kept); refused with
// StaleText::Bill, nothing written, when another user changed it since r.stamp was read.
PostResult SaveEditedReceipt(DbConnection &conn, const Receipt &r, const PostingContext &ctx);

// Approves an unapproved receipt of an approved delivery bill: the stored amount is added to the
// bill's GETEDMONEY and ISOVER set exactly when it then equals YSMONEY.
PostResult ApproveReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx);

// Withdraws an approved receipt: its stored amount is taken out of the bill again.
PostResult WithdrawReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx);

// Deletes an unapproved receipt.
PostResult DeleteReceipt(DbConnection &conn, const QString &receiptCode, const PostingContext &ctx);
