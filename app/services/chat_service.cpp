/*
 * Reads one users document once and turns it into a model.
 */
#include "app/services/chat_service.h"

#include "app/services/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

kit::Task<std::optional<UserModel>> ChatService::getUser(QString uid) const {
  auto *db = AppCloud::firestore();
  if (!db) throw kit::UserError(QStringLiteral("Could not load this account right now."));
  auto read = db->collection(QStringLiteral("users")).doc(uid).get();
  cloud::DocumentSnapshot snap = co_await read;
  if (!snap.exists()) co_return std::nullopt;
  kit::Map data = snap.data();
  // Inserted after the read, so the document's own id replaces any "uid" field stored in it.
  data.insert(QStringLiteral("uid"), snap.id());
  co_return UserModel::fromMap(data);
}
