/*
 * Holds the shared rules around wallet requests: reading and showing amounts, PIN tokens,
 * idempotent replies, rail settings, fees and the bank list. A PIN token is issued once, kept only
 * as a digest, and used up by spendPinToken, which pinRefusal turns into a reply. Idempotency ties
 * a client's key to one operation and its fields: earlier looks for a kept reply before the work,
 * and keep stores one after it. Both the token and the reply go through the caller's
 * ServerTransaction, so they commit together with the movement they belong to.
 */
#include "cloud/local/api/wallet_support.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "cloud/firestore/field_value.h"
#include "cloud/local/api/account_support.h"
#include "kit/clock.h"
#include "kit/json.h"

namespace cloud::local::wallet {

namespace {

// Whole naira and up to two decimals of plain digits ("1500", "1500.0", "2500.50").
std::optional<qint64> koboOfDecimal(const QString &text) {
  // Twelve whole digits at most keep the multiplication by 100 far inside qint64. Signs, grouping
  // commas and exponents don't match.
  static const QRegularExpression shape(QStringLiteral("^([0-9]{1,12})(?:\\.([0-9]+))?$"));
  const auto m = shape.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QString fraction = m.captured(2);
  while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  if (fraction.size() > 2) return std::nullopt;
  // The fraction is padded on the right, so "2500.5" gives 250050 and "0.05" gives 5. Trailing
  // zeros are already gone, so "1500.000" passes, while "1500.505" was refused rather than
  // rounded.
  const qint64 kobo = m.captured(1).toLongLong() * 100 + fraction.leftJustified(2, QLatin1Char('0')).toLongLong();
  if (kobo <= 0 || kobo > maxMovementKobo) return std::nullopt;
  return kobo;
}

// An unkeyed BLAKE2b hash as hex. A change to it would make tokens already issued stop matching
// their stored digest.
QString tokenDigest(const QString &token) {
  const QByteArray bytes = token.toLatin1();
  QByteArray digest(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char *>(digest.data()), size_t(digest.size()),
                     reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()), nullptr, 0);
  return QString::fromLatin1(digest.toHex());
}

// Keys of the map in order, so a field order of the client changes no fingerprint.
kit::Value canonical(const kit::Value &value) {
  // Sorting follows maps nested in maps. A list is returned as it is, so the order of its items
  // counts in the fingerprint.
  if (!value.isMap()) return value;
  const kit::Map map = value.toMap();
  QStringList keys = map.keys();
  keys.sort();
  kit::Map sorted;
  for (const QString &k : keys) sorted.insert(k, canonical(map.value(k)));
  return sorted;
}

}  // namespace

std::optional<qint64> koboOfNaira(const kit::Value &amount) {
  if (amount.isInt()) {
    const qint64 naira = amount.toInt();
    // The limit is checked in naira before multiplying, so a huge integer can't overflow.
    if (naira <= 0 || naira > maxMovementKobo / 100) return std::nullopt;
    return naira * 100;
  }
  // Doubles go through text because multiplying would lose kobo: 1.15 * 100 is slightly below 115
  // in binary floating point and would be cut to 114.
  if (!amount.isDouble() || !std::isfinite(amount.toDouble()) || amount.toDouble() <= 0) return std::nullopt;
  // The shortest text that reads back to this double is what the person typed (up to 17 digits).
  return koboOfDecimal(kit::json::encodeToString(amount));
}

std::optional<qint64> koboOfNairaText(const QString &text) { return koboOfDecimal(text.trimmed()); }

// The sign is taken first and the rest works on the absolute value, so -5 gives "-₦0.05" and
// 150050 gives "₦1,500.50".
QString nairaText(qint64 kobo) {
  const QString sign = kobo < 0 ? QStringLiteral("-") : QString();
  const qint64 whole = std::llabs(kobo);
  return sign + QStringLiteral("₦") + QLocale(QLocale::English).toString(whole / 100) + QLatin1Char('.') +
         QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
}

Response refusal(int status, const QString &message, const QString &code) {
  kit::Map body{{"status", false}, {"message", message}};
  if (!code.isEmpty()) body.insert(QStringLiteral("code"), code);
  return Response::ofJson(body, status);
}

// Only fills the record; the caller must store it. The token itself is not put there, so it can't
// be read back later, only issued anew.
QString issuePinToken(kit::Map &record) {
  QByteArray raw(32, '\0');
  randombytes_buf(raw.data(), size_t(raw.size()));
  const QString token = QString::fromLatin1(raw.toHex());
  sodium_memzero(raw.data(), size_t(raw.size()));
  record.insert(QStringLiteral("tokenHash"), tokenDigest(token));
  record.insert(QStringLiteral("tokenIssuedAtMs"), kit::Clock::nowMs());
  return token;
}

QString issuePinToken(ServerTransaction &tx, const QString &uid) {
  kit::Map record;
  const QString token = issuePinToken(record);
  // Merging keeps the other fields of the PIN document. The new digest replaces the previous one,
  // so only the latest token works.
  tx.set(QStringLiteral("paymentPins/") + uid, record, true);
  return token;
}

PinTokenCheck spendPinToken(ServerTransaction &tx, const QString &uid, const QString &token) {
  if (token.isEmpty()) return PinTokenCheck::Missing;
  const QString path = QStringLiteral("paymentPins/") + uid;
  const std::optional<kit::Map> record = tx.get(path);
  if (!record) return PinTokenCheck::Missing;
  const QByteArray kept = record->value(QStringLiteral("tokenHash")).asString().toLatin1();
  const QByteArray shown = tokenDigest(token).toLatin1();
  // An empty digest means that no token is waiting. The sizes must match before sodium_memcmp,
  // which compares equal lengths in constant time. A wrong token leaves the waiting one in place.
  if (kept.isEmpty() || kept.size() != shown.size() || sodium_memcmp(kept.constData(), shown.constData(), size_t(kept.size())) != 0)
    return PinTokenCheck::Missing;
  // Removed before the age is checked, so a stale token is used up too. As the record was read in
  // this transaction, two requests racing with one token conflict and the rerun finds it gone.
  tx.update(path, kit::Map{{"tokenHash", FieldValue::deleteField()}, {"tokenIssuedAtMs", FieldValue::deleteField()}});
  const qint64 issued = record->value(QStringLiteral("tokenIssuedAtMs")).asInt();
  return kit::Clock::nowMs() - issued > tokenLifetimeMs ? PinTokenCheck::Stale : PinTokenCheck::Good;
}

// An empty result means go ahead. The check spends the token, so call it once per request.
std::optional<Response> pinRefusal(ServerTransaction &tx, const QString &uid, const Request &r) {
  switch (spendPinToken(tx, uid, bodyText(r, "pinToken"))) {
    case PinTokenCheck::Good:
      return std::nullopt;
    case PinTokenCheck::Stale:
      return refusal(403, pinStale, QStringLiteral("PIN_TOKEN_EXPIRED"));
    case PinTokenCheck::Missing:
      break;
  }
  return refusal(403, pinNeeded, QStringLiteral("PIN_REQUIRED"));
}

Idempotency::Idempotency(const QString &uid, const QString &key, const QString &operation, const kit::Map &fields)
    : uid(uid), operation(operation) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{16,64}$"));
  // A key of the wrong shape leaves path and fingerprint empty; earlier and keep need a key that
  // matched.
  if (!shape.match(key).hasMatch()) return;
  path = QStringLiteral("walletIdempotency/") + uid + QLatin1Char('_') + key;
  // The uid in the path keeps equal keys of two people apart, and the operation is hashed along
  // with the fields.
  const QByteArray text = operation.toUtf8() + '\n' + kit::json::encode(canonical(fields));
  fingerprint = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// Empty means the key is new and the work may run. The same key with another operation or other
// fields gets a 409.
std::optional<Response> Idempotency::earlier(ServerTransaction &tx) const {
  const std::optional<kit::Map> kept = tx.get(path);
  if (!kept) return std::nullopt;
  if (kept->value(QStringLiteral("fingerprint")).asString() != fingerprint ||
      kept->value(QStringLiteral("operation")).asString() != operation)
    return refusal(409, keyReused, QStringLiteral("IDEMPOTENCY_MISMATCH"));
  kit::Map reply;
  try {
    // If the kept reply can't be decoded, the answer holds only "replayed"; the work is still not
    // run a second time.
    reply = kit::json::decode(kept->value(QStringLiteral("reply")).asString()).asMap();
  } catch (const std::exception &) {
  }
  reply.insert(QStringLiteral("replayed"), true);
  return Response::ofJson(reply);
}

// Use the transaction that moves the money: a reply committed separately could leave a movement
// that a retry would repeat.
void Idempotency::keep(ServerTransaction &tx, const kit::Map &reply) const {
  tx.set(path, kit::Map{{"uid", uid}, {"operation", operation}, {"fingerprint", fingerprint},
                        {"reply", QString::fromUtf8(kit::json::encode(reply))},
                        {"createdAt", utcIsoNow()}});
}

RailSettings RailSettings::read(Store &store) {
  RailSettings settings;
  const QString fromEnv = qEnvironmentVariable("TALVIK_WALLET_CARD_PROVIDER").trimmed().toLower();
  if (!fromEnv.isEmpty()) settings.cardProvider = fromEnv;
  // The settings document wins over the environment variable, which wins over the default.
  if (const auto doc = readDocument(store, QStringLiteral("walletSettings/rails"))) {
    const QString provider = doc->value(QStringLiteral("cardProvider")).asString().trimmed().toLower();
    if (!provider.isEmpty()) settings.cardProvider = provider;
    if (doc->value(QStringLiteral("payoutProvider")).asString() == QLatin1String("flutterwave"))
      settings.payoutProvider = QStringLiteral("flutterwave");
    // Negative figures become 0. With a document that lacks the delays, payouts take 3000 ms and
    // bills 1500 ms.
    settings.transferFeeKobo = std::max<qint64>(0, doc->value(QStringLiteral("transferFeeKobo")).asInt(0));
    settings.payoutDelayMs = std::max<qint64>(0, doc->value(QStringLiteral("payoutDelayMs")).asInt(3000));
    settings.billDelayMs = std::max<qint64>(0, doc->value(QStringLiteral("billDelayMs")).asInt(1500));
  }
  if (settings.cardProvider != QLatin1String("flutterwave") && settings.cardProvider != QLatin1String("seerbit"))
    settings.cardProvider = QStringLiteral("paystack");
  return settings;
}

qint64 cardFeeKobo(qint64 amountKobo) {
  // 1.5 percent rounded up to a whole kobo: 10001 gives 151. The cap below is 2,000 naira, so
  // 20000000 kobo costs 200000, not 300000.
  const qint64 fee = (amountKobo * 150 + 9999) / 10000;
  return std::min<qint64>(fee, 200000);
}

qint64 payoutFeeKobo(qint64 amountKobo) {
  // Upper bounds are inclusive: 500000 kobo costs 1000, and 500001 costs 2500.
  if (amountKobo <= 500000) return 1000;
  if (amountKobo <= 5000000) return 2500;
  return 5000;
}

const QList<FixtureBank> &fixtureBanks() {
  // Codes stay text because leading zeros matter, as in "044".
  static const QList<FixtureBank> banks{
      {"044", "Access Bank"},  {"058", "Guaranty Trust Bank"}, {"011", "First Bank of Nigeria"},
      {"033", "United Bank for Africa"}, {"057", "Zenith Bank"}, {"035", "Wema Bank"},
      {"50211", "Kuda Microfinance Bank"}, {"999", "Talvik Local Bank"}};
  return banks;
}

QString bankNameOf(const QString &code) {
  for (const FixtureBank &b : fixtureBanks())
    if (code == QLatin1String(b.code)) return QString::fromUtf8(b.name);
  return {};
}

// Checks the form only; whether the account exists is for bankAccountHolder to tell.
bool isAccountNumber(const QString &text) {
  static const QRegularExpression shape(QStringLiteral("^[0-9]{10}$"));
  return shape.match(text).hasMatch();
}

}  // namespace cloud::local::wallet
