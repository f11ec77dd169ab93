/*
 * Turns the loosely typed maps of stored documents and server replies into the console's typed
 * records of people. The builders read field by field through the shared admin_records readers,
 * with fallbacks where a missing value has a meaning. The local helpers set how strict a nested
 * value is: texts() and strictMap() accept null but throw kit::FormatError on a wrong kind, while
 * rows() turns a wrong kind into an empty list. So a damaged account section fails the whole
 * overview, and damaged row lists do not.
 */
#include "app/admin/people/admin_users_records.h"

#include "app/admin/admin_records.h"
#include "app/people/user_model.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace admin_records;

namespace {

// Each item as text; a value that is not a list fails the parse.
QStringList texts(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  QStringList out;
  if (v.isNull()) return out;
  if (!v.isList()) throw kit::FormatError(key + u" is not a list"_s);
  // Wraps the item in a one-key map so that it goes through the same text() reader as a named
  // field.
  for (const kit::Value &item : v.toList()) out << text(kit::Map{{"v", item}}, u"v"_s);
  return out;
}

// A map or nothing; another kind fails the parse.
kit::Map strictMap(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (!v.isMap()) throw kit::FormatError(key + u" is not a map"_s);
  return v.toMap();
}

// The overview's row lists are tolerant: anything but a list is empty.
QList<kit::Map> rows(const kit::Map &m, const QString &key) {
  return m.value(key).isList() ? maps(m, key) : QList<kit::Map>{};
}

}  // namespace

AdminUserProfile AdminUserProfile::fromMap(const kit::Map &d, const QString &documentId) {
  AdminUserProfile p;
  // Trimming only decides whether the uid is blank; the stored uid keeps its text as it came. A
  // uid of spaces gives way to the document id.
  p.uid = text(d, u"uid"_s).trimmed().isEmpty() ? documentId : text(d, u"uid"_s);
  p.email = text(d, u"email"_s);
  p.displayName = text(d, u"displayName"_s);
  p.phoneNumber = text(d, u"phoneNumber"_s);
  p.photoPreviewBase64 = text(d, u"photoPreviewBase64"_s);
  p.isAdmin = flag(d, u"isAdmin"_s);
  p.userVerified = flag(d, u"userVerified"_s);
  p.isOnline = flag(d, u"isOnline"_s);
  // Presence counts as shown unless the document says otherwise, so the fallback here is true and
  // matches the field's default.
  p.privacyShowPresence = flag(d, u"privacyShowPresence"_s, true);
  p.twoStepPinEnabled = flag(d, u"twoStepPinEnabled"_s);
  p.appLockEnabled = flag(d, u"appLockEnabled"_s);
  p.appLockBiometricEnabled = flag(d, u"appLockBiometricEnabled"_s);
  // Only the number of entries is kept, not the ids; anything but a list counts as 0.
  p.blockedCount = d.value(u"blockedUserIds"_s).isList() ? d.value(u"blockedUserIds"_s).toList().size() : 0;
  p.createdAt = text(d, u"createdAt"_s);
  p.lastSeen = text(d, u"lastSeen"_s);
  p.supportUpdatedBy = text(d, u"supportUpdatedBy"_s);
  p.supportUpdatedAt = text(d, u"supportUpdatedAt"_s);
  p.supportSecurityResetBy = text(d, u"supportSecurityResetBy"_s);
  p.supportSecurityResetAt = text(d, u"supportSecurityResetAt"_s);
  p.userVerifiedBy = text(d, u"userVerifiedBy"_s);
  p.userVerifiedAt = text(d, u"userVerifiedAt"_s);
  // A document without a status reads as an active account, so isRestricted() is false for it.
  p.accountStatus = text(d, u"accountStatus"_s, u"active"_s);
  p.username = text(d, u"username"_s);
  p.about = text(d, u"about"_s);
  p.emailVerified = flag(d, u"emailVerified"_s);
  p.phoneVerified = flag(d, u"phoneVerified"_s);
  return p;
}

// The "@" is part of the comparison, so a domain that merely ends in the same letters does not
// match.
bool AdminUserProfile::hasPlaceholderEmail() const {
  return email.endsWith(u'@' + phoneAccountDomain(), Qt::CaseInsensitive);
}

// Values are trimmed before the test for emptiness, so a name of blanks falls through to the
// e-mail and then to a fixed caption. Neither field of the result is ever empty.
AdminUserSummary AdminUserSummary::fromData(const kit::Map &d) {
  auto trimmed = [&](const char *key) { return d.value(QString::fromLatin1(key)).asString().trimmed(); };
  AdminUserSummary s;
  s.displayName = trimmed("displayName");
  if (s.displayName.isEmpty()) s.displayName = trimmed("email");
  if (s.displayName.isEmpty()) s.displayName = u"Talvik user"_s;
  // The keys are tried in this order and the first that is not blank wins: with a blank
  // `signupCountry` and a `country` of "Ghana" the result is "Ghana".
  for (const char *key : {"signupCountry", "country", "countryName"})
    if (s.country.isEmpty()) s.country = trimmed(key);
  if (s.country.isEmpty()) s.country = u"Not collected"_s;
  return s;
}

// A reply without `account` reads as an empty map, giving an active status and empty lists; an
// `account` of another kind throws.
AdminUserOverview AdminUserOverview::fromJson(const kit::Map &reply) {
  const kit::Map a = strictMap(reply, u"account"_s);
  AdminUserOverview o;
  o.accountStatus = text(a, u"accountStatus"_s, u"active"_s);
  o.accountStatusReason = text(a, u"accountStatusReason"_s);
  o.accountStatusBy = text(a, u"accountStatusBy"_s);
  o.accountStatusUntil = text(a, u"accountStatusUntil"_s);
  o.signupFlags = texts(a, u"signupFlags"_s);
  o.clockSkewMs = whole(a, u"clockSkewMs"_s);
  o.createdAtClient = text(a, u"createdAtClient"_s);
  o.authCreatedAt = text(a, u"authCreatedAt"_s);
  o.moderationWarnings = whole(a, u"moderationWarnings"_s);
  // Stays unset unless the server sent a real boolean, so a reader can tell "not known" from
  // "sign-in allowed".
  if (a.value(u"signInDisabled"_s).isBool()) o.signInDisabled = a.value(u"signInDisabled"_s).toBool();
  o.providers = texts(a, u"providers"_s);
  o.lastSignInAt = text(a, u"lastSignInAt"_s);
  o.posts = rows(reply, u"posts"_s);
  o.videos = rows(reply, u"videos"_s);
  o.transactions = rows(reply, u"transactions"_s);
  o.reportsAgainst = rows(reply, u"reportsAgainst"_s);
  o.reportsBy = rows(reply, u"reportsBy"_s);
  // Null or absent leaves `business` unset, while an empty map counts as a business that is
  // present.
  if (!reply.value(u"business"_s).isNull()) o.business = strictMap(reply, u"business"_s);
  return o;
}

AdminKesuProfile AdminKesuProfile::fromMap(const kit::Map &reply) {
  const kit::Map memory = strictMap(reply, u"memory"_s);
  const kit::Map interests = strictMap(reply, u"interests"_s);
  AdminKesuProfile k;
  const kit::Value &items = memory.value(u"items"_s);
  if (!items.isNull() && !items.isList()) throw kit::FormatError(u"memory items is not a list"_s);
  // Entries that are not maps, or whose text is empty, are dropped, so `memoryItems` can be
  // shorter than the server's list. Only `items` itself being of another kind fails the parse.
  for (const kit::Value &item : items.asList()) {
    if (!item.isMap()) continue;
    const QString t = text(item.toMap(), u"text"_s);
    if (!t.isEmpty()) k.memoryItems << t;
  }
  // With no usable `kept` value, memory counts as kept; only an explicit false says otherwise.
  k.memoryKept = memory.value(u"kept"_s).optBool().value_or(true);
  k.summary = text(interests, u"summary"_s);
  k.topics = texts(interests, u"topics"_s);
  k.builtAt = text(interests, u"builtAt"_s);
  k.optOut = flag(interests, u"optOut"_s);
  return k;
}

AdminUserActivitySummary AdminUserActivitySummary::fromMap(const kit::Map &c) {
  AdminUserActivitySummary s;
  s.chatsJoined = whole(c, u"chatsJoined"_s);
  s.messagesSent = whole(c, u"messagesSent"_s);
  s.reportsSubmitted = whole(c, u"reportsSubmitted"_s);
  s.reportsReceived = whole(c, u"reportsReceived"_s);
  s.callsStarted = whole(c, u"callsStarted"_s);
  s.callsReceived = whole(c, u"callsReceived"_s);
  s.notificationsReceived = whole(c, u"notificationsReceived"_s);
  s.notificationsCreated = whole(c, u"notificationsCreated"_s);
  s.auditRecords = whole(c, u"auditRecords"_s);
  return s;
}

AdminUserActivityEvent AdminUserActivityEvent::fromMap(const kit::Map &e) {
  // The values fill the struct by position. All five are strings, so a change in the order of the
  // fields would still compile and put texts in the wrong places.
  return AdminUserActivityEvent{text(e, u"id"_s), text(e, u"kind"_s), text(e, u"title"_s), text(e, u"detail"_s),
                                text(e, u"createdAt"_s)};
}

AdminBusinessProfile AdminBusinessProfile::fromMap(const kit::Map &d) {
  AdminBusinessProfile b;
  b.businessName = text(d, u"businessName"_s);
  b.category = text(d, u"category"_s);
  b.phoneNumber = text(d, u"phoneNumber"_s);
  b.contactEmail = text(d, u"contactEmail"_s);
  b.website = text(d, u"website"_s);
  b.address = text(d, u"address"_s);
  b.description = text(d, u"description"_s);
  b.status = text(d, u"status"_s, u"draft"_s);
  b.updatedAt = text(d, u"updatedAt"_s);
  b.kycStatus = text(d, u"kycStatus"_s);
  b.kycSubmittedAt = text(d, u"kycSubmittedAt"_s);
  // Blank when the data carries no owner; fromSnapshot() then puts in the document id, which a
  // plain fromMap() caller does not get.
  b.id = text(d, u"ownerId"_s);
  return b;
}

AdminBusinessProfile AdminBusinessProfile::fromSnapshot(const QString &documentId, const kit::Map &data) {
  AdminBusinessProfile b = fromMap(data);
  if (b.id.trimmed().isEmpty()) b.id = documentId;
  return b;
}

// Either field is enough: `kycStatus` "pending" while `status` is still "draft" counts as waiting.
bool AdminBusinessProfile::awaitingVerification() const {
  return kycStatus == u"pending"_s || status == u"in_review"_s;
}

// The result is lower case, so a search term must be lowered before it is compared. The blanks
// between fields keep a single word from matching across two of them. The verification fields and
// the update time are left out.
QString AdminBusinessProfile::searchableText() const {
  return QStringList{id, businessName, category, phoneNumber, contactEmail, website, address, description, status}
      .join(u' ')
      .toLower();
}
