#pragma once
// Small helpers shared by the ChatService source files (a header, so that unity builds see one copy).

#include <QString>

#include <optional>

#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

namespace chat_internal {

inline const QString noUserSentence = QStringLiteral("No authenticated user");

// The document database, or the failure of an operation that needs a signed-in user.
inline cloud::Firestore &chatDatabase() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(noUserSentence);
  return *db;
}

// The signed-in user's id; empty when nobody is signed in.
inline QString signedInUid() { return AppCloud::firestore() ? AppCloud::currentUid() : QString(); }

inline QString requireUid(const QString &sentence = noUserSentence) {
  const QString uid = signedInUid();
  if (uid.isEmpty()) throw kit::UserError(sentence);
  return uid;
}

// The account's own display name as the messaging keys carry it (empty when unusable).
QString accountDisplayName(const QString &fallback = QString());

// "Live location", "Location: " and the place's name, or "Location" (also for a map that does not parse).
QString locationPreviewText(const std::optional<kit::Map> &location);

inline cloud::DocumentReference chatRef(const QString &chatId) {
  return chatDatabase().collection(QStringLiteral("chats")).doc(chatId);
}
inline cloud::DocumentReference messageRef(const QString &chatId, const QString &messageId) {
  return chatRef(chatId).collection(QStringLiteral("messages")).doc(messageId);
}

}  // namespace chat_internal
