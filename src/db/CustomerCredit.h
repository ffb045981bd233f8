#pragma once
#include "core/Money.h"
#include <QString>
#include <optional>

class DbConnection;

// How far the business lets a customer's balance (CustomerBalance::Owed) go.

// The customer's credit limit; nothing when it has none (or the customer is unknown).
std::optional<Money> CustomerCreditLimit(DbConnection &conn, const QString &cusCode);

// How a posting treats a bill that takes its customer over the credit limit.
struct CreditRule
{
    bool check = true;       // false: limits are not looked at
    bool refuse = false;     // the setting: refuse instead of asking
    bool mayOverride = false; // the operator's right "超信用额度": asked, never refused
    // The balance the operator has already agreed to go to; asked again only above it.
    std::optional<Money> accepted;
};

// The operator's rule from the settings and rights of the running program.
CreditRule CurrentCreditRule();

// A bill would take its customer's balance over the limit.
struct CreditOver
{
    QString cusCode;
    Money balance, limit;
    bool refused = false; // the rule refuses; otherwise the operator may agree (see accepted)
    QString cusName;
};

// The check of a save or an approval, inside its transaction: takes the customer row (so two
// workstations check one after the other) and re-reads limit and balance; outside a
// transaction the same reading without the lock, for a look before saving. `counted`: the bill is
// already among the approved ones; otherwise its outstanding money is added. Nothing when the
// bill may go: no check, no limit, a bill that adds nothing, a balance within the limit, or one
// the operator has already agreed to.
std::optional<CreditOver> CheckCredit(DbConnection &conn, const QString &cusCode, Money billOutstanding, bool counted,
                                      const CreditRule &rule);
