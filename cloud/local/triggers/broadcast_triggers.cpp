/*
 * Three create triggers, for posts, videos and stories, turn the new document into a call of one
 * shared routine, which writes a notice per eligible user. That routine first looks for a log
 * entry under an id built from the source and the document id, then finds the broadcasting
 * account, then weighs each user's opt-out and daily count. Notices, raised counters and the log
 * entry go to the store in one commit at the end, so a later run for the same document finds the
 * log and stops.
 */
#include <QDateTime>
#include <QHash>

#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local::triggers {

namespace {

constexpr qint64 broadcastDefaultCap = 2;

// A missing field, a value of another type and a blank string all come back empty, so callers need
// only one test.
QString broadcastText(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isString() ? v.toString().trimmed() : QString();
}

// The business day in West Africa Time, as the daily cap counts it.
QString broadcastDay() { return kit::Clock::nowUtc().addSecs(3600).toString(u"yyyy-MM-dd"_s); }

// A new post, Flow video or status of a broadcast account, told to every user but its author within the
// day's cap, except to people who switched updates from Talvik off; the run is kept in broadcastLog.
// `opens` names what a tap on the notice opens (the post, the video, the status).
void announce(Store &store, const QString &logId, const QString &source, const QStringList &candidates,
              const QString &author, const QString &text, const kit::Map &opens) {
  const Caller server = Caller::serverRights();
  if (store.get(u"broadcastLog/"_s + logId, server)) return;
  QString account;
  QString name;
  // Order matters: the first candidate with a broadcastAccounts document wins, so a business goes
  // before the person who posted for it. An id with a slash would change the document path and is
  // skipped.
  for (const QString &id : candidates) {
    if (id.isEmpty() || id.contains(u'/')) continue;
    if (const auto kept = store.get(u"broadcastAccounts/"_s + id, server)) {
      account = id;
      name = broadcastText(kept->data, "name");
      break;
    }
  }
  if (account.isEmpty()) return;
  if (name.isEmpty()) name = u"A Talvik account"_s;
  // A stored integer replaces the default, and anything else leaves it at 2. With 0 nobody is
  // notified, since a count of 0 already reaches the cap, but the run is still logged.
  qint64 cap = broadcastDefaultCap;
  if (const auto config = store.get(u"platformConfig/broadcasts"_s, server))
    if (const kit::Value &v = config->data.value(u"dailyCap"_s); v.isInt()) cap = v.toInt();
  const QString title = source == "flow"_L1     ? name + u" posted a Flow video"_s
                        : source == "status"_L1 ? name + u" shared a status"_s
                                                : name + u" posted"_s;
  const QString body = text.isEmpty() ? u"Tap to see it."_s : text.left(140);

  QHash<QString, qint64> devicesOf;
  QuerySpec devices;
  devices.collectionId = u"devices"_s;
  devices.allDescendants = true;
  for (const Document &doc : store.query(devices, server)) {
    const QStringList parts = doc.path.split(u'/');
    // Only users/{uid}/devices/{id} has four parts starting with users; device collections
    // elsewhere are not counted.
    if (parts.size() == 4 && parts[0] == "users"_L1) ++devicesOf[parts[1]];
  }
  QuerySpec users;
  users.collectionPath = u"users"_s;
  const QString day = broadcastDay();
  const QString at = kit::isoUtc(kit::Clock::nowUtc());
  std::vector<Write> writes;
  qint64 recipients = 0, delivered = 0, capped = 0, optedOut = 0;
  for (const Document &user : store.query(users, server)) {
    const QString uid = user.id();
    // When a business is the account, its author is a different id, and both are left out.
    if (uid == author || uid == account) continue;
    // Only an explicit false opts out; a user without the setting is still told.
    if (user.data.value(u"talvikUpdatesEnabled"_s).optBool() == std::optional<bool>(false)) {
      ++optedOut;
      continue;
    }
    const QString counterPath = u"broadcastDaily/"_s + uid;
    const auto counter = store.get(counterPath, server);
    // A counter from another day counts as 0, so no reset job is needed. With a cap of 2,
    // yesterday's 2 reads as 0 and is rewritten as 1 under today's date; after a second notice the
    // third is capped.
    const qint64 sentToday =
        counter && broadcastText(counter->data, "day") == day ? counter->data.value(u"count"_s).asInt() : 0;
    if (sentToday >= cap) {
      ++capped;
      continue;
    }
    ++recipients;
    // Adds the user's registered devices, 0 if there are none; such a user still gets a notice and
    // counts as a recipient.
    delivered += devicesOf.value(uid);
    writes.push_back(Write::set(counterPath, kit::Map{{"day", day}, {"count", sentToday + 1}}));
    kit::Map notice{{"to", uid},          {"from", account},      {"title", title},   {"body", body},
                    {"type", u"broadcast_"_s + (source == "post"_L1 ? u"feed"_s : source)},
                    {"broadcastId", logId}, {"createdAt", at},      {"sent", false}};
    for (const auto &entry : opens) notice.insert(entry.key, entry.value);
    writes.push_back(Write::set(u"notifications/broadcast_%1_%2"_s.arg(logId, uid), notice));
  }
  // Written even when nobody was eligible, so the document is not announced later to users who
  // become eligible.
  writes.push_back(Write::set(u"broadcastLog/"_s + logId,
                              kit::Map{{"accountId", account}, {"source", source}, {"title", title}, {"body", body},
                                       {"status", u"sent"_s}, {"startedAt", at}, {"recipients", recipients},
                                       {"delivered", delivered}, {"failed", 0}, {"cappedToday", capped},
                                       {"optedOut", optedOut}}));
  store.commit(writes, server);
}

}  // namespace

void registerBroadcasts(Store &store) {
  // A create always has a state after the change, so e.after is dereferenced unchecked here and
  // below.
  react(store, On::Create, u"feedPosts/{postId}"_s, u"broadcasts"_s, [](const TriggerEvent &e) {
    const kit::Map &post = *e.after;
    if (!broadcastText(post, "repostOfPostId").isEmpty()) return;
    announce(*e.store, u"feed_"_s + e.params.value(u"postId"_s), u"post"_s,
             {broadcastText(post, "businessId"), broadcastText(post, "authorId")}, broadcastText(post, "authorId"),
             broadcastText(post, "text"), kit::Map{{"postId", e.params.value(u"postId"_s)}});
  });
  react(store, On::Create, u"exploreVideos/{videoId}"_s, u"broadcasts"_s, [](const TriggerEvent &e) {
    const kit::Map &video = *e.after;
    if (!broadcastText(video, "repostOfOwnerId").isEmpty()) return;
    announce(*e.store, u"flow_"_s + e.params.value(u"videoId"_s), u"flow"_s,
             {broadcastText(video, "businessId"), broadcastText(video, "ownerId")}, broadcastText(video, "ownerId"),
             broadcastText(video, "title"), kit::Map{{"videoId", e.params.value(u"videoId"_s)}});
  });
  // The owner is the sole candidate here, so a status is announced only if the owner's own id is a
  // broadcast account.
  react(store, On::Create, u"userStories/{storyId}"_s, u"broadcasts"_s, [](const TriggerEvent &e) {
    const kit::Map &story = *e.after;
    announce(*e.store, u"status_"_s + e.params.value(u"storyId"_s), u"status"_s, {broadcastText(story, "ownerId")},
             broadcastText(story, "ownerId"), broadcastText(story, "text"),
             kit::Map{{"authorId", broadcastText(story, "ownerId")}, {"storyId", e.params.value(u"storyId"_s)}});
  });
}

}  // namespace cloud::local::triggers
