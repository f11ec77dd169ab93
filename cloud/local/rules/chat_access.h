#pragma once
// What the chat, notification and report rules ask of the store: chats, their members and staff.

#include <QSet>
#include <QString>

#include <optional>

#include "cloud/local/store/store.h"

namespace cloud::local::admin {
bool isAdmin(Store &store, const QString &uid);
}

namespace cloud::local::chat_access {

inline std::optional<kit::Map> serverRead(Store &store, const QString &path) {
  auto doc = store.get(path, Caller::serverRights());
  if (!doc) return std::nullopt;
  return std::move(doc->data);
}

inline const kit::Map &orEmpty(const std::optional<kit::Map> &data) {
  static const kit::Map empty;
  return data ? *data : empty;
}

inline bool lists(const kit::Map &data, const char *field, const QString &uid) {
  return !uid.isEmpty() && data.value(QString::fromLatin1(field)).asStringList().contains(uid);
}

inline std::optional<kit::Map> chatOf(Store &store, const QString &chatId) {
  if (chatId.isEmpty() || chatId.contains(u'/')) return std::nullopt;
  return serverRead(store, QStringLiteral("chats/") + chatId);
}

// A private chat lives at the id made of its two members, sorted and joined by "_", the id the app
// opens it by; every other chat a client makes has an automatic id, which holds no "_".
inline QString privateChatIdOf(QStringList members) {
  members.sort();
  return members.join(u'_');
}
inline bool isPairShaped(const QString &chatId) { return chatId.contains(u'_'); }
// Whether `uid` could be one of the two people whose private chat has this id.
inline bool couldBeInPair(const QString &chatId, const QString &uid) {
  return !uid.isEmpty() && (chatId.startsWith(uid + u'_') || chatId.endsWith(u'_' + uid));
}

inline bool isMember(Store &store, const QString &chatId, const QString &uid) {
  const auto chat = chatOf(store, chatId);
  return chat && lists(*chat, "participants", uid);
}

// An administrator whose standing lets them act (the console's routes ask the same).
inline bool isStaff(Store &store, const QString &uid) { return admin::isAdmin(store, uid); }

// The top-level keys whose values differ between the two maps.
inline QSet<QString> changedKeys(const kit::Map &before, const kit::Map &after) {
  QSet<QString> out;
  for (const auto &e : after)
    if (!before.contains(e.key) || !(before.value(e.key) == e.value)) out.insert(e.key);
  for (const auto &e : before)
    if (!after.contains(e.key)) out.insert(e.key);
  return out;
}

}  // namespace cloud::local::chat_access
