#pragma once
// The payment providers as the ledger sees them. Money the platform holds at a provider is an asset of
// the same double-entry ledger the wallets use, so its account carries the opposite sign of the wallets
// it backs: a provider account of -500,000 kobo means ₦5,000 held there. Accounts (all "system:..."):
//   flutterwave_float      the merchant float at Flutterwave: card payments taken through Flutterwave,
//                          one-time funding accounts, payouts sent through Flutterwave
//   psa_{uid}              a person's payout subaccount at Flutterwave: what is paid into their
//                          permanent account number lands there and can only pay them
//   fwwallet_{barterId}    a Flutterwave wallet that sweeps move subaccount money into
//   seerbit_pocket         the SeerBit payout pocket (payouts sent through SeerBit)
//   seerbit_collections    SeerBit checkout collections (card payments taken through SeerBit)
//   paystack_balance       the Paystack balance (card payments taken through Paystack)
// The switch of which provider takes card payments and which sends payouts lives in
// walletSettings/rails (`cardProvider`, `payoutProvider`) and is read at each payment; its history in
// paymentProviders/{funding|payouts}.

#include <QString>

#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"

namespace cloud::local::providers {

inline const QString flutterwaveFloat = QStringLiteral("flutterwave_float");
inline const QString seerbitPocket = QStringLiteral("seerbit_pocket");
inline const QString seerbitCollections = QStringLiteral("seerbit_collections");
inline const QString paystackBalance = QStringLiteral("paystack_balance");

// "psa_{uid}": also the subaccount's reference as staff see it.
QString subaccountOf(const QString &uid);
bool isSubaccountReference(const QString &reference);
// "fwwallet_{barterId}"; empty for an id of the wrong shape.
QString destinationOf(const QString &barterId);
bool isBarterId(const QString &barterId);

// Where a card payment taken through `provider` lands.
QString cardCollection(const QString &provider);
// Where a payout sent through `provider` ("flutterwave", "seerbit") leaves from.
QString payoutSource(const QString &provider);

// Marks a subaccount's ledger account as one (its owner, its kind), so the pool can be counted; joins `tx`.
void noteSubaccount(ServerTransaction &tx, const QString &uid);

// What is held at a provider account: the negated ledger balance, never below 0.
qint64 heldIn(Store &store, const QString &account);
qint64 heldIn(ServerTransaction &tx, const QString &account);

// The notification a card provider's stand-in delivers for a card payment it took (`chargedKobo`, fee
// included) and the wallet credited, kept as the provider's webhook events are (paystackWebhookEvents,
// seerbitWebhookEvents; server-only, staff read them); joins `tx`. Nothing for other providers.
void recordCardPaymentNotice(ServerTransaction &tx, const QString &provider, const QString &reference, qint64 chargedKobo,
                             const QString &at);

// The payout provider in force ("flutterwave" or "seerbit").
QString payoutProvider(Store &store);

}  // namespace cloud::local::providers
