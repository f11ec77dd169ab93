#include <QHash>
#include <QSet>

#include "cloud/local/files/files.h"
#include "cloud/local/media/flow_media.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

QString exploreText(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

bool exploreFlag(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isBool() && v.asBool();
}

// What a reader parses, by its type: a document a client adds holds only these, each of its type, so
// that no stored video can break the lists that read it (and none of what the backend alone writes).
enum class ExploreType { Text, Integer, Number, Flag };
bool exploreFieldsTyped(const kit::Map &video) {
  static const QHash<QString, ExploreType> types{
      {"ownerId", ExploreType::Text},          {"ownerName", ExploreType::Text},
      {"ownerPhotoUrl", ExploreType::Text},    {"mediaUrl", ExploreType::Text},
      {"mediaPath", ExploreType::Text},        {"mediaContentType", ExploreType::Text},
      {"mediaSize", ExploreType::Integer},     {"mediaPreviewBase64", ExploreType::Text},
      {"filter", ExploreType::Text},           {"title", ExploreType::Text},
      {"titleColor", ExploreType::Text},       {"titleY", ExploreType::Number},
      {"priceKobo", ExploreType::Integer},     {"businessId", ExploreType::Text},
      {"businessName", ExploreType::Text},     {"menuItemId", ExploreType::Text},
      {"processingStatus", ExploreType::Text}, {"createdAt", ExploreType::Text},
      {"viewCount", ExploreType::Integer},     {"commentCount", ExploreType::Integer},
      {"allowRepost", ExploreType::Flag},      {"repostCount", ExploreType::Integer},
      {"repostOfVideoId", ExploreType::Text},  {"repostOfOwnerId", ExploreType::Text},
      {"repostOfOwnerName", ExploreType::Text}, {"active", ExploreType::Flag}};
  for (const auto &e : video) {
    const auto type = types.constFind(e.key);
    if (type == types.constEnd()) return false;
    const kit::Value &v = e.value;
    // A repost copies what its source lacks as null.
    if (v.isNull()) continue;
    switch (*type) {
      case ExploreType::Text: if (!v.isString()) return false; break;
      case ExploreType::Integer: if (!v.isInt()) return false; break;
      case ExploreType::Number: if (!v.isNumber()) return false; break;
      case ExploreType::Flag: if (!v.isBool()) return false; break;
    }
  }
  return true;
}

bool exploreZero(const kit::Map &m, const char *key) {
  const kit::Value &v = m.value(QString::fromLatin1(key));
  return v.isNull() || (v.isInt() && v.asInt() == 0);
}

bool exploreCreateAllowed(Store &store, const AccessRequest &r) {
  const kit::Map &video = *r.after;
  if (exploreText(video, "ownerId") != r.uid || !exploreFieldsTyped(video)) return false;
  if (!exploreZero(video, "viewCount") || !exploreZero(video, "commentCount") || !exploreZero(video, "repostCount"))
    return false;
  if (!exploreFlag(video, "active")) return false;
  const QString source = exploreText(video, "repostOfVideoId");
  const QString status = exploreText(video, "processingStatus");
  const QString id = r.params.value(QStringLiteral("videoId"));
  if (source.isEmpty()) {
    // A new upload waits for processing; its business, if any, is one the writer may post as. Its id is
    // never one that a repost's can be.
    if (status != QLatin1String("processing") || id.contains(u'_')) return false;
    // Its file is one the poster uploaded to their own folder, at the address the file store gave it.
    if (!flow_media::mediaOfOwner(video, Files::bucket)) return false;
    return businessPostingAllowed(store, video, r.uid);
  }
  // A repost: of a listed video that allows it, ready at once, carrying its source's business and no price,
  // at the one id of that person's repost of it, so that a second repost is refused by the store itself.
  if (source.contains(u'/') || id != source + u'_' + r.uid || status != QLatin1String("ready") ||
      !exploreZero(video, "priceKobo"))
    return false;
  const auto original = chat_access::serverRead(store, QStringLiteral("exploreVideos/") + source);
  if (!original || !exploreFlag(*original, "allowRepost") || original->value(QStringLiteral("active")).optBool() == false ||
      exploreText(video, "repostOfOwnerId") != exploreText(*original, "ownerId"))
    return false;
  // It shows its source's file and no other.
  if (exploreText(video, "mediaPath") != exploreText(*original, "mediaPath") ||
      exploreText(video, "mediaUrl") != exploreText(*original, "mediaUrl"))
    return false;
  const QString business = exploreText(video, "businessId");
  return business.isEmpty() || business == exploreText(*original, "businessId");
}

// The counters are the backend's, counted from the views, reactions, comments and reposts stored; the
// owner edits the title and takes the video down, and nobody else changes anything.
bool exploreUpdateAllowed(const AccessRequest &r) {
  const kit::Map &before = *r.before, &after = *r.after;
  if (exploreText(before, "ownerId") != r.uid) return false;
  static const QSet<QString> ownerFields{"title", "titleColor", "titleImagePath", "titleEditedAt", "active",
                                         "deletedAt", "deletedBy"};
  for (const QString &key : chat_access::changedKeys(before, after))
    if (!ownerFields.contains(key)) return false;
  // Taken down stays taken down, and says who took it down.
  if (exploreFlag(after, "active") && !exploreFlag(before, "active") && before.value(QStringLiteral("active")).isBool())
    return false;
  if (!exploreFlag(after, "active") && exploreFlag(before, "active"))
    return exploreText(after, "deletedBy") == r.uid;
  return true;
}

// A document of the caller's own under a video, holding only `fields`.
bool exploreOwnEntry(const AccessRequest &r, const QSet<QString> &fields) {
  if (r.uid != r.params.value(QStringLiteral("uid")) || !r.after) return false;
  for (const auto &e : *r.after)
    if (!fields.contains(e.key)) return false;
  return true;
}

}  // namespace

void registerExploreRules(AccessRules &rules, Store &store) {
  // Videos: read by everyone signed in, posted by their owner as themselves, never deleted (taken down
  // by setting active false).
  rules.allow(QStringLiteral("exploreVideos/{videoId}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Create) return exploreCreateAllowed(store, r);
    if (r.operation == Operation::Update) return r.before && r.after && exploreUpdateAllowed(r);
    return false;
  });
  // One view per viewer, written once by that viewer and read back by them only; the owner's own
  // viewing counts nothing.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/views/{uid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (r.operation == Operation::Get) return true;
    if (r.operation != Operation::Create || !exploreOwnEntry(r, {"viewerId", "viewedAt"}) ||
        exploreText(*r.after, "viewerId") != r.uid || !r.after->value(QStringLiteral("viewedAt")).isString())
      return false;
    const auto video = chat_access::serverRead(store, QStringLiteral("exploreVideos/") + r.params.value(QStringLiteral("videoId")));
    return video && exploreText(*video, "ownerId") != r.uid;
  });
  // Each person's own reaction; everyone signed in sees who reacted.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/reactions/{uid}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (r.operation == Operation::Delete) return true;
    return exploreOwnEntry(r, {"type", "updatedAt"}) && r.after->value(QStringLiteral("type")).isString();
  });
  // Comments: written once and taken away by their author only.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/comments/{commentId}"), [](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Delete) return r.before && exploreText(*r.before, "authorId") == r.uid;
    if (r.operation != Operation::Create || !r.after) return false;
    static const QSet<QString> fields{"authorId", "authorName", "authorPhotoUrl", "text", "createdAt",
                                      "replyToCommentId", "replyToAuthorName"};
    for (const auto &e : *r.after)
      if (!fields.contains(e.key)) return false;
    return exploreText(*r.after, "authorId") == r.uid && !exploreText(*r.after, "text").trimmed().isEmpty();
  });
}

}  // namespace cloud::local
