/*
 * Finds an author's photo with one shared lookup per uid, and builds a post's public link and an
 * author's live list of posts. peekAuthor stores a completer in a process-wide table before it
 * starts feedLookUp, which asks the local cache, then the server, and completes that entry.
 * Answers stay in the table while the process runs; a failed lookup takes its entry out, so a
 * later call tries again.
 */
#include <QHash>
#include <QUrl>

#include <memory>

#include "app/common/app_cloud.h"
#include "app/feed/feed_service.h"
#include "app/common/invite_service.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

namespace {

using FeedPeekEntry = std::shared_ptr<kit::Completer<FeedAuthorPeek>>;

QHash<QString, FeedPeekEntry> &feedPeeks() {
  static QHash<QString, FeedPeekEntry> peeks;
  return peeks;
}

QString feedPhotoOf(const cloud::DocumentSnapshot &snap) {
  return snap.exists() ? snap.data().value(u"photoURL"_s).asString() : QString();
}

kit::Task<void> feedLookUp(QString uid, FeedPeekEntry entry) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) {
    // The entry leaves the table before it completes, so a waiter that asks again starts a new
    // lookup. The comparison spares a newer entry under the same uid.
    if (feedPeeks().value(uid) == entry) feedPeeks().remove(uid);
    entry->complete(FeedAuthorPeek{});
    co_return;
  }
  const cloud::DocumentReference ref = db->collection(u"users"_s).doc(uid);
  try {
    auto cached = ref.get(cloud::Source::cache);
    const cloud::DocumentSnapshot snap = co_await cached;
    // Only a cached document that exists ends the lookup here. An absent or throwing cache read
    // goes on to the server.
    if (snap.exists()) {
      entry->complete(FeedAuthorPeek{feedPhotoOf(snap)});
      co_return;
    }
  } catch (...) {
  }
  try {
    auto server = ref.get(cloud::Source::server);
    const cloud::DocumentSnapshot snap = co_await server;
    // A missing document is an answer too, and stays.
    entry->complete(FeedAuthorPeek{feedPhotoOf(snap)});
  } catch (...) {
    if (feedPeeks().value(uid) == entry) feedPeeks().remove(uid);
    entry->complete(FeedAuthorPeek{});
  }
}

}  // namespace

kit::Task<FeedAuthorPeek> FeedService::peekAuthor(QString uid) {
  if (uid.isEmpty()) co_return FeedAuthorPeek{};
  FeedPeekEntry entry = feedPeeks().value(uid);
  if (!entry) {
    entry = std::make_shared<kit::Completer<FeedAuthorPeek>>();
    // Must come before the lookup starts: without a database feedLookUp removes the entry, and an
    // insert after that would keep the failed answer.
    feedPeeks().insert(uid, entry);
    kit::detach(feedLookUp(uid, entry), u"FeedService.peekAuthor"_s);
  }
  auto answer = entry->future();
  FeedAuthorPeek peek = co_await answer;
  co_return peek;
}

QString FeedService::publicUrl(const QString &postId) {
  return u"https://"_s + QUrl(InviteService::webSite()).host() + u"/post/"_s + postId;
}

kit::Stream<QList<FeedPost>> FeedService::watchPostsByAuthor(const QString &authorId, int limit) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db || authorId.isEmpty()) return kit::Stream<QList<FeedPost>>::value({});
  return db->collection(u"feedPosts"_s)
      .whereEqualTo(u"authorId"_s, authorId)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"createdAt"_s, true)
      .limit(limit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<FeedPost> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) out << FeedPost::fromData(d.id(), d.data());
        return out;
      });
}
