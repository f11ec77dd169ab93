#pragma once
// The records of the social feed: a post (feedPosts/{postId}: a post, a thread part, a repost or a
// quote), a reply (its comments/{commentId}), the embedded latest reply and the link preview.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

struct FeedComment {
  QString commentId;
  QString authorId;
  QString authorName;
  QString authorPhotoUrl;
  QString text;
  QString createdAt;
  QString replyToCommentId;
  QString replyToAuthorName;
  qint64 likeCount = 0;

  bool isReply() const { return !replyToCommentId.isEmpty(); }

  static FeedComment fromMap(const QString &id, const kit::Map &data);
  // The entries of a post's recentReplies that carry an id and a text, in stored order.
  static QList<FeedComment> listFromEmbedded(const kit::Value &value);
  // A recentReplies entry: strings only, the text cut to 297 units and "..." beyond 300.
  kit::Map toEmbeddedMap() const;
};

struct FeedReplyPreview {
  QString authorName;
  QString text;
  QString createdAt;

  static std::optional<FeedReplyPreview> fromMap(const kit::Value &value);
  // The text cut to 200 units, with "..." only when cut.
  static kit::Map toMap(const QString &authorName, const QString &text, const QString &createdAt);
};

struct FeedLinkPreview {
  QString url;
  QString title;
  QString description;
  QString imageUrl;
  QString siteName;

  // None unless there is a url and a title or a description.
  static std::optional<FeedLinkPreview> fromData(const kit::Value &value);
  // The url's host without a leading "www.".
  QString host() const;
};

class FeedPost {
 public:
  static FeedPost fromData(const QString &id, const kit::Map &data);
  static FeedPost fromMap(const kit::Map &data, const QString &id) { return fromData(id, data); }

  QString id;
  QString authorId;
  QString authorName;
  QString authorPhotoUrl;
  bool authorVerified = false;
  QString businessId;
  QString businessName;
  QString text;
  QStringList imageUrls;
  QStringList imagePaths;
  QList<double> imageAspects;
  QString createdAt;
  qint64 likeCount = 0;
  qint64 commentCount = 0;
  qint64 repostCount = 0;
  QString repostOfPostId;
  QString repostOfAuthorId;
  QString repostOfAuthorName;
  QString repostOfBusinessId;  // the business that posted the source post, empty for a person's
  qint64 priceKobo = 0;
  QString menuItemId;
  QString quote;
  QString threadId;
  qint64 threadIndex = 0;
  qint64 threadCount = 1;
  std::optional<FeedReplyPreview> latestReply;
  QList<FeedComment> recentReplies;
  QString videoId;
  QString videoPosterUrl;
  qint64 videoDurationMs = 0;
  QString editedAt;
  std::optional<FeedLinkPreview> linkPreview;

  bool isRepost() const { return !repostOfPostId.isEmpty(); }
  bool isQuote() const { return isRepost() && !quote.trimmed().isEmpty(); }
  bool isPlainRepost() const { return isRepost() && !isQuote(); }
  // Likes and saves of a plain repost are recorded on the source post.
  QString engagementId() const { return isPlainRepost() ? repostOfPostId : id; }
  bool isThreadRoot() const { return !threadId.isEmpty() && threadIndex == 0 && threadCount > 1; }
  bool hasImages() const { return !imageUrls.isEmpty(); }
  bool hasVideo() const { return !videoId.isEmpty(); }
  bool isEdited() const { return !editedAt.isEmpty(); }
  bool isBusinessPost() const { return !businessId.isEmpty(); }
  bool isForSale() const { return !businessId.isEmpty() && priceKobo >= 1 && !isRepost(); }
  QString displayName() const { return isBusinessPost() ? businessName : authorName; }
};
