#pragma once
#include "db/Posting.h"
#include <functional>

// Delivery bills over their customer's credit limit: the texts, and the question to the operator.

// The question and the refusal, the money in the pattern (every non-zero digit kept).
QString CreditQuestion(const CreditOver &over, const QString &moneyPattern);
QString CreditRefusal(const CreditOver &over, const QString &moneyPattern, bool approving);

// Runs a save or an approval with the operator's credit rule. When it stops at the limit with
// leave to ask, asks CreditQuestion and, on yes, runs it again with that balance accepted (asked
// again only if the balance has grown meanwhile). `accepted` carries the balance agreed to in
// and out. *declined is set when the operator said no; a refusal is shown here. The other
// outcomes are the caller's to show.
PostResult PostAskingCredit(const std::function<PostResult(const PostingContext &)> &post, const PostingContext &base,
                            std::optional<Money> &accepted, const QString &moneyPattern, bool approving, bool *declined);
