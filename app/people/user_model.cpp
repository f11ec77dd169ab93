/*
 * Turns a stored user document into a UserModel and answers questions about names, account status
 * and calls from it. fromMap reads field by field through small helpers that replace absent or
 * mistyped values with defaults. The phone account functions build and recognise the sign-in
 * addresses of phone users, which safeDisplayNameOrFallback uses to keep them off the screen.
 * isRestricted and hasActiveCall compare stored times with the clock at each call, so their
 * answers can change while the model stays the same.
 */
#include "app/people/user_model.h"

#include <QRegularExpression>

#include "kit/clock.h"
#include "kit/errors.h"

namespace {

const QRegularExpression &syntheticNamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^phone-\\d+$"));
  return pattern;
}

// An empty string is kept as a value; only something that is not a string gives none.
std::optional<QString> optionalText(const kit::Value &v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}

// Stored times come as ISO text from the app and as timestamps from server writes; anything else, or
// nothing, reads as now so a half-written document still has usable times.
QDateTime readDateTime(const kit::Value &value) {
  if (value.isString()) {
    auto parsed = kit::parseIso(value.toString());
    return parsed ? parsed->toLocalTime() : kit::Clock::now();
  }
  if (value.isTimestamp()) return value.toTimestamp().toDateTime();
  return kit::Clock::now();
}

}  // namespace

// The build must define the macro as a quoted string, since QStringLiteral takes only a literal.
QString phoneAccountDomain() { return QStringLiteral(TALVIK_PHONE_ACCOUNT_DOMAIN); }

bool isSyntheticPhoneEmail(const QString &text) {
  // The "@" is part of the suffix, so an address at a subdomain of this domain does not match.
  return text.trimmed().endsWith(QLatin1Char('@') + phoneAccountDomain(), Qt::CaseInsensitive);
}

// Keeps only the digits, so "+234 801 234 5678" and "+2348012345678" give the same address.
QString syntheticPhoneEmail(const QString &phone) {
  QString digits;
  for (QChar c : phone) {
    if (c.isDigit()) digits += c;
  }
  return QStringLiteral("phone-") + digits + QLatin1Char('@') + phoneAccountDomain();
}

// The pattern spans the whole name: "phone-123" gives the fallback, while "phone-123 shop" is
// kept.
QString safeDisplayNameOrFallback(const std::optional<QString> &name, const QString &fallback) {
  const QString trimmed = name.value_or(QString()).trimmed();
  if (trimmed.isEmpty() || syntheticNamePattern().match(trimmed).hasMatch() || isSyntheticPhoneEmail(trimmed)) {
    return fallback;
  }
  return trimmed;
}

UserModel UserModel::fromMap(const kit::Map &map) {
  UserModel m;
  m.uid = map.value(QStringLiteral("uid")).asString();
  m.email = map.value(QStringLiteral("email")).asString();
  m.displayName = map.value(QStringLiteral("displayName")).asString();
  m.photoURL = optionalText(map.value(QStringLiteral("photoURL")));
  m.photoPath = optionalText(map.value(QStringLiteral("photoPath")));
  m.photoPreviewBase64 = optionalText(map.value(QStringLiteral("photoPreviewBase64")));
  m.phoneNumber = optionalText(map.value(QStringLiteral("phoneNumber")));
  m.about = map.value(QStringLiteral("about")).asString();

  const kit::Value &online = map.value(QStringLiteral("isOnline"));
  // Absent and null pass as offline.
  if (!online.isNull() && !online.isBool()) throw kit::FormatError(QStringLiteral("isOnline is not a boolean"));
  m.isOnline = online.isBool() && online.toBool();

  // Only a real boolean true counts; the text "true" or the number 1 reads as false.
  auto isTrue = [&](const char *key) {
    const kit::Value &v = map[key];
    return v.isBool() && v.toBool();
  };
  m.userVerified = isTrue("userVerified");
  m.bvnVerified = isTrue("bvnVerified");
  const kit::Value &presence = map.value(QStringLiteral("privacyShowPresence"));
  // The reverse of isTrue: only an explicit false hides presence, so a document without the field
  // shows it.
  m.privacyShowPresence = !(presence.isBool() && !presence.toBool());
  m.privacyShowPhone = isTrue("privacyShowPhone");
  m.privacyShowEmail = isTrue("privacyShowEmail");

  const kit::Value &blocked = map.value(QStringLiteral("blockedUserIds"));
  if (blocked.isList()) {
    for (const kit::Value &id : blocked.toList()) m.blockedUserIds << id.asString();
  }
  m.lastSeen = readDateTime(map.value(QStringLiteral("lastSeen")));
  m.createdAt = readDateTime(map.value(QStringLiteral("createdAt")));
  m.username = optionalText(map.value(QStringLiteral("username")));
  m.activeCallId = optionalText(map.value(QStringLiteral("activeCallId")));
  if (const kit::Value &expires = map.value(QStringLiteral("activeCallExpiresAt")); expires.isString())
    m.activeCallExpiresAt = kit::parseIso(expires.toString());
  const kit::Value &status = map.value(QStringLiteral("accountStatus"));
  m.accountStatus = status.isNull() ? QStringLiteral("active") : status.asString();
  const kit::Value &until = map.value(QStringLiteral("accountStatusUntil"));
  // An end that cannot be read stays unset, which isRestricted takes as a suspension without end.
  if (until.isString()) {
    if (auto parsed = kit::parseIso(until.toString())) m.accountStatusUntil = parsed->toLocalTime();
  }
  return m;
}

// At the exact end time the suspension is over. A status other than these two restricts nothing.
bool UserModel::isRestricted() const {
  if (accountStatus == QLatin1String("banned")) return true;
  if (accountStatus == QLatin1String("suspended")) {
    return !accountStatusUntil || kit::Clock::now() < *accountStatusUntil;
  }
  return false;
}

// The call must expire later than now; a missing or empty id, or an expiry that did not parse,
// gives false.
bool UserModel::hasActiveCall() const {
  // An entry without an expiry is from before the server kept it, and never counts.
  return activeCallId && !activeCallId->isEmpty() && activeCallExpiresAt && *activeCallExpiresAt > kit::Clock::nowUtc();
}
