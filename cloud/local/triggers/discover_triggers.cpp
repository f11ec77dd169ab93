/*
 * Maintains the stored list of suggested active users from the posts and stories people publish. A
 * new post or story goes through recordPost, which updates the author's activity document and then
 * has refreshActiveUsers rebuild the list. A profile change leads straight to the rebuild, but
 * only if it touches a relevant field of someone who is listed or has activity. The rebuild merges
 * activity with the pins, ranks the candidates, drops people who may not be suggested and writes
 * only what differs. It works from stored documents alone, with no state in memory between runs.
 */
#include <QDateTime>
#include <QSet>

#include <algorithm>

#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

namespace {

const QString activeUsersPath = QStringLiteral("discover/activeUsers");
const QString activityCollection = QStringLiteral("discoverActivity");
// In seconds, to match Timestamp::seconds: 7 * 24 * 3600 = 604800.
constexpr qint64 activityWindowSeconds = 7 * 24 * 3600;
constexpr int maxSuggested = 50;

// Three-valued on purpose: a flag that is absent equals neither true nor false, so callers choose
// which explicit value matters.
bool flagIs(const kit::Map &m, const char *key, bool value) {
  return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(value);
}

// Banned, or suspended with no end or an end still ahead.
bool restrictedAccount(const kit::Map &user) {
  const QString status = user.value(QStringLiteral("accountStatus")).asString();
  if (status == QLatin1String("banned")) return true;
  if (status != QLatin1String("suspended")) return false;
  const auto until = user.value(QStringLiteral("accountStatusUntil")).asTimestamp();
  // A suspension is over from the moment its end is reached. An end that is missing or not a
  // timestamp keeps the account restricted.
  return !until || kit::Clock::nowTimestamp() < *until;
}

// What a suggestion shows of a person: only what their public profile shows.
bool suggestable(const kit::Map &user) {
  // Only an explicit false hides a person; a profile without the privacy field stays eligible. A
  // name made of blanks counts as no name.
  return !flagIs(user, "privacyDiscoverable", false) && !restrictedAccount(user) &&
         !user.value(QStringLiteral("displayName")).asString().trimmed().isEmpty();
}

kit::Timestamp weekAgo() {
  kit::Timestamp t = kit::Clock::nowTimestamp();
  t.seconds -= activityWindowSeconds;
  return t;
}

// Returns the post times still inside the window, in stored order. Values that are not timestamps
// are dropped, and a post exactly at the edge still counts.
std::vector<kit::Timestamp> recentPosts(const kit::Map &activity) {
  const kit::Timestamp since = weekAgo();
  std::vector<kit::Timestamp> out;
  for (const kit::Value &v : activity.value(QStringLiteral("posts")).asList()) {
    const auto t = v.asTimestamp();
    if (t && !(*t < since)) out.push_back(*t);
  }
  return out;
}

kit::List asList(const std::vector<kit::Timestamp> &times) {
  kit::List out;
  for (const auto &t : times) out.push_back(kit::Value(t));
  return out;
}

// The defaults describe a pinned person without recent activity: no posts and an empty last time.
struct Candidate {
  QString uid;
  qint64 posts = 0;
  kit::Timestamp last;
  bool pinned = false;
};

}  // namespace

// Rebuilds the whole list, so it can be called after any change without knowing what changed. All
// writes are gathered and committed together at the end.
void refreshActiveUsers(Store &store) {
  std::vector<Write> writes;
  QHash<QString, Candidate> byUid;
  QuerySpec spec;
  spec.collectionPath = activityCollection;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const std::vector<kit::Timestamp> posts = recentPosts(d.data);
    if (posts.empty()) {
      // An activity document with nothing left in the window is deleted here, which keeps the
      // collection limited to recently active people.
      writes.push_back(Write::remove(d.path));
      continue;
    }
    // The empty case has been handled above, so max_element has an element to point at.
    Candidate c{d.id(), qint64(posts.size()), *std::max_element(posts.begin(), posts.end()), false};
    byUid.insert(c.uid, c);
  }
  const auto stored = store.get(activeUsersPath, Caller::serverRights());
  // Pins are the administrators' choice, in their order, and outlast a quiet week. Once the settings
  // hold a pinned list (or held one), they alone decide; before that, pins already marked stay.
  QStringList pins;
  // The existence of the settings document decides which branch runs. If it exists with an empty
  // pinned list, nobody is pinned, and marks in the stored list are ignored.
  if (const auto config = store.get(QStringLiteral("platformConfig/discover"), Caller::serverRights())) {
    for (const kit::Value &e : config->data.value(QStringLiteral("pinned")).asList()) {
      const QString uid = e.asMap().value(QStringLiteral("uid")).asString();
      // A slash would make the id address a different path under "users/". For a repeated id the
      // first position counts.
      if (!uid.isEmpty() && !uid.contains(u'/') && !pins.contains(uid)) pins << uid;
    }
  } else if (stored) {
    for (const kit::Value &e : stored->data.value(QStringLiteral("users")).asList()) {
      const kit::Map entry = e.asMap();
      const QString uid = entry.value(QStringLiteral("uid")).asString();
      if (flagIs(entry, "pinned", true) && !uid.isEmpty() && !pins.contains(uid)) pins << uid;
    }
  }
  for (const QString &uid : pins) {
    // operator[] adds a person who has no activity, and keeps the post count of one who does.
    Candidate &c = byUid[uid];
    c.uid = uid;
    c.pinned = true;
  }
  std::vector<Candidate> ranked;
  for (const Candidate &c : byUid) ranked.push_back(c);
  // Hash order is arbitrary, so the sort has to settle every tie, finally by uid; otherwise equal
  // data could give another order and a needless write. Pins come first in pin order. After them,
  // 5 posts beat 3, and at 5 each the later last post wins.
  std::sort(ranked.begin(), ranked.end(), [&pins](const Candidate &a, const Candidate &b) {
    if (a.pinned != b.pinned) return a.pinned;
    if (a.pinned) return pins.indexOf(a.uid) < pins.indexOf(b.uid);
    if (a.posts != b.posts) return a.posts > b.posts;
    if (a.last != b.last) return a.last > b.last;
    return a.uid < b.uid;
  });
  kit::List users;
  for (const Candidate &c : ranked) {
    // The limit counts accepted entries, so a hidden or banned candidate gives the place to the
    // next one.
    if (users.size() >= maxSuggested) break;
    const auto user = store.get(QStringLiteral("users/") + c.uid, Caller::serverRights());
    if (!user || !suggestable(user->data)) continue;
    kit::Map entry{{"uid", c.uid}, {"displayName", user->data.value(QStringLiteral("displayName")).asString().trimmed()}};
    const QString photo = user->data.value(QStringLiteral("photoURL")).asString().trimmed();
    if (!photo.isEmpty()) entry.insert(QStringLiteral("photoURL"), photo);
    entry.insert(QStringLiteral("posts"), c.posts);
    if (c.pinned) entry.insert(QStringLiteral("pinned"), true);
    users.push_back(entry);
  }
  const kit::Map doc{{"users", users}};
  // The list is written when none is stored yet, even if empty, or when it differs from the stored
  // one.
  if (!stored || !(kit::Value(stored->data.value(QStringLiteral("users"))) == kit::Value(users)))
    writes.push_back(Write::set(activeUsersPath, doc));
  if (!writes.empty()) store.commit(writes, Caller::serverRights());
}

namespace {

// The activity must be committed before the rebuild, because refreshActiveUsers reads it back from
// the store.
void recordPost(Store &store, const QString &uid) {
  if (uid.isEmpty() || uid.contains(u'/')) return;
  const QString path = activityCollection + u'/' + uid;
  const auto stored = store.get(path, Caller::serverRights());
  // Old times are trimmed on each new post, so the array does not grow beyond a week of posts.
  std::vector<kit::Timestamp> posts = recentPosts(stored ? stored->data : kit::Map{});
  posts.push_back(kit::Clock::nowTimestamp());
  store.commit({Write::set(path, kit::Map{{"posts", asList(posts)}})}, Caller::serverRights());
  refreshActiveUsers(store);
}

// Tells whether a profile change can matter to the list. The activity check also covers people who
// are active but currently left out, such as a suspended author whose status is lifted; the list
// check covers pinned people without activity.
bool listedOrActive(Store &store, const QString &uid) {
  if (store.get(activityCollection + u'/' + uid, Caller::serverRights())) return true;
  const auto stored = store.get(activeUsersPath, Caller::serverRights());
  if (!stored) return false;
  for (const kit::Value &e : stored->data.value(QStringLiteral("users")).asList())
    if (e.asMap().value(QStringLiteral("uid")).asString() == uid) return true;
  return false;
}

// The fields of a profile that decide whether and how a person is suggested.
bool suggestionFieldsChanged(const TriggerEvent &e) {
  static const char *fields[] = {"displayName", "photoURL", "privacyDiscoverable", "accountStatus", "accountStatusUntil"};
  // A created or deleted profile is compared with an empty map, so deleting a listed person with a
  // name counts as a change and takes them off the list.
  const kit::Map before = e.before.value_or(kit::Map{});
  const kit::Map after = e.after.value_or(kit::Map{});
  for (const char *f : fields)
    if (!(before.value(QString::fromLatin1(f)) == after.value(QString::fromLatin1(f)))) return true;
  return false;
}

}  // namespace

// The handlers write only to the activity and discover documents, not to users, so a rebuild does
// not set off the profile handler again.
void registerActiveUsers(Store &store) {
  react(store, On::Create, QStringLiteral("feedPosts/{postId}"), QStringLiteral("discover activity"),
        [](const TriggerEvent &e) { recordPost(*e.store, e.after->value(QStringLiteral("authorId")).asString()); });
  react(store, On::Create, QStringLiteral("userStories/{storyId}"), QStringLiteral("discover activity"),
        [](const TriggerEvent &e) { recordPost(*e.store, e.after->value(QStringLiteral("ownerId")).asString()); });
  react(store, On::Write, QStringLiteral("users/{uid}"), QStringLiteral("discover profile"), [](const TriggerEvent &e) {
    // The field comparison comes first because it needs no store access, and most of the cost lies
    // in the reads and the rebuild behind it.
    if (!suggestionFieldsChanged(e) || !listedOrActive(*e.store, e.params.value(QStringLiteral("uid")))) return;
    refreshActiveUsers(*e.store);
  });
}

}  // namespace cloud::local::triggers
