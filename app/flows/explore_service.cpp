#include "app/flows/explore_service.h"

#include <algorithm>
#include <cmath>

#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/common/files/storage_service.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString videosCollection = u"exploreVideos"_s;

cloud::Firestore &exploreDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("The cloud is not ready.");
  return *db;
}

kit::Stream<QList<ExploreVideoRecord>> activeVideosWhere(const QString &field, const QString &value) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<QList<ExploreVideoRecord>>::error(std::make_exception_ptr(std::runtime_error("The cloud is not ready.")));
  return db->collection(videosCollection)
      .whereEqualTo(field, value)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"createdAt"_s, true)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<ExploreVideoRecord> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) out << ExploreVideoRecord::fromDoc(d);
        return out;
      });
}

kit::Task<void> countViewIn(cloud::Transaction &t, cloud::DocumentReference video, QString uid) {
  const cloud::DocumentReference view = video.collection(u"views"_s).doc(uid);
  auto reading = t.get(view);
  const cloud::DocumentSnapshot seen = co_await reading;
  if (seen.exists()) co_return;
  // The cloud counts the view from this record.
  t.set(view, {{"viewerId", uid}, {"viewedAt", kit::isoLocal(kit::Clock::now())}});
}

kit::Task<void> reactIn(cloud::Transaction &t, cloud::DocumentReference video, QString uid,
                        std::optional<QString> requested) {
  const cloud::DocumentReference mine = video.collection(u"reactions"_s).doc(uid);
  auto reading = t.get(mine);
  const cloud::DocumentSnapshot stored = co_await reading;
  std::optional<QString> old;
  if (stored.exists() && !stored.get(u"type"_s).isNull()) old = stored.get(u"type"_s).asString();
  const std::optional<QString> next = requested == old ? std::nullopt : requested;
  if (next == old) co_return;
  // The cloud moves the per-type totals from this record.
  if (next) t.set(mine, {{"type", *next}, {"updatedAt", kit::isoLocal(kit::Clock::now())}});
  else t.remove(mine);
}

}  // namespace

kit::Task<QString> ExploreService::verifiedBusinessName(QString businessId, QString businessName) const {
  const QString id = businessId.trimmed();
  const QString given = businessName.trimmed();
  if (id.isEmpty()) co_return given;
  try {
    auto reading = exploreDb().collection(u"businessProfiles"_s).doc(id).get();
    const cloud::DocumentSnapshot profile = co_await reading;
    const QString stored = profile.get(u"businessName"_s).asString().trimmed();
    if (!stored.isEmpty()) co_return stored;
  } catch (...) {
  }
  co_return given;
}

kit::Task<QString> ExploreService::createExploreVideo(ExploreVideoDraft draft, Progress onProgress,
                                                      std::shared_ptr<kit::CancelToken> cancel) const {
  if (draft.filePath.isEmpty()) throw kit::UserError(u"No video selected."_s);
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to post to Flow."_s);
  auto readingUser = exploreDb().collection(u"users"_s).doc(uid).get();
  const cloud::DocumentSnapshot userDoc = co_await readingUser;
  const kit::Map user = userDoc.exists() ? userDoc.data() : kit::Map{};
  std::optional<cloud::User> account;
  if (cloud::Auth *auth = AppCloud::auth()) account = auth->currentUser();
  QString name = user.value(u"displayName"_s).asString();
  if (name.trimmed().isEmpty() && account) name = account->displayName;
  QString photo = user.value(u"photoURL"_s).asString();
  if (photo.isEmpty() && account) photo = account->photoUrl;

  const QString businessId = draft.businessId.trimmed();
  auto naming = verifiedBusinessName(businessId, draft.businessName);
  const QString businessName = co_await naming;

  StorageService storage(AppCloud::storage());
  auto uploading = storage.uploadExploreVideoFile(uid, draft.filePath, draft.contentType, draft.extension,
                                                  onProgress ? onProgress : Progress([](const QString &, std::optional<double>) {}),
                                                  cancel);
  const StoryImageUpload stored = co_await uploading;

  kit::Map doc{{"ownerId", uid},
               {"ownerName", safeDisplayNameOrFallback(name)},
               {"ownerPhotoUrl", photo},
               {"mediaUrl", stored.mediaUrl},
               {"mediaPath", stored.mediaPath},
               {"mediaContentType", stored.mediaContentType},
               {"mediaSize", stored.mediaSize},
               {"mediaPreviewBase64", stored.mediaPreviewBase64},
               {"filter", draft.filter},
               {"title", draft.title.trimmed()}};
  if (!draft.titleColor.trimmed().isEmpty()) doc.insert(u"titleColor"_s, draft.titleColor.trimmed());
  if (!draft.title.trimmed().isEmpty() && std::abs(draft.titleY - 0.06) > 0.001)
    doc.insert(u"titleY"_s, std::clamp(draft.titleY, 0.04, 0.72));
  if (draft.priceKobo > 0 && !businessId.isEmpty()) doc.insert(u"priceKobo"_s, draft.priceKobo);
  if (!businessId.isEmpty()) {
    doc.insert(u"businessId"_s, businessId);
    doc.insert(u"businessName"_s, businessName);
    if (!draft.menuItemId.trimmed().isEmpty()) doc.insert(u"menuItemId"_s, draft.menuItemId.trimmed());
  }
  doc.insert(u"processingStatus"_s, u"processing"_s);
  doc.insert(u"createdAt"_s, kit::isoLocal(kit::Clock::now()));
  doc.insert(u"viewCount"_s, 0);
  doc.insert(u"commentCount"_s, 0);
  doc.insert(u"allowRepost"_s, draft.allowRepost);
  doc.insert(u"repostCount"_s, 0);
  doc.insert(u"active"_s, true);
  auto adding = exploreDb().collection(videosCollection).add(doc);
  const cloud::DocumentReference made = co_await adding;
  co_return made.id();
}

kit::Stream<std::optional<ExploreVideoRecord>> ExploreService::watchVideoDoc(const QString &videoId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db)
    return kit::Stream<std::optional<ExploreVideoRecord>>::error(
        std::make_exception_ptr(std::runtime_error("The cloud is not ready.")));
  if (videoId.isEmpty() || videoId.contains(u'/')) return kit::Stream<std::optional<ExploreVideoRecord>>::value(std::nullopt);
  return db->collection(videosCollection).doc(videoId).snapshots().map(
      [](const cloud::DocumentSnapshot &snap) -> std::optional<ExploreVideoRecord> {
        if (!snap.exists()) return std::nullopt;
        return ExploreVideoRecord::fromDoc(snap);
      });
}

kit::Stream<QList<ExploreVideoRecord>> ExploreService::watchUserExploreVideos(const QString &uid) const {
  return activeVideosWhere(u"ownerId"_s, uid);
}

kit::Stream<QList<ExploreVideoRecord>> ExploreService::watchBusinessExploreVideos(const QString &businessId) const {
  if (businessId.isEmpty()) return kit::Stream<QList<ExploreVideoRecord>>::value({});
  return activeVideosWhere(u"businessId"_s, businessId);
}

kit::Task<void> ExploreService::markViewed(ExploreVideoRecord record) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || uid == record.ownerId) co_return;
  QString target = record.videoId;
  if (record.isRepost()) {
    if (uid == record.repostOfOwnerId) co_return;
    target = record.repostOfVideoId;
  }
  const cloud::DocumentReference video = exploreDb().collection(videosCollection).doc(target);
  auto counting = exploreDb().runTransaction([video, uid](cloud::Transaction &t) { return countViewIn(t, video, uid); });
  co_await counting;
}

kit::Task<std::optional<QString>> ExploreService::myReactionType(QString videoId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) co_return std::nullopt;
  auto reading = exploreDb().collection(videosCollection).doc(videoId).collection(u"reactions"_s).doc(uid).get();
  const cloud::DocumentSnapshot doc = co_await reading;
  const kit::Value type = doc.get(u"type"_s);
  if (!doc.exists() || type.isNull()) co_return std::nullopt;
  co_return type.asString();
}

kit::Task<void> ExploreService::setReaction(ExploreVideoRecord record, std::optional<QString> typeId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to react to this video."_s);
  const cloud::DocumentReference video = exploreDb().collection(videosCollection).doc(record.videoId);
  auto reacting = exploreDb().runTransaction(
      [video, uid, typeId](cloud::Transaction &t) { return reactIn(t, video, uid, typeId); });
  co_await reacting;
}

kit::Task<void> ExploreService::deleteExploreVideo(QString videoId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to delete this video."_s);
  auto writing = exploreDb().collection(videosCollection).doc(videoId).set(
      {{"active", false}, {"deletedAt", kit::isoLocal(kit::Clock::now())}, {"deletedBy", uid}},
      cloud::SetOptions::mergeAll());
  co_await writing;
}
