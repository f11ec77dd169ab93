/*
 * Turns Firestore documents into plain records for one Flow video and one comment, and parses the
 * title colour. Both fromDoc entry points hand the id and map to fromData, which reads most fields
 * through storedText or storedCount so that absent values get defaults. A wrongly typed counter
 * throws and no record comes back. Dates stay as text until createdDate is called, and the preview
 * picture stays as base64 until thumbnailBytes first asks for it.
 */
#include "app/flows/explore_video_record.h"

#include <algorithm>
#include <stdexcept>

#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

// A number when present (truncated); a missing or null key reads as `missing`.
qint64 storedCount(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  // Missing and null read alike as 0, so a document without this counter still loads.
  if (v.isNull()) return 0;
  if (v.isInt()) return v.asInt();
  // The fraction is dropped towards zero: a stored 12.9 reads as 12.
  if (v.isDouble()) return qint64(v.asDouble());
  throw std::invalid_argument(("exploreVideos." + key + " is not a number").toStdString());
}

QString storedText(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? QString() : v.asString();
}

}  // namespace

ExploreVideoRecord ExploreVideoRecord::fromDoc(const cloud::DocumentSnapshot &doc) { return fromData(doc.id(), doc.data()); }

ExploreVideoRecord ExploreVideoRecord::fromData(const QString &id, const kit::Map &data) {
  ExploreVideoRecord r;
  r.videoId = id;
  r.ownerId = storedText(data, u"ownerId"_s);
  r.ownerName = storedText(data, u"ownerName"_s);
  r.ownerPhotoUrl = storedText(data, u"ownerPhotoUrl"_s);
  r.mediaUrl = storedText(data, u"mediaUrl"_s);
  r.hlsUrl = storedText(data, u"hlsUrl"_s);
  r.mediaPreviewBase64 = storedText(data, u"mediaPreviewBase64"_s);
  r.createdAt = storedText(data, u"createdAt"_s);
  r.viewCount = storedCount(data, u"viewCount"_s);
  r.commentCount = storedCount(data, u"commentCount"_s);
  r.priceKobo = storedCount(data, u"priceKobo"_s);
  r.repostCount = storedCount(data, u"repostCount"_s);
  storedCount(data, u"mediaSize"_s);  // not kept, but a stored one must be a number
  const kit::Value &y = data.value(u"titleY"_s);
  if (!y.isNull() && !y.isNumber()) throw std::invalid_argument("exploreVideos.titleY is not a number");
  // Only a missing value gets 0.06; a stored one is held within 0.04 to 0.72, so 0.9 becomes 0.72
  // and 0 becomes 0.04.
  r.titleY = std::clamp(y.isNull() ? 0.06 : y.asDouble(), 0.04, 0.72);
  // The two flags default in opposite ways: with nothing stored, optBool has no value, so active
  // comes out true and allowRepost false.
  r.active = data.value(u"active"_s).optBool() != false;
  r.allowRepost = data.value(u"allowRepost"_s).optBool() == true;
  const kit::Value &counts = data.value(u"reactionCounts"_s);
  if (!counts.isNull()) {
    if (!counts.isMap()) throw std::invalid_argument("exploreVideos.reactionCounts is not a map");
    const kit::Map map = counts.asMap();
    // A null count adds its reaction key with 0 instead of failing the record.
    for (const auto &e : map) r.reactionCounts.insert(e.key, e.value.isNull() ? 0 : e.value.asInt());
  }
  r.title = storedText(data, u"title"_s);
  r.titleColor = storedText(data, u"titleColor"_s);
  r.businessId = storedText(data, u"businessId"_s);
  r.businessName = storedText(data, u"businessName"_s);
  const QString status = storedText(data, u"processingStatus"_s);
  r.processingStatus = status.isEmpty() ? u"ready"_s : status;
  r.repostOfVideoId = storedText(data, u"repostOfVideoId"_s);
  r.repostOfOwnerId = storedText(data, u"repostOfOwnerId"_s);
  r.repostOfOwnerName = storedText(data, u"repostOfOwnerName"_s);
  return r;
}

std::optional<QByteArray> ExploreVideoRecord::thumbnailBytes() const {
  if (preview->tried) return preview->bytes;
  preview->tried = true;
  if (mediaPreviewBase64.isEmpty()) return std::nullopt;
  // Strict decoding makes a damaged preview fail as a whole; Qt's default would skip the bad
  // characters and return wrong bytes.
  const auto decoded = QByteArray::fromBase64Encoding(mediaPreviewBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (decoded && !decoded.decoded.isEmpty()) preview->bytes = decoded.decoded;
  return preview->bytes;
}

namespace {

QDateTime flowRecordDate(const QString &text) {
  const std::optional<QDateTime> parsed = kit::parseIso(text);
  return parsed ? parsed->toLocalTime() : kit::Clock::now();
}

}  // namespace

QDateTime ExploreVideoRecord::createdDate() const { return flowRecordDate(createdAt); }

FlowComment FlowComment::fromDoc(const cloud::DocumentSnapshot &doc) { return fromData(doc.id(), doc.data()); }

FlowComment FlowComment::fromData(const QString &id, const kit::Map &data) {
  FlowComment c;
  c.id = id;
  c.authorId = storedText(data, u"authorId"_s);
  c.authorName = storedText(data, u"authorName"_s);
  c.authorPhotoUrl = storedText(data, u"authorPhotoUrl"_s);
  c.text = storedText(data, u"text"_s);
  c.createdAt = storedText(data, u"createdAt"_s);
  c.replyToCommentId = storedText(data, u"replyToCommentId"_s);
  c.replyToAuthorName = storedText(data, u"replyToAuthorName"_s);
  return c;
}

QDateTime FlowComment::createdDate() const { return flowRecordDate(createdAt); }

qint64 ExploreVideoRecord::totalReactions() const {
  qint64 sum = 0;
  for (qint64 n : reactionCounts) sum += n;
  return sum;
}

std::optional<QColor> parseHexColor(const QString &text) {
  QString rest = text.trimmed();
  rest.remove(u'#');
  if (rest.isEmpty()) return std::nullopt;
  bool ok = false;
  // Six digits keep the FF put in front as alpha: 3366CC becomes FF3366CC. Eight digits bring
  // their own alpha, and the mask below drops the extra FF: FF803366CC becomes 803366CC, alpha
  // 0x80.
  const qulonglong value = (u"FF"_s + rest).toULongLong(&ok, 16);
  if (!ok) return std::nullopt;
  const quint32 argb = quint32(value & 0xFFFFFFFFu);
  // fromRgba keeps the alpha; QColor's constructor from a QRgb would ignore it.
  return QColor::fromRgba(argb);
}
