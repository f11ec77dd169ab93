// The notice a person gets when a new feed post names them by @handle. Written by the backend, so a
// client can neither send it in someone else's name nor for a post that does not name the person.

#include <QRegularExpression>
#include <QSet>

#include "cloud/local/store/query.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"

namespace cloud::local::triggers {

namespace {

// The cap counts people told, not handles found: a handle that leads to no one, or back to the
// author, uses up none of the ten.
constexpr int feedMentionsPerPost = 10;

// The same handles the app recognises: "@" + 2..30 of A-Z a-z 0-9 _ . not glued to a word.
QStringList feedHandlesIn(const QString &text) {
  // The lookbehind skips addresses such as mail@site, and the lookahead stops a match in the
  // middle of a word, so a run of 31 letters is no handle at all instead of being cut to 30.
  static const QRegularExpression handle(QStringLiteral("(?<![\\w@])@([A-Za-z0-9_.]{2,30})(?![\\w])"));
  QStringList out;
  auto it = handle.globalMatch(text);
  while (it.hasNext()) {
    // Lower case is what usernameLower is matched against, and it makes "@Anna @anna" a single
    // entry. The list keeps the order of first appearance, so the cap favours those named first.
    const QString h = it.next().captured(1).toLower();
    if (!out.contains(h)) out << h;
  }
  return out;
}

// Empty when no user has the handle and also when the user found is marked redacted; the caller
// skips both alike. The uid is the last segment of the user's path.
QString feedMentionedUid(Store &store, const QString &handleLower) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("users");
  spec.filters = {Filter::where(QStringLiteral("usernameLower"), FilterOp::Equal, handleLower)};
  spec.limit = 1;
  const auto found = store.query(spec, Caller::serverRights());
  if (found.empty() || found.front().data.value(QStringLiteral("redacted")).asBool(false)) return {};
  const QString &path = found.front().path;
  return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

// Reacts to creation only, so a handle added by a later edit sends no notice.
void registerFeedMentions(Store &store) {
  react(store, On::Create, QStringLiteral("feedPosts/{postId}"), QStringLiteral("feedMentions"),
        [](const TriggerEvent &e) {
          const kit::Map &post = *e.after;
          if (!post.value(QStringLiteral("active")).asBool(false)) return;
          const QString author = post.value(QStringLiteral("authorId")).asString();
          const QString own = post.value(QStringLiteral("quote")).asString();
          // A plain repost repeats someone else's words: nobody is told again.
          const bool plainRepost = !post.value(QStringLiteral("repostOfPostId")).asString().isEmpty() &&
                                   own.trimmed().isEmpty();
          if (plainRepost || author.isEmpty()) return;
          // On a quoting repost only the quote is searched; handles in the text are left alone
          // there. A blank quote on an ordinary post falls back to the text.
          const QString text = own.trimmed().isEmpty() ? post.value(QStringLiteral("text")).asString() : own;
          const QString postId = e.params.value(QStringLiteral("postId"));
          const QString business = post.value(QStringLiteral("businessName")).asString().trimmed();
          // The business name is used only when the post has both a business id and a name that is
          // not blank.
          const QString name = !post.value(QStringLiteral("businessId")).asString().isEmpty() && !business.isEmpty()
                                   ? business
                                   : post.value(QStringLiteral("authorName")).asString(QStringLiteral("Someone"));
          std::vector<Write> writes;
          QSet<QString> told;
          for (const QString &handle : feedHandlesIn(text)) {
            if (int(told.size()) >= feedMentionsPerPost) break;
            const QString uid = feedMentionedUid(*e.store, handle);
            if (uid.isEmpty() || uid == author || told.contains(uid)) continue;
            told.insert(uid);
            // The id is built from post and person, so p1 and u7 give notifications/mention_p1_u7,
            // and a second run for the same post writes to that path again instead of adding
            // another notice. It starts with sent false, which the delivery trigger turns to true.
            writes.push_back(Write::set(QStringLiteral("notifications/mention_%1_%2").arg(postId, uid),
                                        kit::Map{{"from", author},
                                                 {"to", uid},
                                                 {"title", QStringLiteral("New mention")},
                                                 {"body", name + QStringLiteral(" mentioned you in a post.")},
                                                 {"type", QStringLiteral("feed_mention")},
                                                 {"postId", postId},
                                                 {"createdAt", kit::isoUtc(kit::Clock::nowUtc())},
                                                 {"sent", false}}));
          }
          if (!writes.empty()) e.store->commit(writes, Caller::serverRights());
        });
}

}  // namespace cloud::local::triggers
