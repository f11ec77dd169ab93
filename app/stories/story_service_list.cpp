// The live list of the statuses the user is shown, and the viewer's page order over it.
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/common/app_cloud.h"
#include "app/common/errors/client_error_log.h"
#include "app/stories/story_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Per account: a person signing in after another on the same app must not inherit what they saw.
QHash<QString, QSet<QString>> &storySeenByAccount() {
  static QHash<QString, QSet<QString>> seen;
  return seen;
}

using StoryListState = kit::detail::StreamState<QList<StoryRecord>>;

// One subscription's work: snapshots are taken one at a time, each giving its lists before the next.
struct ActiveStories {
  // Weak, because the stream state owns this object through its teardown; a strong pointer back
  // would keep both alive.
  std::weak_ptr<StoryListState> out;
  QString uid;
  cloud::Firestore *db = nullptr;
  kit::Subscription source;
  // Holds the newest snapshot not yet handled. A later one replaces it, so three that arrive
  // during one round of reads cost one more round, not three.
  std::optional<cloud::QuerySnapshot> pending;
  bool running = false;
  bool stopped = false;

  void deliver(const QList<StoryRecord> &list) const {
    if (auto o = out.lock()) o->emitData(list);
  }
  void fail(std::exception_ptr e) const {
    if (auto o = out.lock()) o->emitError(e);
  }
};

// A status whose expiresAt cannot be parsed counts as not ended, and one ending at exactly now is
// still shown.
bool storyEndedBy(const cloud::DocumentSnapshot &doc, const QDateTime &now) {
  const std::optional<QDateTime> end = kit::parseIso(doc.get(u"expiresAt"_s).asString());
  return end && *end < now;
}

// A status no reader can parse is told once per run and left out: one broken document must not empty
// the tray and the viewer of everyone its owner reaches.
void storyRecordUnreadable(const cloud::DocumentSnapshot &doc, const std::exception &error) {
  ClientErrorLog::recordUnreadable(u"StoryService.unreadable"_s, doc.reference().path(), error);
}

QList<StoryRecord> buildStoryList(const std::vector<cloud::DocumentSnapshot> &docs, const QString &uid) {
  const QSet<QString> &seen = storySeenByAccount()[uid];
  QList<StoryRecord> out;
  out.reserve(qsizetype(docs.size()));
  for (const cloud::DocumentSnapshot &d : docs) {
    try {
      out << StoryRecord::fromDoc(d, seen.contains(d.id()));
    } catch (const kit::FormatError &e) {
      storyRecordUnreadable(d, e);
    }
  }
  // The arguments are swapped to sort newest first: with a at 12:00 and b at 09:00, b is the
  // earlier, so a goes in front.
  std::stable_sort(out.begin(), out.end(), [](const StoryRecord &a, const StoryRecord &b) { return kit::isoEarlier(b.createdAt, a.createdAt); });
  return out;
}

// Whether the user's view record of a status exists; a failed read is none (and says so).
kit::Task<std::optional<bool>> storyViewRecorded(cloud::DocumentReference view) {
  try {
    auto reading = view.get();
    const cloud::DocumentSnapshot doc = co_await reading;
    co_return doc.exists();
  } catch (...) {
    co_return std::nullopt;
  }
}

// Works off pending until none is left. A round gives one list from what is already known to be
// seen, reads the user's view records, then gives a second list with them. running keeps the
// listener from starting a second loop, so lists go out in snapshot order. s is held by value,
// which keeps the work alive across a co_await even after a cancel.
kit::Task<void> handleStorySnapshots(std::shared_ptr<ActiveStories> s) {
  s->running = true;
  while (s->pending && !s->stopped) {
    const cloud::QuerySnapshot snap = std::move(*s->pending);
    // Moving the snapshot out leaves the optional engaged, so without the reset the loop would run
    // again on a moved-from snapshot.
    s->pending.reset();
    const QDateTime now = kit::Clock::now();
    std::vector<cloud::DocumentSnapshot> kept;
    for (const cloud::DocumentSnapshot &d : snap.docs())
      if (!storyEndedBy(d, now)) kept.push_back(d);
    try {
      s->deliver(buildStoryList(kept, s->uid));
    } catch (...) {
      s->fail(std::current_exception());
      continue;
    }
    if (s->stopped || kept.empty()) continue;
    std::vector<kit::Task<std::optional<bool>>> reads;
    reads.reserve(kept.size());
    for (const cloud::DocumentSnapshot &d : kept)
      reads.push_back(storyViewRecorded(d.reference().collection(u"views"_s).doc(s->uid)));
    bool complete = true;
    QSet<QString> found;
    // reads and kept run in parallel, so result i is about kept[i]. The loop goes on after a
    // failed read, so the views that could be read are still remembered below.
    for (size_t i = 0; i < reads.size(); ++i) {
      auto &read = reads[i];
      const std::optional<bool> recorded = co_await read;
      if (!recorded) complete = false;
      else if (*recorded) found.insert(kept[i].id());
    }
    if (s->stopped) break;
    storySeenByAccount()[s->uid].unite(found);
    // A failed read leaves the first list standing.
    if (!complete) continue;
    try {
      s->deliver(buildStoryList(kept, s->uid));
    } catch (...) {
      s->fail(std::current_exception());
    }
  }
  s->running = false;
}

}  // namespace

bool StoryService::knownSeen(const QString &uid, const QString &storyId) {
  const auto it = storySeenByAccount().constFind(uid);
  return it != storySeenByAccount().cend() && it->contains(storyId);
}

void StoryService::markSeen(const QString &uid, const QString &storyId) {
  if (!uid.isEmpty() && !storyId.isEmpty()) storySeenByAccount()[uid].insert(storyId);
}

void StoryService::forgetSeen() { storySeenByAccount().clear(); }

kit::Stream<QList<StoryRecord>> StoryService::watchActiveStories() const {
  // The uid is taken here and not at listen time, so a stream belongs to the account signed in
  // when it was made.
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<QList<StoryRecord>>::value({});
  // The backend answers with the statuses this user is shown (their own, the people they follow or
  // share a chat with, the broadcast accounts), so the limit counts only those.
  const cloud::Query query =
      db->collection(u"userStories"_s).whereEqualTo(u"active"_s, true).orderBy(u"createdAt"_s, true).limit(listLimit);
  auto out = std::make_shared<StoryListState>();
  std::weak_ptr<StoryListState> weak = out;
  // A listen makes a fresh ActiveStories. The callbacks hold it weakly and the teardown strongly,
  // so it lives as long as the subscription, and a late snapshot finds it gone or stopped and does
  // nothing.
  out->onListen = [weak, query, uid, db] {
    auto o = weak.lock();
    if (!o) return;
    auto work = std::make_shared<ActiveStories>();
    work->out = weak;
    work->uid = uid;
    work->db = db;
    std::weak_ptr<ActiveStories> w = work;
    work->source = query.snapshots().listen(
        nullptr,
        [w](const cloud::QuerySnapshot &snap) {
          auto s = w.lock();
          if (!s || s->stopped) return;
          s->pending = snap;
          if (!s->running) kit::detach(handleStorySnapshots(s), u"StoryService.watchActiveStories"_s);
        },
        [w](std::exception_ptr e) {
          if (auto s = w.lock()) s->fail(e);
        });
    o->teardown = [work] {
      work->stopped = true;
      work->pending.reset();
      work->source.cancel();
    };
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    // Moved out and cleared before it runs, so a second cancel, even from within the teardown,
    // finds nothing to do.
    auto td = std::move(o->teardown);
    o->teardown = nullptr;
    if (td) td();
  };
  return kit::Stream<QList<StoryRecord>>(out);
}

// ---- The viewer's page order ----

QList<StoryRecord> storiesGroupedByOwner(const QList<StoryRecord> &stories, const std::optional<QString> &firstOwner) {
  QStringList owners;
  QHash<QString, QList<StoryRecord>> byOwner;
  for (const StoryRecord &s : stories) {
    if (!byOwner.contains(s.ownerId)) owners << s.ownerId;
    byOwner[s.ownerId] << s;
  }
  if (owners.isEmpty()) return {};
  const auto oldestFirst = [](const StoryRecord &a, const StoryRecord &b) { return kit::isoEarlier(a.createdAt, b.createdAt); };
  for (auto &list : byOwner) std::stable_sort(list.begin(), list.end(), oldestFirst);
  // Needs the sort above: last() is an owner's newest status only once each list runs oldest
  // first. With A at 09:00 and 12:00 and B at 10:00, the result is A 09:00, A 12:00, B 10:00; with
  // B as firstOwner, B 10:00 comes first.
  std::stable_sort(owners.begin(), owners.end(), [&byOwner](const QString &a, const QString &b) {
    return kit::isoEarlier(byOwner[b].last().createdAt, byOwner[a].last().createdAt);
  });
  if (firstOwner && byOwner.contains(*firstOwner)) {
    owners.removeOne(*firstOwner);
    owners.prepend(*firstOwner);
  }
  QList<StoryRecord> out;
  out.reserve(stories.size());
  for (const QString &owner : owners) out << byOwner[owner];
  return out;
}

// Walks outwards from index while the owner stays the same. For owners A A B B B and index 3,
// start stops at 2 and end at 4, giving a count of 3 from 2. A separate run of the same owner
// elsewhere is not joined, so the list should be grouped first.
OwnerRun ownerRunAt(const QList<StoryRecord> &stories, int index) {
  if (index < 0 || index >= stories.size()) return {};
  const QString &owner = stories[index].ownerId;
  int start = index, end = index;
  while (start > 0 && stories[start - 1].ownerId == owner) --start;
  while (end + 1 < stories.size() && stories[end + 1].ownerId == owner) ++end;
  return {end - start + 1, start};
}

// An answer of 0 can also mean an empty list, so check the size before indexing with it.
int firstIndexForOwner(const QList<StoryRecord> &stories, const std::optional<QString> &ownerId) {
  if (!ownerId) return 0;
  for (int i = 0; i < stories.size(); ++i)
    if (stories[i].ownerId == *ownerId) return i;
  return 0;
}

// Follows the id, not the place: with a, b, c before, index 2, and c, a after, the answer is 0.
std::optional<int> indexKeepingStory(const QList<StoryRecord> &previous, const QList<StoryRecord> &next, int index) {
  if (index < 0 || index >= previous.size()) return std::nullopt;
  const QString &id = previous[index].id;
  for (int i = 0; i < next.size(); ++i)
    if (next[i].id == id) return i;
  return std::nullopt;
}
