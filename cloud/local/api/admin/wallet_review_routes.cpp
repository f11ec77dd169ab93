// Staff over the wallets' money: the deposits of a window, the bill payments held for a person, and the
// decision on a held bill or withdrawal. A decision is one transition out of the held state, written with
// its ledger entry and its audit record in one commit; a second decision on the same record is refused.
#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/common/deposit_totals.h"
#include "cloud/local/api/common/bill_vendors.h"
#include "cloud/local/api/common/business_withdrawals.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace wallet_review_routes {

using wallet::refusal;

// billQueue filters on this same constant that waitsForReview accepts, so the listing and the
// check agree on what a held bill's status is.
const QString heldStatus = u"under_review"_s;
// The two outcomes do double duty: they are the words a request must send, and they are stored as
// the record's resolution, which alreadyDecided reads back to say how the case ended.
const QString refundOutcome = u"refund"_s;
const QString paidOutcome = u"confirmed_paid"_s;

// The id is appended to a collection name to form a document path, so it is checked first. A slash
// does not match, which keeps an id such as "a/b" from adding path segments, and an empty id fails
// too. Callers answer a bad id with the same 404 as an unknown one.
bool isId(const QString &id) {
  static const QRegularExpression shape(u"^[A-Za-z0-9_-]{1,128}$"_s);
  return shape.match(id).hasMatch();
}

// Held, and not yet decided: the backend waits for a person.
bool waitsForReview(const kit::Map &record) {
  // Both halves must hold: the flag, which counts as false when missing, and one of the two open
  // statuses. A processing record without the flag is therefore not up for a decision. Resolving
  // clears the flag and changes the status, so the record fails this test from then on.
  const QString status = record.value(u"status"_s).asString();
  return record.value(u"needsManualReview"_s).optBool().value_or(false) &&
         (status == heldStatus || status == "processing"_L1);
}

// Picks the sentence from the stored resolution. A record that has none, for instance one that was
// never held, keeps the general wording, but the status 409 and the code are the same in each
// case. The argument what is the noun put into the sentence.
Response alreadyDecided(const kit::Map &record, const QString &what) {
  const QString outcome = record.value(u"resolution"_s).asString();
  QString sentence = u"This %1 is not waiting for a review."_s.arg(what);
  if (outcome == refundOutcome) sentence = u"This %1 was already refunded."_s.arg(what);
  else if (outcome == paidOutcome) sentence = u"This %1 was already marked as paid."_s.arg(what);
  return refusal(409, sentence, u"ALREADY_RESOLVED"_s);
}

// The parsed body of a decision. When refused is set it is the answer to send, and the other
// fields must not be used: after a bad outcome the note has not even been read.
struct Asked {
  QString outcome;
  admin::Note note;
  std::optional<Response> refused;
};

// Shared by both resolve handlers and run before their transactions, so a malformed request is
// turned away without opening one.
Asked askedOf(const Request &r) {
  Asked a;
  a.outcome = bodyText(r, "outcome").trimmed();
  if (a.outcome != refundOutcome && a.outcome != paidOutcome) {
    a.refused = refusal(400, u"Choose refund or confirmed_paid."_s, u"INVALID_OUTCOME"_s);
    return a;
  }
  // A refusal from noteOf wins over the length check. Otherwise the note needs three characters:
  // "ok" is refused, "yes" passes.
  a.note = admin::noteOf(r, "note", u"Say why, in a few words."_s);
  if (a.note.refused) a.refused = a.note.refused;
  else if (a.note.text.size() < 3) a.refused = refusal(400, u"Say why, in a few words."_s, u"NOTE_REQUIRED"_s);
  return a;
}

// ---- withdrawals ----

Response resolveWithdrawal(Store &store, const Request &r) {
  const QString id = r.param(u"withdrawalId"_s);
  if (!isId(id)) return refusal(404, u"We could not find that withdrawal."_s, u"NOT_FOUND"_s);
  const Asked asked = askedOf(r);
  if (asked.refused) return *asked.refused;
  const QString path = u"walletWithdrawals/"_s + id;
  // Read once, before the transaction, and used only as a fallback: the personal payout below
  // prefers the provider stored on the withdrawal.
  const QString providerNow = providers::payoutProvider(store);  // for a withdrawal from before the switch existed
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // The record is read through the transaction, so the held check and the writes that end the
    // hold belong to the same unit of work. Checking it outside would let two decisions both see
    // it as held.
    const auto withdrawal = tx.get(path);
    if (!withdrawal) return refusal(404, u"We could not find that withdrawal."_s, u"NOT_FOUND"_s);
    if (!waitsForReview(*withdrawal)) return alreadyDecided(*withdrawal, u"withdrawal"_s);
    // A transfer the provider still reports as under way may yet arrive: refunding it now could pay twice.
    const QString provider = withdrawal->value(u"provider"_s).asString();
    // Trimming and upper-casing make " failed " count as FAILED in the comparison below.
    const QString providerStatus = withdrawal->value(u"providerStatus"_s).asString().trimmed().toUpper();
    // Only refunds are stopped here; confirming as paid passes whatever the status says. An empty
    // provider status does not block a refund either, since there is no report to contradict it.
    // With PENDING the refund gets a 409 and nothing has been written yet.
    if (asked.outcome == refundOutcome && provider.toLower() == "flutterwave"_L1 && !providerStatus.isEmpty() &&
        providerStatus != "FAILED"_L1)
      return refusal(409,
                     u"%1 reports this transfer as %2, not FAILED. Mark it as paid if it went out; otherwise wait until "
                     "%1 reports FAILED."_s.arg(provider, providerStatus),
                     u"PROVIDER_NOT_FAILED"_s);
    const QString uid = withdrawal->value(u"uid"_s).asString();
    const QString businessId = withdrawal->value(u"businessId"_s).asString();
    // The owner is known only once the record is read, so this check sits inside the transaction,
    // ahead of the first write.
    if (auto own = admin::refuseOwnMoney(store, uid, businessId, r.uid)) return *own;
    const qint64 amount = withdrawal->value(u"amountKobo"_s).asInt();
    const qint64 fee = withdrawal->value(u"feeKobo"_s).asInt();
    // The hold covers both parts: an amount of 500000 kobo with a fee of 5000 gives 505000, and
    // that whole sum is released or paid out below.
    const qint64 total = amount + fee;
    const QString at = admin::decisionTime();
    const bool refund = asked.outcome == refundOutcome;
    // A withdrawal with a businessId is handed to settle inside the same transaction. The hold,
    // posting and row updates in the other branch concern a personal wallet and must not run for
    // it as well.
    if (!businessId.isEmpty()) {
      business_withdrawals::settle(tx, id, *withdrawal, refund ? u"Refunded after a review"_s : QString(), providerNow);
    } else {
      wallet::Ledger ledger(tx);
      // The money never left the wallet: it was held. A refund releases the hold (amount and fee); a
      // confirmed payout takes it out as the rail would have.
      ledger.hold(uid, -total);
      const QString rowPath = u"walletTransactions/"_s + withdrawal->value(u"transactionId"_s).asString();
      if (refund) {
        // No posting is made for a refund, because releasing the hold is all it takes. The balance
        // is asked for after that release.
        tx.update(rowPath, kit::Map{{"status", "refunded"}, {"failedAt", at}, {"balanceAfterKobo", ledger.balance(uid)}});
      } else {
        // Paid out of the provider it was sent through, as the rail would have.
        QList<wallet::Posting> postings{{wallet::walletAccount(uid), -total},
                                        {wallet::systemAccount(providers::payoutSource(provider.isEmpty() ? providerNow : provider)), amount}};
        // The postings must cancel out: -505000 from the wallet, +500000 to the payout source,
        // +5000 to fees. With no fee the first two already sum to zero, so no empty line is added.
        if (fee > 0) postings.append({wallet::systemAccount(wallet::fees), fee});
        // The entry carries the withdrawal's own reference, and its details name the staff member
        // who confirmed it.
        ledger.post(u"withdrawal"_s, withdrawal->value(u"reference"_s).asString(), postings,
                    kit::Map{{"from", uid}, {"withdrawalId", id}, {"confirmedBy", r.uid}});
        // The balance is taken after the posting above, so keep this order: the row should show
        // the wallet once the payout has gone through the ledger.
        tx.update(rowPath, kit::Map{{"status", cloud::wallet_status::completed}, {"completedAt", at}, {"balanceAfterKobo", ledger.balance(uid)}});
      }
    }
    // Written through the same transaction as the money. The previous status comes from the copy
    // read at the start, so it is still the held one, and the returned id goes onto the withdrawal
    // to link the two.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{refund ? u"wallet_withdrawal_refunded"_s : u"wallet_withdrawal_confirmed_paid"_s,
                        u"walletWithdrawal"_s, id, asked.note.text,
                        kit::Map{{"uid", uid}, {"amountKobo", amount}, {"feeKobo", fee},
                                 {"previousStatus", withdrawal->value(u"status"_s)}}},
        at);
    // Clearing the flag and leaving the held statuses is what makes waitsForReview refuse the next
    // attempt; the stored resolution then tells alreadyDecided which sentence to use.
    kit::Map decided{{"status", refund ? "refunded" : "completed"}, {"needsManualReview", false},
                     {"resolution", asked.outcome},  {"resolvedBy", r.uid},
                     {"resolvedAt", at},             {"resolutionNote", asked.note.text},
                     {"auditId", auditId}};
    // Just one of the two timestamps is added, matching the new status.
    decided.insert(refund ? u"refundedAt"_s : u"completedAt"_s, at);
    tx.update(path, decided);
    return Response::ofJson(kit::Map{{"status", true}, {"outcome", asked.outcome}, {"auditId", auditId}});
  });
}

// ---- bills ----

qint64 heldOf(const kit::Map &bill) { return bill.value(u"amountKobo"_s).asInt() + bill.value(u"feeKobo"_s).asInt(); }

// Lists held bills with their owners' names and the sum at stake. The query narrows by status, and
// waitsForReview then drops those without the review flag.
Response billQueue(Store &store) {
  QuerySpec spec;
  spec.collectionPath = u"billPayments"_s;
  spec.filters.push_back(Filter::where(u"status"_s, FilterOp::Equal, heldStatus));
  spec.orderBy.push_back(OrderBy{u"flaggedAt"_s, true});
  // The limit applies before the flag check, so the list can be shorter than 200, and heldKobo
  // sums the listed bills only.
  spec.limit = 200;
  kit::List items;
  qint64 held = 0;
  QHash<QString, kit::Map> people;
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    const kit::Map &bill = doc.data;
    if (!waitsForReview(bill)) continue;
    const QString uid = bill.value(u"uid"_s).asString();
    // Each owner is read once, however many bills they have. A missing user document becomes an
    // empty map, so the bill is still listed, with an empty name and e-mail.
    if (!people.contains(uid)) people.insert(uid, readDocument(store, u"users/"_s + uid).value_or(kit::Map{}));
    const kit::Map &person = people[uid];
    // Adds amount plus fee, the same figure shown as totalChargeKobo: 200000 with a fee of 10000
    // counts as 210000.
    held += heldOf(bill);
    items.push_back(kit::Map{{"id", doc.id()},
                             {"uid", uid},
                             {"ownerName", person.value(u"displayName"_s).asString()},
                             {"ownerEmail", person.value(u"email"_s).asString()},
                             {"category", bill.value(u"category"_s)},
                             {"billerName", bill.value(u"billerName"_s)},
                             {"customerId", bill.value(u"customerId"_s)},
                             {"amountKobo", bill.value(u"amountKobo"_s).asInt()},
                             {"totalChargeKobo", heldOf(bill)},
                             {"provider", bill.value(u"provider"_s)},
                             {"reference", bill.value(u"reference"_s)},
                             {"providerReference", bill.value(u"providerReference"_s)},
                             {"providerMessage", bill.value(u"providerMessage"_s)},
                             {"providerRawStatus", bill.value(u"providerRawStatus"_s)},
                             {"manualReviewReason", bill.value(u"manualReviewReason"_s)},
                             {"createdAt", bill.value(u"createdAt"_s)},
                             {"flaggedAt", bill.value(u"flaggedAt"_s)}});
  }
  return Response::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"items", items}, {"heldKobo", held}}}});
}

// Runs the same checks as resolveWithdrawal, but the money stands elsewhere: there is no hold to
// release. A refund moves the charge back from the vendors' account, while a confirmed payment
// posts nothing and only closes the records.
Response resolveBill(Store &store, const Request &r) {
  const QString id = r.param(u"billPaymentId"_s);
  if (!isId(id)) return refusal(404, u"We could not find that bill payment."_s, u"NOT_FOUND"_s);
  const Asked asked = askedOf(r);
  if (asked.refused) return *asked.refused;
  const QString path = u"billPayments/"_s + id;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto bill = tx.get(path);
    if (!bill) return refusal(404, u"We could not find that bill payment."_s, u"NOT_FOUND"_s);
    if (!waitsForReview(*bill)) return alreadyDecided(*bill, u"bill payment"_s);
    const QString uid = bill->value(u"uid"_s).asString();
    // The business argument is left empty, as only the paying user is taken from a bill.
    if (auto own = admin::refuseOwnMoney(store, uid, QString(), r.uid)) return *own;
    const qint64 total = heldOf(*bill);
    const QString at = admin::decisionTime();
    const bool refund = asked.outcome == refundOutcome;
    const QString rowPath = u"walletTransactions/"_s + bill->value(u"transactionId"_s).asString();
    kit::Map decided{{"needsManualReview", false}, {"resolution", asked.outcome}, {"resolvedBy", r.uid},
                     {"resolvedAt", at},           {"resolutionNote", asked.note.text}};
    if (refund) {
      // The vendor keeps nothing: the whole charge, fee included, goes back to the wallet once.
      wallet::Ledger ledger(tx);
      // One fresh reference ties the refund together: it goes on the ledger entry, on the new
      // wallet row and on the bill as refundReference.
      const QString reference = wallet::newReference(u"RFD"_s);
      // Both sides carry the full total, so the entry balances: -210000 from the vendors' account
      // and +210000 to the wallet.
      ledger.post(u"bill_refund"_s, reference,
                  {{wallet::systemAccount(wallet::billVendors), -total}, {wallet::walletAccount(uid), total}},
                  kit::Map{{"to", uid}, {"billPaymentId", id}, {"refundedBy", r.uid}});
      // The refund gets its own credit row in the wallet's history. The original payment's row is
      // kept and merely marked refunded below.
      ledger.record(uid, kit::Map{{"direction", "credit"},
                                  {"type", "bill_refund"},
                                  {"status", cloud::wallet_status::completed},
                                  {"amountKobo", total},
                                  {"reference", reference},
                                  {"billPaymentId", id},
                                  {"counterpartyName", bill->value(u"billerName"_s)},
                                  {"description", u"Refund of a bill payment"_s},
                                  {"createdAt", at},
                                  {"completedAt", at}});
      tx.update(rowPath, kit::Map{{"status", "refunded"}});
      decided.insert(u"status"_s, u"refunded"_s);
      decided.insert(u"refundReference"_s, reference);
      decided.insert(u"refundedAt"_s, at);
    } else {
      kit::Map done{{"status", cloud::wallet_status::completed}, {"completedAt", at}};
      // Only an electricity bill that has no token yet receives one. A token already on the bill
      // is left alone, so the customer's existing one is not replaced.
      if (bill->value(u"category"_s).asString() == "electricity"_L1 && bill->value(u"rechargeToken"_s).isNull())
        done.insert(u"rechargeToken"_s, wallet::newRechargeToken());
      tx.update(rowPath, done);
      // The same fields go to the wallet row and the bill, so status, completion time and any new
      // token are identical on both.
      for (const auto &e : done) decided.insert(e.key, e.value);
    }
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{refund ? u"bill_payment_refunded"_s : u"bill_payment_confirmed_paid"_s, u"billPayment"_s, id,
                        asked.note.text, kit::Map{{"uid", uid}, {"totalChargeKobo", total}, {"billerName", bill->value(u"billerName"_s)}}},
        at);
    // The audit id exists only after recordDecision, which is why the bill is updated last, in one
    // write with everything gathered in decided.
    decided.insert(u"auditId"_s, auditId);
    tx.update(path, decided);
    return Response::ofJson(kit::Map{{"status", true}, {"outcome", asked.outcome}, {"auditId", auditId}});
  });
}

// ---- deposits ----

Response deposits(Store &store, const Request &r) {
  const QString asked = r.queryValue(u"days"_s).trimmed();
  bool ok = true;
  // No days parameter means 90. Text that is not a number clears ok, so "abc" is refused just like
  // 0, -5 or a window beyond the longest allowed.
  const int days = asked.isEmpty() ? 90 : asked.toInt(&ok);
  if (!ok || days < 1 || days > admin_deposits::longestWindowDays)
    return refusal(400, u"Choose a window of 1 to %1 days."_s.arg(admin_deposits::longestWindowDays), u"INVALID_ARGUMENT"_s);
  return Response::ofJson(admin_deposits::depositTotals(store, days, kit::Clock::nowUtc()));
}

}  // namespace wallet_review_routes

// Adds the four routes, each open to staff access only. The handlers capture the store pointer
// rather than the context, so it is the store that must outlive the router. The names in braces
// must match those the resolve handlers pass to param.
void registerWalletReviewAdminRoutes(Router &router, ApiContext &context) {
  using namespace wallet_review_routes;
  Store *store = context.store;
  router.add("GET", u"/api/admin/funding/deposits"_s, Access::Staff, [store](const Request &r) { return deposits(*store, r); });
  router.add("GET", u"/api/admin/bills/review"_s, Access::Staff, [store](const Request &) { return billQueue(*store); });
  router.add("POST", u"/api/admin/bills/{billPaymentId}/resolve"_s, Access::Staff,
             [store](const Request &r) { return resolveBill(*store, r); });
  router.add("POST", u"/api/admin/wallet/withdrawals/{withdrawalId}/resolve"_s, Access::Staff,
             [store](const Request &r) { return resolveWithdrawal(*store, r); });
}

}  // namespace cloud::local
