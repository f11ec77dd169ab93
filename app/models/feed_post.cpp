/*
 * Turns a stored map into a FeedPost.
 */
#include "app/models/feed_post.h"

FeedPost FeedPost::fromMap(const kit::Map &data, const QString &id) {
  FeedPost p;
  p.id = id;
  p.authorId = data[QStringLiteral("authorId")].asString();
  p.authorName = data[QStringLiteral("authorName")].asString();
  p.text = data[QStringLiteral("text")].asString();
  // Trimmed, so that an id of blanks alone makes isBusinessPost() false.
  p.businessId = data[QStringLiteral("businessId")].asString().trimmed();
  return p;
}
