/*
 * Shared helpers for the account endpoints: document access with server rights, the outbox that
 * stands in for message delivery, masking and normalising of contacts, one-time codes and the
 * contacts a user has proven. A one-time code lives in one document per key that holds its salted
 * hash, send and expiry times and attempt count. issue writes that document and hands back the
 * plain code, check counts wrong answers and removes the document on success, and pending reports
 * on it without changing it. Issuing and checking run in transactions because requests for the
 * same key may overlap.
 */
#include "cloud/local/api/account_support.h"

#include <QRegularExpression>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <QHash>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/messaging_deliveries.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"

namespace cloud::local {

std::optional<kit::Map> readDocument(Store &store, const QString &path) {
  auto doc = store.get(path, Caller::serverRights());
  if (!doc) return std::nullopt;
  return doc->data;
}

void mergeDocument(Store &store, const QString &path, const kit::Map &fields) {
  store.commit({Write::set(path, fields, true)}, Caller::serverRights());
}

// True for the two codes a write gets when the document was not in the state it required; other
// exception types give false.
bool isPreconditionFailure(const std::exception &e) {
  const auto *f = dynamic_cast<const FirestoreError *>(&e);
  return f && (f->code() == QLatin1String("failed-precondition") || f->code() == QLatin1String("already-exists"));
}

bool isSixDigits(const QString &code) {
  static const QRegularExpression re(QStringLiteral("^\\d{6}$"));
  return re.match(code).hasMatch();
}

QString utcIsoNow() { return kit::Clock::nowUtc().toString(Qt::ISODateWithMs); }

QString bodyText(const Request &request, const char *key) { return request.json[key].asString(); }

namespace {
// The outbox puts one message on a line with tabs between its fields, so a break or tab inside a
// value would shift the fields or look like another message.
QString oneLine(QString s) {
  s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The salt is the key of libsodium's generic hash. issue and check must both come through here: a
// change to the encoding or the key makes codes already stored fail to match.
QByteArray hashCode(const QByteArray &salt, const QString &code) {
  const QByteArray in = code.toUtf8();
  QByteArray out(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                     reinterpret_cast<const unsigned char *>(in.constData()), size_t(in.size()),
                     reinterpret_cast<const unsigned char *>(salt.constData()), size_t(salt.size()));
  return out;
}

// Relaxed access is enough, since no other data is published through this flag.
std::atomic<bool> outboxEcho{true};
}  // namespace

void setOutboxEcho(bool on) { outboxEcho.store(on, std::memory_order_relaxed); }

// Each way out is recorded before it returns or throws, when `records` is given. The caller's
// HttpError has the same general sentence in each case, while the actual cause goes into the
// delivery record.
void appendToOutbox(const QString &outboxPath, const QString &channel, const QString &destination,
                    const QString &text, Store *records, const OutboxPurpose &about) {
  QElapsedTimer took;
  took.start();
  const auto record = [&](const QString &error) {
    if (records)
      recordDelivery(*records, Delivery{QStringLiteral("outbox"), channel, about.purpose, destination, about.senderId,
                                        !error.isEmpty(), error, std::nullopt, took.elapsed()});
  };
  const QString unavailable = QStringLiteral("Messages cannot be sent just now.");
  if (outboxPath.isEmpty()) {
    record(QStringLiteral("No outbox is set up."));
    throw HttpError(503, unavailable);
  }
  const QByteArray line = (utcIsoNow() + QLatin1Char('\t') + oneLine(channel) + QLatin1Char('\t') +
                           oneLine(destination) + QLatin1Char('\t') + oneLine(text) + QLatin1Char('\n'))
                              .toUtf8();
  const QByteArray file = outboxPath.toLocal8Bit();
  // A new file is readable and writable by its owner alone, as message texts go into it. O_APPEND
  // places each write at the current end, so several senders can share the file.
  const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    record(QString::fromLocal8Bit(std::strerror(errno)));
    throw HttpError(503, unavailable);
  }
  const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
  // Saved before close, which may set errno itself.
  const int writeError = errno;
  ::close(fd);
  // A short write counts as a failure too; it leaves errno without meaning, hence the separate
  // wording.
  if (written != ssize_t(line.size())) {
    record(written < 0 ? QString::fromLocal8Bit(std::strerror(writeError)) : QStringLiteral("The message was cut short."));
    throw HttpError(503, unavailable);
  }
  record({});
  // The person at this machine is the only recipient there is, so the terminal gets it too.
  if (outboxEcho.load(std::memory_order_relaxed))
    std::fprintf(stderr, "Talvik local cloud: %s to %s: %s\n", qPrintable(oneLine(channel)),
                 qPrintable(oneLine(destination)), qPrintable(oneLine(text)));
}

QString maskEmail(const QString &email) {
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  if (at <= 0) return QStringLiteral("***");
  return email.left(1) + QStringLiteral("***") + email.mid(at);
}

// "+2348012345678" becomes "+234******5678". At eight characters or fewer the two visible ends
// would meet and show the whole number, so just the last two characters are kept.
QString maskPhone(const QString &phone) {
  if (phone.size() <= 8) return QStringLiteral("***") + phone.right(2);
  return phone.left(4) + QString(phone.size() - 8, QLatin1Char('*')) + phone.right(4);
}

// Returns the number as + and 8 to 15 digits, or an empty string when it cannot be read as one.
// Numbers without an international prefix are taken as Nigerian: "0803 123 4567" loses its spaces,
// then its leading 0, and becomes "+2348031234567".
QString normalisePhone(const QString &text) {
  static const QRegularExpression separators(QStringLiteral("[\\s().\\-\u00a0]"));
  static const QRegularExpression international(QStringLiteral("^\\+[1-9]\\d{7,14}$"));
  QString t = text.trimmed();
  t.remove(separators);
  // 00 is the dialled form of +, and must be turned before the local rules, which would otherwise
  // see a leading 0.
  if (t.startsWith(QLatin1String("00"))) t = QLatin1Char('+') + t.mid(2);
  const bool plus = t.startsWith(QLatin1Char('+'));
  QString digits = plus ? t.mid(1) : t;
  // QChar::isDigit accepts digits of other scripts as well, so the ASCII bound is needed.
  for (const QChar c : digits)
    if (!c.isDigit() || c.unicode() > 0x7f) return {};
  if (!plus) {
    // Eleven digits with the trunk 0, ten without it, or thirteen that already begin with 234;
    // other lengths are refused, not guessed at.
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('0'))) digits = QStringLiteral("234") + digits.mid(1);
    else if (digits.size() == 10 && !digits.startsWith(QLatin1Char('0'))) digits = QStringLiteral("234") + digits;
    else if (!(digits.size() == 13 && digits.startsWith(QLatin1String("234")))) return {};
  }
  // Handles "+234 (0)803 123 4567", where the trunk 0 was kept after the country code: the fourth
  // digit goes and thirteen remain.
  if (digits.size() == 14 && digits.startsWith(QLatin1String("2340"))) digits.remove(3, 1);
  const QString out = QLatin1Char('+') + digits;
  return international.match(out).hasMatch() ? out : QString();
}

// Takes either case; a code that is not listed gives an empty string.
QString countryNameOf(const QString &code) {
  static const QHash<QString, QString> names{
      {"NG", "Nigeria"}, {"GH", "Ghana"}, {"KE", "Kenya"}, {"UG", "Uganda"}, {"TZ", "Tanzania"},
      {"ZA", "South Africa"}, {"RW", "Rwanda"}, {"ZM", "Zambia"}, {"ZW", "Zimbabwe"}, {"CM", "Cameroon"},
      {"CI", QStringLiteral("Côte d'Ivoire")}, {"SN", "Senegal"}, {"ET", "Ethiopia"}, {"EG", "Egypt"},
      {"MA", "Morocco"}, {"DZ", "Algeria"}, {"TN", "Tunisia"}, {"GB", "United Kingdom"}, {"US", "United States"},
      {"CA", "Canada"}, {"IN", "India"}, {"AE", "United Arab Emirates"}, {"SA", "Saudi Arabia"},
      {"AU", "Australia"}, {"DE", "Germany"}, {"FR", "France"}, {"NL", "Netherlands"}, {"IE", "Ireland"}};
  return names.value(code.toUpper());
}

Response cooldownResponse(const CooldownError &e) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", e.message()}, {"retryAfterSeconds", e.seconds()}},
                          429);
}

std::optional<OneTimeCodes::Pending> OneTimeCodes::pending(const QString &key) {
  const auto doc = readDocument(store, pathOf(key));
  if (!doc) return std::nullopt;
  Pending p;
  p.channel = (*doc)["channel"].asString();
  p.destination = (*doc)["destination"].asString();
  p.destinationHint = (*doc)["destinationHint"].asString();
  p.sentAtMs = (*doc)["sentAtMs"].asInt();
  p.expiresAtMs = (*doc)["expiresAtMs"].asInt();
  p.attempts = int((*doc)["attempts"].asInt());
  p.extra = (*doc)["extra"].asMap();
  // An expired or used-up code is reported as none, though its document stays. The expiry instant
  // itself already counts as expired, as it does in check.
  if (kit::Clock::nowMs() >= p.expiresAtMs || p.attempts >= maxAttempts) return std::nullopt;
  return p;
}

qint64 OneTimeCodes::remainingCooldownSeconds(const Pending &p) const {
  const qint64 left = p.sentAtMs + cooldownMs - kit::Clock::nowMs();
  // Rounded up, so 1 ms left gives 1 second and 1001 ms give 2; a caller who waits that long is
  // not refused again for a fraction.
  return left <= 0 ? 0 : (left + 999) / 1000;
}

// Of `what`, only the channel, destination, hint and extra are stored; times and attempts start
// afresh. The plain code exists only in the return value. A draw of 42 is padded to "000042". Code
// and salt are made before the transaction, so if it runs again it still stores the hash of the
// code returned.
QString OneTimeCodes::issue(const QString &key, const Pending &what) {
  const QString code = QStringLiteral("%1").arg(randombytes_uniform(1000000), 6, 10, QLatin1Char('0'));
  QByteArray salt(16, '\0');
  randombytes_buf(salt.data(), size_t(salt.size()));
  const QString codeHash = QString::fromLatin1(hashCode(salt, code).toHex());
  // Under one transaction, so two answerers at once cannot both pass the cooldown.
  runServerTransaction(store, [&](ServerTransaction &tx) {
    const qint64 now = kit::Clock::nowMs();
    if (const auto doc = tx.get(pathOf(key))) {
      // The cooldown counts from the last send even when that code has expired or used up its
      // attempts. Throwing here leaves the earlier code in place.
      const qint64 left = (*doc)["sentAtMs"].asInt() + cooldownMs - now;
      if (left > 0) throw CooldownError((left + 999) / 1000);
    }
    tx.set(pathOf(key), kit::Map{{"codeHash", codeHash},
                                 {"salt", QString::fromLatin1(salt.toHex())},
                                 {"channel", what.channel},
                                 {"destination", what.destination},
                                 {"destinationHint", what.destinationHint},
                                 {"sentAtMs", now},
                                 {"expiresAtMs", now + validityMs},
                                 {"attempts", 0},
                                 {"extra", what.extra}});
  });
  return code;
}

OneTimeCodes::Outcome OneTimeCodes::check(const QString &key, const QString &code, Pending *matched) {
  // The attempt counter is read and raised in one transaction: two answers at once each count.
  return runServerTransaction(store, [&](ServerTransaction &tx) {
    const auto doc = tx.get(pathOf(key));
    if (!doc) return Outcome::NoCode;
    const qint64 attempts = (*doc)["attempts"].asInt();
    // Tested before the code is compared, so once the attempts are used up even the right code is
    // refused.
    if (attempts >= maxAttempts) return Outcome::Exhausted;
    if (kit::Clock::nowMs() >= (*doc)["expiresAtMs"].asInt()) return Outcome::Expired;
    const QByteArray salt = QByteArray::fromHex((*doc)["salt"].asString().toLatin1());
    const QByteArray stored = QByteArray::fromHex((*doc)["codeHash"].asString().toLatin1());
    const QByteArray given = hashCode(salt, code.trimmed());
    // The sizes are compared first because sodium_memcmp reads the same number of bytes from both;
    // it takes the same time wherever they differ.
    const bool same = stored.size() == given.size() &&
                      sodium_memcmp(stored.constData(), given.constData(), size_t(given.size())) == 0;
    if (!same) {
      tx.update(pathOf(key), kit::Map{{"attempts", attempts + 1}});
      // With a maximum of 5, the fifth wrong answer raises the count to 5 and already reports
      // Exhausted, not Wrong.
      return attempts + 1 >= maxAttempts ? Outcome::Exhausted : Outcome::Wrong;
    }
    // Filled only on acceptance, from the document about to be removed; `attempts` is left as the
    // caller had it.
    if (matched) {
      matched->channel = (*doc)["channel"].asString();
      matched->destination = (*doc)["destination"].asString();
      matched->destinationHint = (*doc)["destinationHint"].asString();
      matched->sentAtMs = (*doc)["sentAtMs"].asInt();
      matched->expiresAtMs = (*doc)["expiresAtMs"].asInt();
      matched->extra = (*doc)["extra"].asMap();
    }
    // Removed in the same transaction: a code is accepted once.
    tx.remove(pathOf(key));
    return Outcome::Accepted;
  });
}

// The send time goes with the document, so a new code can be issued at once, without a cooldown.
void OneTimeCodes::clear(const QString &key) {
  store.commit({Write::remove(pathOf(key))}, Caller::serverRights());
}

VerifiedContacts VerifiedContacts::of(const kit::Map &user, const std::optional<QString> &verifiedAccountEmail) {
  VerifiedContacts c;
  // Takes the address that was verified, not the profile's current one, so an address edited
  // afterwards is not treated as proven.
  if (user["emailVerified"].optBool() == std::optional<bool>(true)) c.email = user["emailVerifiedAddress"].asString();
  // The sign-in address, once a code to it was accepted, is proven whatever the profile holds.
  if (c.email.isEmpty() && verifiedAccountEmail) c.email = *verifiedAccountEmail;
  if (user["phoneVerified"].optBool() == std::optional<bool>(true)) c.phone = user["phoneVerifiedNumber"].asString();
  return c;
}

// A missing profile is read as an empty one, so a verified sign-in address still counts. Addresses
// that stand for a phone sign-in are left out.
VerifiedContacts verifiedContacts(Store &store, Accounts &accounts, const QString &uid) {
  const kit::Map user = readDocument(store, QStringLiteral("users/") + uid).value_or(kit::Map{});
  std::optional<QString> accountEmail;
  if (const auto account = accounts.getUser(uid);
      account && account->emailVerified && !account->email.isEmpty() && !Accounts::isPhoneSignInEmail(account->email))
    accountEmail = account->email;
  return VerifiedContacts::of(user, accountEmail);
}

}  // namespace cloud::local
