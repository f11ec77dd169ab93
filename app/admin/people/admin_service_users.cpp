/*
 * Reads accounts for staff and sends their changes to the server. Live lists, the quick lookup and
 * business profiles come straight from Firestore, while search, activity and the changes go
 * through adminGet and adminPost with a sentence for the failure case. A call builds its path,
 * awaits the reply and hands the map to a record type for parsing. Nothing is cached here, so a
 * caller that wants fresh data asks again or listens to a stream.
 */
#include "app/admin/admin_service.h"

#include "app/admin/admin_records.h"
#include "app/admin/people/admin_users_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Covers paths with one segment after the uid: uid "u1" and what "status" give the segments admin,
// users, u1, status. The activity calls need two segments there and build their own list.
QString userPath(const QString &uid, const QString &what) { return cloud::ApiClient::path({u"admin"_s, u"users"_s, uid, what}); }

// A staff note as the server takes it: trimmed, required, at most 240 characters.
QString noteFor(const QString &note, const QString &emptySentence) {
  // Sign-in is tested before the text, so a signed-out caller gets this error even when the note
  // is blank too.
  if (AppCloud::currentUid().isEmpty()) throw kit::UserError(u"Not signed in"_s);
  const QString trimmed = note.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(emptySentence);
  // Counted after trimming and in UTF-16 units: 240 letters with spaces around them pass, and an
  // emoji outside the basic plane counts as two.
  if (trimmed.size() > 240) throw kit::UserError(u"Admin note must be 240 characters or less."_s);
  return trimmed;
}

// A null value reads as an empty list, but a value of another type throws, so a malformed reply is
// not mistaken for "nothing there".
QStringList textList(const kit::Map &reply, const QString &key) {
  const kit::Value &v = reply.value(key);
  QStringList out;
  if (v.isNull()) return out;
  if (!v.isList()) throw kit::FormatError(key + u" is not a list"_s);
  for (const kit::Value &item : v.toList()) out << item.asString();
  return out;
}

}  // namespace

// Each snapshot rebuilds the whole list, so listeners replace what they hold instead of merging.
// The query stops at 150 people; others have to be found through searchUsers.
kit::Stream<QList<AdminUserProfile>> AdminService::watchUsers() {
  cloud::Firestore *db = AppCloud::firestore();
  // A missing Firestore arrives as a stream error rather than a throw, so listeners need only
  // their error handler.
  if (!db) return kit::Stream<QList<AdminUserProfile>>::error(std::make_exception_ptr(kit::UserError(u"Sign in again."_s)));
  return db->collection(u"users"_s).orderBy(u"createdAt"_s, true).limit(150).snapshots().map([](const cloud::QuerySnapshot &snap) {
    QList<AdminUserProfile> users;
    for (const cloud::DocumentSnapshot &doc : snap.docs()) users << AdminUserProfile::fromMap(doc.data(), doc.id());
    return users;
  });
}

kit::Task<QList<AdminUserProfile>> AdminService::searchUsers(QString query) {
  query = query.trimmed();
  // Counted after trimming: " a " becomes "a", one character, and gives an empty list without a
  // request.
  if (query.size() < 2) co_return QList<AdminUserProfile>{};
  auto asking = adminGet(u"/admin/users/search"_s, {{u"q"_s, query}}, u"Could not search users."_s);
  const kit::Map reply = co_await asking;
  QList<AdminUserProfile> users;
  // Here the id is a field of each map, while watchUsers takes it from the document.
  for (const kit::Map &m : admin_records::maps(reply, u"users"_s)) users << AdminUserProfile::fromMap(m, m.value(u"id"_s).asString());
  co_return users;
}

// An empty result stands for a blank uid, no Firestore or no such document; the caller can't tell
// these apart.
kit::Task<std::optional<AdminUserSummary>> AdminService::lookupUser(QString uid) {
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.trimmed().isEmpty() || !db) co_return std::nullopt;
  auto reading = db->doc(u"users/"_s + uid).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) co_return std::nullopt;
  co_return AdminUserSummary::fromData(snap.data());
}

kit::Task<AdminUserOverview> AdminService::loadUserOverview(QString uid) {
  auto loading = adminGet(userPath(uid, u"overview"_s), {}, u"Could not load this person's activity."_s);
  const kit::Map reply = co_await loading;
  co_return AdminUserOverview::fromJson(reply);
}

// Returns the server's "changed" list. It may be empty, which the detail card reports as nothing
// needing a change.
kit::Task<QStringList> AdminService::updateUserDetails(QString uid, AdminUserDetails details) {
  kit::Map body{{"displayName", details.displayName}};
  // An unset email or username leaves its key out of the body, whereas phoneNumber and about are
  // sent even when empty.
  if (details.email) body.insert(u"email"_s, *details.email);
  body.insert(u"phoneNumber"_s, details.phoneNumber);
  if (details.username) body.insert(u"username"_s, *details.username);
  body.insert(u"about"_s, details.about);
  body.insert(u"emailVerified"_s, details.emailVerified);
  body.insert(u"phoneVerified"_s, details.phoneVerified);
  body.insert(u"reason"_s, details.reason);
  auto saving = adminPost(userPath(uid, u"details"_s), body, u"Could not save these details."_s);
  const kit::Map reply = co_await saving;
  co_return textList(reply, u"changed"_s);
}

kit::Task<void> AdminService::setUserAccountStatus(QString uid, QString status, QString reason, qint64 days) {
  auto saving = adminPost(userPath(uid, u"status"_s), kit::Map{{"status", status}, {"reason", reason}, {"days", days}},
                          u"Could not change this account's status."_s);
  co_await saving;
}

kit::Task<void> AdminService::setUserAdminRights(QString uid, bool isAdmin, QString reason) {
  auto saving = adminPost(userPath(uid, u"admin"_s), kit::Map{{"isAdmin", isAdmin}, {"reason", reason}},
                          u"Could not change admin rights."_s);
  co_await saving;
}

kit::Task<void> AdminService::deleteUserAsAdmin(QString uid, QString reason) {
  auto deleting = adminPost(userPath(uid, u"delete"_s), kit::Map{{"reason", reason}}, u"Could not delete this account."_s);
  co_await deleting;
}

kit::Task<AdminKesuProfile> AdminService::fetchKesuProfile(QString uid) {
  auto loading = adminGet(userPath(uid, u"kesu"_s), {}, u"Could not load Kesu's picture of this person."_s);
  const kit::Map reply = co_await loading;
  co_return AdminKesuProfile::fromMap(reply);
}

kit::Task<AdminUserActivitySummary> AdminService::loadUserActivitySummary(QString uid) {
  auto loading = adminGet(cloud::ApiClient::path({u"admin"_s, u"users"_s, uid, u"activity"_s, u"summary"_s}), {},
                          u"Could not load account activity."_s);
  const kit::Map reply = co_await loading;
  // The figures sit one level down, under "summary"; loadUserOverview parses its reply from the
  // top level.
  co_return AdminUserActivitySummary::fromMap(admin_records::mapOf(reply, u"summary"_s));
}

kit::Task<QList<AdminUserActivityEvent>> AdminService::loadUserActivityTimeline(QString uid) {
  auto loading = adminGet(cloud::ApiClient::path({u"admin"_s, u"users"_s, uid, u"activity"_s, u"timeline"_s}), {},
                          u"Could not load recent activity."_s);
  const kit::Map reply = co_await loading;
  QList<AdminUserActivityEvent> events;
  for (const kit::Map &e : admin_records::maps(reply, u"events"_s)) events << AdminUserActivityEvent::fromMap(e);
  co_return events;
}

kit::Task<void> AdminService::resetUserSecurityRecovery(AdminUserProfile profile, QString note) {
  // The note is checked before the request is built, so a blank or overlong one sends nothing.
  const QString trimmed = noteFor(note, u"Add an admin note for the security reset."_s);
  auto saving = adminPost(userPath(profile.uid, u"security-reset"_s), kit::Map{{"note", trimmed}}, u"Could not reset security."_s);
  co_await saving;
}

kit::Task<void> AdminService::setUserVerification(AdminUserProfile profile, QString note, bool verified) {
  const QString trimmed = noteFor(note, u"Add an admin note for the verification decision."_s);
  auto saving = adminPost(userPath(profile.uid, u"verification"_s), kit::Map{{"verified", verified}, {"note", trimmed}},
                          u"Could not update verification."_s);
  co_await saving;
}

// A missing document is an ordinary event with no value, kept apart from a stream error so that
// the panel can show an empty state.
kit::Stream<std::optional<AdminBusinessProfile>> AdminService::watchBusinessProfile(QString uid) {
  cloud::Firestore *db = AppCloud::firestore();
  using Event = std::optional<AdminBusinessProfile>;
  if (!db) return kit::Stream<Event>::error(std::make_exception_ptr(kit::UserError(u"Sign in again."_s)));
  return db->doc(u"businessProfiles/"_s + uid).snapshots().map([](const cloud::DocumentSnapshot &snap) -> Event {
    if (!snap.exists()) return std::nullopt;
    return AdminBusinessProfile::fromSnapshot(snap.id(), snap.data());
  });
}
