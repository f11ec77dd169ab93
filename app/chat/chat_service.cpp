/*
 * Watches several user documents through one live query and answers each snapshot with a map keyed
 * by user id.
 */
#include "app/chat/chat_service.h"

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

kit::Stream<QHash<QString, std::optional<kit::Map>>> ChatService::watchUsers(const QStringList &uids) const {
  using Answers = QHash<QString, std::optional<kit::Map>>;
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<Answers>::error(kit::UserError(QStringLiteral("Could not load this account right now.")));
  kit::List ids;
  for (const QString &uid : uids)
    if (!uid.isEmpty()) ids.push_back(kit::Value(uid));
  // Firestore refuses an `in` filter without values, so a request with no usable id is answered at
  // once with an empty map.
  if (ids.empty()) return kit::Stream<Answers>::value({});
  return db->collection(QStringLiteral("users"))
      .whereIn(QStringLiteral("__name__"), ids)
      .snapshots()
      .map([uids](const cloud::QuerySnapshot &snapshot) {
        Answers answers;
        // Each asked id starts as none and is overwritten when its document is in the snapshot, so
        // missing users stay visible as none.
        for (const QString &uid : uids) answers.insert(uid, std::nullopt);
        for (const auto &doc : snapshot.docs()) {
          kit::Map data = doc.data();
          data.insert(QStringLiteral("uid"), doc.id());
          answers.insert(doc.id(), data);
        }
        return answers;
      });
}
