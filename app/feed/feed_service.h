#pragma once
// The one writer and reader of the social feed: posts, threads, reposts, quotes, edits, deletions and
// replies; the live lists of the feed, a thread, a post and its replies; likes, saves and reports.
// Counters and embedded replies are the backend's: it keeps them exact from the stored likes, replies
// and reposts, so the service never writes them after creation.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/feed/feed_post.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/stream.h"

// A write handed to the store: the caller may go on at once and still learn of a refusal by awaiting
// done() (any number of times).
class FeedWrite {
 public:
  FeedWrite();
  static FeedWrite of(kit::Task<void> write);
  static FeedWrite completed();
  kit::Task<void> done() const { return outcome->future(); }

 private:
  std::shared_ptr<kit::Completer<void>> outcome;
};

struct FeedFlowPage {
  QList<FeedPost> posts;
  std::optional<cloud::DocumentSnapshot> last;
  bool hasMore = false;
};

struct FeedReportReason {
  QString label;
  QString reason;
  static const QList<FeedReportReason> &all();
};

class AlreadyRepostedException : public kit::UserError {
 public:
  AlreadyRepostedException() : kit::UserError("You already reposted this.") {}
};

// What a card learns of an author it only knows by id.
struct FeedAuthorPeek {
  QString photoUrl;  // "" when the user has none or the lookup failed
};

struct FeedPostDraft {
  QString text;
  QString businessId;
  QString businessName;
  QStringList imageUrls;
  QStringList imagePaths;
  QList<double> imageAspects;
  qint64 priceKobo = 0;
  QString menuItemId;
  QString videoId;
  QString videoPosterUrl;
  qint64 videoDurationMs = 0;
};

class FeedService {
 public:
  FeedService() = default;

  static constexpr int cooldownSeconds = 30;
  static constexpr int wordLimit = 1000;
  static constexpr int businessWordLimit = 3000;
  static constexpr int threadPartLimit = 25;
  static constexpr qint64 maxPriceKobo = 500'000'000;

  // ---- writes ----
  kit::Task<FeedWrite> createPost(FeedPostDraft draft);
  kit::Task<FeedWrite> createThread(QStringList parts, QStringList imageUrls = {}, QStringList imagePaths = {},
                                    QList<double> imageAspects = {});
  kit::Task<FeedWrite> repost(FeedPost post, QString quote = {});
  kit::Task<void> editPost(FeedPost post, QString text);
  kit::Task<void> deletePost(QString postId);
  kit::Task<FeedWrite> addComment(QString postId, QString text, QString replyToAuthorName = {},
                                  QString replyToCommentId = {});
  kit::Task<void> deleteComment(QString postId, QString commentId);
  // The part of the 30 s since this object's last post that is left.
  qint64 cooldownRemainingMs() const;
  static int wordCount(const QString &text);
  static void primeCurrentUser();

  // ---- live reads ----
  kit::Stream<QList<FeedPost>> watchFeed(int limit) const;
  kit::Stream<QList<FeedPost>> watchThread(const QString &threadId) const;
  kit::Stream<QList<FeedPost>> watchFeedFromAuthors(const QStringList &authorIds, int limit) const;
  // The post, or none while it does not exist or is not active.
  kit::Stream<std::optional<FeedPost>> watchPost(const QString &postId) const;
  kit::Stream<QList<FeedComment>> watchComments(const QString &postId) const;
  kit::Stream<bool> watchLiked(const QString &postId) const;
  kit::Stream<QSet<QString>> watchMyLikedPostIds() const;
  kit::Stream<QSet<QString>> watchMyBookmarkedPostIds() const;
  kit::Stream<QSet<QString>> watchMyLikedCommentIds(const QString &postId) const;

  // The author's active posts, newest first (a profile's list).
  kit::Stream<QList<FeedPost>> watchPostsByAuthor(const QString &authorId, int limit = 40) const;

  // One lookup per user for the life of the process, shared by every caller; a failed server read is
  // forgotten so that the next caller tries again. Never fails.
  static kit::Task<FeedAuthorPeek> peekAuthor(QString uid);
  // The post's address on the product's web site.
  static QString publicUrl(const QString &postId);

  // ---- one-time reads ----
  kit::Task<QList<FeedPost>> loadBookmarkedPosts(QList<QString> ids) const;
  kit::Task<FeedFlowPage> fetchFlowImagePostsPage(std::optional<cloud::DocumentSnapshot> after = std::nullopt) const;

  // ---- likes, saves, reports ----
  kit::Task<void> setLiked(QString postId, bool liked) const;
  kit::Task<void> setCommentLiked(QString postId, QString commentId, bool liked) const;
  kit::Task<void> setBookmarked(QString postId, bool saved) const;
  kit::Task<void> reportPost(FeedPost post, FeedReportReason reason) const;

  // Merges live lists newest first by createdAt, the first occurrence of an id winning; emits only once
  // every source has answered.
  static kit::Stream<QList<FeedPost>> mergeNewest(QList<kit::Stream<QList<FeedPost>>> sources, int limit);

 private:
  void checkCooldown() const;

  std::optional<QDateTime> lastPostAt;
};
