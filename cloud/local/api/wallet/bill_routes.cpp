/*
 * Lists billers and their plans, checks a customer number, and pays a bill from the caller's own
 * wallet. Validation stores nothing that a purchase could rely on, so purchase repeats the plan
 * and customer checks on its own input. It then spends the PIN token, posts to the ledger and
 * writes the payment records in one store transaction. An accepted bill starts as processing and
 * is settled later, by a timer set after the transaction or by the sweep queued when the routes
 * are registered.
 */
#include <QPointer>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/bill_vendors.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/wallet_status.h"
#include "kit/clock.h"

namespace cloud::local {

namespace bill_routes {

using namespace wallet;

// The PIN token and the idempotency key are read with bodyText directly and do not pass through
// this trimming.
QString text(const Request &r, const char *key) { return bodyText(r, key).trimmed(); }

// An unknown or missing category gives an empty list with status true, not an error.
Response billers(const Request &r) {
  const QString category = r.queryValue(QStringLiteral("category")).trimmed();
  kit::List list;
  for (const BillVendor &v : billVendorList())
    if (v.category == category) list.push_back(kit::Map{{"billerCode", v.billerCode}, {"name", v.name}});
  return Response::ofJson(kit::Map{{"status", true}, {"billers", list}});
}

Response items(const Request &r) {
  const BillVendor *vendor = billVendorOf(r.queryValue(QStringLiteral("billerCode")).trimmed());
  if (!vendor) return refusal(404, QStringLiteral("We could not find that biller."));
  kit::List list;
  // The label and the resolvable flag belong to the vendor and are repeated on each plan. An
  // amountKobo of zero or less marks a plan whose amount the payer chooses, which is how purchase
  // reads it.
  for (const BillPlan &p : vendor->plans)
    list.push_back(kit::Map{{"itemCode", p.itemCode},
                            {"name", p.name},
                            {"amountKobo", p.amountKobo},
                            {"labelName", vendor->labelName()},
                            {"isResolvable", vendor->resolvable()}});
  return Response::ofJson(kit::Map{{"status", true}, {"items", list}});
}

Response validate(const Request &r) {
  const auto plan = billPlanOf(text(r, "itemCode"));
  if (!plan) return refusal(404, QStringLiteral("We could not find that plan."));
  const BillVendor &vendor = plan->first;
  const QString customerId = text(r, "customerId");
  if (const auto problem = customerShapeProblem(vendor.customer, customerId)) return refusal(400, *problem);
  // Without a look-up for this vendor only the shape of the number has been checked. The answer is
  // still a success, but `unverified` tells the client that there is no confirmed name to show.
  if (!vendor.resolvable()) return Response::ofJson(kit::Map{{"status", true}, {"customerName", ""}, {"unverified", true}});
  if (customerUnknown(customerId)) return refusal(404, unknownCustomer, QStringLiteral("CUSTOMER_NOT_FOUND"));
  if (customerUnconfirmed(customerId))
    return Response::ofJson(kit::Map{{"status", true}, {"customerName", ""}, {"unverified", true}});
  return Response::ofJson(kit::Map{
      {"status", true}, {"customerName", customerNameOf(vendor, customerId)}, {"unverified", false}});
}

// Spends the PIN token inside `tx`; the refusal when it is not good.
std::optional<Response> pinProblem(ServerTransaction &tx, const Request &r) {
  // Missing leaves the switch and shares the final refusal, so a value without a case of its own
  // would be refused too.
  switch (spendPinToken(tx, r.uid, bodyText(r, "pinToken"))) {
    case PinTokenCheck::Good:
      return std::nullopt;
    case PinTokenCheck::Stale:
      return refusal(403, pinStale, QStringLiteral("PIN_TOKEN_EXPIRED"));
    case PinTokenCheck::Missing:
      break;
  }
  return refusal(403, pinNeeded, QStringLiteral("PIN_REQUIRED"));
}

Response purchase(Store *store, const Request &r) {
  if (!text(r, "businessId").isEmpty()) return refusal(403, QStringLiteral("Business wallets cannot pay bills here."));
  const auto plan = billPlanOf(text(r, "itemCode"));
  // The item code alone picks the plan. The biller and category sent with it must agree, or the
  // user would pay a different biller from the one the request names.
  if (!plan || plan->first.billerCode != text(r, "billerCode") || plan->first.category != text(r, "category"))
    return refusal(400, QStringLiteral("That plan is not offered by this biller."));
  const BillVendor vendor = plan->first;
  const BillPlan item = plan->second;
  const QString customerId = text(r, "customerId");
  if (const auto problem = customerShapeProblem(vendor.customer, customerId)) return refusal(400, *problem);
  // Only a customer known not to exist stops the payment. One that validate reports as unverified
  // may still be paid for.
  if (vendor.resolvable() && customerUnknown(customerId))
    return refusal(404, unknownCustomer, QStringLiteral("CUSTOMER_NOT_FOUND"));
  // The request states naira; from here on the amount is whole kobo, 100 to the naira.
  const auto amount = koboOfNaira(r.json["amount"]);
  if (!amount) return refusal(400, badAmount, QStringLiteral("INVALID_AMOUNT"));
  // A fixed-price plan costs what the vendor charges for it; an amount that differs was not the price
  // the user saw, so nothing is charged.
  if (item.amountKobo > 0 && *amount != item.amountKobo)
    return refusal(400, QStringLiteral("This plan costs %1. Check the amount and try again.").arg(nairaText(item.amountKobo)),
                   QStringLiteral("PRICE_MISMATCH"));
  // Plans with an open price accept both limits themselves, since only amounts strictly outside
  // them are refused.
  if (item.amountKobo <= 0 && (*amount < minBillKobo || *amount > maxBillKobo))
    return refusal(400, QStringLiteral("Enter an amount between %1 and %2.").arg(nairaText(minBillKobo), nairaText(maxBillKobo)),
                   QStringLiteral("INVALID_AMOUNT"));
  // The key is bound to the user, the kind of operation and the details of the payment, using the
  // parsed kobo amount and not the raw input.
  const Idempotency idempotency(r.uid, bodyText(r, "idempotencyKey"), QStringLiteral("bill"),
                                kit::Map{{"itemCode", item.itemCode}, {"customerId", customerId}, {"amountKobo", *amount}});
  if (!idempotency.usable()) return refusal(400, QStringLiteral("This payment needs an idempotency key."));
  // Read once, so that the settleAfterMs stored with the payment and the timer set afterwards use
  // the same delay.
  const qint64 delayMs = RailSettings::read(*store).billDelayMs;
  QString paymentId;

  Response answer = runServerTransaction(*store, [&](ServerTransaction &tx) -> Response {
    // Should this callback run more than once, an id left by an earlier run must not cause a bill
    // to be scheduled.
    paymentId.clear();
    // This comes before the PIN check because the token is spent on use: a repeated request would
    // otherwise be refused for its token instead of getting its first answer again.
    if (auto earlier = idempotency.earlier(tx)) return *earlier;
    // Checked ahead of the balance, so a request without a good token does not learn whether the
    // wallet could cover the amount.
    if (auto refused = pinProblem(tx, r)) return *refused;
    Ledger ledger(tx);
    // The balance is read in the transaction that also posts the debit, so two payments cannot
    // both rely on the same money.
    if (ledger.available(r.uid) < *amount)
      return refusal(402, insufficientBalance, QStringLiteral("INSUFFICIENT_BALANCE"));
    const QString reference = newReference(QStringLiteral("BIL"));
    const QString id = randomId();
    // The two postings cancel out: a bill of 150000 kobo takes 150000 from the wallet and adds
    // 150000 to the vendors' account.
    ledger.post(QStringLiteral("bill_payment"), reference,
                {{walletAccount(r.uid), -*amount}, {systemAccount(billVendors), *amount}},
                kit::Map{{"from", r.uid}, {"billPaymentId", id}});
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    // The entry in the payer's history. It shares `reference` and the bill id with the ledger
    // entry, and its own id goes into the billPayments document so that either can be found from
    // the other.
    const QString transactionId = ledger.record(
        r.uid, kit::Map{{"direction", "debit"},          {"type", "bill_payment"},
                        {"status", cloud::wallet_status::processing},        {"amountKobo", *amount},
                        {"feeKobo", 0},                  {"totalChargeKobo", *amount},
                        {"reference", reference},        {"billPaymentId", id},
                        {"category", vendor.category},   {"counterpartyName", vendor.name},
                        {"billerName", vendor.name},     {"customerId", customerId},
                        {"description", vendor.name + QStringLiteral(" · ") + customerId},
                        {"createdAt", now}});
    // Status and settleAfterMs are stored with the bill, so what is due does not depend on a timer
    // in this process.
    tx.set(QStringLiteral("billPayments/") + id,
           kit::Map{{"uid", r.uid},
                    {"status", cloud::wallet_status::processing},
                    {"billerCode", vendor.billerCode},
                    {"billerName", vendor.name},
                    {"category", vendor.category},
                    {"itemCode", item.itemCode},
                    {"itemName", item.name},
                    {"customerId", customerId},
                    {"amountKobo", *amount},
                    {"feeKobo", 0},
                    {"reference", reference},
                    {"transactionId", transactionId},
                    {"createdAt", now},
                    {"settleAfterMs", kit::Clock::nowMs() + delayMs}});
    const kit::Map reply{{"status", true}, {"paymentId", id}, {"reference", reference}};
    // Kept in the same transaction as the payment, so the stored reply and the debit stand or fall
    // together.
    idempotency.keep(tx, reply);
    paymentId = id;
    return Response::ofJson(reply);
  });
  // Refusals and repeated requests leave the id empty, so only a newly accepted bill gets a timer,
  // and only after its transaction has returned.
  if (!paymentId.isEmpty()) scheduleBill(store, paymentId, delayMs);
  return answer;
}

}  // namespace bill_routes

void registerBillRoutes(Router &router, ApiContext &context) {
  using namespace bill_routes;
  Store *store = context.store;
  router.add("GET", QStringLiteral("/api/wallet/bills/billers"), Access::SignedIn, [](const Request &r) { return billers(r); });
  router.add("GET", QStringLiteral("/api/wallet/bills/items"), Access::SignedIn, [](const Request &r) { return items(r); });
  router.add("POST", QStringLiteral("/api/wallet/bills/validate"), Access::SignedIn,
             [](const Request &r) { return validate(r); });
  // The restriction check wraps the purchase alone; browsing and validating stay open to a
  // restricted account.
  router.add("POST", QStringLiteral("/api/wallet/bills/purchase"), Access::SignedIn,
             admin::unlessRestricted(store, [store](const Request &r) { return purchase(store, r); }));
  // Bills a closed process accepted are settled by whichever process opens the cloud next.
  QPointer<Store> alive(store);
  // Deferred work may outlive the store. The QPointer turns null when the store is destroyed, and
  // the sweep is then skipped.
  store->later([alive] {
    if (alive) wallet::settleDueBills(*alive);
  });
}

}  // namespace cloud::local
