#pragma once
// One Flow video as the app reads it from exploreVideos/{videoId}, its comments and reactors, and the
// reader of its title colour.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/value.h"

struct ExploreVideoRecord {
  QString videoId;
  QString ownerId;
  QString ownerName;
  QString ownerPhotoUrl;
  QString mediaUrl;
  QString hlsUrl;
  QString mediaPreviewBase64;
  QString createdAt;  // ISO-8601 text: UTC with "Z", or local time without a zone in older documents
  qint64 viewCount = 0;
  qint64 commentCount = 0;
  bool active = true;
  QHash<QString, qint64> reactionCounts;
  QString title;
  QString titleColor;
  double titleY = 0.06;
  QString businessId;
  QString businessName;
  qint64 priceKobo = 0;
  QString processingStatus = QStringLiteral("ready");
  bool allowRepost = false;
  qint64 repostCount = 0;
  QString repostOfVideoId;
  QString repostOfOwnerId;
  QString repostOfOwnerName;

  // Throws std::invalid_argument when a counter, mediaSize or titleY is not a number, or reactionCounts
  // is not a map.
  static ExploreVideoRecord fromDoc(const cloud::DocumentSnapshot &doc);
  static ExploreVideoRecord fromData(const QString &id, const kit::Map &data);

  // The decoded preview picture; decoded once per record (copies share the result), failures included.
  std::optional<QByteArray> thumbnailBytes() const;
  // createdAt parsed; now when it does not parse.
  QDateTime createdDate() const;
  bool isRepost() const { return !repostOfVideoId.isEmpty(); }
  bool isForSale() const { return priceKobo > 0 && !businessId.isEmpty(); }
  qint64 totalReactions() const;

 private:
  struct PreviewCache {
    bool tried = false;
    std::optional<QByteArray> bytes;
  };
  std::shared_ptr<PreviewCache> preview = std::make_shared<PreviewCache>();
};

// One comment under a video; every text empty when missing.
struct FlowComment {
  QString id;
  QString authorId;
  QString authorName;
  QString authorPhotoUrl;
  QString text;
  QString createdAt;  // ISO-8601 text: UTC with "Z", or local time without a zone in older documents
  QString replyToCommentId;
  QString replyToAuthorName;

  static FlowComment fromDoc(const cloud::DocumentSnapshot &doc);
  static FlowComment fromData(const QString &id, const kit::Map &data);
  QDateTime createdDate() const;
  bool isReply() const { return !replyToCommentId.isEmpty(); }
  bool operator==(const FlowComment &) const = default;
};

// One person who reacted to a video, named as they are shown.
struct FlowReactor {
  QString uid;
  QString type;  // as stored; empty when missing
  QString name;
  QString photoUrl;
  bool operator==(const FlowReactor &) const = default;
};

// One page of the Flow list.
struct ExploreFeedPage {
  static constexpr int pageSize = 8;
  QList<ExploreVideoRecord> videos;
  std::optional<cloud::DocumentSnapshot> lastDoc;  // the cursor of the next page; none for an empty page
  bool hasMore = false;  // the page was full
};

// A title colour: "#" and six hex digits give an opaque colour, eight digits AARRGGBB keep their alpha;
// none for blank or malformed text (titles are then drawn white).
std::optional<QColor> parseHexColor(const QString &text);
