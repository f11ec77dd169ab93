#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace {

// The owner's consent: the six keys the wallet is turned on with, on the server's terms and the
// server's clock, and nothing of the backend's figures.
bool walletConsent(Store &store, const AccessRequest &r) {
  const QString businessId = r.params.value(u"businessId"_s);
  if (r.uid.isEmpty() || r.uid != businessId || !r.after) return false;
  if (r.operation != Operation::Create && r.operation != Operation::Update) return false;
  if (!chat_access::serverRead(store, u"businessProfiles/"_s + businessId)) return false;
  const kit::Map &a = *r.after;
  const kit::Value &at = a.value(u"consentedAt"_s);
  if (a.value(u"ownerUid"_s).optString() != businessId || !writtenAsNow(at) || a.value(u"updatedAt"_s) != at ||
      a.value(u"consentVersion"_s).optString() != business_wallet::consentVersion)
    return false;
  const kit::Value &freeze = a.value(u"freezePercent"_s), &pool = a.value(u"riskPoolPercent"_s);
  if (!freeze.isInt() || freeze.asInt() != business_wallet::freezePercent || !pool.isInt() ||
      pool.asInt() != business_wallet::riskPoolPercent)
    return false;
  static const QSet<QString> consentKeys{u"ownerUid"_s,       u"consentedAt"_s,     u"consentVersion"_s,
                                         u"freezePercent"_s, u"riskPoolPercent"_s, u"updatedAt"_s};
  if (r.operation == Operation::Update) return changesOnly(r, consentKeys);
  for (const auto &e : a)
    if (!consentKeys.contains(e.key)) return false;
  return true;
}

// The business's books: its owner and managers read them; the backend alone writes them.
bool readsBooks(Store &store, const AccessRequest &r) {
  if (r.uid.isEmpty() || !isRead(r.operation) || !r.before) return false;
  const QString businessId = r.before->value(u"businessId"_s).asString();
  return business::isWellFormedId(businessId) && business::manages(business::roleOf(store, businessId, r.uid));
}

}  // namespace

void registerBusinessWalletRules(AccessRules &rules, Store &store) {
  rules.allow(u"businesses/{businessId}"_s, [&store](const AccessRequest &r) {
    // The wallet's figures are the owner's and the managers'; staff get the account number from its route.
    if (r.operation == Operation::Get)
      return !r.uid.isEmpty() && business::manages(business::roleOf(store, r.params.value(u"businessId"_s), r.uid));
    return walletConsent(store, r);
  });
  for (const QString &pattern : {u"businessTransactions/{id}"_s, u"businessWalletTransactions/{id}"_s})
    rules.allow(pattern, [&store](const AccessRequest &r) { return readsBooks(store, r); });
}

}  // namespace cloud::local
