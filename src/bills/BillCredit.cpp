/*
 * Builds the credit-limit question and refusal texts and runs a post in a loop: when the post
 * reports a balance over the limit, a refusal is shown and returned, or the user is asked and a
 * yes posts again with that balance accepted.
 */
#include "BillCredit.h"
#include "BillCalc.h"
#include "core/Prompter.h"

namespace {
// The customer by name and code: "甲公司（K00001）".
QString customerOf(const CreditOver &over)
{
    return over.cusName.isEmpty() ? over.cusCode : QStringLiteral("%1（%2）").arg(over.cusName, over.cusCode);
}
}

QString CreditQuestion(const CreditOver &over, const QString &moneyPattern)
{
    return QStringLiteral("客户“%1”的欠款余额将达到 %2，超出信用额度 %3。是否继续？")
        .arg(customerOf(over), StoredText(over.balance, moneyPattern), StoredText(over.limit, moneyPattern));
}

QString CreditRefusal(const CreditOver &over, const QString &moneyPattern, bool approving)
{
    return QStringLiteral("客户“%1”的欠款余额将达到 %2，超出信用额度 %3，单据不能%4。")
        .arg(customerOf(over), StoredText(over.balance, moneyPattern), StoredText(over.limit, moneyPattern),
             approving ? QStringLiteral("审核") : QStringLiteral("保存"));
}

PostResult PostAskingCredit(const std::function<PostResult(const PostingContext &)> &post, const PostingContext &base,
                            std::optional<Money> &accepted, const QString &moneyPattern, bool approving, bool *declined)
{
    *declined = false;
    PostingContext ctx = base;
    for (;;) {
        // accepted is in and out: the caller keeps the last balance the user agreed to.
        ctx.credit.accepted = accepted;
        const PostResult r = post(ctx);
        if (r.ok || !r.credit)
            return r;
        if (r.credit->refused) {
            ShowWarnMsg(CreditRefusal(*r.credit, moneyPattern, approving));
            return r;
        }
        if (!AskYesNo(CreditQuestion(*r.credit, moneyPattern))) {
            *declined = true;
            return r;
        }
        // The loop ends only when post succeeds, reports no credit issue or a refusal, or the user
        // says no.
        accepted = r.credit->balance;
    }
}
