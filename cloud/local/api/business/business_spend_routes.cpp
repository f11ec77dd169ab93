// Money out of a business wallet: what a member may send today, and the payment itself. The server
// decides everything here: who may send (the owner and managers), how much per business day, the fee,
// and whether the wallet holds enough. One payment is one commit: the PIN token spent, the business
// wallet debited, the person or business credited, the books and the day's tally written, and the reply
// kept under the idempotency key, which is bound to the recipient, the amount, the purpose and the note.

#include <QRegularExpression>
#include <QSet>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_spend_routes {

using wallet::refusal;

// Used both for a malformed business id (404) and for a signed-in caller with no role in the
// business (403 with NOT_A_MEMBER), so the wording is the same in both cases and the status and
// code tell them apart.
const QString notAMember = u"You are not part of this business."_s;
const QString onlyManagers = u"Only the owner and managers can send money from the business wallet."_s;

using business_wallet::businessDayKey;

// The one place the tally's path is chosen. allowanceIn reads through it and spend writes through
// it, so the figure checked against the limit is the figure the payment adds to.
QString tallyPath(const QString &businessId, const QString &uid) { return business_wallet::outTallyPath(businessId, uid); }

// A snapshot of one member's spending position, filled by allowanceIn inside a transaction. The
// allowance route shows it and spend enforces it, so both work from the same arithmetic. It does
// not update itself: once a payment is posted, its figures are those from before the payment.
struct Allowance {
  business::TeamRole role = business::TeamRole::Staff;
  // None and 0 mean opposite things: none lets the daily check pass for whatever amount, 0 leaves
  // nothing to spend.
  std::optional<qint64> dailyLimitKobo;  // none: no daily limit
  qint64 spentTodayKobo = 0;
  qint64 balanceKobo = 0;
  qint64 heldKobo = 0;

  bool canSpend() const { return business::manages(role); }
  // Never negative. With a limit of 5,000,000 kobo and 4,200,000 spent, 800,000 is left; if the
  // limit is then lowered to 4,000,000, the answer is 0 and not -200,000. With no limit the result
  // is nullopt, which callers must test before reading it.
  std::optional<qint64> remaining() const {
    if (!dailyLimitKobo) return std::nullopt;
    return std::max<qint64>(0, *dailyLimitKobo - spentTodayKobo);
  }
  // Held money stays in the balance but cannot be spent. A balance of 300,000 with 120,000 held
  // gives 180,000, and a hold larger than the balance gives 0.
  qint64 available() const { return std::max<qint64>(0, balanceKobo - heldKobo); }
};

// Takes the role from the caller, who has already looked it up in the same transaction. The tally,
// balance and hold are read through that transaction too, so the checks in spend and the writes
// that follow rest on one view of the data.
Allowance allowanceIn(ServerTransaction &tx, wallet::Ledger &ledger, const QString &businessId, const QString &uid,
                      business::TeamRole role) {
  Allowance a;
  a.role = role;
  // A manager's limit is looked up per member, staff get a limit of 0, and a role outside these
  // two branches keeps the default of no limit.
  if (role == business::TeamRole::Manager) {
    a.dailyLimitKobo = business_wallet::managerDailyLimitKobo(tx, businessId, uid);
  } else if (role == business::TeamRole::Staff) {
    a.dailyLimitKobo = 0;
  }
  // A member with no tally document yet counts as having spent nothing.
  a.spentTodayKobo = tx.get(tallyPath(businessId, uid)).value_or(kit::Map{}).value(u"spentKobo"_s).asInt();
  a.balanceKobo = ledger.businessBalance(businessId);
  // A negative stored hold is read as 0; otherwise subtracting it in available() would add to what
  // may be spent.
  a.heldKobo = std::max<qint64>(0, tx.get(u"businesses/"_s + businessId).value_or(kit::Map{}).value(u"heldKobo"_s).asInt());
  return a;
}

// Reads only. The figures can be out of date by the time the member pays, which is why spend works
// them out again in its own transaction and does not accept them from the client.
Response allowance(Store &store, const Request &r) {
  const QString businessId = r.param(u"businessId"_s);
  if (!business::isWellFormedId(businessId)) return refusal(404, notAMember);
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto role = business::roleIn(tx, businessId, r.uid);
    if (!role) return refusal(403, notAMember, u"NOT_A_MEMBER"_s);
    wallet::Ledger ledger(tx);
    const Allowance a = allowanceIn(tx, ledger, businessId, r.uid, *role);
    // The wallet's balance is the business's own: only a member who may spend it sees it.
    const bool may = a.canSpend();
    kit::Map data{{"role", business::roleName(*role)}, {"canSpend", may},
                  {"spentTodayKobo", a.spentTodayKobo}, {"balanceKobo", may ? a.balanceKobo : 0},
                  {"heldKobo", may ? a.heldKobo : 0}};
    // With no limit both keys are left out of the reply, so a client must read their absence as
    // "no daily limit" and not as 0. Inside this branch remaining() has a value, which makes the
    // dereference valid.
    if (a.dailyLimitKobo) {
      data.insert(u"dailyLimitKobo"_s, *a.dailyLimitKobo);
      data.insert(u"remainingTodayKobo"_s, *a.remaining());
    }
    return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
  });
}

// The accepted codes are matched exactly, including case. A new code needs a line in
// purposeLabelOf as well, or its receipts will carry the "Business expense" label.
bool isPurposeCode(const QString &code) {
  static const QSet<QString> codes{u"business_expense"_s, u"supplier"_s, u"owner_salary"_s, u"emergency"_s, u"other"_s};
  return codes.contains(code);
}

// The last return serves business_expense and also a code the lines above do not know, so a
// receipt has a label in either case.
QString purposeLabelOf(const QString &code) {
  if (code == u"supplier"_s) return u"Paying a supplier"_s;
  if (code == u"owner_salary"_s) return u"My own wages"_s;
  if (code == u"emergency"_s) return u"Emergency"_s;
  if (code == u"other"_s) return u"Other"_s;
  return u"Business expense"_s;
}

// Tries the stored user document first, then the account, then a fixed name. Names that are blank
// after trimming are passed over, so the receipt and the books do not get an empty name.
QString personNameOf(ApiContext &context, ServerTransaction &tx, const QString &uid) {
  const QString stored = tx.get(u"users/"_s + uid).value_or(kit::Map{}).value(u"displayName"_s).asString().trimmed();
  if (!stored.isEmpty()) return stored;
  if (context.accounts)
    if (const auto user = context.accounts->getUser(uid))
      if (!user->displayName.trimmed().isEmpty()) return user->displayName.trimmed();
  return u"Talvik user"_s;
}

// An account or a user document is enough on its own. The null check lets this work from the
// stored documents when the context has no accounts service.
bool personKnown(ApiContext &context, ServerTransaction &tx, const QString &uid) {
  if (context.accounts && context.accounts->getUser(uid)) return true;
  return tx.get(u"users/"_s + uid).has_value();
}

// Works in two stages. The request's shape, the amount and the key are checked first without
// opening a transaction; whatever depends on stored data (role, wallet, recipient, PIN, limit,
// balance) is checked inside it, next to the writes.
Response spend(ApiContext &context, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  const QString recipientUid = bodyText(r, "recipientUid").trimmed();
  const QString recipientBusinessId = bodyText(r, "recipientBusinessId").trimmed();
  const QString purposeText = bodyText(r, "purpose").trimmed();
  // Runs of white space become single spaces and the text is cut to 140 characters before it
  // enters the idempotency fingerprint, so the fingerprint, the records and the receipt hold the
  // same text.
  const QString narration = bodyText(r, "narration").simplified().left(140);
  if (!business::isWellFormedId(businessId)) return refusal(404, notAMember);
  if (!business::isWellFormedId(recipientUid)) return refusal(404, u"We could not find who you are paying."_s);
  // recipientUid is required in both cases. When a business is paid, both fields must carry the
  // same id, and the later code relies on this when it uses recipientUid as the counterparty.
  if (!recipientBusinessId.isEmpty() && recipientBusinessId != recipientUid)
    return refusal(400, u"We could not find that business."_s);
  if (recipientBusinessId == businessId && !recipientBusinessId.isEmpty())
    return refusal(400, u"A business cannot pay its own wallet."_s);
  const auto amount = wallet::koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, wallet::badAmount, u"INVALID_AMOUNT"_s);
  if (!purposeText.isEmpty() && !isPurposeCode(purposeText)) return refusal(400, u"Choose what the money is for."_s);
  // The default is filled in before the fingerprint is built, so a request without a purpose and a
  // repeat that says business_expense count as the same payment.
  const QString purpose = purposeText.isEmpty() ? u"business_expense"_s : purposeText;
  const wallet::Idempotency idempotency(
      r.uid, bodyText(r, "idempotencyKey"), u"business_spend"_s,
      kit::Map{{"businessId", businessId}, {"recipientUid", recipientUid}, {"recipientBusinessId", recipientBusinessId},
               {"amountKobo", *amount}, {"purpose", purpose}, {"narration", narration}});
  if (!idempotency.usable()) return refusal(400, u"This payment needs an idempotency key."_s);
  const qint64 fee = business_wallet::spendFeeKobo(*amount);
  // The fee comes on top of the amount: the recipient gets the whole amount and the business pays
  // total. The daily limit, the balance check and the tally all use total.
  const qint64 total = *amount + fee;

  return runServerTransaction(*context.store, [&](ServerTransaction &tx) -> Response {
    // Must come before the other checks. After a first success the tally is higher and the balance
    // lower, so a replay checked afresh could be refused although its payment went through.
    // Answering here also keeps a replay from reaching the PIN check and the postings.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    const auto role = business::roleIn(tx, businessId, r.uid);
    if (!role) return refusal(403, notAMember, u"NOT_A_MEMBER"_s);
    if (!business::manages(role)) return refusal(403, onlyManagers, u"NOT_ALLOWED"_s);
    if (!business_wallet::isOn(tx, businessId))
      return refusal(409, u"Turn on your Business Wallet first."_s, u"WALLET_OFF"_s);

    // Who is paid, by the name the server knows them by.
    QString recipientName;
    bool toBusinessWallet = false;
    if (!recipientBusinessId.isEmpty()) {
      const auto profile = tx.get(u"businessProfiles/"_s + recipientBusinessId);
      // A business must be verified to be paid; a missing profile gets the same answer as an
      // unverified one, so the reply does not tell the two apart.
      if (!profile || profile->value(u"status"_s).asString() != u"verified"_s)
        return refusal(404, u"We could not find that business."_s);
      recipientName = profile->value(u"businessName"_s).asString().trimmed();
      if (recipientName.isEmpty()) recipientName = u"Talvik business"_s;
      // This flag picks the route the money takes below. A verified business with its Business
      // Wallet off can still be paid, through wallet::walletAccount under its id.
      toBusinessWallet = business_wallet::isOn(tx, recipientBusinessId);
    } else {
      if (!personKnown(context, tx, recipientUid)) return refusal(404, u"We could not find that person."_s);
      recipientName = personNameOf(context, tx, recipientUid);
    }

    // Placed after the checks on membership, wallet and recipient, and before the two refusals
    // that quote the remaining limit and the available balance.
    if (auto refused = wallet::pinRefusal(tx, r.uid, r)) return *refused;
    wallet::Ledger ledger(tx);
    const Allowance a = allowanceIn(tx, ledger, businessId, r.uid, *role);
    // The fee counts towards the limit. With 100,000 kobo remaining, an amount of 99,500 and a fee
    // of 1,000 make 100,500, which is refused. Without a limit remaining is nullopt and the test
    // is skipped.
    if (const auto remaining = a.remaining(); remaining && *remaining < total)
      return refusal(403, u"That is over your remaining daily limit of %1."_s.arg(wallet::nairaText(*remaining)),
                     u"DAILY_LIMIT"_s);
    if (a.available() < total)
      return refusal(402, u"The business wallet has %1 available."_s.arg(wallet::nairaText(a.available())),
                     u"INSUFFICIENT_BALANCE"_s);

    // One random base ties the payment together: the _out reference, the _fee reference and the
    // _debit record id differ only in their endings, so one can be found from another.
    const QString base = wallet::randomId();
    const QString outReference = u"business_spend_"_s + base + u"_out"_s;
    const QString feeReference = u"business_spend_"_s + base + u"_fee"_s;
    const QString recordId = u"business_spend_"_s + base + u"_debit"_s;
    const QString payer = wallet::businessAccount(businessId);
    const QString senderBusinessName = business_wallet::nameOf(tx, businessId);
    const kit::Map details{{"businessId", businessId}, {"actorUid", r.uid}, {"to", recipientUid}, {"purpose", purpose}};
    // The two branches are alternatives, and each must take amount plus fee from the payer. Here
    // the credit names the payer as the source of the gross amount, and the fee is posted on its
    // own under feeReference.
    if (toBusinessWallet) {
      business_wallet::Credit c;
      c.businessId = recipientBusinessId;
      c.grossKobo = *amount;
      c.from = payer;
      c.kind = u"business_spend"_s;
      c.reference = outReference;
      c.channel = u"wallet"_s;
      c.counterparty = senderBusinessName;
      c.description = u"Payment from "_s + senderBusinessName;
      c.narration = narration;
      c.details = details;
      business_wallet::credit(ledger, tx, c);
      if (fee > 0)
        ledger.post(u"business_spend_fee"_s, feeReference, {{payer, -fee}, {wallet::systemAccount(wallet::fees), fee}}, details);
    } else {
      const QString to = recipientBusinessId.isEmpty() ? recipientUid : recipientBusinessId;
      // The postings of one entry must add up to zero. For an amount of 500,000 and a fee of 1,000
      // they are -501,000 from the payer, +500,000 to the recipient and +1,000 to fees. The fee
      // line is left out when the fee is 0, and total then equals the amount.
      QList<wallet::Posting> postings{{payer, -total}, {wallet::walletAccount(to), *amount}};
      if (fee > 0) postings.append({wallet::systemAccount(wallet::fees), fee});
      ledger.post(u"business_spend"_s, outReference, postings, details);
    }

    // Taken once, so the recipient's record, the books, the wallet record, the tally and the
    // receipt carry the same time.
    const QString now = utcIsoNow();
    // Gives the recipient an entry for money that arrived through walletAccount. For a Business
    // Wallet the counterparty, description and narration were handed over in the Credit instead.
    if (!toBusinessWallet) {
      kit::Map credit{{"direction", "credit"},       {"type", "payment_received"}, {"status", cloud::wallet_status::completed},
                      {"amountKobo", *amount},       {"reference", outReference},  {"counterpartyName", senderBusinessName},
                      {"senderName", senderBusinessName}, {"counterpartyUid", businessId},
                      {"description", u"Money from "_s + senderBusinessName}, {"createdAt", now}, {"completedAt", now}};
      if (!narration.isEmpty()) credit.insert(u"narration"_s, narration);
      ledger.record(recipientBusinessId.isEmpty() ? recipientUid : recipientBusinessId, credit);
    }

    // The paying business's books: the payment and its fee, and the wallet's record of the movement.
    kit::Map out{{"businessId", businessId},     {"direction", "debit"},         {"isInflow", false},
                 {"amountKobo", *amount},        {"frozenKobo", 0},              {"purpose", purpose},
                 {"method", "wallet_transfer"},  {"description", u"Payment to "_s + recipientName},
                 {"counterparty", recipientName}, {"createdAt", now},            {"source", "business_spend"},
                 {"reference", outReference},    {"actorUid", r.uid}};
    if (!narration.isEmpty()) out.insert(u"narration"_s, narration);
    tx.set(u"businessTransactions/"_s + wallet::randomId(), out);
    if (fee > 0)
      tx.set(u"businessTransactions/"_s + wallet::randomId(),
             kit::Map{{"businessId", businessId}, {"direction", "debit"},       {"isInflow", false},
                      {"amountKobo", fee},        {"frozenKobo", 0},            {"purpose", "business_expense"},
                      {"method", "wallet_transfer"}, {"description", u"Talvik fee"_s}, {"counterparty", u"Talvik"_s},
                      {"createdAt", now},         {"source", "fee"},            {"reference", feeReference}});
    // Read after the postings on the same ledger. Moving it above them would put the balance from
    // before the payment into the record and the reply.
    const qint64 balanceAfter = ledger.businessBalance(businessId);
    kit::Map record{{"businessId", businessId},   {"direction", "debit"},      {"createdAt", now},
                    {"amountKobo", *amount},      {"feeKobo", fee},            {"totalChargeKobo", total},
                    {"balanceAfterKobo", balanceAfter}, {"reference", outReference}, {"actorUid", r.uid},
                    {"actorRole", business::roleName(*role)}, {"counterpartyName", recipientName},
                    {"counterpartyUid", recipientUid}, {"purpose", purpose},   {"status", cloud::wallet_status::completed},
                    {"channel", "business_spend"}};
    if (!recipientBusinessId.isEmpty()) record.insert(u"counterpartyBusinessId"_s, recipientBusinessId);
    if (!narration.isEmpty()) record.insert(u"narration"_s, narration);
    tx.set(u"businessWalletTransactions/"_s + recordId, record);
    // Adds total to the figure read earlier in this transaction, and the sum is what the next
    // payment is measured against. It is written for a member without a limit too, so the
    // allowance route can show what they spent today.
    tx.set(tallyPath(businessId, r.uid),
           kit::Map{{"businessId", businessId}, {"uid", r.uid}, {"day", businessDayKey()},
                    {"spentKobo", a.spentTodayKobo + total}, {"updatedAt", now}});

    kit::Map receipt{{"status", cloud::wallet_status::completed},       {"amountKobo", *amount},     {"feeKobo", fee},
                     {"totalChargeKobo", total},    {"paidAt", now},             {"recipientName", recipientName},
                     {"paymentType", "Business payment"}, {"purposeLabel", purposeLabelOf(purpose)},
                     {"narration", narration},      {"reference", outReference}};
    const kit::Map reply{{"status", true},        {"reference", outReference}, {"amountKobo", *amount},
                         {"feeKobo", fee},        {"totalChargeKobo", total},  {"balanceAfterKobo", balanceAfter},
                         {"receipt", receipt}};
    // Kept in the same transaction as the money, so a stored reply and its payment stand or fall
    // together. The refusals above return before this line and are not kept here.
    idempotency.keep(tx, reply);
    return Response::ofJson(reply);
  });
}

}  // namespace business_spend_routes

// The handlers hold plain pointers to the store and the context, so both must outlive the router.
// Only the payment is wrapped in unlessRestricted; reading the allowance is not.
void registerBusinessSpendRoutes(Router &router, ApiContext &context) {
  using namespace business_spend_routes;
  Store *store = context.store;
  router.add("GET", u"/api/business/{businessId}/spend-allowance"_s, Access::SignedIn,
             [store](const Request &r) { return allowance(*store, r); });
  ApiContext *ctx = &context;
  router.add("POST", u"/api/business/spend"_s, Access::SignedIn,
             admin::unlessRestricted(store, [ctx](const Request &r) { return spend(*ctx, r); }));
}

}  // namespace cloud::local
