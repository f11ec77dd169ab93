#include <QHash>
#include <QSet>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/accounts/accounts.h"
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

// Null and the empty text are one value to the readers of a copied key.
bool exploreSameCopy(const kit::Value &copy, const kit::Value &source) {
  if (copy == source) return true;
  const auto blank = [](const kit::Value &v) { return v.isNull() || (v.isString() && v.toString().isEmpty()); };
  return blank(copy) && blank(source);
}

// A repost shows its source's video, title and business under the source owner's name: all of them
// the source's own, so no copy can put words or pictures in someone else's mouth.
bool exploreRepostCopiesSource(const kit::Map &repost, const kit::Map &source) {
  for (const char *key : {"mediaUrl", "mediaPath", "mediaContentType", "mediaSize", "mediaPreviewBase64", "filter",
                          "title", "titleColor", "titleY", "businessId", "businessName"})
    if (!exploreSameCopy(repost.value(QString::fromLatin1(key)), source.value(QString::fromLatin1(key)))) return false;
  return true;
}

bool exploreCreateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  const kit::Map &video = *r.after;
  if (exploreText(video, "ownerId") != r.uid || !exploreFieldsTyped(video)) return false;
  // Under the poster's own name and photo, as the pages show it.
  if (!ownerNameShown(store, withAccounts, video.value(QStringLiteral("ownerName")), r.uid) ||
      !ownerPhotoShown(store, withAccounts, video.value(QStringLiteral("ownerPhotoUrl")), r.uid))
    return false;
  if (!exploreZero(video, "viewCount") || !exploreZero(video, "commentCount") || !exploreZero(video, "repostCount"))
    return false;
  if (!exploreFlag(video, "active")) return false;
  // Lists run newest first by this time: it is the time of posting, never one ahead of it.
  if (!writtenAsNow(video.value(QStringLiteral("createdAt")))) return false;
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
  // It cannot itself be reposted: the source is always the first video.
  if (source.contains(u'/') || id != source + u'_' + r.uid || status != QLatin1String("ready") ||
      !exploreZero(video, "priceKobo") || video.value(QStringLiteral("allowRepost")).optBool() != false)
    return false;
  const auto original = chat_access::serverRead(store, QStringLiteral("exploreVideos/") + source);
  if (!original || !exploreFlag(*original, "allowRepost") || original->value(QStringLiteral("active")).optBool() == false ||
      !exploreText(*original, "repostOfVideoId").isEmpty() ||
      exploreText(video, "repostOfOwnerId") != exploreText(*original, "ownerId") ||
      exploreText(*original, "ownerId") == r.uid)
    return false;
  for (const char *key : {"menuItemId", "hlsUrl", "titleImagePath"})
    if (video.contains(QString::fromLatin1(key))) return false;
  // The credit names the source's poster as the source shows them, or as they are known now.
  const kit::Value &credit = video.value(QStringLiteral("repostOfOwnerName"));
  if (!exploreSameCopy(credit, original->value(QStringLiteral("ownerName"))) &&
      !ownerNameShown(store, withAccounts, credit, exploreText(*original, "ownerId")))
    return false;
  return exploreRepostCopiesSource(video, *original);
}

// The counters are the backend's, counted from the views, reactions, comments and reposts stored; the
// owner edits the title and takes the video down, and nobody else changes anything.
bool exploreUpdateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  const kit::Map &before = *r.before, &after = *r.after;
  if (exploreText(before, "ownerId") != r.uid) return false;
  // A repost taken down may be made again, at its one id, as a new repost.
  const QString source = exploreText(after, "repostOfVideoId");
  if (!source.isEmpty() && before.value(QStringLiteral("active")).optBool() == false &&
      r.params.value(QStringLiteral("videoId")) == source + u'_' + r.uid)
    return exploreCreateAllowed(store, withAccounts, r);
  static const QSet<QString> ownerFields{"title", "titleColor", "titleImagePath", "titleEditedAt", "active",
                                         "deletedAt", "deletedBy"};
  const QSet<QString> changed = chat_access::changedKeys(before, after);
  for (const QString &key : changed)
    if (!ownerFields.contains(key)) return false;
  // The title as the pages draw it: trimmed text of at most 100 characters in one of the five colours,
  // its picture in the owner's folder for this video.
  if (changed.contains(QStringLiteral("title")) || changed.contains(QStringLiteral("titleColor")) ||
      changed.contains(QStringLiteral("titleImagePath"))) {
    static const QSet<QString> colors{"#FFFFFF", "#00A6D6", "#FFC107", "#FF6B6B", "#4CD964"};
    const kit::Value &title = after.value(QStringLiteral("title"));
    const kit::Value &color = after.value(QStringLiteral("titleColor"));
    const kit::Value &image = after.value(QStringLiteral("titleImagePath"));
    if (!title.isString() || title.toString() != title.toString().trimmed() || title.toString().size() > 100) return false;
    if (!color.isString() || !colors.contains(color.toString())) return false;
    const QString folder = QStringLiteral("flowTitles/%1/%2_").arg(r.uid, r.params.value(QStringLiteral("videoId")));
    if (!image.isString() || (!image.toString().isEmpty() && !(image.toString().startsWith(folder) &&
                                                                 image.toString().endsWith(QLatin1String(".png")) &&
                                                                 !image.toString().mid(folder.size()).contains(u'/'))))
      return false;
  }
  if (changed.contains(QStringLiteral("titleEditedAt")) && !after.value(QStringLiteral("titleEditedAt")).isString())
    return false;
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

std::optional<kit::Map> exploreVideoOf(Store &store, const AccessRequest &r) {
  const QString id = r.params.value(QStringLiteral("videoId"));
  if (id.isEmpty() || id.contains(u'/')) return std::nullopt;
  return chat_access::serverRead(store, QStringLiteral("exploreVideos/") + id);
}

bool exploreListed(const std::optional<kit::Map> &video) {
  return video && video->value(QStringLiteral("active")).optBool() != false;
}

// The name and photo a comment shows of its author are those of the author's own profile (or account):
// the shown name, or the stand-in for none; the profile's photo, else the account's, else none.
bool exploreAuthorShownHonestly(Store &store, bool withAccounts, const kit::Map &comment, const QString &uid) {
  const kit::Value &name = comment.value(QStringLiteral("authorName"));
  const kit::Value &photo = comment.value(QStringLiteral("authorPhotoUrl"));
  if (!name.isString() || !(photo.isNull() || photo.isString())) return false;
  if (name.toString() != QLatin1String("Talvik user") && !knownNamesOf(store, withAccounts, uid).contains(name.toString()))
    return false;
  const QString shown = photo.asString();
  const QString own = chat_access::orEmpty(chat_access::serverRead(store, QStringLiteral("users/") + uid))
                          .value(QStringLiteral("photoURL"))
                          .asString();
  if (!own.isEmpty()) return shown == own;
  if (shown.isEmpty()) return true;
  const auto account = withAccounts ? store.account(uid) : std::nullopt;
  return account && shown == account->photoUrl;
}

constexpr int exploreMaxCommentLength = 500;

// A comment as the sheets read it: texts only, the author's own words trimmed, written now, on a listed
// video; a reply names a comment of the same video and that comment's author as stored.
bool exploreCommentCreateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  const kit::Map &c = *r.after;
  static const QSet<QString> fields{"authorId", "authorName", "authorPhotoUrl", "text", "createdAt",
                                    "replyToCommentId", "replyToAuthorName"};
  for (const auto &e : c)
    if (!fields.contains(e.key) || !e.value.isString()) return false;
  if (exploreText(c, "authorId") != r.uid) return false;
  const QString text = exploreText(c, "text");
  if (text.isEmpty() || text != text.trimmed() || text.size() > exploreMaxCommentLength) return false;
  if (!writtenAsNow(c.value(QStringLiteral("createdAt")))) return false;
  if (!exploreListed(exploreVideoOf(store, r)) || !exploreAuthorShownHonestly(store, withAccounts, c, r.uid)) return false;
  const bool reply = c.contains(QStringLiteral("replyToCommentId"));
  if (reply != c.contains(QStringLiteral("replyToAuthorName"))) return false;
  if (!reply) return true;
  const QString target = exploreText(c, "replyToCommentId");
  if (target.isEmpty() || target.contains(u'/') || target == r.params.value(QStringLiteral("commentId"))) return false;
  const auto answered = chat_access::serverRead(
      store, QStringLiteral("exploreVideos/%1/comments/%2").arg(r.params.value(QStringLiteral("videoId")), target));
  return answered && exploreText(c, "replyToAuthorName") == exploreText(*answered, "authorName");
}

}  // namespace

bool knownReactionType(const kit::Value &type) {
  static const QSet<QString> types{"like", "love", "smile", "laugh", "motivated", "sad", "optimistic", "ase", "sabi",
                                   "naija_vibes", "nagode", "miyetti", "ameen", "ina_kwana", "ekaaro", "sai_da_safe",
                                   "sai_anjuma", "kedu"};
  return type.isString() && types.contains(type.toString());
}

bool ownerNameShown(Store &store, bool withAccounts, const kit::Value &name, const QString &uid) {
  if (!name.isString()) return false;
  const QString shown = name.toString().trimmed();
  return shown == QLatin1String("Talvik user") || (!shown.isEmpty() && knownNamesOf(store, withAccounts, uid).contains(shown));
}

bool ownerPhotoShown(Store &store, bool withAccounts, const kit::Value &photo, const QString &uid) {
  if (!photo.isNull() && !photo.isString()) return false;
  const QString shown = photo.asString();
  if (shown.isEmpty()) return true;
  // Readers fetch it: an address anywhere else would have them call out to whoever wrote it.
  if (!flow_media::storagePathOfUrl(shown, Files::bucket)) return false;
  const QString own = chat_access::orEmpty(chat_access::serverRead(store, QStringLiteral("users/") + uid))
                          .value(QStringLiteral("photoURL"))
                          .asString();
  if (!own.isEmpty()) return shown == own;
  const auto account = withAccounts ? store.account(uid) : std::nullopt;
  return account && shown == account->photoUrl;
}

void registerExploreRules(AccessRules &rules, Store &store, bool withAccounts) {
  // Videos: read by everyone signed in, posted by their owner as themselves, never deleted (taken down
  // by setting active false).
  rules.allow(QStringLiteral("exploreVideos/{videoId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Create) {
      admin::denyIfRestricted(store, r.uid);
      return exploreCreateAllowed(store, withAccounts, r);
    }
    if (r.operation == Operation::Update) {
      if (!r.before || !r.after) return false;
      // A restricted owner may take a video down; a new title is new words, refused as a post would be.
      const QSet<QString> changed = chat_access::changedKeys(*r.before, *r.after);
      static const QSet<QString> takeDown{"active", "deletedAt", "deletedBy"};
      if (!(changed - takeDown).isEmpty() || r.after->value(QStringLiteral("active")).optBool() != false)
        admin::denyIfRestricted(store, r.uid);
      return exploreUpdateAllowed(store, withAccounts, r);
    }
    return false;
  });
  // One view per viewer, written once by that viewer at the time of viewing (the newest is the video's
  // last view) and read back by them only; the owner's own viewing counts nothing.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/views/{uid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (r.operation == Operation::Get) return true;
    if (r.operation != Operation::Create || !exploreOwnEntry(r, {"viewerId", "viewedAt"}) ||
        exploreText(*r.after, "viewerId") != r.uid || !writtenAsNow(r.after->value(QStringLiteral("viewedAt"))))
      return false;
    const auto video = exploreVideoOf(store, r);
    return exploreListed(video) && exploreText(*video, "ownerId") != r.uid;
  });
  // Each person's own reaction on a video that is there; everyone signed in sees who reacted. The
  // reactor lists run newest first by its time.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/reactions/{uid}"), [&store](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.uid != r.params.value(QStringLiteral("uid"))) return false;
    if (r.operation == Operation::Delete) return true;
    if (!exploreOwnEntry(r, {"type", "updatedAt"})) return false;
    // One of the picker's types: the totals keep one count per type, never an endless list of them.
    const kit::Value &type = r.after->value(QStringLiteral("type"));
    return knownReactionType(type) && writtenAsNow(r.after->value(QStringLiteral("updatedAt"))) &&
           exploreListed(exploreVideoOf(store, r));
  });
  // Comments and replies: written once and taken away by their author only.
  rules.allow(QStringLiteral("exploreVideos/{videoId}/comments/{commentId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (r.operation == Operation::Delete) return r.before && exploreText(*r.before, "authorId") == r.uid;
    if (r.operation != Operation::Create || !r.after) return false;
    admin::denyIfRestricted(store, r.uid);
    return exploreCommentCreateAllowed(store, withAccounts, r);
  });
}

}  // namespace cloud::local
