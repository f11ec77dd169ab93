/*
 * Reads and writes Flow videos and what hangs on them in Firestore. Lists and live streams turn
 * stored documents into records, while the writing methods first check who is signed in and then
 * store a document. Views, reactions and reposts depend on what is already stored, so they run in
 * transactions through the helpers at the top. Totals start at 0 here and are not raised by this
 * code; the cloud moves them from the records written. Deleting a video only sets active to false,
 * which is why the lists filter on that field.
 */
#include "app/flows/explore_service.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QSet>

#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/files/storage_service.h"
#include "app/flows/flow_title_image.h"
#include "app/people/user_model.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/storage/storage.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString videosCollection = u"exploreVideos"_s;

// Throws while there is no Firestore, which suits the methods that return a task. The stream
// methods test the pointer themselves, so that their listeners get the failure as a stream error.
cloud::Firestore &exploreDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("The cloud is not ready.");
  return *db;
}

// A document that no reader can parse is told once per run, and left out of the list it is in.
void exploreRecordUnreadable(const cloud::DocumentSnapshot &doc, const std::exception &error) {
  ClientErrorLog::recordUnreadable(u"ExploreService.unreadable"_s, doc.reference().path(), error);
}

// The result can be shorter than the documents given, so callers that page must count documents,
// not records. Only std::invalid_argument marks a document as unreadable; another exception ends
// the whole list.
QList<ExploreVideoRecord> exploreReadableVideos(const std::vector<cloud::DocumentSnapshot> &docs) {
  QList<ExploreVideoRecord> out;
  for (const cloud::DocumentSnapshot &d : docs) {
    try {
      out << ExploreVideoRecord::fromDoc(d);
    } catch (const std::invalid_argument &e) {
      exploreRecordUnreadable(d, e);
    }
  }
  return out;
}

// A slash separates path segments in Firestore, so an id such as "a/b" would point somewhere other
// than a document of the collection.
bool explorePlainId(const QString &id) { return !id.isEmpty() && !id.contains(u'/'); }

// Serves the owner's and the business's lists alike. Firestore needs a composite index for each
// field passed here, together with active and createdAt.
kit::Stream<QList<ExploreVideoRecord>> activeVideosWhere(const QString &field, const QString &value) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return kit::Stream<QList<ExploreVideoRecord>>::error(std::make_exception_ptr(std::runtime_error("The cloud is not ready.")));
  return db->collection(videosCollection)
      .whereEqualTo(field, value)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"createdAt"_s, true)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) { return exploreReadableVideos(snap.docs()); });
}

// Who is writing, as the videos and comments they write show them.
struct ExploreAuthor {
  QString uid;
  QString storedName;  // the profile's name as stored, else the account's
  QString photoUrl;    // the profile's photo, else the account's, else none
  // The photo a video shows: only a picture of the cloud's own files.
  QString videoPhotoUrl() const { return cloud::isCloudDownload(QUrl(photoUrl)) ? photoUrl : QString(); }
};

// Gathers the name and photo from the profile, filling gaps from the signed-in account. A name of
// blanks counts as missing: with "  " in the profile and "Sam" on the account, storedName is
// "Sam". It can still end up empty, so writers pass it through safeDisplayNameOrFallback.
kit::Task<ExploreAuthor> exploreAuthorOf(QString uid) {
  auto readingUser = exploreDb().collection(u"users"_s).doc(uid).get();
  const cloud::DocumentSnapshot userDoc = co_await readingUser;
  // Someone without a profile document gets an empty map, and the account then supplies both
  // values.
  const kit::Map user = userDoc.exists() ? userDoc.data() : kit::Map{};
  std::optional<cloud::User> account;
  if (cloud::Auth *auth = AppCloud::auth()) account = auth->currentUser();
  ExploreAuthor author;
  author.uid = uid;
  author.storedName = user.value(u"displayName"_s).asString();
  if (author.storedName.trimmed().isEmpty() && account) author.storedName = account->displayName;
  author.photoUrl = user.value(u"photoURL"_s).asString();
  if (author.photoUrl.isEmpty() && account) author.photoUrl = account->photoUrl;
  co_return author;
}

// Reads the latest reactions, then looks up the people behind them. The id of a reaction document
// is the uid of the person who reacted, as reactIn writes it. keepUnknown decides whether people
// without a user record are listed under a fallback name or left out.
kit::Task<QList<FlowReactor>> exploreReactors(QString videoId, int limit, bool keepUnknown) {
  if (!explorePlainId(videoId)) co_return QList<FlowReactor>{};
  auto reading = exploreDb()
                     .collection(videosCollection)
                     .doc(videoId)
                     .collection(u"reactions"_s)
                     .orderBy(u"updatedAt"_s, true)
                     .limit(limit)
                     .get();
  const cloud::QuerySnapshot snap = co_await reading;
  if (snap.empty()) co_return QList<FlowReactor>{};
  // The user lookup answers with a hash, which has no order, so the order of the query is kept
  // here.
  QList<FlowReactor> ordered;
  QStringList uids;
  for (const cloud::DocumentSnapshot &d : snap.docs()) {
    const kit::Value type = d.get(u"type"_s);
    ordered << FlowReactor{d.id(), type.isNull() ? QString() : type.asString(), {}, {}};
    uids << d.id();
  }
  auto looking = ChatService().getUsers(uids);
  const QHash<QString, UserModel> users = co_await looking;
  QList<FlowReactor> out;
  for (FlowReactor reactor : ordered) {
    const auto found = users.constFind(reactor.uid);
    const bool known = found != users.constEnd();
    // People are dropped after the limit was applied, so a limit of 3 with one unknown person
    // gives two entries.
    if (!known && !keepUnknown) continue;
    reactor.name = safeDisplayNameOrFallback(known ? found->displayName : QString());
    reactor.photoUrl = known ? found->photoURL.value_or(QString()) : QString();
    out << reactor;
  }
  co_return out;
}

// The reposter's copy of a video, made in the transaction that finds none made before.
kit::Task<void> exploreRepostIn(cloud::Transaction &t, cloud::CollectionReference videos, ExploreVideoRecord record,
                                ExploreAuthor author) {
  // Firestore wants a transaction's reads before its writes, so the source and the earlier copy
  // are both read before the set at the end.
  auto readingSource = t.get(videos.doc(record.videoId));
  const cloud::DocumentSnapshot source = co_await readingSource;
  // A missing active field counts as not available here, while for the earlier copy below a
  // missing field counts as still posted. Both readings lean towards refusing the repost.
  if (!source.exists() || source.get(u"active"_s).optBool() != true)
    throw kit::UserError(u"This post is no longer available."_s);
  if (source.get(u"allowRepost"_s).optBool() != true) throw kit::UserError(u"This poster has not allowed reposting."_s);
  const kit::Map stored = source.data();
  // The credit is the name the stored video shows, not the one the screen held.
  const QString storedName = stored.value(u"ownerName"_s).asString();
  // The starting point is the video itself. If it is a repost, the ids and names it carries
  // replace these, so the credit goes to the original. Copies written below have allowRepost false
  // and were refused above, so that happens only for a stored copy with it set to true.
  QString targetId = record.videoId, targetOwner = record.ownerId,
          targetName = storedName.trimmed().isEmpty() ? record.ownerName : storedName;
  const QString storedSource = stored.value(u"repostOfVideoId"_s).asString();
  if (!storedSource.trimmed().isEmpty()) {
    targetId = storedSource;
    const QString owner = stored.value(u"repostOfOwnerId"_s).asString();
    const QString name = stored.value(u"repostOfOwnerName"_s).asString();
    // A blank owner or name in the stored copy leaves the value chosen above, so the credit is not
    // emptied.
    if (!owner.trimmed().isEmpty()) targetOwner = owner;
    if (!name.trimmed().isEmpty()) targetName = name;
  }
  if (!explorePlainId(targetId)) throw kit::UserError(u"This post is no longer available."_s);
  // One id per person and source: the store itself refuses a second one.
  const cloud::DocumentReference mine = videos.doc(targetId + u'_' + author.uid);
  auto readingMine = t.get(mine);
  const cloud::DocumentSnapshot earlier = co_await readingMine;
  // A copy its owner deleted has active false and does not stand in the way of reposting.
  if (earlier.exists() && earlier.get(u"active"_s).optBool() != false)
    throw kit::UserError(u"You have already reposted this."_s);

  kit::Map doc{{"ownerId", author.uid},
               {"ownerName", safeDisplayNameOrFallback(author.storedName)},
               {"ownerPhotoUrl", author.videoPhotoUrl()}};
  // The copy points at the same media file as the source, so nothing is uploaded again.
  for (const char *key : {"mediaUrl", "mediaPath", "mediaContentType", "mediaSize", "mediaPreviewBase64", "filter"})
    doc.insert(QString::fromLatin1(key), stored.value(QString::fromLatin1(key)));
  doc.insert(u"title"_s, stored.value(u"title"_s).asString());
  if (!stored.value(u"titleColor"_s).isNull()) doc.insert(u"titleColor"_s, stored.value(u"titleColor"_s));
  // The business id and name go together or not at all. The price and menu item of the source are
  // not carried over.
  if (!stored.value(u"businessId"_s).asString().isEmpty()) {
    doc.insert(u"businessId"_s, stored.value(u"businessId"_s).asString());
    doc.insert(u"businessName"_s, stored.value(u"businessName"_s).asString());
  }
  if (stored.value(u"titleY"_s).isNumber()) doc.insert(u"titleY"_s, stored.value(u"titleY"_s));
  // The media was stored with the source, so the copy does not begin as "processing" like a new
  // upload.
  doc.insert(u"processingStatus"_s, u"ready"_s);
  doc.insert(u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc()));
  doc.insert(u"viewCount"_s, 0);
  doc.insert(u"commentCount"_s, 0);
  // Keeps a copy from being reposted in its turn; people repost the source.
  doc.insert(u"allowRepost"_s, false);
  doc.insert(u"repostCount"_s, 0);
  doc.insert(u"repostOfVideoId"_s, targetId);
  doc.insert(u"repostOfOwnerId"_s, targetOwner);
  doc.insert(u"repostOfOwnerName"_s, targetName);
  doc.insert(u"active"_s, true);
  // A set without merge replaces a deleted earlier copy entirely, so its deletedAt and deletedBy
  // disappear and its counts begin at 0 again.
  t.set(mine, doc);
}

// The view's document id is the viewer's uid, so a person has at most one view on a video. A
// second visit finds the record and writes nothing, which also keeps the time of the first.
kit::Task<void> countViewIn(cloud::Transaction &t, cloud::DocumentReference video, QString uid) {
  const cloud::DocumentReference view = video.collection(u"views"_s).doc(uid);
  auto reading = t.get(view);
  const cloud::DocumentSnapshot seen = co_await reading;
  if (seen.exists()) co_return;
  // The cloud counts the view from this record.
  t.set(view, {{"viewerId", uid}, {"viewedAt", kit::isoUtc(kit::Clock::nowUtc())}});
}

// Choosing the stored reaction again takes it away. With "love" stored, "love" or nothing removes
// the record and "wow" replaces it. With nothing stored, asking for nothing writes nothing.
kit::Task<void> reactIn(cloud::Transaction &t, cloud::DocumentReference video, QString uid,
                        std::optional<QString> requested) {
  const cloud::DocumentReference mine = video.collection(u"reactions"_s).doc(uid);
  auto reading = t.get(mine);
  const cloud::DocumentSnapshot stored = co_await reading;
  std::optional<QString> old;
  // A record without a type is treated as no reaction, so a new choice simply overwrites it.
  if (stored.exists() && !stored.get(u"type"_s).isNull()) old = stored.get(u"type"_s).asString();
  const std::optional<QString> next = requested == old ? std::nullopt : requested;
  if (next == old) co_return;
  // The cloud moves the per-type totals from this record.
  if (next) t.set(mine, {{"type", *next}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  else t.remove(mine);
}

}  // namespace

// Prefers the name on the business profile to the one passed in. A failed read or a blank stored
// name falls back to the given one, so this lookup does not stop a post from being made.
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

// The steps run in order: author, business name, upload, document. The document is written last,
// so a failed or cancelled upload leaves no video in the lists that points at a missing file.
// Returns the id of the new document.
kit::Task<QString> ExploreService::createExploreVideo(ExploreVideoDraft draft, Progress onProgress,
                                                      std::shared_ptr<kit::CancelToken> cancel) const {
  if (draft.filePath.isEmpty()) throw kit::UserError(u"No video selected."_s);
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to post to Flow."_s);
  auto identifying = exploreAuthorOf(uid);
  const ExploreAuthor author = co_await identifying;

  const QString businessId = draft.businessId.trimmed();
  auto naming = verifiedBusinessName(businessId, draft.businessName);
  const QString businessName = co_await naming;

  StorageService storage(AppCloud::storage());
  // The uploader is handed a callback that does nothing when the caller gave none.
  auto uploading = storage.uploadExploreVideoFile(uid, draft.filePath, draft.contentType, draft.extension,
                                                  onProgress ? onProgress : Progress([](const QString &, std::optional<double>) {}),
                                                  cancel);
  const StoryImageUpload stored = co_await uploading;

  kit::Map doc{{"ownerId", uid},
               {"ownerName", safeDisplayNameOrFallback(author.storedName)},
               {"ownerPhotoUrl", author.videoPhotoUrl()},
               {"mediaUrl", stored.mediaUrl},
               {"mediaPath", stored.mediaPath},
               {"mediaContentType", stored.mediaContentType},
               {"mediaSize", stored.mediaSize},
               {"mediaPreviewBase64", stored.mediaPreviewBase64},
               {"filter", draft.filter},
               {"title", draft.title.trimmed()}};
  if (!draft.titleColor.trimmed().isEmpty()) doc.insert(u"titleColor"_s, draft.titleColor.trimmed());
  // The title's height is stored only when there is a title and it is more than 0.001 away from
  // 0.06, so 0.0605 is left out. Other values are held between 0.04 and 0.72: 0.9 is stored as
  // 0.72 and 0.01 as 0.04.
  if (!draft.title.trimmed().isEmpty() && std::abs(draft.titleY - 0.06) > 0.001)
    doc.insert(u"titleY"_s, std::clamp(draft.titleY, 0.04, 0.72));
  // A price is stored only for a video tied to a business; for others it is silently dropped.
  if (draft.priceKobo > 0 && !businessId.isEmpty()) doc.insert(u"priceKobo"_s, draft.priceKobo);
  if (!businessId.isEmpty()) {
    doc.insert(u"businessId"_s, businessId);
    doc.insert(u"businessName"_s, businessName);
    if (!draft.menuItemId.trimmed().isEmpty()) doc.insert(u"menuItemId"_s, draft.menuItemId.trimmed());
  }
  doc.insert(u"processingStatus"_s, u"processing"_s);
  doc.insert(u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc()));
  doc.insert(u"viewCount"_s, 0);
  doc.insert(u"commentCount"_s, 0);
  doc.insert(u"allowRepost"_s, draft.allowRepost);
  doc.insert(u"repostCount"_s, 0);
  // The lists ask for active equal to true, so without this field the video would not appear in
  // them.
  doc.insert(u"active"_s, true);
  auto adding = exploreDb().collection(videosCollection).add(doc);
  const cloud::DocumentReference made = co_await adding;
  co_return made.id();
}

// Reads one page, starting after the last document of the page before, or from the beginning
// without a cursor.
kit::Task<ExploreFeedPage> ExploreService::fetchFeedPage(std::optional<cloud::DocumentSnapshot> cursor) const {
  cloud::Query query = exploreDb()
                           .collection(videosCollection)
                           .whereEqualTo(u"active"_s, true)
                           .orderBy(u"createdAt"_s, true)
                           .limit(ExploreFeedPage::pageSize);
  if (cursor) query = query.startAfterDocument(*cursor);
  auto reading = query.get();
  const cloud::QuerySnapshot snap = co_await reading;
  ExploreFeedPage page;
  page.videos = exploreReadableVideos(snap.docs());
  // Taken from the documents and not from the records, so that an unreadable last document does
  // not make the next page start too early.
  if (!snap.empty()) page.lastDoc = snap.docs().back();
  // A full page is taken to mean there is more. If the total is an exact multiple of the page
  // size, one further read comes back empty, with no lastDoc, and ends the paging.
  page.hasMore = snap.size() == ExploreFeedPage::pageSize;
  co_return page;
}

// Gives nothing when the document is missing. There is no filter on active here, so a video
// deleted in the app still arrives as a record, and the listener has to look at that itself.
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

// Only the id is taken, without parsing the document, so an unreadable newest video is reported as
// well.
kit::Stream<std::optional<QString>> ExploreService::watchNewestVideoId() const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db)
    return kit::Stream<std::optional<QString>>::error(std::make_exception_ptr(std::runtime_error("The cloud is not ready.")));
  return db->collection(videosCollection)
      .whereEqualTo(u"active"_s, true)
      .orderBy(u"createdAt"_s, true)
      .limit(1)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) -> std::optional<QString> {
        if (snap.empty()) return std::nullopt;
        return snap.docs().front().id();
      });
}

kit::Stream<QList<ExploreVideoRecord>> ExploreService::watchUserExploreVideos(const QString &uid) const {
  return activeVideosWhere(u"ownerId"_s, uid);
}

kit::Stream<QList<ExploreVideoRecord>> ExploreService::watchBusinessExploreVideos(const QString &businessId) const {
  // No business means an empty list at once, without a query.
  if (businessId.isEmpty()) return kit::Stream<QList<ExploreVideoRecord>>::value({});
  return activeVideosWhere(u"businessId"_s, businessId);
}

// Records a view on the original, even when a repost was watched. If u1 posted v1 and u2 reposted
// it, u3 watching both leaves one record under v1. Signed-out people are not counted, nor is the
// poster, the reposter on their own copy, or the original owner watching a repost.
kit::Task<void> ExploreService::markViewed(ExploreVideoRecord record) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || uid == record.ownerId) co_return;
  QString target = record.videoId;
  if (record.isRepost()) {
    if (uid == record.repostOfOwnerId) co_return;
    target = record.repostOfVideoId;
  }
  const cloud::DocumentReference video = exploreDb().collection(videosCollection).doc(target);
  // The values are captured by copy because Firestore may run the function again when another
  // write gets in between, and each run must begin from the same input.
  auto counting = exploreDb().runTransaction([video, uid](cloud::Transaction &t) { return countViewIn(t, video, uid); });
  co_await counting;
}

// Nothing is returned for someone signed out, for a missing record and for a record without a
// type. A failed read is thrown on to the caller.
kit::Task<std::optional<QString>> ExploreService::myReactionType(QString videoId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) co_return std::nullopt;
  auto reading = exploreDb().collection(videosCollection).doc(videoId).collection(u"reactions"_s).doc(uid).get();
  const cloud::DocumentSnapshot doc = co_await reading;
  const kit::Value type = doc.get(u"type"_s);
  if (!doc.exists() || type.isNull()) co_return std::nullopt;
  co_return type.asString();
}

// Passing the type already stored removes it, so a caller that repeats a request undoes the first.
// The reaction goes on the video shown, a repost included, unlike a view.
kit::Task<void> ExploreService::setReaction(ExploreVideoRecord record, std::optional<QString> typeId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to react to this video."_s);
  const cloud::DocumentReference video = exploreDb().collection(videosCollection).doc(record.videoId);
  auto reacting = exploreDb().runTransaction(
      [video, uid, typeId](cloud::Transaction &t) { return reactIn(t, video, uid, typeId); });
  co_await reacting;
}

// Up to three people for a short summary. A failure gives an empty list, so the summary is simply
// missing; loadReactors lets the same failure through to its caller.
kit::Task<QList<FlowReactor>> ExploreService::recentReactors(QString videoId) const {
  try {
    auto loading = exploreReactors(videoId, 3, false);
    QList<FlowReactor> reactors = co_await loading;
    co_return reactors;
  } catch (...) {
  }
  co_return QList<FlowReactor>{};
}

kit::Task<QList<FlowReactor>> ExploreService::loadReactors(QString videoId) const {
  // Up to 200 people, with unknown ones kept so that the list matches the reactions read.
  auto loading = exploreReactors(videoId, 200, true);
  QList<FlowReactor> reactors = co_await loading;
  co_return reactors;
}

// Follows at most 200 comments, and the whole list is built again on each change.
kit::Stream<QList<FlowComment>> ExploreService::watchComments(const QString &videoId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db)
    return kit::Stream<QList<FlowComment>>::error(std::make_exception_ptr(std::runtime_error("The cloud is not ready.")));
  if (!explorePlainId(videoId)) return kit::Stream<QList<FlowComment>>::value({});
  return db->collection(videosCollection)
      .doc(videoId)
      .collection(u"comments"_s)
      .orderBy(u"createdAt"_s, true)
      .limit(200)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<FlowComment> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) out << FlowComment::fromDoc(d);
        return out;
      });
}

kit::Task<void> ExploreService::addComment(ExploreVideoRecord record, QString text, QString replyToAuthorName,
                                           QString replyToCommentId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to comment on Flow."_s);
  const QString said = text.trimmed();
  // A comment of blanks ends quietly, with nothing written and no error shown.
  if (said.isEmpty()) co_return;
  auto identifying = exploreAuthorOf(uid);
  const ExploreAuthor author = co_await identifying;
  kit::Map comment{{"authorId", uid},
                   {"authorName", safeDisplayNameOrFallback(author.storedName)},
                   {"authorPhotoUrl", author.photoUrl},
                   {"text", said},
                   {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}};
  // The name of the person answered is stored only along with the comment's id; a name without an
  // id is dropped.
  if (!replyToCommentId.isEmpty()) {
    comment.insert(u"replyToCommentId"_s, replyToCommentId);
    comment.insert(u"replyToAuthorName"_s, replyToAuthorName);
  }
  // The cloud counts the comment from this record.
  auto adding = exploreDb().collection(videosCollection).doc(record.videoId).collection(u"comments"_s).add(comment);
  co_await adding;
}

kit::Task<void> ExploreService::deleteComment(QString videoId, QString commentId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to delete this comment."_s);
  // The count follows the comments stored, so deleting one twice lowers it once.
  auto removing = exploreDb().collection(videosCollection).doc(videoId).collection(u"comments"_s).doc(commentId).remove();
  co_await removing;
}

// Built on the first call and kept for the whole run, so the reference stays valid. The first
// colour is the one setVideoTitle falls back on, so the order matters.
const QStringList &ExploreService::titleColors() {
  static const QStringList colors{u"#FFFFFF"_s, u"#00A6D6"_s, u"#FFC107"_s, u"#FF6B6B"_s, u"#4CD964"_s};
  return colors;
}

// Stores a new title with its colour and, where one can be drawn, a picture of it. The picture is
// uploaded before the document is changed, so the document does not name a file that is not there
// yet. A failed upload leaves the old title in place.
kit::Task<void> ExploreService::setVideoTitle(ExploreVideoRecord record, QString titleColor, QString title) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || uid != record.ownerId) throw kit::UserError(u"Only the person who posted it can edit the title."_s);
  const QString text = title.trimmed();
  // The size is in UTF-16 units, so an emoji usually counts as two or more.
  if (text.size() > maxTitleLength) throw kit::UserError(u"A title is at most 100 characters."_s);
  const QString color = titleColors().contains(titleColor) ? titleColor : titleColors().first();
  // Stays empty when no picture is rendered, and is written that way below, so the video no longer
  // points at the picture of an earlier title.
  QString imagePath;
  if (const std::optional<QByteArray> png = FlowTitleImage::render(text, color)) {
    cloud::Storage *storage = AppCloud::storage();
    if (!storage) throw std::runtime_error("The cloud is not ready.");
    // The time makes a new path for each edit, as in "flowTitles/u1/v1_1700000000000.png". This is
    // needed because the picture may be cached for 31536000 seconds, which is 365 days; under an
    // unchanged path the old title could keep showing.
    imagePath = u"flowTitles/%1/%2_%3.png"_s.arg(uid, record.videoId).arg(kit::Clock::nowMs());
    cloud::SettableMetadata metadata;
    metadata.contentType = u"image/png"_s;
    metadata.cacheControl = u"public, max-age=31536000"_s;
    const cloud::UploadTask upload = storage->ref(imagePath).putData(*png, metadata);
    auto storing = upload.result();
    co_await storing;
  }
  // An update touches only these four fields, and in Firestore it fails if the document does not
  // exist, so it cannot create a video that has nothing but a title.
  auto writing = exploreDb().collection(videosCollection).doc(record.videoId).update(
      {{"title", text}, {"titleColor", color}, {"titleImagePath", imagePath}, {"titleEditedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  co_await writing;
}

// The checks here use the record on screen and spare a transaction that cannot succeed.
// exploreRepostIn then decides again from the stored document, which may have changed since.
kit::Task<void> ExploreService::repostVideo(ExploreVideoRecord record) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in to repost."_s);
  if (record.ownerId == uid) throw kit::UserError(u"This is already your post."_s);
  if (!explorePlainId(record.videoId)) throw kit::UserError(u"This post is no longer available."_s);
  auto identifying = exploreAuthorOf(uid);
  // Read outside the transaction, so a repeated run does not fetch the profile again.
  const ExploreAuthor author = co_await identifying;
  const cloud::CollectionReference videos = exploreDb().collection(videosCollection);
  // The cloud counts the repost on its source from the copy.
  auto reposting = exploreDb().runTransaction(
      [videos, record, author](cloud::Transaction &t) { return exploreRepostIn(t, videos, record, author); });
  co_await reposting;
}

// Files a report under the owner's stored name and id. If the video is gone or its id is not a
// plain one, the values of the record on screen are used and the report is still filed.
kit::Task<void> ExploreService::reportExploreVideo(ExploreVideoRecord record, QString reason, QString details) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"No authenticated user"_s);
  // The owner as stored, whatever the record on screen says.
  QString owner = record.ownerId, ownerName = record.ownerName;
  if (explorePlainId(record.videoId)) {
    auto reading = exploreDb().collection(videosCollection).doc(record.videoId).get();
    const cloud::DocumentSnapshot stored = co_await reading;
    if (stored.exists()) {
      owner = stored.get(u"ownerId"_s).asString();
      ownerName = stored.get(u"ownerName"_s).asString();
    }
  }
  // Comes after the read because it is the stored owner that decides, not the one in the record.
  if (owner == uid) throw kit::UserError(u"You cannot report your own video."_s);
  auto adding = exploreDb().collection(u"reports"_s).add({{"type", "explore_video"},
                                                          {"videoId", record.videoId},
                                                          {"reportedUserId", owner},
                                                          {"reason", reason},
                                                          {"details", details.trimmed()},
                                                          {"messagePreview", u"Flow video by "_s + ownerName},
                                                          {"reporterId", uid},
                                                          {"status", "open"},
                                                          {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
  co_await adding;
}

// Marks the video as deleted and by whom, but removes neither the document nor its media. Reposts
// have their own documents and are not changed by this.
kit::Task<void> ExploreService::deleteExploreVideo(QString videoId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to delete this video."_s);
  // The merge keeps the other fields; a plain set would leave nothing but these three.
  auto writing = exploreDb().collection(videosCollection).doc(videoId).set(
      {{"active", false}, {"deletedAt", kit::isoUtc(kit::Clock::nowUtc())}, {"deletedBy", uid}},
      cloud::SetOptions::mergeAll());
  co_await writing;
}
