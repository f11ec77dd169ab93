#include <QSet>

#include <cmath>

#include "cloud/local/api/common/account_status.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/rules/all_rules.h"
#include "cloud/local/rules/chat_access.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

namespace {

// The assistant persona's author id: only the backend writes as it.
const QString feedAssistantId = QStringLiteral("kesu");
constexpr qint64 feedMaxPriceKobo = 500'000'000;

QString feedField(const std::optional<kit::Map> &m, const QString &key) { return m ? m->value(key).asString() : QString(); }

bool feedFlag(const std::optional<kit::Map> &m, const QString &key) {
  if (!m) return false;
  const kit::Value &v = m->value(key);
  return v.isBool() && v.asBool();
}

// The fields only the backend sets: the counters and embedded replies its triggers keep, the link
// preview it fetches.
const QSet<QString> &feedServerFields() {
  static const QSet<QString> f{"likeCount", "commentCount", "repostCount", "latestReply", "recentReplies",
                               "linkPreview"};
  return f;
}

bool feedCountersStartAtZero(const kit::Map &post) {
  for (const QString &key : feedServerFields()) {
    if (!post.contains(key)) continue;
    if (key == QLatin1String("latestReply") || key == QLatin1String("recentReplies") ||
        key == QLatin1String("linkPreview"))
      return false;
    const kit::Value &v = post.value(key);
    if (!v.isInt() || v.asInt() != 0) return false;
  }
  return true;
}

bool feedActiveMember(Store &store, const QString &businessId, const QString &uid) {
  if (businessId == uid) return true;  // a business is identified by its owner's uid
  const auto member = chat_access::serverRead(store, QStringLiteral("businessMembers/%1/roster/%2").arg(businessId, uid));
  return member && member->value(QStringLiteral("status")).asString() == QLatin1String("active");
}

bool feedBusinessAllowed(Store &store, const kit::Map &post, const QString &uid) {
  const QString businessId = post.value(QStringLiteral("businessId")).asString();
  const kit::Value &price = post.value(QStringLiteral("priceKobo"));
  if (businessId.isEmpty()) return price.isNull() || (price.isInt() && price.asInt() == 0);
  if (businessId.contains(u'/')) return false;
  if (!price.isNull() && (!price.isInt() || price.asInt() < 0 || price.asInt() > feedMaxPriceKobo)) return false;
  const auto profile = chat_access::serverRead(store, QStringLiteral("businessProfiles/") + businessId);
  if (!profile || profile->value(QStringLiteral("status")).asString() != QLatin1String("verified")) return false;
  // The name readers see is the business's own, not one the writer picked.
  const QString claimed = post.value(QStringLiteral("businessName")).asString().trimmed();
  if (claimed != profile->value(QStringLiteral("businessName")).asString().trimmed()) return false;
  return feedActiveMember(store, businessId, uid);
}

bool feedVerifiedHonest(Store &store, const kit::Map &post, const QString &uid) {
  if (!feedFlag(post, QStringLiteral("authorVerified"))) return true;
  return feedFlag(chat_access::serverRead(store, QStringLiteral("users/") + uid), QStringLiteral("userVerified"));
}

// A repost names the business of its source only as the source itself has it: cards mark it verified
// by that id.
bool feedRepostBusinessHonest(Store &store, const kit::Map &post) {
  const QString business = post.value(QStringLiteral("repostOfBusinessId")).asString();
  if (business.isEmpty()) return !post.contains(QStringLiteral("repostOfBusinessId")) || post.value(QStringLiteral("repostOfBusinessId")).isString();
  const QString source = post.value(QStringLiteral("repostOfPostId")).asString();
  if (source.isEmpty() || source.contains(u'/')) return false;
  const auto original = chat_access::serverRead(store, QStringLiteral("feedPosts/") + source);
  return original && original->value(QStringLiteral("businessId")).asString() == business;
}

// The name and photo a post or reply shows of its author are those the app takes from the author's own
// profile: the profile's name, else the account's, else the stand-in; and the profile's photo, else the
// account's, else none.
bool feedAuthorShownHonestly(Store &store, bool withAccounts, const kit::Map &written, const QString &uid) {
  const kit::Value &name = written.value(QStringLiteral("authorName"));
  const kit::Value &photo = written.value(QStringLiteral("authorPhotoUrl"));
  if (!name.isString() || !(photo.isNull() || photo.isString())) return false;
  const kit::Map profile = chat_access::orEmpty(chat_access::serverRead(store, QStringLiteral("users/") + uid));
  // Through the store's reader: the rule runs inside its commit, on its thread.
  const auto account = withAccounts ? store.account(uid) : std::nullopt;
  QString ownName = profile.value(QStringLiteral("displayName")).asString().trimmed();
  if (ownName.isEmpty() && account) ownName = account->displayName.trimmed();
  if (name.toString() != QLatin1String("Talvik user") && (ownName.isEmpty() || name.toString() != ownName)) return false;
  const QString shownPhoto = photo.asString();
  const QString ownPhoto = profile.value(QStringLiteral("photoURL")).asString();
  if (!ownPhoto.isEmpty()) return shownPhoto == ownPhoto;
  if (shownPhoto.isEmpty()) return true;
  return account && shownPhoto == account->photoUrl;
}

QStringList feedTexts(const kit::Map &m, const char *key) {
  QStringList out;
  for (const kit::Value &v : m.value(QString::fromLatin1(key)).asList()) {
    const QString t = v.asString();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

// Picture shapes as readers take them: every one a sane ratio, or none at all.
QList<double> feedAspects(const kit::Map &m) {
  QList<double> out;
  for (const kit::Value &v : m.value(QStringLiteral("imageAspects")).asList()) {
    if (!v.isNumber()) return {};
    const double a = v.asDouble();
    if (!std::isfinite(a) || a <= 0.05 || a >= 20) return {};
    out << a;
  }
  return out;
}

// A repost or quote shows its source's author, text and pictures as copies: they must be the source's.
// The text may be the one an earlier copy took before the source was edited.
bool feedRepostCopiesSource(Store &store, const kit::Map &post) {
  const QString sourceId = post.value(QStringLiteral("repostOfPostId")).asString();
  if (sourceId.isEmpty()) return true;
  if (sourceId.contains(u'/')) return false;
  const auto source = chat_access::serverRead(store, QStringLiteral("feedPosts/") + sourceId);
  if (!source || !feedField(source, QStringLiteral("repostOfPostId")).isEmpty()) return false;
  if (post.value(QStringLiteral("repostOfAuthorId")).asString() != feedField(source, QStringLiteral("authorId")))
    return false;
  const bool business = !feedField(source, QStringLiteral("businessId")).isEmpty();
  const QString shownName = feedField(source, business ? QStringLiteral("businessName") : QStringLiteral("authorName"));
  if (post.value(QStringLiteral("repostOfAuthorName")).asString() != shownName) return false;
  const QStringList pictures = feedTexts(*source, "imageUrls");
  if (feedTexts(post, "imageUrls") != pictures) return false;
  if (feedTexts(post, "imagePaths") != (pictures.isEmpty() ? QStringList() : feedTexts(*source, "imagePaths"))) return false;
  if (post.contains(QStringLiteral("imageAspects")) &&
      feedAspects(post) != (pictures.isEmpty() ? QList<double>() : feedAspects(*source)))
    return false;
  // Not the source's video either: a copy carries none.
  if (!post.value(QStringLiteral("videoId")).asString().isEmpty()) return false;
  const QString text = post.value(QStringLiteral("text")).asString();
  if (text == feedField(source, QStringLiteral("text"))) return true;
  QuerySpec copies;
  copies.collectionPath = QStringLiteral("feedPosts");
  copies.filters = {Filter::where(QStringLiteral("repostOfPostId"), FilterOp::Equal, sourceId),
                    Filter::where(QStringLiteral("text"), FilterOp::Equal, text)};
  copies.limit = 1;
  return !store.query(copies, Caller::serverRights()).empty();
}

bool feedPostCreateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  const kit::Map &post = *r.after;
  if (feedField(r.after, QStringLiteral("authorId")) != r.uid) return false;
  if (!writtenAsNow(post.value(QStringLiteral("createdAt")))) return false;
  if (!feedAuthorShownHonestly(store, withAccounts, post, r.uid) || !feedRepostCopiesSource(store, post)) return false;
  if (!feedCountersStartAtZero(post)) return false;
  for (const char *key : {"editedAt", "deletedAt", "deletedBy"})
    if (post.contains(QString::fromLatin1(key))) return false;
  if (!feedFlag(r.after, QStringLiteral("active"))) return false;
  // A plain repost's id names its writer and its source, so there is one per person and post.
  const QString postId = r.params.value(QStringLiteral("postId"));
  const QString source = feedField(r.after, QStringLiteral("repostOfPostId"));
  if (postId.startsWith(QLatin1String("rp_")) && postId != QStringLiteral("rp_%1_%2").arg(r.uid, source)) return false;
  // A thread is its author's: a later part joins a first part of the same writer (written before it).
  const QString thread = feedField(r.after, QStringLiteral("threadId"));
  if (!thread.isEmpty() && thread != postId) {
    if (thread.contains(u'/')) return false;
    const auto first = chat_access::serverRead(store, QStringLiteral("feedPosts/") + thread);
    if (!first || feedField(first, QStringLiteral("authorId")) != r.uid || feedField(first, QStringLiteral("threadId")) != thread)
      return false;
  }
  if (!feedRepostBusinessHonest(store, post)) return false;
  return feedBusinessAllowed(store, post, r.uid) && feedVerifiedHonest(store, post, r.uid);
}

bool feedPostUpdateAllowed(Store &store, bool withAccounts, const AccessRequest &r) {
  if (feedField(r.before, QStringLiteral("authorId")) != r.uid) return false;
  const QString postId = r.params.value(QStringLiteral("postId"));
  // A plain repost taken back may be made again under the same id, as a new post.
  if (postId.startsWith(QLatin1String("rp_")) && !feedFlag(r.before, QStringLiteral("active")))
    return feedPostCreateAllowed(store, withAccounts, r);
  // Once posted, only the author's own words change (never a repost's copy of its source), or the post
  // is taken down, for good.
  const bool copy = !feedField(r.before, QStringLiteral("repostOfPostId")).isEmpty();
  for (const QString &key : chat_access::changedKeys(*r.before, *r.after)) {
    if (key == QLatin1String("text")) {
      if (copy) return false;
    } else if (key == QLatin1String("active")) {
      if (feedFlag(r.after, key)) return false;
    } else if (key != QLatin1String("editedAt") && key != QLatin1String("deletedAt") && key != QLatin1String("deletedBy")) {
      return false;
    }
  }
  return true;
}

// Only the post's taking down changes: nothing new is said.
bool feedTakenDownOnly(const AccessRequest &r) {
  if (!r.before || !r.after || feedFlag(r.after, QStringLiteral("active"))) return false;
  static const QSet<QString> takeDown{"active", "deletedAt", "deletedBy"};
  const QSet<QString> changed = chat_access::changedKeys(*r.before, *r.after);
  return (changed - takeDown).isEmpty();
}

bool feedIsAssistant(const AccessRequest &r) {
  return r.uid == feedAssistantId || feedField(r.after, QStringLiteral("authorId")) == feedAssistantId;
}

// A document of the caller's own list under users/{uid}: keyed by the post or reply, written whole.
bool feedOwnListAllowed(const AccessRequest &r, bool withPostId) {
  if (r.uid.isEmpty() || r.uid != r.params.value(QStringLiteral("uid"))) return false;
  if (isRead(r.operation) || r.operation == Operation::Delete) return true;
  if (r.operation != Operation::Create) return false;
  QSet<QString> allowed{"createdAt"};
  if (withPostId) allowed.insert(QStringLiteral("postId"));
  for (const auto &e : *r.after)
    if (!allowed.contains(e.key)) return false;
  return !withPostId || !feedField(r.after, QStringLiteral("postId")).isEmpty();
}

// A like under a post or reply: the liker's own, its createdAt only.
bool feedLikeAllowed(const AccessRequest &r) {
  if (r.uid.isEmpty()) return false;
  if (isRead(r.operation)) return true;
  if (r.uid != r.params.value(QStringLiteral("uid"))) return false;
  if (r.operation == Operation::Delete) return true;
  if (r.operation != Operation::Create) return false;
  for (const auto &e : *r.after)
    if (e.key != QLatin1String("createdAt")) return false;
  return true;
}

}  // namespace

bool businessPostingAllowed(Store &store, const kit::Map &post, const QString &uid) {
  return feedBusinessAllowed(store, post, uid);
}

void registerFeedRules(AccessRules &rules, Store &store, bool withAccounts) {
  // Posts: read by everyone signed in; created and edited by their author as themselves; taken down by
  // setting active false (never deleted); counters, embedded replies and link previews are the backend's.
  // The store owns the rules, so it outlives them.
  rules.allow(QStringLiteral("feedPosts/{postId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (feedIsAssistant(r)) return false;
    switch (r.operation) {
      case Operation::Create:
        admin::denyIfRestricted(store, r.uid);
        return feedPostCreateAllowed(store, withAccounts, r);
      case Operation::Update:
        // Updates are held to what creates are: a restricted author may take a post down, never reword it.
        if (!feedTakenDownOnly(r)) admin::denyIfRestricted(store, r.uid);
        return feedPostUpdateAllowed(store, withAccounts, r);
      default: return false;
    }
  });
  // Replies: written by their author as themselves, at the time they write, never with a like count;
  // taken away by their author or the post's.
  rules.allow(QStringLiteral("feedPosts/{postId}/comments/{commentId}"), [&store, withAccounts](const AccessRequest &r) {
    if (r.uid.isEmpty()) return false;
    if (isRead(r.operation)) return true;
    if (feedIsAssistant(r)) return false;
    switch (r.operation) {
      case Operation::Create: {
        admin::denyIfRestricted(store, r.uid);
        if (feedField(r.after, QStringLiteral("authorId")) != r.uid || r.after->contains(QStringLiteral("likeCount")))
          return false;
        if (!writtenAsNow(r.after->value(QStringLiteral("createdAt"))) ||
            !feedAuthorShownHonestly(store, withAccounts, *r.after, r.uid))
          return false;
        const auto post = chat_access::serverRead(store, QStringLiteral("feedPosts/") + r.params.value(QStringLiteral("postId")));
        return post && feedFlag(post, QStringLiteral("active"));
      }
      case Operation::Update: {
        if (feedField(r.before, QStringLiteral("authorId")) != r.uid) return false;
        admin::denyIfRestricted(store, r.uid);
        static const QSet<QString> fixed{"likeCount", "authorId", "authorName", "authorPhotoUrl", "createdAt"};
        return !chat_access::changedKeys(*r.before, *r.after).intersects(fixed);
      }
      case Operation::Delete: {
        if (feedField(r.before, QStringLiteral("authorId")) == r.uid) return true;
        const auto post = chat_access::serverRead(store, QStringLiteral("feedPosts/") + r.params.value(QStringLiteral("postId")));
        return post && feedField(post, QStringLiteral("authorId")) == r.uid;
      }
      default: return false;
    }
  });
  rules.allow(QStringLiteral("feedPosts/{postId}/likes/{uid}"), feedLikeAllowed);
  rules.allow(QStringLiteral("feedPosts/{postId}/comments/{commentId}/likes/{uid}"), feedLikeAllowed);
  rules.allow(QStringLiteral("users/{uid}/feedLikes/{postId}"), [](const AccessRequest &r) { return feedOwnListAllowed(r, false); });
  rules.allow(QStringLiteral("users/{uid}/feedBookmarks/{postId}"),
              [](const AccessRequest &r) { return feedOwnListAllowed(r, false); });
  rules.allow(QStringLiteral("users/{uid}/feedCommentLikes/{commentId}"),
              [](const AccessRequest &r) { return feedOwnListAllowed(r, true); });
}

}  // namespace cloud::local
