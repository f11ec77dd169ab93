/*
 * Recognises handles in text, finds people for a partly typed one and resolves a finished one to a
 * user id. Suggestions come from the chat service's user search, while ids are read from Firestore
 * and remembered in one cache shared by all callers.
 */
#include "app/feed/composer/mention_service.h"

#include <QHash>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "cloud/firestore/firestore.h"

using namespace Qt::StringLiterals;

namespace {

// An entry without a value records that the handle names nobody, which differs from having no
// entry.
QHash<QString, std::optional<QString>> &mentionUidCache() {
  static QHash<QString, std::optional<QString>> cache;
  return cache;
}

}  // namespace

const QRegularExpression &MentionService::handlePattern() {
  static const QRegularExpression re(u"(?<![\\w@])@([A-Za-z0-9_.]{2,30})(?![\\w])"_s);
  return re;
}

std::optional<std::pair<int, QString>> MentionService::inProgressAt(const QString &text, int caret) {
  if (caret < 0 || caret > text.size()) return std::nullopt;
  static const QRegularExpression inProgress(u"(?:^|[\\s(\\[])@([A-Za-z0-9_.]{0,30})$"_s);
  const QRegularExpressionMatch m = inProgress.match(text.left(caret));
  if (!m.hasMatch()) return std::nullopt;
  const QString query = m.captured(1);
  // Steps back over the query and the "@": in "hi @an" with the caret at 6, the query has 2
  // characters and the position is 3. A bare "@" gives an empty query.
  return std::make_pair(caret - int(query.size()) - 1, query);
}

kit::Task<QList<UserModel>> MentionService::suggest(QString query) {
  const QString q = query.trimmed().toLower();
  if (q.size() < 2) co_return {};
  // A local of the coroutine, so the service stays alive until the search has been awaited.
  ChatService chats;
  auto searching = chats.searchUsers(q);
  QList<UserModel> found = co_await searching;
  QList<UserModel> named;
  for (const UserModel &u : found)
    if (u.username && !u.username->trimmed().isEmpty()) named.append(u);
  // The stable sort keeps the search's own order within both groups: for "an", "anna" moves ahead
  // of "joanna".
  std::stable_sort(named.begin(), named.end(), [&](const UserModel &a, const UserModel &b) {
    const int ka = a.username->toLower().startsWith(q) ? 0 : 1;
    const int kb = b.username->toLower().startsWith(q) ? 0 : 1;
    return ka < kb;
  });
  co_return named.mid(0, 6);
}

kit::Task<std::optional<QString>> MentionService::uidForHandle(QString handle) {
  const QString key = handle.toLower();
  auto &cache = mentionUidCache();
  // A remembered "nobody" is answered from here too, without another read.
  if (const auto it = cache.constFind(key); it != cache.constEnd()) co_return *it;
  auto *db = AppCloud::firestore();
  if (!db) co_return std::nullopt;
  std::optional<QString> uid;
  try {
    auto reading = db->collection(u"users"_s).whereEqualTo(u"usernameLower"_s, key).limit(1).get();
    const cloud::QuerySnapshot snap = co_await reading;
    if (!snap.docs().empty()) {
      const cloud::DocumentSnapshot &doc = snap.docs().front();
      // A redacted account leaves `uid` empty and is cached as nobody.
      if (!doc.data().value(u"redacted"_s).asBool(false)) uid = doc.id();
    }
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
  cache.insert(key, uid);
  co_return uid;
}

void MentionService::clearCacheForTests() { mentionUidCache().clear(); }
