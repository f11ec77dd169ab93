/*
 * Reads and writes a business's wallet document and asks the server for its bank account number.
 * load() and watch() turn the same document into a BusinessWallet, once or on each snapshot, and
 * enableBusinessWallet() writes the consent fields that make that record count as on. These report
 * trouble by exceptions, while provisionAccountNumber() turns every failure into an empty result,
 * so its callers must check the value.
 */
#include "app/business/wallet/business_wallet_service.h"

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

namespace {

// Throws when there is no database, so callers need no null check of their own.
cloud::DocumentReference businessWalletDoc(const QString &businessId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  return db->collection(u"businesses"_s).doc(businessId);
}

QString businessWalletText(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isNull() ? QString() : v.asString();
}

}  // namespace

kit::Task<BusinessWallet> BusinessWalletService::load(QString businessId) const {
  auto reading = businessWalletDoc(businessId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  co_return BusinessWallet::fromMap(snap.data());
}

// Not a coroutine: a missing database throws straight from this call and not through the stream.
kit::Stream<BusinessWallet> BusinessWalletService::watch(const QString &businessId) const {
  return businessWalletDoc(businessId).snapshots().map(
      [](const cloud::DocumentSnapshot &snap) { return BusinessWallet::fromMap(snap.data()); });
}

kit::Task<void> BusinessWalletService::enableBusinessWallet(QString businessId, QString ownerUid) const {
  // The wallet belongs to a business that exists: before the first save of its details the store
  // would refuse the consent with no word of why.
  cloud::Firestore *db = AppCloud::firestore();
  // Checked here as well because the profile is read before businessWalletDoc() is first used.
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  auto checking = db->collection(u"businessProfiles"_s).doc(businessId).get();
  const cloud::DocumentSnapshot profile = co_await checking;
  if (!profile.exists())
    throw kit::UserError(u"Your business is not created yet. Open Business details, fill in the name and press "
                         u"\"Save business details\". Then turn on the wallet."_s);
  // Taken once so that the consent and the update carry the same time. It is stored as ISO text,
  // one of the forms BusinessWallet::fromMap() reads back.
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  // Merging leaves the document's other fields, such as the balance, as they are; a plain set
  // would replace the whole document.
  auto writing = businessWalletDoc(businessId)
                     .set(kit::Map{{"ownerUid", ownerUid},
                                   {"consentedAt", now},
                                   {"consentVersion", consentVersion},
                                   {"freezePercent", 0},
                                   {"riskPoolPercent", 10},
                                   {"updatedAt", now}},
                          cloud::SetOptions::mergeAll());
  co_await writing;
}

// Gives an account only when every step succeeds: token, reply, body, status and number. An empty
// result does not say which one failed.
kit::Task<std::optional<BusinessBankAccount>> BusinessWalletService::provisionAccountNumber(QString businessId) const {
  if (businessId.isEmpty()) co_return std::nullopt;
  try {
    auto tokening = AccountApi::idToken();
    const QString token = co_await tokening;
    // Without a token no request is sent.
    if (token.isEmpty()) co_return std::nullopt;
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::seconds(40);
    auto asking = AccountApi::api().get(u"/wallet/business/"_s + businessId + u"/virtual-account"_s, options);
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) co_return std::nullopt;
    const QByteArray body = reply.raw.trimmed();
    // An empty body, or one that is not a JSON object, such as an HTML page, is turned away before
    // decoding.
    if (body.isEmpty() || !body.startsWith('{')) co_return std::nullopt;
    const kit::Map answer = kit::json::decode(body).asMap();
    const kit::Value &status = answer.value(u"status"_s);
    // An HTTP 200 is not enough; the body's own `status` must be the boolean true, so the text
    // "true" is refused.
    if (!status.isBool() || !status.toBool()) co_return std::nullopt;
    BusinessBankAccount account;
    account.accountNumber = businessWalletText(answer, "accountNumber");
    // Upholds the rule that a BusinessBankAccount always has a number. The other fields may be
    // empty.
    if (account.accountNumber.isEmpty()) co_return std::nullopt;
    account.bankName = businessWalletText(answer, "bankName");
    account.accountName = businessWalletText(answer, "accountName");
    account.backupAccountNumber = businessWalletText(answer, "backupAccountNumber");
    account.backupBankName = businessWalletText(answer, "backupBankName");
    co_return account;
  } catch (...) {
    co_return std::nullopt;
  }
}
