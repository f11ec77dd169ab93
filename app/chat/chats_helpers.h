#pragma once
// Small pieces shared by the chat lists, caches, groups, reports and searches: refusals, plain-words
// failures and the id lists of chat documents.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service_internal.h"
#include "app/common/errors/error_handler.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/value.h"

namespace chats {

// The document database; without one, the failure of an operation that needs a signed-in user.
inline cloud::Firestore &database() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(chat_internal::noUserSentence);
  return *db;
}

[[noreturn]] inline void refuse(const QString &sentence) { throw kit::UserError(sentence); }

// Inside a catch block: records the database failure under `context` and fails with its plain words.
[[noreturn]] inline void failPlainly(const QString &context) {
  const auto error = std::current_exception();
  ErrorHandler::recordError(error, QString(), context);
  throw kit::UserError(ErrorHandler::getMessage(error));
}

// A chat the user may not read is, for the user, as good as missing.
inline bool isPermissionDenied(const cloud::FirestoreError &e) { return e.code() == QLatin1String("permission-denied"); }

// The ids of a list key; an absent or mistyped key reads as none.
inline QStringList idsOf(const kit::Map &doc, const QString &key) { return doc[key].asStringList(); }

// Ascending by UTF-16 code units, each id once, no empty ids.
inline QStringList sortedUniqueIds(QStringList ids) {
  ids.removeAll(QString());
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The process-wide state of each part of the service, dropped by ChatService::resetSharedState.
void resetLiveCaches();
void resetUserDirectory();
// The shared state belongs to one database: when the app's database client is another one (a new
// cloud), it is dropped before use. Never true within one run of the app.
void followDatabase();

}  // namespace chats
