#pragma once
// Pieces shared by the account routes: the caller's user document, one-time codes and the outbox that
// stands in for text-message and e-mail delivery.

#include <QString>

#include <optional>

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local {

class Accounts;

// Server-rights reads and merge-writes of one document.
std::optional<kit::Map> readDocument(Store &store, const QString &path);
void mergeDocument(Store &store, const QString &path, const kit::Map &fields);

// A commit refused because a document was (or was not) there as its precondition demanded.
bool isPreconditionFailure(const std::exception &e);

// "2026-01-15T09:00:00.000Z"
QString utcIsoNow();

// A one-time code as people are sent it: exactly six digits.
bool isSixDigits(const QString &code);

// The text of a JSON body field; empty when absent or not text.
QString bodyText(const Request &request, const char *key);
// The JSON body as an object; empty when it is not one.
inline kit::Map bodyObject(const Request &request) { return request.json.isMap() ? request.json.asMap() : kit::Map{}; }

// What a send is for and whom, for the record of sends the console reports on.
struct OutboxPurpose {
  QString purpose;   // "verification", "password_reset", ...
  QString senderId;  // the account it is sent for, when there is one
};

// Appends "<UTC time>\t<channel>\t<destination>\t<text>" to the outbox (created 0600). Line breaks and
// tabs in the values are replaced so one message stays one line. With `records`, the send (or its
// failure) is recorded there in messagingDeliveries.
void appendToOutbox(const QString &outboxPath, const QString &channel, const QString &destination,
                    const QString &text, Store *records = nullptr, const OutboxPurpose &about = {});
// Whether each message is also printed to standard error (on by default): the app's terminal belongs
// to the one person at this machine; a server's standard error is a log, which holds no codes.
void setOutboxEcho(bool on);

// "a***@example.com", "+234******5678"
QString maskEmail(const QString &email);
QString maskPhone(const QString &phone);

// A phone number in its one international form ("+2348077000001"), from any way it is written: with
// spaces, dashes or brackets, "00" for "+", a Nigerian number in its local form ("0807 700 0001"), with
// its country code but no "+", or with the trunk "0" kept after "+234". Empty when it is no number.
// Whatever is counted or looked up by a number takes this form first, so one number is one key.
QString normalisePhone(const QString &text);

// English country names for the two-letter codes the app knows; empty for others.
QString countryNameOf(const QString &code);

// Six-digit codes kept hashed (salted BLAKE2b) in a server-only collection, one outstanding code per key.
class OneTimeCodes {
 public:
  static constexpr qint64 validityMs = 10 * 60 * 1000;
  static constexpr qint64 cooldownMs = 60 * 1000;
  static constexpr int maxAttempts = 5;

  OneTimeCodes(Store &store, QString collection) : store(store), collection(std::move(collection)) {}

  struct Pending {
    QString channel;
    QString destination;
    QString destinationHint;
    qint64 sentAtMs = 0;
    qint64 expiresAtMs = 0;
    int attempts = 0;
    kit::Map extra;
  };

  // Makes a new code for `key`, replacing an older one. Throws HttpError 429 (with retryAfterSeconds
  // in the message's reply) while the previous one is younger than the cooldown.
  QString issue(const QString &key, const Pending &what);

  // The outstanding code of `key` that can still be used.
  std::optional<Pending> pending(const QString &key);
  qint64 remainingCooldownSeconds(const Pending &p) const;

  enum class Outcome { Accepted, Wrong, Expired, Exhausted, NoCode };
  // Checks `code`; a wrong one uses up an attempt, the last wrong one and an accepted one remove it.
  Outcome check(const QString &key, const QString &code, Pending *matched = nullptr);
  void clear(const QString &key);

 private:
  Store &store;
  QString collection;
  QString pathOf(const QString &key) const { return collection + QLatin1Char('/') + key; }
};

// Thrown by OneTimeCodes::issue during the cooldown; routes answer 429 with both fields.
class CooldownError : public HttpError {
 public:
  explicit CooldownError(qint64 seconds)
      : HttpError(429, QStringLiteral("Wait a moment before asking for another code.")), secs(seconds) {}
  qint64 seconds() const { return secs; }

 private:
  qint64 secs;
};

// {"message": ..., "retryAfterSeconds": N}
Response cooldownResponse(const CooldownError &e);

// The contacts of an account that a code sent to them proved: the e-mail address and the phone number
// recorded when they were verified; empty where none was.
struct VerifiedContacts {
  QString email;
  QString phone;
  kit::Map toMap() const { return kit::Map{{"email", email}, {"phone", phone}}; }
  // From a users/{uid} document and the account's sign-in address when a code proved it.
  static VerifiedContacts of(const kit::Map &user, const std::optional<QString> &verifiedAccountEmail);
};
VerifiedContacts verifiedContacts(Store &store, Accounts &accounts, const QString &uid);

// A payment PIN reset code goes to a verified contact, but not to one that a change put on the profile
// after the PIN was set (someone holding the session may have made it): the first such change of a kind
// keeps, in paymentPins/{uid}.resetContacts, the contact of that kind verified before it ("" when none),
// and resets use that one until the PIN is set again with the current one.
inline constexpr char pinResetContactsField[] = "resetContacts";

}  // namespace cloud::local
