#pragma once
// What the console reads of the money held at the payment providers: the polled balance of a provider,
// which provider serves a rail, the Flutterwave pool of payout subaccounts, the sweep settings, and the
// scheduler's proposals and sweeps.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "app/admin/admin_records.h"
#include "kit/value.h"

// One value of a provider's balance stream. The SeerBit pocket has no ledger balance.
struct AdminProviderBalanceValue {
  bool configured = false;  // false only when the server said the provider is not set up
  bool available = false;   // a balance was read in this attempt
  bool loading = false;     // the first value, before any answer
  std::optional<qint64> balanceKobo;
  std::optional<qint64> ledgerBalanceKobo;
  std::optional<QString> asOf;
  std::optional<QString> message;

  // What the ledger balance counts beyond the available one; never negative.
  qint64 unsettledKobo() const {
    if (!ledgerBalanceKobo || !balanceKobo || *ledgerBalanceKobo <= *balanceKobo) return 0;
    return *ledgerBalanceKobo - *balanceKobo;
  }
  static AdminProviderBalanceValue checking(const QString &provider) {
    AdminProviderBalanceValue v;
    v.configured = v.loading = true;
    v.message = QStringLiteral("Checking with %1...").arg(provider);
    return v;
  }
  static AdminProviderBalanceValue notConfigured() { return {}; }
  static AdminProviderBalanceValue withMessage(const QString &message) {
    AdminProviderBalanceValue v;
    v.configured = true;
    v.message = message;
    return v;
  }
};
using AdminFlutterwaveBalance = AdminProviderBalanceValue;
using AdminSeerbitPocketBalance = AdminProviderBalanceValue;

// Which provider serves card payments, or bank payouts.
struct AdminFundingProvider {
  QString activeProvider = QStringLiteral("seerbit");
  QString changedAt;  // empty: never switched, the deployed default is in force
  QString reason;

  bool isFlutterwave() const { return activeProvider == QLatin1String("flutterwave"); }
  // The provider the server names as live; a card rail that was never switched runs on Paystack.
  QString label() const {
    if (isFlutterwave()) return QStringLiteral("Flutterwave");
    if (activeProvider == QLatin1String("seerbit")) return QStringLiteral("SeerBit");
    if (activeProvider == QLatin1String("paystack")) return QStringLiteral("Paystack");
    return activeProvider.left(1).toUpper() + activeProvider.mid(1);
  }
  static AdminFundingProvider fromMap(const kit::Map &m) {
    AdminFundingProvider p;
    p.activeProvider = admin_records::text(m, QStringLiteral("activeProvider"), p.activeProvider);
    p.changedAt = admin_records::text(m, QStringLiteral("changedAt"));
    p.reason = admin_records::text(m, QStringLiteral("reason"));
    return p;
  }
};

// One line of the other providers' balances: a balance, or why it could not be read.
struct AdminProviderBalance {
  QString name;
  std::optional<qint64> balanceKobo;
  std::optional<QString> error;
};

struct AdminPsaSubaccount {
  QString reference;
  qint64 availableKobo = 0;
};

namespace admin_provider_records {
inline std::optional<qint64> maybeWhole(const kit::Map &m, const QString &key) {
  if (m.value(key).isNull()) return std::nullopt;
  return admin_records::whole(m, key);
}
inline std::optional<QString> maybeText(const kit::Map &m, const QString &key) {
  if (m.value(key).isNull()) return std::nullopt;
  return admin_records::text(m, key);
}
}  // namespace admin_provider_records

// What is held at Flutterwave, built from the whole reply.
struct AdminPsaPool {
  std::optional<qint64> balanceKobo;  // the merchant float
  std::optional<qint64> psaPoolKobo;
  std::optional<qint64> totalHeldKobo;
  qint64 psaSubaccounts = 0;
  qint64 psaBalancesRead = 0;
  qint64 psaBalancesFailed = 0;
  std::optional<QString> psaPoolError;
  std::optional<QString> balanceError;
  QList<AdminPsaSubaccount> psaBalances;
  std::optional<QDateTime> psaPoolAsOf;
  bool psaPoolLive = false;

  static AdminPsaPool fromMap(const kit::Map &m) {
    using namespace admin_provider_records;
    AdminPsaPool p;
    p.balanceKobo = maybeWhole(m, QStringLiteral("balanceKobo"));
    p.psaPoolKobo = maybeWhole(m, QStringLiteral("psaPoolKobo"));
    p.totalHeldKobo = maybeWhole(m, QStringLiteral("totalHeldKobo"));
    p.psaSubaccounts = admin_records::whole(m, QStringLiteral("psaSubaccounts"));
    p.psaBalancesRead = admin_records::whole(m, QStringLiteral("psaBalancesRead"));
    p.psaBalancesFailed = admin_records::whole(m, QStringLiteral("psaBalancesFailed"));
    p.psaPoolError = maybeText(m, QStringLiteral("psaPoolError"));
    p.balanceError = maybeText(m, QStringLiteral("balanceError"));
    for (const kit::Map &item : admin_records::maps(m, QStringLiteral("psaBalances")))
      p.psaBalances.append({admin_records::text(item, QStringLiteral("reference")),
                            admin_records::whole(item, QStringLiteral("availableKobo"))});
    if (const auto at = maybeText(m, QStringLiteral("psaPoolAsOf"))) {
      const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
      if (parsed.isValid()) p.psaPoolAsOf = parsed;
    }
    p.psaPoolLive = admin_records::flag(m, QStringLiteral("psaPoolLive"));
    return p;
  }
};

struct AdminSweepConfig {
  bool enabled = false;
  QString destinationBarterId;
  qint64 floorKobo = 50000;
  qint64 autoMaxKobo = 5000000;
  std::optional<QString> updatedAt;

  static AdminSweepConfig fromMap(const kit::Map &m) {
    AdminSweepConfig c;
    c.enabled = admin_records::flag(m, QStringLiteral("enabled"));
    c.destinationBarterId = admin_records::text(m, QStringLiteral("destinationBarterId"));
    c.floorKobo = admin_records::whole(m, QStringLiteral("floorKobo"), c.floorKobo);
    c.autoMaxKobo = admin_records::whole(m, QStringLiteral("autoMaxKobo"), c.autoMaxKobo);
    c.updatedAt = admin_provider_records::maybeText(m, QStringLiteral("updatedAt"));
    return c;
  }
};

struct AdminSweepProposal {
  QString subaccountReference;
  qint64 availableKobo = 0;
  QString status = QStringLiteral("awaiting_admin");
  std::optional<QString> proposedAt;

  static AdminSweepProposal fromMap(const kit::Map &m) {
    AdminSweepProposal p;
    p.subaccountReference = admin_records::text(m, QStringLiteral("subaccountReference"));
    p.availableKobo = admin_records::whole(m, QStringLiteral("availableKobo"));
    p.status = admin_records::text(m, QStringLiteral("status"), p.status);
    p.proposedAt = admin_provider_records::maybeText(m, QStringLiteral("proposedAt"));
    return p;
  }
};

struct AdminSweepRecord {
  QString subaccountReference;
  qint64 amountKobo = 0;
  std::optional<QString> providerStatus;
  QString requestedBy;
  std::optional<QString> createdAt;

  static AdminSweepRecord fromMap(const kit::Map &m) {
    AdminSweepRecord r;
    r.subaccountReference = admin_records::text(m, QStringLiteral("subaccountReference"));
    r.amountKobo = admin_records::whole(m, QStringLiteral("amountKobo"));
    r.providerStatus = admin_provider_records::maybeText(m, QStringLiteral("providerStatus"));
    r.requestedBy = admin_records::text(m, QStringLiteral("requestedBy"));
    r.createdAt = admin_provider_records::maybeText(m, QStringLiteral("createdAt"));
    return r;
  }
};
