/*
 * Answers a signed-in person's text search over the chats they take part in. The route first
 * spends one of the caller's searches for the minute and checks the query's length, then finds
 * their chats, names each one through viewOf, and lets hitsIn scan its messages one by one. The
 * hits of all chats are merged, sorted newest first and cut to a fixed number. Messages are read
 * with server rights, so the participants filter on the chats is what limits a caller to their
 * own.
 */
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <memory>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/search_tokens.h"

namespace cloud::local {

namespace chat_search {

constexpr int searchesPerMinute = 20;
constexpr int maxHits = 50;
constexpr qsizetype snippetLength = 160;
// Counted in UTF-16 units after trimming, as QString::size gives it.
constexpr qsizetype longestQuery = 200;

// Searches per person in the last minute, in this process.
class SearchLimiter {
 public:
  // Keeps a sliding window for each person. With 20 searches in the last 60 seconds the next is
  // refused; once the oldest is 60,000 ms old it drops out and one more is admitted. A refused
  // search is not recorded, so retrying does not lengthen the wait.
  bool admit(const QString &uid) {
    const qint64 now = kit::Clock::nowMs();
    std::deque<qint64> &times = recent[uid];
    while (!times.empty() && times.front() <= now - 60'000) times.pop_front();
    if (int(times.size()) >= searchesPerMinute) return false;
    times.push_back(now);
    return true;
  }

 private:
  // Admission times in milliseconds, oldest first, at most searchesPerMinute for each uid.
  // Dropping from the front relies on that order.
  QHash<QString, std::deque<qint64>> recent;
};

QString field(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).asString(); }

// A name fit to show: not empty, and not the made-up name of a phone-number account.
bool showable(const QString &name) {
  static const QRegularExpression phone(QStringLiteral("^phone-\\d+(@.*)?$"));
  return !name.isEmpty() && !phone.match(name).hasMatch();
}

// Tries the profile's display name, then the sign-in account's, then the username, and ends with a
// fixed text, so the result is never empty. `accounts` may be null, which skips the second step.
QString personName(Store &store, const Accounts *accounts, const QString &uid) {
  if (uid.isEmpty()) return QStringLiteral("Talvik user");
  const auto user = store.get(QStringLiteral("users/") + uid, Caller::serverRights());
  if (user) {
    const QString name = field(user->data, "displayName").trimmed();
    if (showable(name)) return name;
  }
  if (accounts) {
    if (const auto account = accounts->getUser(uid)) {
      const QString name = account->displayName.trimmed();
      if (showable(name)) return name;
    }
  }
  if (user) {
    const QString username = field(user->data, "username").trimmed();
    if (!username.isEmpty()) return username;
  }
  return QStringLiteral("Talvik user");
}

// Gives the first participant who is not `uid`, or an empty string when there is none; personName
// turns that into its fixed text.
QString otherParticipant(const kit::Map &chat, const QString &uid) {
  for (const QString &p : chat.value(QStringLiteral("participants")).asStringList())
    if (p != uid) return p;
  return {};
}

struct ChatView {
  bool isGroup = false;
  QString title;
  // Stays empty for a group, because viewOf returns before setting it.
  QString otherUid;
};

// The chat as this person's inbox names it.
ChatView viewOf(Store &store, const Accounts *accounts, const kit::Map &chat, const QString &uid) {
  ChatView v;
  v.isGroup = chat.value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true);
  if (v.isGroup) {
    v.title = field(chat, "groupName");
    return v;
  }
  v.otherUid = otherParticipant(chat, uid);
  const QString businessId = field(chat, "businessId");
  // Only the customer sees the business's name. The person on the business side falls through and
  // sees the customer's own name, as does anyone when the profile is missing or has a blank
  // businessName.
  if (field(chat, "kind") == QLatin1String("business") && !businessId.isEmpty() && field(chat, "customerId") == uid) {
    const auto business = store.get(QStringLiteral("businessProfiles/") + businessId, Caller::serverRights());
    const QString name = business ? field(business->data, "businessName").trimmed() : QString();
    if (!name.isEmpty()) {
      v.title = name;
      return v;
    }
  }
  v.title = personName(store, accounts, v.otherUid);
  return v;
}

// A message can be found by its own text, the text it replies to or its poll options. They are
// joined with spaces so that the end of one and the start of the next do not run together into a
// false match.
QString searchableText(const kit::Map &m) {
  QStringList parts{field(m, "text"), field(m, "replyToText")};
  parts << m.value(QStringLiteral("pollOptions")).asStringList();
  return parts.join(u' ');
}

// Around the first place the query occurs, at most snippetLength long.
QString snippetOf(const QString &text, const QString &needle) {
  // `needle` must be lower case already, since it is looked up in the lower-cased text. For 500
  // characters with a match at 200 the cut starts at 160 and runs 160 characters, with dots on
  // both sides; the dots come on top of that length.
  if (text.size() <= snippetLength) return text;
  // A match found only after normalizing may not occur here literally; indexOf then gives -1 and
  // the snippet starts at the beginning.
  const qsizetype at = std::max<qsizetype>(0, text.toLower().indexOf(needle));
  qsizetype start = std::max<qsizetype>(0, at - 40);
  // A character outside the basic plane takes two units. The start moves back by one to keep such
  // a pair whole, and the end below gives up a unit rather than keep half a pair.
  if (start > 0 && text.at(start).isLowSurrogate()) --start;
  qsizetype length = std::min<qsizetype>(snippetLength, text.size() - start);
  if (start + length < text.size() && text.at(start + length - 1).isHighSurrogate()) --length;
  QString out = text.mid(start, length);
  if (start > 0) out.prepend(QStringLiteral("..."));
  if (start + length < text.size()) out.append(QStringLiteral("..."));
  return out;
}

struct Hit {
  // Used for ordering only and never sent; a message with no readable time gets 0.
  qint64 sortMs = 0;
  kit::Map data;
};

// Reads the chat's whole messages collection and filters here, so the cost grows with the chat's
// length and not with the number of hits.
std::vector<Hit> hitsIn(Store &store, const Document &chat, const ChatView &view, const QString &query) {
  const QString needle = query.toLower();
  // Matching is tried twice, on the lower-cased text and on the normalized form.  Normalizing may
  // leave nothing of a query, and each string contains the empty string, so an empty `folded` must
  // be kept out or it would match each message.
  const QString folded = kit::SearchTokens::normalize(query);
  const kit::Timestamp now = kit::Clock::nowTimestamp();
  QuerySpec spec;
  spec.collectionPath = chat.path + QStringLiteral("/messages");
  std::vector<Hit> hits;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    const kit::Map &m = d.data;
    if (!m.value(QStringLiteral("deletedAt")).isNull()) continue;  // recalled
    const kit::Value &end = m.value(QStringLiteral("expiresAt"));
    if (!end.isNull()) {
      const auto t = end.asTimestamp();
      if (!t || *t <= now) continue;  // disappeared (an unreadable end counts as passed)
    }
    const QString searchable = searchableText(m);
    const bool found = searchable.toLower().contains(needle) ||
                       (!folded.isEmpty() && kit::SearchTokens::normalize(searchable).contains(folded));
    if (!found) continue;
    Hit h;
    const kit::Value &serverTime = m.value(QStringLiteral("serverTime"));
    QString when;
    // The server's time is preferred over the message's own "timestamp" text, both for sorting and
    // for what the caller is shown.
    if (serverTime.isTimestamp()) {
      when = kit::isoUtc(serverTime.toTimestamp());
      h.sortMs = serverTime.toTimestamp().toMillis();
    } else {
      when = field(m, "timestamp");
      const auto parsed = kit::parseIso(when);
      h.sortMs = parsed ? parsed->toMSecsSinceEpoch() : 0;
    }
    const QString text = field(m, "text");
    h.data = kit::Map{{"chatId", chat.id()},
                      {"messageId", d.id()},
                      {"isGroup", view.isGroup},
                      {"title", view.title},
                      {"otherUid", view.otherUid},
                      {"timestamp", when},
                      {"snippet", snippetOf(text.toLower().contains(needle) || text.isEmpty() ? text : searchable, needle)},
                      {"senderId", field(m, "senderId")},
                      {"senderDisplayName", field(m, "senderDisplayName")},
                      {"type", m.value(QStringLiteral("type")).isNull() ? QStringLiteral("text") : field(m, "type")}};
    hits.push_back(std::move(h));
  }
  return hits;
}

}  // namespace chat_search

void registerChatRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  const Accounts *accounts = context.accounts;
  // Shared with the handler's copies, so all requests count against the same limiter and it lives
  // as long as the route.
  auto limiter = std::make_shared<chat_search::SearchLimiter>();

  // Every chat the caller is in, newest hits first; recalled and disappeared messages are never found.
  router.add("GET", QStringLiteral("/api/chats/search"), Access::SignedIn, [store, accounts, limiter](const Request &r) {
    using namespace chat_search;
    // Comes before the length checks, so searches that are too short or too long use up the
    // allowance as well.
    if (!limiter->admit(r.uid))
      return Response::ofJson(
          kit::Map{{"status", false}, {"message", QStringLiteral("Too many searches at once. Give it a minute.")}}, 429);
    const QString query = r.queryValue(QStringLiteral("q")).trimmed();
    if (query.size() > longestQuery)
      return Response::ofJson(kit::Map{{"status", false}, {"message", QStringLiteral("That search is too long.")}}, 400);
    // One character or none is answered as a success with no results, not as an error.
    if (query.size() < 2) return Response::ofJson(kit::Map{{"status", true}, {"results", kit::List{}}, {"truncated", false}});

    QuerySpec chats;
    chats.collectionPath = QStringLiteral("chats");
    chats.filters.push_back(Filter::where(QStringLiteral("participants"), FilterOp::ArrayContains, r.uid));
    std::vector<Hit> hits;
    for (const Document &chat : store->query(chats, Caller::serverRights())) {
      const ChatView view = viewOf(*store, accounts, chat.data, r.uid);
      for (Hit &h : hitsIn(*store, chat, view, query)) hits.push_back(std::move(h));
    }
    // Stable, so hits with the same time keep the order in which they were found.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.sortMs > b.sortMs; });
    // Taken from the full count before the cut: 51 hits give 50 results and true, 50 hits give
    // false.
    const bool truncated = hits.size() > size_t(maxHits);
    kit::List results;
    for (size_t i = 0; i < hits.size() && i < size_t(maxHits); ++i) results.push_back(hits[i].data);
    return Response::ofJson(kit::Map{{"status", true}, {"results", results}, {"truncated", truncated}});
  });
}

}  // namespace cloud::local
