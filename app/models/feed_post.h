#pragma once
// One post of the social feed, read from feedPosts/{postId}.

#include <QString>

#include "kit/value.h"

class FeedPost {
 public:
  static FeedPost fromMap(const kit::Map &data, const QString &id);

  QString id;
  QString authorId;
  QString authorName;
  QString text;
  QString businessId;

  bool isBusinessPost() const { return !businessId.isEmpty(); }
};
