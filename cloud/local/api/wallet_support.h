#pragma once
// What the wallet routes share: exact naira-to-kobo reading, the single-use payment PIN token, the
// idempotency records of money-moving requests, the rails' settings and the fixture bank.

#include <QString>

#include <optional>

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/value.h"

namespace cloud::local::wallet {

// The most one movement may carry: ₦10,000,000.
inline constexpr qint64 maxMovementKobo = 1'000'000'000;

// A naira amount as the app sends it (a JSON number) in whole kobo: none unless it is a finite number
// above zero with at most two decimals and within maxMovementKobo. Read from the number's shortest
// round-trip text, so 0.1 + 0.2 (0.30000000000000004) is refused rather than rounded.
std::optional<qint64> koboOfNaira(const kit::Value &amount);
// The same for a query string's text ("1500.0").
std::optional<qint64> koboOfNairaText(const QString &text);

// "₦1,500.00"
QString nairaText(qint64 kobo);

// A reply the app reads as a refusal: never HTTP 200.
Response refusal(int status, const QString &message, const QString &code = {});

inline const QString badAmount = QStringLiteral("Enter an amount above ₦0 with at most two decimals.");
inline const QString insufficientBalance = QStringLiteral("Your wallet balance is not enough for this payment.");
inline const QString pinNeeded = QStringLiteral("Confirm this payment with your payment PIN.");
inline const QString pinStale = QStringLiteral("Your PIN confirmation expired. Enter your payment PIN again.");
inline const QString keyReused = QStringLiteral("This request does not match the earlier one with the same key.");

// The single-use token the last good PIN earned: tied to its owner (kept in paymentPins/{uid}),
// good for tokenLifetimeMs after it was issued, and spent by the first request that shows it.
inline constexpr qint64 tokenLifetimeMs = 5 * 60 * 1000;
enum class PinTokenCheck { Good, Missing, Stale };
// A fresh token for the PIN record (kept there only as its digest), replacing any earlier one.
QString issuePinToken(kit::Map &record);
// The same within `tx` for the owner's record: what a good PIN earns (server-side use only).
QString issuePinToken(ServerTransaction &tx, const QString &uid);
// Reads the owner's PIN record in `tx`; a good or stale token is spent (the write joins `tx`).
PinTokenCheck spendPinToken(ServerTransaction &tx, const QString &uid, const QString &token);
// Spends the request's "pinToken" inside `tx`; the refusal to answer with when it is not good.
std::optional<Response> pinRefusal(ServerTransaction &tx, const QString &uid, const Request &r);

// walletIdempotency/{uid}_{key}: the fingerprint of the first accepted request and its reply (as JSON
// text: one field, nothing for the store to index).
class Idempotency {
 public:
  // Empty `key` or one of the wrong shape: not usable (the route refuses).
  Idempotency(const QString &uid, const QString &key, const QString &operation, const kit::Map &fields);
  bool usable() const { return !path.isEmpty(); }
  // Within `tx`: the reply to give at once (the replay of the first answer, or the refusal of another
  // request under the same key), or none when this request is new.
  std::optional<Response> earlier(ServerTransaction &tx) const;
  // Keeps the accepted reply for replays; joins `tx`.
  void keep(ServerTransaction &tx, const kit::Map &reply) const;

 private:
  QString path;
  QString uid;
  QString operation;
  QString fingerprint;
};

// The rails' settings, server-only in walletSettings/rails: `cardProvider` ("paystack", "flutterwave",
// "seerbit"; else TALVIK_WALLET_CARD_PROVIDER, else "paystack"), `payoutProvider` ("flutterwave" or
// "seerbit", the deployed default), `transferFeeKobo`, `payoutDelayMs`,
// `billDelayMs` (how long a bill vendor takes to answer).
struct RailSettings {
  QString cardProvider = QStringLiteral("paystack");
  QString payoutProvider = QStringLiteral("seerbit");
  qint64 transferFeeKobo = 0;
  qint64 payoutDelayMs = 3000;
  qint64 billDelayMs = 1500;
  static RailSettings read(Store &store);
};

// Fees in kobo: card funding 1.5% rounded up, at most ₦2,000; payouts by tier.
qint64 cardFeeKobo(qint64 amountKobo);
qint64 payoutFeeKobo(qint64 amountKobo);

// The fixture bank list and its account rules.
struct FixtureBank {
  const char *code;
  const char *name;
};
const QList<FixtureBank> &fixtureBanks();
QString bankNameOf(const QString &code);
inline const QString localBankCode = QStringLiteral("999");
inline const QString localBankName = QStringLiteral("Talvik Local Bank");
// Payout fixtures: this account number fails as an invalid account, this one waits for a review, and
// a payout above payoutLimitKobo is refused by the rail.
inline const QString invalidAccountNumber = QStringLiteral("0000000000");
inline const QString reviewAccountNumber = QStringLiteral("9999999999");
inline constexpr qint64 payoutLimitKobo = 50'000'000;  // ₦500,000

// Ten digits.
bool isAccountNumber(const QString &text);

}  // namespace cloud::local::wallet
