/*
 * Turns providers and people into ledger account names, reads what is held under those names, and
 * writes account marks and payment notices into the caller's transaction. Both heldIn() overloads
 * go through heldOf(), so a plain read and a read inside a transaction treat the balance's sign
 * alike.
 */
#include "cloud/local/api/common/provider_accounts.h"

#include <QRegularExpression>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet_support.h"

namespace cloud::local::providers {

QString subaccountOf(const QString &uid) { return QStringLiteral("psa_") + uid; }

// The whole text must match, prefix included, with 1 to 128 letters, digits, "_" or "-" after it;
// a "/" is refused, which matters where a reference becomes part of a document path.
bool isSubaccountReference(const QString &reference) {
  static const QRegularExpression shape(QStringLiteral("^psa_[A-Za-z0-9_-]{1,128}$"));
  return shape.match(reference).hasMatch();
}

bool isBarterId(const QString &barterId) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9-]{3,64}$"));
  return shape.match(barterId).hasMatch();
}

// Callers must check for the empty result: "AB-12" gives "fwwallet_AB-12", while "ab" is under
// three characters and gives nothing.
QString destinationOf(const QString &barterId) {
  return isBarterId(barterId) ? QStringLiteral("fwwallet_") + barterId : QString();
}

// An unknown or empty provider falls to Paystack here, but to SeerBit in payoutSource(), so the
// two are not interchangeable.
QString cardCollection(const QString &provider) {
  if (provider == QLatin1String("flutterwave")) return flutterwaveFloat;
  if (provider == QLatin1String("seerbit")) return seerbitCollections;
  return paystackBalance;
}

QString payoutSource(const QString &provider) {
  return provider == QLatin1String("flutterwave") ? flutterwaveFloat : seerbitPocket;
}

void noteSubaccount(ServerTransaction &tx, const QString &uid) {
  tx.set(QStringLiteral("ledgerAccounts/") + subaccountOf(uid), kit::Map{{"kind", "psa"}, {"uid", uid}}, true);
}

namespace {
// A balance of -500,000 gives 500,000; a balance of 20,000, a zero or a missing account gives 0,
// so an overdrawn provider account looks the same as an empty one.
qint64 heldOf(const std::optional<kit::Map> &doc) {
  const qint64 balance = doc ? doc->value(QStringLiteral("balanceKobo")).asInt() : 0;
  return balance < 0 ? -balance : 0;
}
}  // namespace

qint64 heldIn(Store &store, const QString &account) {
  return heldOf(readDocument(store, QStringLiteral("ledgerAccounts/") + account));
}

// Reads through `tx`, for a figure that decides what the same transaction goes on to write.
qint64 heldIn(ServerTransaction &tx, const QString &account) {
  return heldOf(tx.get(QStringLiteral("ledgerAccounts/") + account));
}

void recordCardPaymentNotice(ServerTransaction &tx, const QString &provider, const QString &reference, qint64 chargedKobo,
                             const QString &at) {
  if (provider == QLatin1String("paystack")) {
    // One event per payment: a repeated delivery of it would count another attempt.
    const QString path = QStringLiteral("paystackWebhookEvents/charge-success-") + reference;
    // The earlier event is read first because the write below builds on it: a second notice for
    // the same reference moves `attempts` from 1 to 2 and `lastSeenAt` to `at`, but keeps
    // `firstSeenAt`.
    const auto earlier = tx.get(path);
    tx.set(path, kit::Map{{"eventName", "charge.success"},
                          {"reference", reference},
                          {"status", "processed"},
                          {"httpStatus", qint64(200)},
                          {"paystackStatus", "success"},
                          {"message", "Wallet credited"},
                          {"attempts", (earlier ? earlier->value(QStringLiteral("attempts")).asInt() : 0) + 1},
                          {"firstSeenAt", earlier ? earlier->value(QStringLiteral("firstSeenAt")).asString() : at},
                          {"lastSeenAt", at},
                          {"amountKobo", chargedKobo},
                          {"channel", "card"}});
  } else if (provider == QLatin1String("seerbit")) {
    // The path depends on the reference alone, so a repeat lands on the same document; unlike the
    // Paystack event, no attempts are counted and `receivedAt` takes the later time.
    tx.set(QStringLiteral("seerbitWebhookEvents/collection-") + reference,
           kit::Map{{"candidateReferences", kit::List{reference}},
                    {"matchedType", "funding"},
                    {"matchedId", reference},
                    {"receivedAt", at},
                    {"rawBody", kit::Map{{"type", "collection"}, {"reference", reference}, {"amountKobo", chargedKobo},
                                         {"status", "successful"}, {"channel", "card"}}}});
  }
}

QString payoutProvider(Store &store) { return wallet::RailSettings::read(store).payoutProvider; }

}  // namespace cloud::local::providers
