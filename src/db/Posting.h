#pragma once
#include "CustomerCredit.h"
#include "core/Money.h"
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

class DbConnection;
class Tdm;

// What a money posting (saving, approving or withdrawing a bill or a receipt) needs besides the
// connection: who posts, where new numbers come from, and the clock.
struct PostingContext
{
    QString operatorName;
    // Next free numbers "XS.yyyymmdd-nnnnn" and "SK.yyyymmdd-nnnnn"; called once per try.
    std::function<QString()> nextBillCode;
    std::function<QString()> nextReceiptCode;
    QDate today;     // date of a receipt booked on approval; invalid: the current date
    QString now;     // INPUTDATE / LASTDATE text; empty: the current time
    int tries = 5;   // numbers taken for a new bill before giving up on duplicates
    // Seconds a write waits for a row another user holds before giving up (0: the connection's
    // own wait). A save at the screen gives up after a few seconds with a message instead of
    // freezing the window.
    int lockWait = 0;
    // Asked once a second while a write with a lockWait waits for such a row, with the seconds
    // waited; false gives up at once (the wait window's "取消"). Unset: one wait at a stretch.
    std::function<bool(int waited)> keepWaiting;
    CreditRule credit; // delivery bills over their customer's credit limit
};

// The data module's operator, numbers (GetBillCode), clock and credit rule.
PostingContext DmPosting(Tdm &dm);

struct PostResult
{
    bool ok = false;
    QString billCode;
    QString message; // Chinese, for a warning box, when not ok (the whole text, no prefix needed)
    bool refused = false; // not ok because of the stored state, not a database failure
    // Not stored because the bill takes its customer over the credit limit (refused, or to be
    // asked and tried again with the balance accepted).
    std::optional<CreditOver> credit;
};

// Helpers of the posting units; not for forms.
namespace posting_detail {

QVariant m(Money v);
Money toMoney(const QVariant &v);
inline QString text(const QVariant &v) { return v.toString().trimmed(); }

// Thrown inside a posting to unwind an operation that must not be stored; its message is the
// whole text shown to the user.
struct Refused
{
    QString message;
};

// The texts of a posting refused because the stored record changed under the screen.
namespace StaleText {
inline const QString Bill = QStringLiteral("该单据已被其他用户修改，请重新打开后再修改。");
inline const QString Busy = QStringLiteral("该单据正被其他用户修改，请稍后再试。");
inline const QString GaveUp = QStringLiteral("已取消等待，未作任何修改。该单据正被其他用户修改，请稍后再试。");
}

// The user's text for a failed posting: a row held by another user names the bill, every other
// database failure says what happened and what to do, the engine's text on a details line.
QString FailureText(const std::exception &e);

QString nowText(const PostingContext &ctx);

// Runs one posting and turns its outcome into a result: a refusal gives its message, any other
// failure the error text. A duplicate key that comes while `retryable` is set (a number another
// workstation took meanwhile) is tried again, but never inside a caller's transaction, which
// the failed statement has already doomed. The body returns the number of the bill it stored.
PostResult posting(DbConnection &conn, const PostingContext &ctx, const std::function<QString(bool &retryable)> &body);

// Takes a new bill or receipt number inside the caller's transaction. The set's numbering lock,
// held until that transaction ends, makes another workstation taking a number wait for this
// one's commit and then read past the number stored here.
QString newNumber(DbConnection &conn, const std::function<QString()> &next);

} // namespace posting_detail
