/*
 * Turns one feedPosts document into a live stream of models.
 */
#include "app/services/feed_service.h"

#include "app/services/app_cloud.h"
#include "cloud/firestore/firestore.h"

kit::Stream<std::optional<FeedPost>> FeedService::watchPost(const QString &postId) const {
  auto *db = AppCloud::firestore();
  // Without a database or an id, the caller gets a default-constructed stream and no document is
  // looked up.
  if (!db || postId.isEmpty()) return {};
  return db->collection(QStringLiteral("feedPosts"))
      .doc(postId)
      .snapshots()
      .map([](const cloud::DocumentSnapshot &snap) -> std::optional<FeedPost> {
        if (!snap.exists()) return std::nullopt;
        return FeedPost::fromMap(snap.data(), snap.id());
      });
}
