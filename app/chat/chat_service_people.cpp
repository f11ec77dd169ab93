// People search: a directory of recently active people kept in memory for the process (answers the
// first keystrokes at once), and an indexed prefix query against the server-kept search cards.

#include <QHash>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "app/chat/chats_helpers.h"
#include "app/chat/chat_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/search_tokens.h"

using namespace std::chrono_literals;

namespace {

using People = QList<UserModel>;

constexpr int directorySize = 500;
// Ten minutes in milliseconds; an older directory is loaded again before it is used.
constexpr qint64 directoryFreshMs = 600'000;
constexpr int prefixPageSize = 60;
constexpr int searchResultLimit = 20;
constexpr int suggestionLimit = 12;
constexpr auto directoryPatience = 1500ms;

// loadedAtMs is set only by a server load, so people taken from the device cache never count as
// fresh. refresh also marks which load is the current one.
struct UserDirectory {
  People people;
  std::optional<qint64> loadedAtMs;
  std::shared_ptr<kit::Completer<People>> refresh;  // the server load in flight
};

UserDirectory &userDirectory() {
  static UserDirectory directory;
  return directory;
}

// People are found through the search cards the server keeps, never by listing users: it hands out
// only the cards of people who may be found. A card stands in for the user document; its last active
// day is the person's last-seen time.
cloud::CollectionReference peopleSearchCards() { return chats::database().collection(QStringLiteral("userSearch")); }

// A card that cannot be parsed is recorded and skipped, so one bad card does not cost the whole
// list.
std::optional<UserModel> personOf(const cloud::DocumentSnapshot &doc) {
  kit::Map data = doc.data();
  data.insert(QStringLiteral("uid"), doc.id());
  if (!data["lastActiveDay"].asString().isEmpty())
    data.insert(QStringLiteral("lastSeen"), data["lastActiveDay"]);
  try {
    return UserModel::fromMap(data);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("ChatService: malformed user ") + doc.id());
    return std::nullopt;
  }
}

bool isRedacted(const cloud::DocumentSnapshot &doc) { return doc.data()["redacted"].optBool() == true; }

// Lower is better. For the query "an": "An" gives 0, "Anna" 1, "Mary Ann" 2, "Joanna" 3. Rank 4 is
// for people whose display name does not contain the query, such as those found by username.
int searchRank(const UserModel &person, const QString &query) {
  const QString name = person.displayName.toLower();
  const QString q = query.trimmed().toLower();
  if (name == q) return 0;
  if (name.startsWith(q)) return 1;
  for (const QString &part : name.split(u' ', Qt::SkipEmptyParts))
    if (part.startsWith(q)) return 2;
  if (name.contains(q)) return 3;
  return 4;
}

// The sort is stable, so people of equal rank keep the order they came in; the cut follows the
// sort, so the best ranks survive it.
People rankedFirst(People people, const QString &query, qsizetype limit) {
  std::stable_sort(people.begin(), people.end(), [&query](const UserModel &a, const UserModel &b) {
    return searchRank(a, query) < searchRank(b, query);
  });
  if (people.size() > limit) people.resize(limit);
  return people;
}

People matchingUsers(const People &people, const QString &query) {
  const QString q = query.trimmed().toLower();
  People matches;
  for (const UserModel &person : people)
    if (person.displayName.toLower().contains(q)) matches << person;
  return rankedFirst(matches, query, searchResultLimit);
}

People withoutUser(People people, const QString &uid) {
  people.removeIf([&uid](const UserModel &p) { return p.uid == uid; });
  return people;
}

// The limit applies before redacted and malformed cards are dropped, so the list can be shorter
// than directorySize.
kit::Task<People> userDirectoryQuery(cloud::Source source) {
  const cloud::Query query = peopleSearchCards().orderBy(QStringLiteral("lastActiveDay"), true).limit(directorySize);
  auto reading = query.get(source);
  const cloud::QuerySnapshot snap = co_await reading;
  People people;
  for (const auto &doc : snap.docs()) {
    if (isRedacted(doc)) continue;  // a deleted, banned or hidden person is suggested to nobody
    if (auto person = personOf(doc)) people << *person;
  }
  co_return people;
}

kit::Task<void> runDirectoryRefresh(std::shared_ptr<kit::Completer<People>> done) {
  UserDirectory &state = userDirectory();
  try {
    auto loading = userDirectoryQuery(cloud::Source::server);
    People people = co_await loading;
    // After resetUserDirectory the state no longer holds this completer, so a load that began
    // before the reset must not write its people into the new state.
    if (state.refresh == done) {
      state.people = people;
      state.loadedAtMs = kit::Clock::nowMs();
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("User directory refresh"));
  }
  // The mark is cleared before the waiters are woken; one that asks again at once then starts a
  // new load and does not join the finished one.
  if (state.refresh == done) state.refresh.reset();
  // Runs after a failure too: waiters then get the people held so far, possibly none, and not an
  // exception.
  done->complete(state.people);
}

// One server load at a time, shared by everyone who asks while it runs.
kit::Task<People> refreshUserDirectory() {
  UserDirectory &state = userDirectory();
  std::shared_ptr<kit::Completer<People>> running = state.refresh;
  if (!running) {
    running = std::make_shared<kit::Completer<People>>();
    // The completer must be in the state before the load starts, since runDirectoryRefresh
    // compares against it to decide whether its result still counts.
    state.refresh = running;
    kit::detach(runDirectoryRefresh(running), QStringLiteral("ChatService.refreshUserDirectory"));
  }
  auto waiting = running->future();
  People people = co_await waiting;
  co_return people;
}

// Three ways to an answer: a fresh list from memory, else, if memory is empty, the device's cache
// with a server load behind it, else a wait for the server. A stale list in memory takes the last
// way.
kit::Task<People> loadUserDirectory() {
  UserDirectory &state = userDirectory();
  if (!state.people.isEmpty() && state.loadedAtMs && kit::Clock::nowMs() - *state.loadedAtMs < directoryFreshMs) {
    People current = state.people;  // a copy: co_return moves what it is given
    co_return current;
  }
  if (state.people.isEmpty()) {
    People cached;
    try {
      auto reading = userDirectoryQuery(cloud::Source::cache);
      cached = co_await reading;
    } catch (...) {
      // Nothing on the device: the server load below answers.
    }
    // Memory is checked again because another caller may have filled it during the wait; older
    // cached people must not replace that list.
    if (!cached.isEmpty() && state.people.isEmpty()) {
      state.people = cached;
      kit::detach(refreshUserDirectory(), QStringLiteral("ChatService.refreshUserDirectory"));
      co_return cached;
    }
  }
  auto refreshing = refreshUserDirectory();
  People people = co_await refreshing;
  co_return people;
}

// Asks for one prefix after another and stops at the first page that is not full. A failure is
// recorded and gives an empty list, so searchUsers still has its local matches.
kit::Task<People> searchUsersIndexed(QString query, QString me) {
  try {
    const QStringList prefixes = kit::SearchTokens::queryPrefixes(query);
    if (prefixes.isEmpty()) co_return People{};
    const cloud::CollectionReference source = peopleSearchCards();
    QStringList order;
    QHash<QString, UserModel> found;
    for (const QString &prefix : prefixes) {
      auto reading =
          source.whereArrayContains(QStringLiteral("nameSearchPrefixes"), prefix).limit(prefixPageSize).get();
      const cloud::QuerySnapshot snap = co_await reading;
      for (const auto &doc : snap.docs()) {
        if (doc.id() == me || isRedacted(doc)) continue;
        const kit::Map data = doc.data();
        // The query above matches a single prefix, so each card is checked against all the words
        // typed, in display name and username.
        if (!kit::SearchTokens::matchesAllWords(query, {data["displayName"].asString(), data["username"].asString()}))
          continue;
        auto person = personOf(doc);
        if (!person) continue;
        // One person can turn up under several prefixes; the first hit fixes the place in the
        // order and a later one only renews the data.
        if (!found.contains(doc.id())) order << doc.id();
        found.insert(doc.id(), *person);
      }
      // A full page may have been cut: only then can a shorter prefix add anyone.
      if (snap.size() != prefixPageSize) break;
    }
    People people;
    for (const QString &id : order) people << found.value(id);
    co_return people;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("Indexed user search"));
  }
  co_return People{};
}

}  // namespace

// Assigns into the same static object, so references held by waiting coroutines stay valid, while
// the dropped refresh mark shuts out their results.
void chats::resetUserDirectory() { userDirectory() = UserDirectory{}; }

kit::Task<QList<UserModel>> ChatService::searchUsers(QString query,
                                                     std::function<void(const QList<UserModel> &)> onLocalResults) const {
  const QString trimmed = query.trimmed();
  if (trimmed.size() < 2) co_return People{};
  chats::followDatabase();
  const QString me = chat_internal::signedInUid();
  // Started before the directory is awaited, so the wait for local people does not delay the
  // indexed search.
  auto indexed = searchUsersIndexed(trimmed, me);

  People directory;
  try {
    auto loading = kit::withTimeout(loadUserDirectory(), directoryPatience);
    directory = co_await loading;
  } catch (...) {
    directory = userDirectory().people;  // a slow directory gives way with what it holds
  }
  const People local = matchingUsers(withoutUser(directory, me), trimmed);
  // Called at most once, before the indexed search is awaited, and not at all when there is no
  // local match.
  if (onLocalResults && !local.isEmpty()) onLocalResults(local);

  const People remote = co_await indexed;
  if (remote.isEmpty()) co_return local;
  // Local people go in first, so for a uid found by both the local entry is kept. With 20 local
  // and 15 remote people, 5 of them shared, 30 are ranked and 20 returned.
  People merged = local;
  QSet<QString> seen;
  for (const UserModel &p : local) seen.insert(p.uid);
  for (const UserModel &p : remote)
    if (!seen.contains(p.uid)) merged << p;
  co_return rankedFirst(merged, trimmed, searchResultLimit);
}

kit::Task<QList<UserModel>> ChatService::discoverUsers() const {
  chats::followDatabase();
  auto loading = loadUserDirectory();
  People people = co_await loading;
  // The signed-in user is removed before the cut, so they do not use up one of the suggestion
  // places.
  people = withoutUser(people, chat_internal::signedInUid());
  std::stable_sort(people.begin(), people.end(),
                   [](const UserModel &a, const UserModel &b) { return a.lastSeen > b.lastSeen; });
  if (people.size() > suggestionLimit) people.resize(suggestionLimit);
  co_return people;
}
