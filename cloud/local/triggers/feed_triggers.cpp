// A post's counters and embedded replies, counted again from what is stored after every like, reply and
// repost, so that concurrent writers (other processes included) never leave them off: each count is
// written in a transaction over the post, and a post changed meanwhile is counted again.

#include <algorithm>

#include "cloud/local/store/query.h"
#include "cloud/local/triggers/feed_link_preview.h"
#include "cloud/local/triggers/record_counts.h"
#include "cloud/local/triggers/triggers.h"

namespace cloud::local::triggers {

namespace {

// Works for every pattern registered in this file, since each of them names its post {postId}.
QString feedPostPath(const TriggerEvent &e) { return QStringLiteral("feedPosts/") + e.params.value(QStringLiteral("postId")); }

// The limit counts UTF-16 units and leaves out the ellipsis: a limit of 200 can give 203. When the
// cut would fall inside a surrogate pair, the lone first half is dropped too, so an emoji is never
// split.
QString feedCut(const QString &text, qsizetype limit, const QString &ellipsis) {
  if (text.size() <= limit) return text;
  qsizetype n = limit;
  if (n > 0 && text[n - 1].isHighSurrogate()) --n;
  return text.left(n) + ellipsis;
}

kit::Map feedEmbeddedReply(const Document &d) {
  auto text = [&](const char *key) { return d.data.value(QString::fromLatin1(key)).asString(); };
  const QString body = text("text");
  kit::Map m;
  m.insert(QStringLiteral("commentId"), d.path.section(u'/', -1));
  m.insert(QStringLiteral("authorId"), text("authorId"));
  m.insert(QStringLiteral("authorName"), text("authorName"));
  m.insert(QStringLiteral("authorPhotoUrl"), text("authorPhotoUrl"));
  // A text of 300 units stays whole; one of 301 becomes 297 plus three dots, so the embedded text
  // never exceeds 300.
  m.insert(QStringLiteral("text"), body.size() > 300 ? feedCut(body, 297, QStringLiteral("...")) : body);
  m.insert(QStringLiteral("createdAt"), text("createdAt"));
  m.insert(QStringLiteral("replyToCommentId"), text("replyToCommentId"));
  m.insert(QStringLiteral("replyToAuthorName"), text("replyToAuthorName"));
  return m;
}

// Everything is read inside the callback, so each time writeCounts calls it the count and both
// previews are built again from the stored replies, not from the event that set it off.
void feedRecountReplies(Store &store, const QString &postPath) {
  writeCounts(store, postPath, [&](const kit::Map &) {
    const QString comments = postPath + QStringLiteral("/comments");
    QuerySpec newest;
    newest.collectionPath = comments;
    newest.orderBy.push_back({QStringLiteral("createdAt"), true});
    // Replies written in one millisecond share a createdAt: the store's own create time settles them.
    newest.limit = 12;
    // Twelve are read though six are kept, so that replies tied around the sixth place can still
    // be put in order by the sort below before the rest are dropped.
    std::vector<Document> recent = store.query(newest, Caller::serverRights());
    // Newest first, with createdAt compared as text. On a tie the reply the store created later
    // comes first.
    std::stable_sort(recent.begin(), recent.end(), [](const Document &a, const Document &b) {
      const QString at = a.data.value(QStringLiteral("createdAt")).asString();
      const QString bt = b.data.value(QStringLiteral("createdAt")).asString();
      if (at != bt) return at > bt;
      return b.createTime < a.createTime;
    });
    if (recent.size() > 6) recent.resize(6);
    kit::Map wanted;
    wanted.insert(QStringLiteral("commentCount"), countRecords(store, comments));
    // With no replies left both fields are given as null, not left out, so the result says
    // outright that there is no preview any more.
    if (recent.empty()) {
      wanted.insert(QStringLiteral("latestReply"), kit::Value());
      wanted.insert(QStringLiteral("recentReplies"), kit::Value());
      return wanted;
    }
    const Document &latest = recent.front();
    kit::Map preview;
    preview.insert(QStringLiteral("authorName"), latest.data.value(QStringLiteral("authorName")).asString());
    preview.insert(QStringLiteral("text"),
                   feedCut(latest.data.value(QStringLiteral("text")).asString(), 200, QStringLiteral("...")));
    preview.insert(QStringLiteral("createdAt"), latest.data.value(QStringLiteral("createdAt")).asString());
    wanted.insert(QStringLiteral("latestReply"), preview);
    kit::List embedded;
    // The newest-first list is walked backwards, so recentReplies reads from oldest to newest and
    // its last entry is the reply shown in latestReply.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) embedded.push_back(feedEmbeddedReply(*it));
    wanted.insert(QStringLiteral("recentReplies"), embedded);
    return wanted;
  });
}

void feedRecountReposts(Store &store, const QString &sourceId) {
  // The id comes from the post's own data and becomes part of a path: a slash would point at some
  // other document, and an empty id means the post reposts nothing.
  if (sourceId.isEmpty() || sourceId.contains(u'/')) return;
  writeCounts(store, QStringLiteral("feedPosts/") + sourceId, [&](const kit::Map &) {
    // Only active reposts count, which is why the trigger below also watches the active flag.
    const qint64 n = countRecords(store, QStringLiteral("feedPosts"),
                                    {Filter::where(QStringLiteral("repostOfPostId"), FilterOp::Equal, sourceId),
                                     Filter::where(QStringLiteral("active"), FilterOp::Equal, true)});
    return kit::Map{{QStringLiteral("repostCount"), n}};
  });
}

// Empty both for a post that reposts nothing and for a missing side of the event, as before a
// creation or after a deletion.
QString feedSourceOf(const std::optional<kit::Map> &post) {
  return post ? post->value(QStringLiteral("repostOfPostId")).asString() : QString();
}

// Only a real boolean true is active, in step with the filter in feedRecountReposts; a missing
// field or another type is not.
bool feedActiveOf(const std::optional<kit::Map> &post) {
  if (!post) return false;
  const kit::Value &a = post->value(QStringLiteral("active"));
  return a.isBool() && a.asBool();
}

}  // namespace

// Each like handler counts the whole collection instead of adding or taking one, so handling the
// same event twice gives the same number.
void registerFeedCounters(Store &store) {
  react(store, On::Write, QStringLiteral("feedPosts/{postId}/likes/{uid}"), QStringLiteral("feedLikeCount"),
        [](const TriggerEvent &e) {
          const QString post = feedPostPath(e);
          writeCounts(*e.store, post, [&](const kit::Map &) {
            return kit::Map{{QStringLiteral("likeCount"), countRecords(*e.store, post + QStringLiteral("/likes"))}};
          });
        });
  react(store, On::Write, QStringLiteral("feedPosts/{postId}/comments/{commentId}/likes/{uid}"),
        QStringLiteral("feedReplyLikeCount"), [](const TriggerEvent &e) {
          const QString reply = feedPostPath(e) + QStringLiteral("/comments/") + e.params.value(QStringLiteral("commentId"));
          writeCounts(*e.store, reply, [&](const kit::Map &) {
            return kit::Map{{QStringLiteral("likeCount"), countRecords(*e.store, reply + QStringLiteral("/likes"))}};
          });
        });
  react(store, On::Write, QStringLiteral("feedPosts/{postId}/comments/{commentId}"), QStringLiteral("feedReplies"),
        [](const TriggerEvent &e) {
          // A reply's own like count changing leaves the post's replies as they are.
          if (e.before && e.after) {
            // Compared on copies without likeCount, because feedReplyLikeCount writes that field
            // to the reply and so sets off this handler as well. Creations and deletions have one
            // side only and always lead to a recount.
            kit::Map before = *e.before, after = *e.after;
            before.remove(QStringLiteral("likeCount"));
            after.remove(QStringLiteral("likeCount"));
            if (before == after) return;
          }
          feedRecountReplies(*e.store, feedPostPath(e));
        });
  react(store, On::Write, QStringLiteral("feedPosts/{postId}"), QStringLiteral("feedRepostCount"),
        [](const TriggerEvent &e) {
          const QString before = feedSourceOf(e.before), after = feedSourceOf(e.after);
          if (before.isEmpty() && after.isEmpty()) return;
          // Writes that touch neither the source nor the active flag end here, among them the
          // counters that the other handlers put on a repost.
          if (before == after && feedActiveOf(e.before) == feedActiveOf(e.after)) return;
          feedRecountReposts(*e.store, after);
          // A changed source needs both ends counted. When a repost of p1 is deleted, after is
          // empty and the call above returns at once, while this one lowers the count on p1.
          if (before != after) feedRecountReposts(*e.store, before);
        });
  registerFeedLinkPreviews(store);
  registerFeedMentions(store);
}

}  // namespace cloud::local::triggers
