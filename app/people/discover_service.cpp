/*
 * Turns Firestore data into SuggestedUser lists in two ways: one document followed live, and a
 * collection read page by page on request. Both leave out the signed-in user and people without a
 * name. The caller keeps the paging position, handing each page's last document back to get the
 * next.
 */
#include "app/people/discover_service.h"

#include <cmath>

#include "app/common/app_cloud.h"

using namespace Qt::StringLiterals;

// A written reason wins over the count. Zero gives "0 posts this week", so discoverRowOf() checks
// for content before calling.
QString SuggestedUser::reasonText() const {
  if (!reason.trimmed().isEmpty()) return reason.trimmed();
  if (posts == 1) return u"1 post this week"_s;
  return QString::number(posts) + u" posts this week"_s;
}

namespace {

// Throws instead of returning null, so callers can use the reference without a check.
cloud::Firestore &discoverDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  return *db;
}

// Accepts fields stored with another type: the integer 42 becomes "42", and null becomes empty
// text.
QString textOfValue(const kit::Value &v) {
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.asInt());
  if (v.isDouble()) return QString::number(v.asDouble());
  if (v.isBool()) return v.asBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

// Fractions are cut toward zero, so 3.9 gives 3. NaN and infinity have no integer value and give
// 0, as does anything that isn't a number.
qint64 wholePosts(const kit::Value &v) {
  if (v.isInt()) return v.asInt();
  if (v.isDouble() && std::isfinite(v.asDouble())) return qint64(std::trunc(v.asDouble()));
  return 0;
}

}  // namespace

// A malformed entry is skipped without losing the rest. Pinned people come first, and each group
// keeps its stored order: A, pinned B, C becomes B, A, C.
QList<SuggestedUser> DiscoverService::parseSuggestions(const std::optional<kit::Map> &data, const QString &me) {
  if (!data) return {};
  const kit::Value &users = data->value(u"users"_s);
  if (!users.isList()) return {};
  QList<SuggestedUser> pinned, others;
  for (const kit::Value &item : users.toList()) {
    if (!item.isMap()) continue;
    const kit::Map entry = item.toMap();
    SuggestedUser u;
    u.uid = textOfValue(entry.value(u"uid"_s)).trimmed();
    u.displayName = textOfValue(entry.value(u"displayName"_s)).trimmed();
    if (u.uid.isEmpty() || u.displayName.isEmpty() || (!me.isEmpty() && u.uid == me)) continue;
    u.photoURL = textOfValue(entry.value(u"photoURL"_s));
    u.posts = wholePosts(entry.value(u"posts"_s));
    // An empty optional doesn't equal true, so an entry without a usable flag joins the others.
    u.pinned = entry.value(u"pinned"_s).optBool() == std::optional<bool>(true);
    u.reason = textOfValue(entry.value(u"reason"_s));
    (u.pinned ? pinned : others) << u;
  }
  return pinned + others;
}

// The user id is read at each snapshot, not at subscription. A missing document yields an empty
// list, which listeners can tell from no answer yet.
kit::Stream<QList<SuggestedUser>> DiscoverService::watchSuggestedUsers() const {
  return discoverDb().doc(u"discover/activeUsers"_s).snapshots().map([](const cloud::DocumentSnapshot &snap) {
    return parseSuggestions(snap.exists() ? std::optional<kit::Map>(snap.data()) : std::nullopt, AppCloud::currentUid());
  });
}

// The directory reads the server's search cards: it keeps one for every person who may be found, and none
// for those who turned discovery off.
kit::Task<DirectoryPage> DiscoverService::fetchDirectoryPage(std::optional<cloud::DocumentSnapshot> after) const {
  // Ordering by document id gives the fixed sequence that startAfterDocument() needs to continue
  // without gaps or repeats.
  cloud::Query query =
      discoverDb().collection(u"userSearch"_s).orderBy(cloud::FieldPath::documentId()).limit(directoryPageSize);
  if (after) query = query.startAfterDocument(*after);
  auto reading = query.get();
  const cloud::QuerySnapshot snap = co_await reading;
  const QString me = AppCloud::currentUid();
  DirectoryPage page;
  for (const auto &doc : snap.docs()) {
    const kit::Map d = doc.data();
    const QString name = d.value(u"displayName"_s).asString().trimmed();
    // Only an explicit false hides a card; one without the flag is listed.
    if (name.isEmpty() || (!me.isEmpty() && doc.id() == me) ||
        d.value(u"privacyDiscoverable"_s).optBool() == std::optional<bool>(false))
      continue;
    page.users << SuggestedUser{doc.id(), name, d.value(u"photoURL"_s).asString().trimmed(), 0, false, {}};
  }
  // Marks the last document read, even if it was skipped above, so the next page doesn't fetch it
  // again.
  if (!snap.empty()) page.last = snap.docs().back();
  // A full page only suggests more. With 60 cards the second page still says true, and an empty
  // third one ends the reading.
  page.hasMore = snap.size() == directoryPageSize;
  co_return page;
}
