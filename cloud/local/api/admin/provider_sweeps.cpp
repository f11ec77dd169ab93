/*
 * Reads and counts the payout subaccounts, and runs the scheduled sweep over them. A run reads the
 * balances once, keeps them as the pool count, then sorts the subaccounts by the saved limits into
 * those to move and those to propose. Moves are checked again inside their transactions, because
 * the balances and the day's records may have changed since that read. The count documents written
 * here are the ones the balance route serves.
 */
#include "cloud/local/api/admin/provider_sweeps.h"

#include <QSet>
#include <QTimeZone>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/provider_accounts.h"
#include "cloud/local/api/admin/provider_sweep_moves.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"

namespace cloud::local::providers {

namespace {
const QString configPath = QStringLiteral("providerSettings/flutterwaveSweep");
const QString countPath = QStringLiteral("providerCounts/flutterwavePool");
const QString countDetailPath = QStringLiteral("providerCounts/flutterwavePoolDetail");

struct Subaccount {
  QString reference;
  // Never negative: the ledger's sign is already turned round when this is filled.
  qint64 heldKobo = 0;
};

// The ledger shows held money as a negative balance, so -700 becomes 700 held, and a zero or
// positive balance becomes 0. Empty subaccounts stay in the list and are counted.
std::vector<Subaccount> subaccounts(Store &store) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("ledgerAccounts");
  spec.filters.push_back(Filter::where(QStringLiteral("kind"), FilterOp::Equal, QStringLiteral("psa")));
  std::vector<Subaccount> all;
  for (const Document &doc : store.query(spec, Caller::serverRights())) {
    const qint64 balance = doc.data.value(QStringLiteral("balanceKobo")).asInt();
    all.push_back({doc.id(), balance < 0 ? -balance : 0});
  }
  return all;
}

// Summary and listing are built from one reading and committed together, so the listed balances
// add up to the pool.
kit::Map keepCount(Store &store, const std::vector<Subaccount> &all, const QString &at) {
  qint64 pool = 0;
  kit::List balances;
  for (const Subaccount &s : all) {
    pool += s.heldKobo;
    balances.push_back(kit::Map{{"reference", s.reference}, {"availableKobo", s.heldKobo}});
  }
  const kit::Map summary{{"psaPoolKobo", pool},
                         {"psaSubaccounts", qint64(all.size())},
                         {"psaBalancesRead", qint64(all.size())},
                         {"psaBalancesFailed", qint64(0)},
                         {"psaPoolAsOf", at}};
  runServerTransaction(store, [&](ServerTransaction &tx) {
    tx.set(countPath, summary);
    tx.set(countDetailPath, kit::Map{{"psaBalances", balances}, {"psaPoolAsOf", at}});
  });
  return summary;
}

// The business day in West Africa Time: what "once a day" counts by.
QString dayOf(const QDateTime &now) { return now.toUTC().addSecs(3600).toString(QStringLiteral("yyyy-MM-dd")); }
}  // namespace

SweepConfig SweepConfig::read(Store &store) {
  SweepConfig c;
  if (const auto doc = readDocument(store, configPath)) {
    c.enabled = doc->value(QStringLiteral("enabled")).asBool();
    c.destinationBarterId = doc->value(QStringLiteral("destinationBarterId")).asString();
    // A limit missing from the document keeps the default of the struct; reading it regardless
    // would replace that default.
    if (doc->contains(QStringLiteral("floorKobo"))) c.floorKobo = doc->value(QStringLiteral("floorKobo")).asInt();
    if (doc->contains(QStringLiteral("autoMaxKobo"))) c.autoMaxKobo = doc->value(QStringLiteral("autoMaxKobo")).asInt();
    c.updatedAt = doc->value(QStringLiteral("updatedAt")).asString();
  }
  return c;
}

kit::Map SweepConfig::toMap() const {
  kit::Map m{{"enabled", enabled}, {"destinationBarterId", destinationBarterId}, {"floorKobo", floorKobo}, {"autoMaxKobo", autoMaxKobo}};
  // Left out for settings that were never saved, so the reader can tell defaults from a saved
  // choice.
  if (!updatedAt.isEmpty()) m.insert(QStringLiteral("updatedAt"), updatedAt);
  return m;
}

kit::Map countPool(Store &store) { return keepCount(store, subaccounts(store), utcIsoNow()); }

SweepRun runScheduledSweep(Store &store, const QDateTime &now) {
  SweepRun run;
  const SweepConfig config = SweepConfig::read(store);
  // The dry run: every subaccount's balance as it stands, kept as the pool's count too.
  const std::vector<Subaccount> all = subaccounts(store);
  keepCount(store, all, utcIsoNow());
  run.subaccounts = qint64(all.size());
  // The count above is kept even when the sweep is off or has no usable destination; only moves
  // and proposals stop here.
  if (!config.enabled || !isBarterId(config.destinationBarterId)) return run;

  // Subaccounts with an open proposal, gathered so that a later run does not propose them again
  // while staff have yet to act.
  QSet<QString> awaiting;
  {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("flutterwaveSweepProposals");
    spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::Equal, QStringLiteral("awaiting_admin")));
    for (const Document &doc : store.query(spec, Caller::serverRights()))
      awaiting.insert(doc.data.value(QStringLiteral("subaccountReference")).asString());
  }
  // The day changes at 23:00 UTC: a run at 23:30 UTC already uses the next day's record ids.
  const QString day = dayOf(now);
  std::vector<Subaccount> toMove, toPropose;
  for (const Subaccount &s : all) {
    // The second test matters with a stored floor of 0, where an empty subaccount would otherwise
    // pass.
    if (s.heldKobo < config.floorKobo || s.heldKobo <= 0) continue;
    // With the default limits, 49,999 kobo is skipped, 50,000 to 5,000,000 moves, and 5,000,001 is
    // proposed.
    if (s.heldKobo > config.autoMaxKobo) {
      if (!awaiting.contains(s.reference)) toPropose.push_back(s);
    } else {
      toMove.push_back(s);
    }
  }
  // A batch of subaccounts per commit; the day's sweep record of a subaccount is its idempotency key,
  // so a rerun (or another node) that finds it moves nothing.
  constexpr size_t batch = 100;
  // 250 subaccounts make three commits: 0 to 99, 100 to 199 and 200 to 249. Batches already
  // committed stay if a later one fails.
  for (size_t from = 0; from < toMove.size(); from += batch) {
    const size_t to = std::min(toMove.size(), from + batch);
    const auto done = runServerTransaction(store, [&](ServerTransaction &tx) {
      SweepRun part;
      const QString at = utcIsoNow();
      for (size_t i = from; i < to; ++i) {
        const Subaccount &s = toMove[i];
        const QString recordId = s.reference + QLatin1Char('_') + day;
        if (tx.get(QStringLiteral("flutterwaveSweeps/") + recordId)) continue;
        // Money only arrives in a subaccount between the dry run and now; a balance below the dry
        // run's means another sweep took it, and this one moves nothing.
        if (heldIn(tx, s.reference) < s.heldKobo) continue;
        postSweep(tx, s.reference, config.destinationBarterId, s.heldKobo, recordId, QStringLiteral("scheduled"), recordId, at);
        // Counted in `part`, which starts at zero on each attempt, and added to `run` after the
        // commit, so a repeated attempt is not counted twice.
        ++part.swept;
        part.movedKobo += s.heldKobo;
      }
      return part;
    });
    run.swept += done.swept;
    run.movedKobo += done.movedKobo;
  }
  if (!toPropose.empty()) {
    runServerTransaction(store, [&](ServerTransaction &tx) {
      const QString at = utcIsoNow();
      // The id holds the subaccount and the day, so proposing it again on the same day rewrites
      // one document instead of adding another.
      for (const Subaccount &s : toPropose)
        tx.set(QStringLiteral("flutterwaveSweepProposals/") + s.reference + QLatin1Char('_') + day,
               kit::Map{{"subaccountReference", s.reference}, {"availableKobo", s.heldKobo}, {"status", "awaiting_admin"},
                        {"proposedAt", at}});
    });
    run.proposed = qint64(toPropose.size());
  }
  return run;
}

}  // namespace cloud::local::providers
