/*
 * Turns stored maps into the feed's records, and replies and reply previews back into maps for
 * embedding. FeedPost::fromData() builds a whole post and hands the embedded parts to the other
 * readers. A number of the wrong type falls back to a default, while an embedded part without its
 * essential text is left out, so callers get either a usable part or none.
 */
#include "app/feed/feed_post.h"

#include <QUrl>

#include <cmath>

#include "app/common/text/display_text.h"

using namespace Qt::StringLiterals;

namespace {

QString feedTextOf(const kit::Map &data, const QString &key) { return data.value(key).asString(); }

// Any number cut toward zero; anything else (missing, null, not a number) the default.
qint64 feedIntOf(const kit::Map &data, const QString &key, qint64 def = 0) {
  const kit::Value &v = data.value(key);
  if (!v.isNumber()) return def;
  return v.asInt(def);
}

// Empty entries are dropped, so ["a", "", "b"] gives two texts and an index here need not be the
// stored one.
QStringList feedTextsOf(const kit::Value &v) {
  QStringList out;
  for (const kit::Value &e : v.asList()) {
    const QString s = e.asString();
    if (!s.isEmpty()) out << s;
  }
  return out;
}

QList<double> feedAspectsOf(const kit::Value &v) {
  QList<double> out;
  for (const kit::Value &e : v.asList()) {
    if (!e.isNumber()) return {};
    const double d = e.asDouble();
    // One bad ratio empties the whole list, since skipping it would move the later ratios to
    // earlier positions. The bounds are exclusive: 0.05 and 20 are refused too.
    if (!std::isfinite(d) || d <= 0.05 || d >= 20) return {};
    out << d;
  }
  return out;
}

}  // namespace

FeedComment FeedComment::fromMap(const QString &id, const kit::Map &data) {
  FeedComment c;
  c.commentId = id;
  c.authorId = feedTextOf(data, u"authorId"_s);
  c.authorName = feedTextOf(data, u"authorName"_s);
  c.authorPhotoUrl = feedTextOf(data, u"authorPhotoUrl"_s);
  c.text = feedTextOf(data, u"text"_s);
  c.createdAt = feedTextOf(data, u"createdAt"_s);
  c.replyToCommentId = feedTextOf(data, u"replyToCommentId"_s);
  c.replyToAuthorName = feedTextOf(data, u"replyToAuthorName"_s);
  c.likeCount = feedIntOf(data, u"likeCount"_s);
  return c;
}

QList<FeedComment> FeedComment::listFromEmbedded(const kit::Value &value) {
  QList<FeedComment> out;
  for (const kit::Value &e : value.asList()) {
    if (!e.isMap()) continue;
    const kit::Map m = e.asMap();
    const QString id = feedTextOf(m, u"commentId"_s);
    if (id.isEmpty() || feedTextOf(m, u"text"_s).isEmpty()) continue;
    FeedComment c = fromMap(id, m);
    // toEmbeddedMap() writes no like count, and one found in an entry is discarded, so an embedded
    // reply reports 0.
    c.likeCount = 0;
    out << c;
  }
  return out;
}

kit::Map FeedComment::toEmbeddedMap() const {
  kit::Map m;
  m.insert(u"commentId"_s, commentId);
  m.insert(u"authorId"_s, authorId);
  m.insert(u"authorName"_s, authorName);
  m.insert(u"authorPhotoUrl"_s, authorPhotoUrl);
  // A text of 300 units is stored whole; one of 301 is cut to 297 and the dots bring it back to
  // 300.
  m.insert(u"text"_s, text.size() > 300 ? cutText(text, 297, u"..."_s) : text);
  m.insert(u"createdAt"_s, createdAt);
  m.insert(u"replyToCommentId"_s, replyToCommentId);
  m.insert(u"replyToAuthorName"_s, replyToAuthorName);
  return m;
}

std::optional<FeedReplyPreview> FeedReplyPreview::fromMap(const kit::Value &value) {
  if (!value.isMap()) return std::nullopt;
  const kit::Map m = value.asMap();
  // The values fill the fields in their declared order. As the three are strings, swapping the
  // fields in the struct would compile and mix up name, text and time.
  FeedReplyPreview p{feedTextOf(m, u"authorName"_s), feedTextOf(m, u"text"_s), feedTextOf(m, u"createdAt"_s)};
  if (p.text.isEmpty()) return std::nullopt;
  return p;
}

kit::Map FeedReplyPreview::toMap(const QString &authorName, const QString &text, const QString &createdAt) {
  kit::Map m;
  m.insert(u"authorName"_s, authorName);
  m.insert(u"text"_s, cutText(text, 200, u"..."_s));
  m.insert(u"createdAt"_s, createdAt);
  return m;
}

std::optional<FeedLinkPreview> FeedLinkPreview::fromData(const kit::Value &value) {
  if (!value.isMap()) return std::nullopt;
  const kit::Map m = value.asMap();
  FeedLinkPreview p;
  p.url = feedTextOf(m, u"url"_s).trimmed();
  p.title = feedTextOf(m, u"title"_s).trimmed();
  p.description = feedTextOf(m, u"description"_s).trimmed();
  p.imageUrl = feedTextOf(m, u"imageUrl"_s).trimmed();
  p.siteName = feedTextOf(m, u"siteName"_s).trimmed();
  // The fields are trimmed by now, so a title of spaces counts as missing.
  if (p.url.isEmpty() || (p.title.isEmpty() && p.description.isEmpty())) return std::nullopt;
  return p;
}

QString FeedLinkPreview::host() const {
  const QUrl u(url);
  if (!u.isValid()) return {};
  QString h = u.host();
  if (h.startsWith(u"www."_s)) h = h.mid(4);
  return h;
}

FeedPost FeedPost::fromData(const QString &id, const kit::Map &data) {
  FeedPost p;
  p.id = id;
  p.authorId = feedTextOf(data, u"authorId"_s);
  p.authorName = feedTextOf(data, u"authorName"_s);
  p.authorPhotoUrl = feedTextOf(data, u"authorPhotoUrl"_s);
  const kit::Value &verified = data.value(u"authorVerified"_s);
  // Only a stored boolean true marks the author as verified; a 1 or the text "true" does not.
  p.authorVerified = verified.isBool() && verified.asBool();
  p.businessId = feedTextOf(data, u"businessId"_s);
  p.businessName = feedTextOf(data, u"businessName"_s);
  p.text = feedTextOf(data, u"text"_s);
  p.imageUrls = feedTextsOf(data.value(u"imageUrls"_s));
  p.imagePaths = feedTextsOf(data.value(u"imagePaths"_s));
  p.imageAspects = feedAspectsOf(data.value(u"imageAspects"_s));
  p.createdAt = feedTextOf(data, u"createdAt"_s);
  p.likeCount = feedIntOf(data, u"likeCount"_s);
  p.commentCount = feedIntOf(data, u"commentCount"_s);
  p.repostCount = feedIntOf(data, u"repostCount"_s);
  p.repostOfPostId = feedTextOf(data, u"repostOfPostId"_s);
  p.repostOfAuthorId = feedTextOf(data, u"repostOfAuthorId"_s);
  p.repostOfAuthorName = feedTextOf(data, u"repostOfAuthorName"_s);
  p.repostOfBusinessId = feedTextOf(data, u"repostOfBusinessId"_s);
  // A missing price reads as 0, which keeps isForSale() false because that needs at least 1.
  p.priceKobo = feedIntOf(data, u"priceKobo"_s);
  p.menuItemId = feedTextOf(data, u"menuItemId"_s);
  p.quote = feedTextOf(data, u"quote"_s);
  p.threadId = feedTextOf(data, u"threadId"_s);
  p.threadIndex = feedIntOf(data, u"threadIndex"_s);
  // Without a stored count the post counts as a thread of one, so isThreadRoot(), which needs more
  // than one part, stays false.
  p.threadCount = feedIntOf(data, u"threadCount"_s, 1);
  p.latestReply = FeedReplyPreview::fromMap(data.value(u"latestReply"_s));
  p.recentReplies = FeedComment::listFromEmbedded(data.value(u"recentReplies"_s));
  p.videoId = feedTextOf(data, u"videoId"_s);
  p.videoPosterUrl = feedTextOf(data, u"videoPosterUrl"_s);
  p.videoDurationMs = feedIntOf(data, u"videoDurationMs"_s);
  p.editedAt = feedTextOf(data, u"editedAt"_s);
  p.linkPreview = FeedLinkPreview::fromData(data.value(u"linkPreview"_s));
  return p;
}
