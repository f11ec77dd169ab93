/*
 * Moves business money out to a bank account in two stages that meet only through stored
 * documents. A quote and a request put the caller through the same role, limit and balance check,
 * but only the request writes. It does so in one transaction: hold, day tally, withdrawal
 * document, history record and saved reply commit together or not at all. Settlement later works
 * from the fields the withdrawal document carries, not from the original request. It first lifts
 * the hold, then either marks the failure or posts the money and writes the books.
 */
#include "cloud/local/api/common/business_withdrawals.h"

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/wallet_rails.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::business_withdrawals {

namespace {

using wallet::refusal;

const QString notAMember = u"You are not part of this business."_s;
const QString notAllowed = u"Only the owner, and managers the owner allows, can withdraw from the business wallet."_s;
const QString unconfirmed = u"Business money goes only to an account whose name the bank confirms. Check the account number."_s;

// What one check found about the caller. It holds only inside the transaction that read it, so it
// must not be kept for a later one.
struct Withdrawer {
  business::TeamRole role = business::TeamRole::Staff;
  std::optional<qint64> remainingKobo;  // none: no daily limit (the owner)
  qint64 spentTodayKobo = 0;
  qint64 availableKobo = 0;             // balance less what is held
};

// The caller as someone who may withdraw from the business, or the refusal to answer with.
std::variant<Withdrawer, Response> withdrawerIn(ServerTransaction &tx, wallet::Ledger &ledger, const QString &businessId,
                                                const QString &uid) {
  // The checks run from the caller's standing to the wallet's state: a non-member or a staff
  // member is refused before any tally, roster entry or balance is read.
  const auto role = business::roleIn(tx, businessId, uid);
  if (!role) return refusal(403, notAMember, u"NOT_A_MEMBER"_s);
  Withdrawer w;
  w.role = *role;
  if (*role == business::TeamRole::Staff) return refusal(403, notAllowed, u"NOT_ALLOWED"_s);
  // With no tally document yet for the day, the empty map stands in and the count starts at 0. The
  // owner's spending is read too, because the request writes the tally back for owners as well.
  w.spentTodayKobo = tx.get(business_wallet::outTallyPath(businessId, uid)).value_or(kit::Map{}).value(u"spentKobo"_s).asInt();
  if (*role == business::TeamRole::Manager) {
    const kit::Map entry = tx.get(business::rosterPath(businessId, uid)).value_or(kit::Map{});
    // Only an explicit true lets a manager through: a missing roster entry, a missing field or a
    // value that is not a boolean is refused like false.
    if (entry.value(u"canWithdraw"_s).optBool() != std::optional<bool>(true)) return refusal(403, notAllowed, u"NOT_ALLOWED"_s);
    // Clamped at zero for a limit lowered during the day: with 250,000 kobo spent and a limit now
    // of 200,000, the manager has 0 left, not -50,000.
    w.remainingKobo = std::max<qint64>(0, business_wallet::managerDailyLimitKobo(tx, businessId, uid) - w.spentTodayKobo);
  }
  if (!business_wallet::isOn(tx, businessId)) return refusal(409, u"Turn on your Business Wallet first."_s, u"WALLET_OFF"_s);
  // Earlier withdrawals not yet settled are still in the balance, so their holds come off here. A
  // balance of 1,000,000 kobo with 300,000 held leaves 700,000 to withdraw.
  w.availableKobo = std::max<qint64>(0, ledger.businessBalance(businessId) - ledger.businessHeld(businessId));
  return w;
}

}  // namespace

Response quote(Store &store, const Request &r, const QString &businessId) {
  // A malformed id is turned away before it can become part of a document path, in the same words
  // a non-member gets.
  if (!business::isWellFormedId(businessId)) return refusal(404, notAMember);
  const auto amount = wallet::koboOfNairaText(r.queryValue(u"amount"_s));
  if (!amount) return refusal(400, wallet::badAmount, u"INVALID_AMOUNT"_s);
  const qint64 fee = wallet::payoutFeeKobo(*amount);
  // A quote reserves nothing, so the request repeats these checks against the figures of its own
  // moment.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    wallet::Ledger ledger(tx);
    auto who = withdrawerIn(tx, ledger, businessId, r.uid);
    if (auto *refused = std::get_if<Response>(&who)) return *refused;
    const Withdrawer &w = std::get<Withdrawer>(who);
    // The test is whether a limit exists, not whether it is above zero: a manager with 0 left gets
    // 0 here, while an owner gets the whole available sum.
    const qint64 spendable = w.remainingKobo ? std::min(w.availableKobo, *w.remainingKobo) : w.availableKobo;
    // A shortfall is still a successful answer, with `sufficient` false. The fee counts: with
    // 500,000 kobo spendable, an amount of 500,000 and a fee of 1,000 is not sufficient.
    return Response::ofJson(kit::Map{{"status", true},
                                     {"amountKobo", *amount},
                                     {"providerFeeKobo", fee},
                                     {"platformFeeKobo", 0},
                                     {"totalFeeKobo", fee},
                                     {"totalChargeKobo", *amount + fee},
                                     {"sufficient", spendable >= *amount + fee},
                                     {"availableKobo", spendable}});
  });
}

// Input checks and the bank's name check come before the transaction, whose body can run more than
// once. Everything that depends on balance, role or limit is decided inside it.
Response request(ApiContext &context, const Request &r, const QString &businessId, QString &started) {
  started.clear();
  if (!business::isWellFormedId(businessId)) return refusal(404, notAMember);
  const auto amount = wallet::koboOfNaira(r.json["amount"]);
  const QString bankCode = bodyText(r, "bankCode").trimmed();
  const QString number = bodyText(r, "accountNumber").trimmed();
  const QString typedName = bodyText(r, "accountName").trimmed();
  const bool manual = r.json["accountNameManuallyConfirmed"].optBool().value_or(false);
  const QString narration = bodyText(r, "narration").trimmed().left(140);
  if (!amount) return refusal(400, wallet::badAmount, u"INVALID_AMOUNT"_s);
  const QString bankName = wallet::bankNameOf(bankCode);
  if (bankName.isEmpty()) return refusal(400, u"Choose a bank from the list."_s);
  if (!wallet::isAccountNumber(number)) return refusal(400, u"Enter a 10-digit account number."_s);
  // The name on the receipt and the books is the one the bank's check gives, never a typed one, so a
  // member cannot send the business's money to an account under a name nobody checked.
  const QString holder = wallet::bankAccountHolder(context, bankCode, number);
  // A claim of manual confirmation is refused even when the bank did return a name, which is why
  // the withdrawal below can store that flag as false outright.
  if (manual || holder.isEmpty()) return refusal(400, unconfirmed, u"ACCOUNT_UNCONFIRMED"_s);
  // Letter case is ignored, so "ada obi" matches "ADA OBI", but a difference in inner spacing or
  // word order is refused. What gets stored is the bank's form.
  if (typedName.compare(holder, Qt::CaseInsensitive) != 0)
    return refusal(409, u"The bank names this account %1. Check it and try again."_s.arg(holder), u"ACCOUNT_NAME_CHANGED"_s);
  const wallet::Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), u"business_withdraw"_s,
                                        kit::Map{{"businessId", businessId}, {"amountKobo", *amount}, {"bankCode", bankCode},
                                                 {"accountNumber", number}, {"narration", narration}});
  if (!idempotency.usable()) return refusal(400, u"This payment needs an idempotency key."_s);
  const qint64 fee = wallet::payoutFeeKobo(*amount);
  const qint64 total = *amount + fee;
  // Read once, so the provider and delay written below come from the same settings.
  const wallet::RailSettings settings = wallet::RailSettings::read(*context.store);

  return runServerTransaction(*context.store, [&](ServerTransaction &tx) -> Response {
    // Cleared again because an attempt that did not commit may have left its id here.
    started.clear();
    // A repeated request gets its first reply before the limit and balance are looked at;
    // otherwise the first withdrawal's own hold could make the repeat fail.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    wallet::Ledger ledger(tx);
    auto who = withdrawerIn(tx, ledger, businessId, r.uid);
    if (auto *refused = std::get_if<Response>(&who)) return *refused;
    const Withdrawer &w = std::get<Withdrawer>(who);
    if (auto refused = wallet::pinRefusal(tx, r.uid, r)) return *refused;
    // The limit covers the fee too: with 700,000 kobo left, withdrawing 700,000 at a fee of 1,000
    // needs 701,000 and is refused.
    if (w.remainingKobo && *w.remainingKobo < total)
      return refusal(403, u"That is over your remaining daily limit of %1."_s.arg(wallet::nairaText(*w.remainingKobo)),
                     u"DAILY_LIMIT"_s);
    if (w.availableKobo < total)
      return refusal(402, u"The business wallet has %1 available."_s.arg(wallet::nairaText(w.availableKobo)),
                     u"INSUFFICIENT_BALANCE"_s);

    // `id` names the withdrawal document, `recordId` its line in the wallet history, and
    // `reference` ties both to the ledger posting and the books.
    const QString id = wallet::randomId();
    const QString reference = wallet::newReference(u"BWD"_s);
    const QString recordId = u"business_withdrawal_"_s + id;
    const QString tally = business_wallet::outTallyPath(businessId, r.uid);
    const QString now = utcIsoNow();
    // The money stays in the business wallet, held, until the payout rail settles it.
    ledger.holdBusiness(businessId, total);
    // Built on the tally read earlier in this same transaction, so two withdrawals by one member
    // cannot both count from the same starting figure.
    tx.set(tally, kit::Map{{"businessId", businessId}, {"uid", r.uid}, {"day", business_wallet::businessDayKey()},
                           {"spentKobo", w.spentTodayKobo + total}, {"updatedAt", now}});
    // Settlement reads its amounts, paths, provider and names back from these fields, so renaming
    // one here means changing it there too.
    tx.set(u"walletWithdrawals/"_s + id,
           kit::Map{{"uid", r.uid}, {"businessId", businessId}, {"status", cloud::wallet_status::processing}, {"amountKobo", *amount},
                    {"feeKobo", fee}, {"totalChargeKobo", total}, {"bankCode", bankCode}, {"bankName", bankName},
                    {"accountNumber", number}, {"accountName", holder}, {"accountNameManuallyConfirmed", false},
                    {"narration", narration}, {"reference", reference}, {"recordId", recordId}, {"tallyPath", tally},
                    {"createdAt", now}, {"provider", settings.payoutProvider},
                    {"settleAfterMs", kit::Clock::nowMs() + settings.payoutDelayMs}});
    // The history line carries only the last four digits of the account number; the full number
    // stays on the withdrawal document.
    kit::Map record{{"businessId", businessId},  {"direction", "debit"},         {"createdAt", now},
                    {"amountKobo", *amount},     {"feeKobo", fee},               {"totalChargeKobo", total},
                    {"reference", reference},    {"actorUid", r.uid},            {"actorRole", business::roleName(w.role)},
                    {"counterpartyName", holder}, {"status", cloud::wallet_status::processing},      {"channel", "bank_withdrawal"},
                    {"withdrawalId", id},
                    {"description", u"Withdrawal to %1 ••%2"_s.arg(bankName, number.right(4))}};
    if (!narration.isEmpty()) record.insert(u"narration"_s, narration);
    tx.set(u"businessWalletTransactions/"_s + recordId, record);
    const kit::Map reply{
        {"status", true},
        {"reference", reference},
        {"withdrawalId", id},
        {"receipt", kit::Map{{"amountKobo", *amount}, {"feeKobo", fee}, {"totalChargeKobo", total}, {"paidAt", now},
                             {"recipientName", holder + u" - "_s + bankName}, {"paymentType", "Bank withdrawal"},
                             {"narration", narration}, {"reference", reference}, {"status", cloud::wallet_status::processing},
                             {"withdrawalId", id}}}};
    // Kept in the same transaction as the hold, so a saved reply exists only for a withdrawal that
    // does.
    idempotency.keep(tx, reply);
    // Set only on this path: a refusal or a replayed reply leaves `started` empty, so the caller
    // can tell that a new withdrawal was made.
    started = id;
    return Response::ofJson(reply);
  });
}

// Call it once for each withdrawal: every call takes the total off the hold, and a paid one also
// posts it.
void settle(ServerTransaction &tx, const QString &withdrawalId, const kit::Map &withdrawal, const QString &failure,
            const QString &providerNow) {
  const QString path = u"walletWithdrawals/"_s + withdrawalId;
  const QString businessId = withdrawal.value(u"businessId"_s).asString();
  const QString recordPath = u"businessWalletTransactions/"_s + withdrawal.value(u"recordId"_s).asString();
  const QString reference = withdrawal.value(u"reference"_s).asString();
  const qint64 amount = withdrawal.value(u"amountKobo"_s).asInt();
  const qint64 fee = withdrawal.value(u"feeKobo"_s).asInt();
  // Rebuilt from the stored amount and fee rather than today's fee, so it equals what was held.
  const qint64 total = amount + fee;
  const QString now = utcIsoNow();
  wallet::Ledger ledger(tx);
  // Needed for both outcomes. When paid, the posting below lowers the balance by the same total,
  // so what is available stays put: 1,000,000 less 502,500 held is 497,500 before, and a balance
  // of 497,500 with nothing held after.
  ledger.holdBusiness(businessId, -total);
  if (!failure.isEmpty()) {
    // Nothing left the wallet: the hold goes, and so does the day's count of it when it is still that day.
    const QString tallyPath = withdrawal.value(u"tallyPath"_s).asString();
    if (tallyPath == business_wallet::outTallyPath(businessId, withdrawal.value(u"uid"_s).asString()))
      if (const auto tally = tx.get(tallyPath))
        tx.update(tallyPath, kit::Map{{"spentKobo", std::max<qint64>(0, tally->value(u"spentKobo"_s).asInt() - total)},
                                      {"updatedAt", now}});
    tx.update(path, kit::Map{{"status", cloud::wallet_status::failed}, {"failedAt", now}, {"failureReason", failure},
                             {"lastProviderPayload", kit::Map{{"status", cloud::wallet_status::failed}, {"message", failure}}}});
    tx.update(recordPath, kit::Map{{"status", cloud::wallet_status::failed}, {"failedAt", now}, {"failureReason", failure}});
    return;
  }
  // Paid out of the provider the withdrawal was sent through, even after a switch.
  const QString sentThrough = withdrawal.value(u"provider"_s).asString();
  // The postings sum to zero: for 500,000 kobo and a fee of 2,500, -502,500 + 500,000 + 2,500. A
  // zero fee adds no line.
  QList<wallet::Posting> postings{{wallet::businessAccount(businessId), -total},
                                  {wallet::systemAccount(providers::payoutSource(sentThrough.isEmpty() ? providerNow : sentThrough)), amount}};
  if (fee > 0) postings.append({wallet::systemAccount(wallet::fees), fee});
  ledger.post(u"business_withdrawal"_s, reference, postings,
              kit::Map{{"businessId", businessId}, {"actorUid", withdrawal.value(u"uid"_s)}, {"withdrawalId", withdrawalId}});
  const QString holder = withdrawal.value(u"accountName"_s).asString();
  kit::Map out{{"businessId", businessId},   {"direction", "debit"},        {"isInflow", false},
               {"amountKobo", amount},       {"frozenKobo", 0},             {"purpose", "other"},
               {"method", "bank_withdrawal"}, {"description", u"Withdrawal to "_s + holder},
               {"counterparty", holder},     {"createdAt", now},            {"source", "withdrawal"},
               {"reference", reference},     {"actorUid", withdrawal.value(u"uid"_s)}};
  const QString narration = withdrawal.value(u"narration"_s).asString();
  if (!narration.isEmpty()) out.insert(u"narration"_s, narration);
  // The books get their entries only now, so a failed withdrawal leaves none. Amount and fee are
  // separate entries because their purposes differ, and the fee's reference takes a suffix.
  tx.set(u"businessTransactions/"_s + wallet::randomId(), out);
  if (fee > 0)
    tx.set(u"businessTransactions/"_s + wallet::randomId(),
           kit::Map{{"businessId", businessId}, {"direction", "debit"},        {"isInflow", false},
                    {"amountKobo", fee},        {"frozenKobo", 0},             {"purpose", "business_expense"},
                    {"method", "bank_withdrawal"}, {"description", u"Withdrawal fee"_s}, {"counterparty", u"Talvik"_s},
                    {"createdAt", now},         {"source", "fee"},             {"reference", reference + u"_fee"_s}});
  tx.update(path, kit::Map{{"status", cloud::wallet_status::completed}, {"completedAt", now},
                           {"lastProviderPayload", kit::Map{{"status", "successful"}, {"message", "Transfer successful"}}}});
  // The balance is asked for after the posting, so this update must stay below it.
  tx.update(recordPath, kit::Map{{"status", cloud::wallet_status::completed}, {"completedAt", now},
                                 {"balanceAfterKobo", ledger.businessBalance(businessId)}});
}

}  // namespace cloud::local::business_withdrawals
