#include <sodium.h>

#include <QPointer>
#include <QRegularExpression>

#include "cloud/local/accounts/password_hash.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

namespace cloud::local {

namespace {

// paymentPins/{uid} is a server-only record: the PIN as a crypto_pwhash_str hash, the run of wrong
// attempts, the end of a lock-out and the hash of the single-use token the last good PIN earned. The
// PIN never lives on users/{uid}, which every signed-in person can read.
constexpr int maxWrongAttempts = 5;
constexpr qint64 lockOutMs = 15 * 60 * 1000;

const QString tooMany = QStringLiteral("Too many wrong PIN attempts. Try again shortly.");
const QString malformed = QStringLiteral("Payment PIN must be exactly 4 digits.");

QString recordPath(const QString &uid) { return QStringLiteral("paymentPins/") + uid; }

bool resetAllowed(const kit::Map &record) {
  return record.value(QStringLiteral("resetAllowedUntilMs")).asInt() > kit::Clock::nowMs();
}

bool isFourDigits(const QString &pin) {
  static const QRegularExpression shape(QStringLiteral("^[0-9]{4}$"));
  return shape.match(pin).hasMatch();
}

Response refused(int status, const QString &message) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", message}}, status);
}

// The record is read and written back in one store transaction: two answers at once (two app
// processes) both count their wrong attempt, so running guesses side by side cannot dodge the lock-out.
class PinRecords {
 public:
  explicit PinRecords(ServerTransaction &tx) : tx(tx) {}

  kit::Map load(const QString &uid) { return tx.get(recordPath(uid)).value_or(kit::Map{}); }
  void save(const QString &uid, const kit::Map &record) { tx.set(recordPath(uid), record); }

  static bool hasPin(const kit::Map &record) { return !record.value(QStringLiteral("hash")).asString().isEmpty(); }

  // Seconds left of a lock-out; 0 when the account may try. A lapsed lock-out starts a new run.
  static qint64 lockedSeconds(kit::Map &record) {
    const qint64 until = record.value(QStringLiteral("lockedUntilMs")).asInt();
    const qint64 now = kit::Clock::nowMs();
    if (until > now) return (until - now + 999) / 1000;
    if (until > 0) {
      record.remove(QStringLiteral("lockedUntilMs"));
      record.insert(QStringLiteral("wrongAttempts"), 0);
    }
    return 0;
  }

  // Counts the outcome of a PIN check: a wrong one adds to the run, locking after the last allowed.
  static bool count(kit::Map &record, bool matches) {
    if (matches) {
      record.insert(QStringLiteral("wrongAttempts"), 0);
      return true;
    }
    const qint64 wrong = record.value(QStringLiteral("wrongAttempts")).asInt() + 1;
    record.insert(QStringLiteral("wrongAttempts"), wrong);
    if (wrong >= maxWrongAttempts) record.insert(QStringLiteral("lockedUntilMs"), kit::Clock::nowMs() + lockOutMs);
    return false;
  }

 private:
  ServerTransaction &tx;
};

Response lockedOut(qint64 seconds) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", tooMany}, {"retryAfterSeconds", seconds}}, 429);
}

// The hash is slow, so it is checked on a worker against the record as read; the outcome is then
// counted in one transaction, provided the record still holds the hash that was checked (else the
// check runs again on the new one).
constexpr int pinCheckRounds = 5;
const QString pinChanged = QStringLiteral("The payment PIN changed meanwhile. Try again.");

Response cloudClosed() { return Response::error(503, QStringLiteral("The cloud has closed.")); }

kit::Task<Response> verifyPin(Store *store, Request r) {
  const QPointer<Store> alive(store);
  const QString pin = bodyText(r, "pin");
  if (!isFourDigits(pin)) co_return refused(400, malformed);
  for (int round = 0; round < pinCheckRounds; ++round) {
    kit::Map seen = readDocument(*store, recordPath(r.uid)).value_or(kit::Map{});
    if (!PinRecords::hasPin(seen)) co_return Response::ofJson(kit::Map{{"status", true}, {"verified", false}, {"hasPin", false}});
    if (const qint64 wait = PinRecords::lockedSeconds(seen)) co_return lockedOut(wait);
    const QString hash = seen.value(QStringLiteral("hash")).asString();
    auto checking = password::verifyOffThread(hash, pin);
    const bool matches = co_await checking;
    if (!alive) co_return cloudClosed();
    std::optional<Response> answer = runServerTransaction(*store, [&](ServerTransaction &tx) -> std::optional<Response> {
      PinRecords records(tx);
      kit::Map record = records.load(r.uid);
      if (record.value(QStringLiteral("hash")).asString() != hash) return std::nullopt;
      if (const qint64 wait = PinRecords::lockedSeconds(record)) return lockedOut(wait);
      const bool verified = PinRecords::count(record, matches);
      kit::Map reply{{"status", true}, {"verified", verified}, {"hasPin", true}};
      if (verified) reply.insert(QStringLiteral("pinToken"), wallet::issuePinToken(record));
      records.save(r.uid, record);
      return Response::ofJson(reply);
    });
    if (answer) co_return *answer;
  }
  co_return refused(409, pinChanged);
}

kit::Task<Response> setPin(Store *store, Request r) {
  const QPointer<Store> alive(store);
  const QString pin = bodyText(r, "pin");
  if (!isFourDigits(pin)) co_return refused(400, malformed);
  for (int round = 0; round < pinCheckRounds; ++round) {
    kit::Map seen = readDocument(*store, recordPath(r.uid)).value_or(kit::Map{});
    const QString oldHash = seen.value(QStringLiteral("hash")).asString();
    bool currentMatches = true;
    bool currentCounts = false;  // a current PIN that is not four digits is refused without counting
    bool resetting = false;
    if (PinRecords::hasPin(seen)) {
      // Changing a PIN takes the current one, under the same lock-out as a verification.
      if (const qint64 wait = PinRecords::lockedSeconds(seen)) co_return lockedOut(wait);
      const QString current = bodyText(r, "currentPin");
      // Without the current PIN only a reset that a one-time code just confirmed may replace it.
      resetting = current.isEmpty() && resetAllowed(seen);
      if (current.isEmpty() && !resetting)
        co_return refused(403, QStringLiteral("Enter your current payment PIN to change it."));
      currentMatches = resetting;
      if (!resetting && isFourDigits(current)) {
        currentCounts = true;
        auto checking = password::verifyOffThread(oldHash, current);
        currentMatches = co_await checking;
      }
    }
    QString newHash;
    if (currentMatches) {
      try {
        auto hashing = password::hashOffThread(pin, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
        newHash = co_await hashing;
      } catch (const std::runtime_error &) {
        throw HttpError(503, QStringLiteral("Could not save your PIN."));
      }
    }
    if (!alive) co_return cloudClosed();
    std::optional<Response> answer = runServerTransaction(*store, [&](ServerTransaction &tx) -> std::optional<Response> {
      PinRecords records(tx);
      kit::Map record = records.load(r.uid);
      if (record.value(QStringLiteral("hash")).asString() != oldHash) return std::nullopt;
      if (PinRecords::hasPin(record)) {
        if (const qint64 wait = PinRecords::lockedSeconds(record)) return lockedOut(wait);
        if (!currentMatches) {
          if (currentCounts) PinRecords::count(record, false);
          records.save(r.uid, record);
          return refused(403, QStringLiteral("Current PIN is incorrect."));
        }
        if (resetting && !resetAllowed(record))
          return refused(403, QStringLiteral("Enter your current payment PIN to change it."));
      }
      record.remove(QStringLiteral("resetAllowedUntilMs"));  // a confirmed reset serves one change
      // Whoever knows the PIN takes the contacts as they are now; a reset keeps those it went to.
      if (!resetting) record.remove(QLatin1String(pinResetContactsField));
      record.insert(QStringLiteral("hash"), newHash);
      record.insert(QStringLiteral("wrongAttempts"), 0);
      record.remove(QStringLiteral("lockedUntilMs"));
      record.insert(QStringLiteral("updatedAt"), utcIsoNow());
      const QString token = wallet::issuePinToken(record);
      records.save(r.uid, record);
      return Response::ofJson(kit::Map{{"status", true}, {"hasPin", true}, {"pinToken", token}});
    });
    if (answer) co_return *answer;
  }
  co_return refused(409, pinChanged);
}

}  // namespace

void registerWalletPinRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;

  router.add("GET", QStringLiteral("/api/wallet/pin/status"), Access::SignedIn, [store](const Request &r) {
    const kit::Map record = readDocument(*store, recordPath(r.uid)).value_or(kit::Map{});
    return Response::ofJson(kit::Map{{"status", true}, {"hasPin", PinRecords::hasPin(record)}});
  });

  router.add("POST", QStringLiteral("/api/wallet/pin/verify"), Access::SignedIn,
             [store](Request r) { return verifyPin(store, std::move(r)); });
  router.add("POST", QStringLiteral("/api/wallet/pin/set"), Access::SignedIn,
             [store](Request r) { return setPin(store, std::move(r)); });
}

}  // namespace cloud::local
