/*
 * Lets a signed-in person read their own wallet and payment records. Both kinds of rule grant Get
 * and List alone, so neither lets a client write.
 */
#include "cloud/local/rules/all_rules.h"

namespace cloud::local {

namespace {

bool ownRecord(const AccessRequest &r, const char *ownerField) {
  if (r.uid.isEmpty() || (r.operation != Operation::Get && r.operation != Operation::List)) return false;
  // The owner is taken from the stored document, so where there is none the read is refused too.
  return r.before && (*r.before)[QString::fromLatin1(ownerField)].optString() == r.uid;
}

}  // namespace

void registerWalletRules(AccessRules &rules) {
  // Balances and ledgers are kept by the backend alone; the holder reads their own.
  rules.allow(QStringLiteral("wallets/{uid}"), [](const AccessRequest &r) {
    return !r.uid.isEmpty() && r.uid == r.params.value(QStringLiteral("uid")) &&
           (r.operation == Operation::Get || r.operation == Operation::List);
  });
  for (const char *pattern : {"walletTransactions/{id}", "billPayments/{id}", "walletWithdrawals/{id}"})
    rules.allow(QString::fromLatin1(pattern), [](const AccessRequest &r) { return ownRecord(r, "uid"); });
}

}  // namespace cloud::local
