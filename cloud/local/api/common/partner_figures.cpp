#include "cloud/local/api/common/partner_figures.h"

#include <algorithm>

#include "cloud/wallet_status.h"

namespace cloud::local::partners {

namespace {

qint64 wholeOr(const kit::Map &partner, const char *key, qint64 fallback) {
  const kit::Value v = partner.value(QString::fromLatin1(key));
  return v.isNumber() ? v.asInt() : fallback;
}

// A referred person counts as activated once money came in from outside (a bank or card funding) of at
// least the partner's minimum, and they then used at least the spend minimum. Money sent to them inside
// the app is no funding.
bool activated(Store &store, const QString &uid, qint64 minFunding, qint64 minSpend) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("walletTransactions");
  spec.filters.push_back(Filter::where(QStringLiteral("uid"), FilterOp::Equal, uid));
  QList<kit::Map> rows;
  for (const Document &d : store.query(spec, Caller::serverRights()))
    if (cloud::wallet_status::isCompleted(d.data.value(QStringLiteral("status")))) rows << d.data;
  std::sort(rows.begin(), rows.end(), [](const kit::Map &a, const kit::Map &b) {
    return a.value(QStringLiteral("createdAt")).asString() < b.value(QStringLiteral("createdAt")).asString();
  });
  qint64 funded = 0;
  qint64 spent = 0;
  for (const kit::Map &row : rows) {
    const qint64 amount = row.value(QStringLiteral("amountKobo")).asInt();
    const bool credit = row.value(QStringLiteral("direction")).asString() == QLatin1String("credit");
    if (credit && row.value(QStringLiteral("type")).asString() == QLatin1String("funding")) {
      funded += amount;
    } else if (!credit && funded >= minFunding) {
      spent += amount;  // only what was used after the funding counts
    }
    if (funded >= minFunding && spent >= minSpend) return true;
  }
  return false;
}

}  // namespace

Terms Terms::of(const kit::Map &partner) {
  Terms t;
  t.bountyKobo = wholeOr(partner, "bountyKobo", t.bountyKobo);
  t.minFundingKobo = wholeOr(partner, "minFundingKobo", t.minFundingKobo);
  t.minSpendKobo = wholeOr(partner, "minSpendKobo", t.minSpendKobo);
  t.tier2UnlockActivations = wholeOr(partner, "tier2UnlockActivations", t.tier2UnlockActivations);
  return t;
}

Figures count(Store &store, const QString &partnerId, const Terms &terms) {
  Figures f;
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("partnerReferrals");
  spec.filters.push_back(Filter::where(QStringLiteral("partnerId"), FilterOp::Equal, partnerId));
  for (const Document &binding : store.query(spec, Caller::serverRights())) {
    ++f.referred;
    if (activated(store, binding.data.value(QStringLiteral("uid")).asString(), terms.minFundingKobo, terms.minSpendKobo))
      ++f.activated;
  }
  return f;
}

qint64 tierOf(const kit::Map &partner, const Terms &terms, const Figures &figures) {
  const qint64 unlock = terms.tier2UnlockActivations;
  return std::max<qint64>(wholeOr(partner, "tier", 1), unlock > 0 && figures.activated >= unlock ? 2 : 1);
}

}  // namespace cloud::local::partners
