/*
 * Answers the staff console's requests about provider money: what the accounts hold, which
 * provider serves each rail, and the sweep of payout subaccounts into one saved wallet. Balances
 * come from the ledger through heldIn, pool figures from the count documents that countPool keeps.
 * A change of rail or sweep settings runs in one server transaction with its recordDecision entry,
 * so the change and its trace commit together. A manual sweep takes two calls to the same route:
 * the first stores a check with an amount and a key, the second, with confirm, moves that amount
 * through postSweep, which the scheduled sweep also uses.
 */
#include <QDateTime>
#include <QTimeZone>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/admin/provider_sweep_moves.h"
#include "cloud/local/api/admin/provider_sweeps.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "kit/clock.h"
#include "kit/json.h"

namespace cloud::local {

namespace providers {

// Checks neither the balance nor an earlier sweep: the caller must do both in the same `tx` first,
// as sweepSubaccount and runScheduledSweep do. The writes share that transaction, so the money and
// its record commit together or not at all.
qint64 postSweep(ServerTransaction &tx, const QString &reference, const QString &barterId, qint64 amountKobo,
                 const QString &recordId, const QString &requestedBy, const QString &key, const QString &at) {
  const QString destination = destinationOf(barterId);
  // The two lines sum to zero. An account that holds money has a negative ledger balance, so the
  // positive line lowers what the subaccount holds and the negative line raises what the
  // destination holds.
  wallet::Ledger(tx).post(QStringLiteral("flutterwave_sweep"), recordId,
                          {{wallet::systemAccount(reference), amountKobo}, {wallet::systemAccount(destination), -amountKobo}},
                          kit::Map{{"requestedBy", requestedBy}, {"idempotencyKey", key}});
  // Tags the destination with the kind that destinationsHeld filters on; without it the swept
  // money would drop out of totalHeldKobo.
  tx.set(QStringLiteral("ledgerAccounts/") + destination, kit::Map{{"kind", "fwwallet"}, {"barterId", barterId}}, true);
  // Rounds up, so a remainder gets a transfer of its own: 120,000,000 kobo gives 169,999,999 /
  // 50,000,000 = 3, while exactly 50,000,000 gives 1.
  const qint64 chunks = (amountKobo + sweepChunkKobo - 1) / sweepChunkKobo;
  // The scheduled sweep looks for this record to learn whether a subaccount was already swept that
  // day, so it has to commit with the ledger entry.
  tx.set(QStringLiteral("flutterwaveSweeps/") + recordId,
         kit::Map{{"subaccountReference", reference}, {"amountKobo", amountKobo}, {"chunks", chunks},
                  {"providerStatus", "SUCCESSFUL"}, {"requestedBy", requestedBy}, {"destinationBarterId", barterId},
                  {"idempotencyKey", key}, {"createdAt", at}});
  return chunks;
}

}  // namespace providers

namespace provider_routes {

using namespace providers;
using wallet::refusal;

const QString sweepChecks = QStringLiteral("flutterwaveSweepChecks/");
// 600,000 ms, or ten minutes: how long a checked amount may still be confirmed.
constexpr qint64 checkLifetimeMs = 10 * 60 * 1000;

// The reply shared by the three provider balance routes; `asOf` is the moment of this read, as the
// balance is taken from the ledger on each call.
kit::Map held(const QString &account, Store &store) {
  const qint64 kobo = heldIn(store, account);
  return kit::Map{{"status", true}, {"balanceKobo", kobo}, {"currency", "NGN"}, {"asOf", utcIsoNow()}};
}

// Sums the accounts that postSweep tagged as destinations. A negative balance is money held, and
// one that is zero or positive adds 0 instead of lowering the others: balances of -300 and 50 give
// 300.
qint64 destinationsHeld(Store &store) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("ledgerAccounts");
  spec.filters.push_back(Filter::where(QStringLiteral("kind"), FilterOp::Equal, QStringLiteral("fwwallet")));
  qint64 total = 0;
  for (const Document &doc : store.query(spec, Caller::serverRights())) total += std::max<qint64>(0, -doc.data.value(QStringLiteral("balanceKobo")).asInt());
  return total;
}

Response flutterwaveBalance(Store &store, const Request &r) {
  const bool detail = r.queryValue(QStringLiteral("detail")) == QLatin1String("true");
  // Asking for the detail implies the pool, since the listing is added after the early return for
  // replies without it.
  const bool pool = detail || r.queryValue(QStringLiteral("pool")) == QLatin1String("true");
  // Has an effect only together with `pool` or `detail`; otherwise the reply leaves before a count
  // is made.
  const bool fresh = r.queryValue(QStringLiteral("fresh")) == QLatin1String("true");
  kit::Map reply = held(flutterwaveFloat, store);
  // The float has no unsettled part here: the stand-in settles card payments as it takes them.
  reply.insert(QStringLiteral("ledgerBalanceKobo"), reply.value(QStringLiteral("balanceKobo")));
  if (!pool) return Response::ofJson(reply);
  // A fresh count goes through the subaccounts and rewrites both count documents; otherwise the
  // last kept count is served, with its own psaPoolAsOf. It must run before the listing is read
  // below, so that summary and listing come from the same count.
  const kit::Map count = fresh ? countPool(store) : readDocument(store, QStringLiteral("providerCounts/flutterwavePool")).value_or(kit::Map{});
  // The count's fields keep their stored names in the reply, so renaming one in keepCount changes
  // this route's answer too.
  for (const auto &f : count) reply.insert(f.key, f.value);
  reply.insert(QStringLiteral("psaPoolLive"), fresh);
  // With no count kept yet the total is left out, because a sum without the pool would look
  // complete. With 1,000 kobo in the float, 2,000 in the pool and 500 at destinations it is 3,500.
  if (!count.isEmpty())
    reply.insert(QStringLiteral("totalHeldKobo"), reply.value(QStringLiteral("balanceKobo")).asInt() +
                                                      count.value(QStringLiteral("psaPoolKobo")).asInt() + destinationsHeld(store));
  if (detail) {
    const kit::Map listing = readDocument(store, QStringLiteral("providerCounts/flutterwavePoolDetail")).value_or(kit::Map{});
    // The reply carries a list even when no listing was ever kept, so the reader need not handle a
    // missing field.
    reply.insert(QStringLiteral("psaBalances"), listing.value(QStringLiteral("psaBalances")).isList()
                                                    ? listing.value(QStringLiteral("psaBalances"))
                                                    : kit::Value(kit::List{}));
  }
  return Response::ofJson(reply);
}

// The switch of one rail: which provider takes card payments ("funding") or sends payouts ("payouts").
kit::Map railOf(Store &store, const QString &rail) {
  // The live provider comes from the wallet settings, while the time and reason come from the
  // history document that switchRail writes in the same commit.
  const wallet::RailSettings settings = wallet::RailSettings::read(store);
  const kit::Map history = readDocument(store, QStringLiteral("paymentProviders/") + rail).value_or(kit::Map{});
  return kit::Map{{"activeProvider", rail == QLatin1String("funding") ? settings.cardProvider : settings.payoutProvider},
                  {"changedAt", history.value(QStringLiteral("changedAt")).asString()},
                  {"reason", history.value(QStringLiteral("reason")).asString()}};
}

// Anything but "seerbit" gets the other name, so callers must have checked the provider first, as
// switchRail does.
QString providerName(const QString &provider) {
  return provider == QLatin1String("seerbit") ? QStringLiteral("SeerBit") : QStringLiteral("Flutterwave");
}

// `rail` is "funding" or "payouts" as registered below; the code treats whatever is not "funding"
// as payouts, so a third rail would need its own key and decision name here.
Response switchRail(Store &store, const Request &r, const QString &rail) {
  const QString provider = bodyText(r, "provider").trimmed();
  if (provider != QLatin1String("flutterwave") && provider != QLatin1String("seerbit"))
    return refusal(400, QStringLiteral("Choose Flutterwave or SeerBit."));
  const admin::Note reason = admin::noteOf(r, "reason");
  if (reason.refused) return *reason.refused;
  const QString at = utcIsoNow();
  // The fallback for a rail with no stored choice: RailSettings then supplies the provider in
  // force, which the transaction cannot see in the document itself.
  const QString before = railOf(store, rail).value(QStringLiteral("activeProvider")).asString();
  const bool switched = runServerTransaction(store, [&](ServerTransaction &tx) {
    const QString key = rail == QLatin1String("funding") ? QStringLiteral("cardProvider") : QStringLiteral("payoutProvider");
    // Read in the commit, so that two switches at once cannot both find the other provider live.
    const kit::Value stored = tx.get(QStringLiteral("walletSettings/rails")).value_or(kit::Map{}).value(key);
    const QString live = stored.isString() && !stored.toString().isEmpty() ? stored.toString() : before;
    // Leaves before the first write, so choosing the live provider changes neither the date nor
    // the reason of the last switch, and the caller answers 409.
    if (live == provider) return false;
    tx.set(QStringLiteral("walletSettings/rails"), kit::Map{{key, provider}}, true);
    // Written beside the setting in one commit, so the reason and time that railOf shows belong to
    // the provider it shows.
    tx.set(QStringLiteral("paymentProviders/") + rail,
           kit::Map{{"activeProvider", provider}, {"changedAt", at}, {"reason", reason.text}, {"changedBy", r.uid}});
    // Records `live`, the provider found inside the commit, because `before` may be out of date by
    // then.
    admin::recordDecision(tx, r.uid,
                          {rail == QLatin1String("funding") ? QStringLiteral("funding_provider_switched")
                                                            : QStringLiteral("payout_provider_switched"),
                           QStringLiteral("paymentProvider"), rail, reason.text,
                           kit::Map{{"previousProvider", live}, {"newProvider", provider}}},
                          at);
    return true;
  });
  if (!switched) return refusal(409, QStringLiteral("%1 is live already.").arg(providerName(provider)), QStringLiteral("NO_CHANGE"));
  // Reads the rail again after the commit, so the console gets the stored state and not an echo of
  // its request.
  return Response::ofJson(kit::Map{{"status", true}, {"data", railOf(store, rail)}});
}

// The sweep limits the console may set, in kobo (₦1,000,000,000).
constexpr qint64 maxSweepLimitKobo = wallet::maxMovementKobo * 100;

Response saveSweepConfig(Store &store, const Request &r) {
  // Kept as raw values so their types can be tested before conversion: a missing switch or limit
  // is refused instead of being saved as off or 0.
  const kit::Value enabled = r.json["enabled"];
  const kit::Value floor = r.json["floorKobo"];
  const kit::Value autoMax = r.json["autoMaxKobo"];
  if (!enabled.isBool() || !floor.isInt() || !autoMax.isInt())
    return refusal(400, QStringLiteral("Send the switch and both limits in whole kobo."));
  const QString destination = bodyText(r, "destinationBarterId").trimmed();
  // An empty destination passes here and may be saved while the sweep is off; a wallet id that is
  // given must have the right shape even then.
  if (!destination.isEmpty() && !isBarterId(destination))
    return refusal(400, QStringLiteral("That is not a Flutterwave wallet id."));
  if (enabled.asBool() && destination.isEmpty())
    return refusal(400, QStringLiteral("A destination is required before the sweep can be enabled."));
  if (floor.asInt() < 0 || autoMax.asInt() < 0 || floor.asInt() > maxSweepLimitKobo || autoMax.asInt() > maxSweepLimitKobo)
    return refusal(400, QStringLiteral("Enter limits between ₦0 and ₦1,000,000,000."));
  // A floor of nothing would sweep every subaccount that holds a kobo, every day.
  if (enabled.asBool() && floor.asInt() < 100)
    return refusal(400, QStringLiteral("With the sweep on, keep a floor of at least ₦1."));
  // Equal limits are allowed. With both at 50,000, a subaccount holding 50,000 moves unattended
  // and one holding 50,001 is proposed to staff.
  if (autoMax.asInt() < floor.asInt())
    return refusal(400, QStringLiteral("The automatic maximum cannot be below the floor."));
  SweepConfig config;
  config.enabled = enabled.asBool();
  config.destinationBarterId = destination;
  config.floorKobo = floor.asInt();
  config.autoMaxKobo = autoMax.asInt();
  config.updatedAt = utcIsoNow();
  runServerTransaction(store, [&](ServerTransaction &tx) {
    // `updatedBy` goes into the stored document only; SweepConfig has no such field, so neither
    // the reply nor a later read of the settings returns it.
    kit::Map stored = config.toMap();
    stored.insert(QStringLiteral("updatedBy"), r.uid);
    tx.set(QStringLiteral("providerSettings/flutterwaveSweep"), stored);
    admin::recordDecision(tx, r.uid,
                          {QStringLiteral("sweep_settings_saved"), QStringLiteral("sweepSettings"), QStringLiteral("flutterwave"),
                           config.enabled ? QStringLiteral("Sweep on") : QStringLiteral("Sweep off"), config.toMap()},
                          config.updatedAt);
  });
  return Response::ofJson(kit::Map{{"status", true}, {"data", config.toMap()}});
}

// An id of the wrong shape is an answer, not an error: `status` stays true and `resolved` is
// false.
Response validateDestination(const Request &r) {
  const QString id = bodyText(r, "accountNumber").trimmed();
  // The stand-in knows every wallet of the right shape; Flutterwave would name its holder.
  if (!isBarterId(id))
    return Response::ofJson(kit::Map{{"status", true}, {"resolved", false}, {"message", "Flutterwave could not resolve that destination."}});
  return Response::ofJson(kit::Map{{"status", true}, {"resolved", true},
                                   {"data", kit::Map{{"accountName", QStringLiteral("Talvik Technologies (") + id + QLatin1Char(')')}}}});
}

// Without `confirm` this stores what would move; with it, the stored amount moves. The guards up
// to the check path apply to both calls, so a destination changed between them stops the second.
Response sweepSubaccount(Store &store, const Request &r) {
  const QString reference = bodyText(r, "subaccountReference").trimmed();
  const QString barterId = bodyText(r, "destinationBarterId").trimmed();
  const kit::Value confirm = r.json["confirm"];
  // The shape is tested first, so the reference is known to be well formed before it becomes part
  // of a document path.
  if (!isSubaccountReference(reference) || !readDocument(store, QStringLiteral("ledgerAccounts/") + reference))
    return refusal(404, QStringLiteral("No payout subaccount has this reference."));
  // Money leaves a subaccount only for the destination staff saved, never for one a request names.
  const SweepConfig config = SweepConfig::read(store);
  if (config.destinationBarterId.isEmpty())
    return refusal(400, QStringLiteral("Set a destination in Sweep settings first. It is never guessed."));
  // The request's destination serves only for comparison: it shows that the page staff are looking
  // at still matches the saved settings.
  if (barterId != config.destinationBarterId)
    return refusal(409, QStringLiteral("The destination changed. Reload the page and check again."));
  // One check per staff member and subaccount: two people checking the same subaccount do not
  // replace each other's, while a new check by the same person replaces the earlier one.
  const QString checkPath = sweepChecks + r.uid + QLatin1Char('_') + reference;

  // Only a JSON true confirms. A missing field, a number or the text "true" counts as another
  // check and moves nothing.
  if (!(confirm.isBool() && confirm.asBool())) {
    const qint64 would = heldIn(store, reference);
    runServerTransaction(store, [&](ServerTransaction &tx) {
      // Replaces the whole check, including a reply kept from an earlier sweep; with the new key
      // the same person can then sweep this subaccount again.
      tx.set(checkPath, kit::Map{{"key", wallet::randomId()}, {"amountKobo", would}, {"destinationBarterId", barterId},
                                 {"expiresAtMs", kit::Clock::nowMs() + checkLifetimeMs}, {"checkedAt", utcIsoNow()}});
    });
    kit::Map data{{"wouldMoveKobo", would}};
    if (would <= 0) data.insert(QStringLiteral("reason"), QStringLiteral("This subaccount holds nothing to sweep."));
    return Response::ofJson(kit::Map{{"status", true}, {"data", data}});
  }

  QuerySpec open;
  open.collectionPath = QStringLiteral("flutterwaveSweepProposals");
  open.filters.push_back(Filter::where(QStringLiteral("subaccountReference"), FilterOp::Equal, reference));
  // Queried before the transaction and not filtered by status; the status is tested below, when
  // the open ones are closed.
  const std::vector<Document> proposals = store.query(open, Caller::serverRights());
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    const auto check = tx.get(checkPath);
    if (!check) return refusal(409, QStringLiteral("Check the balance again before sweeping."));
    // The check's key makes its sweep happen once: a retry, or a second press, gets the first answer.
    if (check->contains(QStringLiteral("reply")))
      return Response::ofJson(kit::json::decode(check->value(QStringLiteral("reply")).asString().toUtf8()));
    // Comes after the stored reply on purpose: a retry that arrives past the ten minutes still
    // gets the first answer, while an unused check has expired.
    if (check->value(QStringLiteral("expiresAtMs")).asInt() < kit::Clock::nowMs() ||
        check->value(QStringLiteral("destinationBarterId")).asString() != barterId)
      return refusal(409, QStringLiteral("Check the balance again before sweeping."));
    // The checked amount is what moves, not the present balance: with 800 checked and 1,000 held
    // by now, 800 moves and 200 stays.
    const qint64 amount = check->value(QStringLiteral("amountKobo")).asInt();
    const QString key = check->value(QStringLiteral("key")).asString();
    const QString at = utcIsoNow();
    kit::Map data;
    // Both outcomes without a move still fall through to storing the reply, so the check is used
    // up and a new one is needed to try again.
    if (amount <= 0) {
      data = kit::Map{{"moved", false}, {"reason", "This subaccount holds nothing to sweep."}};
    } else if (heldIn(tx, reference) < amount) {
      // Reached when, say, 800 was checked and 500 is left. The balance is read through the
      // transaction, so a sweep that committed in between is noticed.
      data = kit::Map{{"moved", false}, {"failure", "The balance fell since the check. Check it again."}};
    } else {
      // A random id, unlike the subaccount-and-day id of the scheduled sweep, so a manual sweep
      // does not stand in the way of that day's scheduled one.
      const QString recordId = wallet::randomId();
      const qint64 chunks = postSweep(tx, reference, barterId, amount, recordId, r.uid, key, at);
      // Closes the proposals that still wait, in the commit that moves the money; those with
      // another status are left as they are.
      for (const Document &p : proposals)
        if (p.data.value(QStringLiteral("status")).asString() == QLatin1String("awaiting_admin"))
          tx.update(QStringLiteral("flutterwaveSweepProposals/") + p.id(), kit::Map{{"status", "swept"}, {"sweptAt", at}});
      admin::recordDecision(tx, r.uid,
                            {QStringLiteral("subaccount_swept"), QStringLiteral("payoutSubaccount"), reference,
                             QStringLiteral("Swept to ") + barterId, kit::Map{{"amountKobo", amount}, {"sweepId", recordId}}},
                            at);
      data = kit::Map{{"moved", true}, {"movedKobo", amount}, {"chunks", chunks}, {"providerStatus", "SUCCESSFUL"},
                      {"providerMessage", "Transfer successful"}};
    }
    const kit::Map reply{{"status", true}, {"data", data}};
    // The answer commits together with the move, so a caller who lost the response can ask again
    // and find it. It is kept as JSON text and decoded on the retry above.
    tx.update(checkPath, kit::Map{{"reply", QString::fromUtf8(kit::json::encode(reply))}});
    return Response::ofJson(reply);
  });
}

}  // namespace provider_routes

void registerProviderAdminRoutes(Router &router, ApiContext &context) {
  using namespace provider_routes;
  // The handlers copy this pointer and use it on each request, so the store must outlive the
  // router; `context` itself is not kept.
  Store *store = context.store;
  router.add("GET", QStringLiteral("/api/admin/flutterwave/balance"), Access::Staff,
             [store](const Request &r) { return flutterwaveBalance(*store, r); });
  router.add("GET", QStringLiteral("/api/admin/seerbit/pocket-balance"), Access::Staff,
             [store](const Request &) { return Response::ofJson(held(seerbitPocket, *store)); });
  router.add("GET", QStringLiteral("/api/admin/paystack/balance"), Access::Staff,
             [store](const Request &) { return Response::ofJson(held(paystackBalance, *store)); });
  // Registers the same pair of routes for both rails. The handlers capture `rail` by value,
  // because the list it refers to is gone once the loop ends.
  for (const QString &rail : {QStringLiteral("funding"), QStringLiteral("payouts")}) {
    const QString path = QStringLiteral("/api/admin/") + rail + QStringLiteral("/provider");
    router.add("GET", path, Access::Staff,
               [store, rail](const Request &) { return Response::ofJson(kit::Map{{"status", true}, {"data", railOf(*store, rail)}}); });
    router.add("POST", path, Access::Staff, [store, rail](const Request &r) { return switchRail(*store, r, rail); });
  }
  // Reads the settings on each request; on a cloud where none were saved this returns the defaults
  // of SweepConfig.
  router.add("GET", QStringLiteral("/api/admin/flutterwave/sweep/config"), Access::Staff, [store](const Request &) {
    return Response::ofJson(kit::Map{{"status", true}, {"data", SweepConfig::read(*store).toMap()}});
  });
  router.add("POST", QStringLiteral("/api/admin/flutterwave/sweep/config"), Access::Staff,
             [store](const Request &r) { return saveSweepConfig(*store, r); });
  router.add("POST", QStringLiteral("/api/admin/flutterwave/sweep/validate-destination"), Access::Staff,
             [](const Request &r) { return validateDestination(r); });
  router.add("POST", QStringLiteral("/api/admin/flutterwave/subaccount/sweep"), Access::Staff,
             [store](const Request &r) { return sweepSubaccount(*store, r); });
  // The stand-in settles a sweep as it is made, so every stored status is already final.
  router.add("POST", QStringLiteral("/api/admin/flutterwave/sweeps/refresh"), Access::Staff,
             [](const Request &) { return Response::ofJson(kit::Map{{"status", true}, {"refreshed", qint64(0)}}); });
}

}  // namespace cloud::local
