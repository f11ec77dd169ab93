// The business wallet's routes: the provisioned account number that banks pay into, and the entries a
// team records by hand in the business's books.

#include <sodium.h>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_wallet_routes {

using wallet::refusal;

// Sent with the 404 for a malformed id and with the 403 for a caller who lacks the needed role, so
// only the status code tells the two cases apart.
const QString notYours = u"This business is not yours to manage."_s;
const QString walletOff = u"Turn on your Business Wallet first."_s;

// A random ten-digit number not yet taken by any wallet (checked at commit by `tx`).
QString freeBusinessNumber(ServerTransaction &tx, QChar first) {
  // Draws until a number passes, and only reads: the caller must write the `walletAccounts/` entry
  // in the same `tx`, or the next draw could return the same number.
  for (;;) {
    // `first` is kept as the leading digit and nine random digits follow it, so the result is text
    // of exactly ten characters.
    QString number(first);
    while (number.size() < 10) number += QChar(u'0' + int(randombytes_uniform(10)));
    if (number != wallet::invalidAccountNumber && number != wallet::reviewAccountNumber &&
        !tx.get(u"walletAccounts/"_s + number))
      return number;
  }
}

// Provisions on first use, although it is a GET: the first call writes the account and later calls
// return the stored one. Any role on the team may read it. The role and the wallet switch are
// checked inside the transaction, before anything is written.
Response virtualAccount(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId)) return refusal(404, notYours);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    if (!business::roleIn(tx, businessId, r.uid)) return refusal(403, notYours);
    if (!business_wallet::isOn(tx, businessId)) return refusal(409, walletOff, u"WALLET_OFF"_s);
    const kit::Map doc = tx.get(u"businesses/"_s + businessId).value_or(kit::Map{});
    kit::Map account = doc.value(u"virtualAccount"_s).asMap();
    // An account without a number counts as not provisioned. Once a number is stored this branch
    // is skipped, so a business keeps the number its payers already have.
    if (account.value(u"accountNumber"_s).asString().isEmpty()) {
      // Neither number is written when the other is drawn, so the lookup could not notice a clash
      // between them. The different leading digits, 5 and 4, rule one out.
      const QString number = freeBusinessNumber(tx, u'5');
      const QString backup = freeBusinessNumber(tx, u'4');
      account = kit::Map{{"accountNumber", number},
                         {"bankName", wallet::localBankName},
                         {"accountName", business_wallet::partnerDisplayName + u" / "_s +
                                             business_wallet::nameOf(tx, businessId)},
                         {"provider", "talvik_local_bank"},
                         {"backupAccount", kit::Map{{"accountNumber", backup}, {"bankName", wallet::localBankName}}}};
      // Merged into the business document, so its other fields stay. The two `walletAccounts/`
      // entries below go in with the same commit, so neither number is handed out without its
      // entry.
      tx.set(u"businesses/"_s + businessId, kit::Map{{"virtualAccount", account}}, true);
      for (const QString &n : {number, backup})
        tx.set(u"walletAccounts/"_s + n, kit::Map{{"kind", "business"}, {"businessId", businessId}, {"createdAt", utcIsoNow()}});
    }
    const kit::Map backup = account.value(u"backupAccount"_s).asMap();
    return Response::ofJson(kit::Map{{"status", true},
                                     {"accountNumber", account.value(u"accountNumber"_s)},
                                     {"bankName", account.value(u"bankName"_s)},
                                     {"accountName", account.value(u"accountName"_s)},
                                     {"backupAccountNumber", backup.value(u"accountNumber"_s).asString()},
                                     {"backupBankName", backup.value(u"bankName"_s).asString()}});
  });
}

// The codes accepted as the purpose of money going out; `ledgerEntry` lets an empty purpose past
// this check and fills it in later.
bool knownPurpose(const QString &code) {
  static const QSet<QString> codes{u"business_expense"_s, u"supplier"_s, u"owner_salary"_s, u"emergency"_s, u"other"_s};
  return codes.contains(code);
}

// A hand-recorded entry: money that changed hands outside the wallet (cash, a card terminal, another
// bank), so it goes into the books only and moves no balance.
Response ledgerEntry(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId)) return refusal(404, notYours);
  const auto amount = wallet::koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, wallet::badAmount, u"INVALID_AMOUNT"_s);
  const QString direction = bodyText(r, "direction").trimmed();
  if (direction != u"credit"_s && direction != u"debit"_s) return refusal(400, u"Say whether money came in or went out."_s);
  const bool inflow = direction == u"credit"_s;
  const QString description = bodyText(r, "description").trimmed().left(140);
  const QString counterparty = bodyText(r, "counterparty").trimmed().left(100);
  const QString purpose = bodyText(r, "purpose").trimmed();
  const QString paidBy = bodyText(r, "paidBy").trimmed();
  // Purpose belongs to money out and `paidBy` to money in. The field of the other direction is
  // neither checked nor stored, so a credit sent with an unknown purpose is still recorded.
  if (!inflow && !purpose.isEmpty() && !knownPurpose(purpose)) return refusal(400, u"Choose what the money was for."_s);
  static const QSet<QString> payments{u"cash"_s, u"pos_card"_s, u"bank_transfer"_s};
  if (inflow && !paidBy.isEmpty() && !payments.contains(paidBy)) return refusal(400, u"Choose how the customer paid."_s);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The books are the owner's: staff record sales at the counter, which writes its own entries.
    if (!business::manages(business::roleIn(tx, businessId, r.uid))) return refusal(403, notYours);
    const QString reference = wallet::newReference(u"MAN"_s);
    // The text fields are stored as cut above, 140 characters for the description and 100 for the
    // counterparty. `recordedBy` is the signed-in caller, not something taken from the body.
    kit::Map entry{{"businessId", businessId}, {"direction", direction}, {"isInflow", inflow},
                   {"amountKobo", *amount},    {"frozenKobo", 0},        {"description", description},
                   {"counterparty", counterparty}, {"createdAt", utcIsoNow()}, {"source", "manual"},
                   {"reference", reference},   {"recordedBy", r.uid}};
    // Each debit ends up with a purpose, `business_expense` when none was sent. A credit without
    // `paidBy` simply has no such field.
    if (!inflow) entry.insert(u"purpose"_s, purpose.isEmpty() ? u"business_expense"_s : purpose);
    if (inflow && !paidBy.isEmpty()) entry.insert(u"paidBy"_s, paidBy);
    tx.set(u"businessTransactions/"_s + wallet::randomId(), entry);
    return Response::ofJson(kit::Map{{"status", true}, {"reference", reference}});
  });
}

}  // namespace business_wallet_routes

// The handlers keep the `Store` pointer, so the store must outlive the router. The pay page is
// registered only where the test rails are served.
void registerBusinessWalletRoutes(Router &router, ApiContext &context) {
  using namespace business_wallet_routes;
  Store *store = context.store;
  router.add("GET", u"/api/wallet/business/{businessId}/virtual-account"_s, Access::SignedIn,
             [store](const Request &r) { return virtualAccount(*store, r); });
  router.add("POST", u"/api/wallet/business/{businessId}/ledger-entry"_s, Access::SignedIn,
             [store](const Request &r) { return ledgerEntry(*store, r); });
  if (context.testRails.served) registerBusinessPayPage(router, context);
}

}  // namespace cloud::local
