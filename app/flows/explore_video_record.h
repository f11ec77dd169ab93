#pragma once
// One Flow video as the app reads it from exploreVideos/{videoId}, and the reader of its title colour.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

#include "kit/value.h"

namespace cloud {
class DocumentSnapshot;
}

struct ExploreVideoRecord {
  QString videoId;
  QString ownerId;
  QString ownerName;
  QString ownerPhotoUrl;
  QString mediaUrl;
  QString hlsUrl;
  QString mediaPreviewBase64;
  QString createdAt;  // the writer's local time, compared as text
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

// A title colour: "#" and six hex digits give an opaque colour, eight digits AARRGGBB keep their alpha;
// none for blank or malformed text (titles are then drawn white).
std::optional<QColor> parseHexColor(const QString &text);
