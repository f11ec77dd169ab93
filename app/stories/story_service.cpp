/*
 * Posts, reposts, withdraws and answers statuses, as coroutines over the cloud database. Posting
 * and reposting share one path: check the user, read the owner fields from the profile, fill one
 * map and add it as a new document. Views and reactions are documents named by the person's uid
 * under the status and written in transactions, so a person has at most one of each and
 * loadAudience can join the two by document id.
 */
#include "app/stories/story_service.h"

#include <QRegularExpression>

#include <algorithm>

#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "app/common/files/storage_service.h"
#include "app/people/user_model.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString storiesCollection = u"userStories"_s;

cloud::Firestore &storyDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw std::runtime_error("The cloud is not ready.");
  return *db;
}

QString storyNowText() { return kit::isoUtc(kit::Clock::nowUtc()); }

std::optional<cloud::User> storySignedInUser() {
  cloud::Auth *auth = AppCloud::auth();
  if (!auth) return std::nullopt;
  std::optional<cloud::User> user = auth->currentUser();
  if (!user || user->uid.isEmpty()) return std::nullopt;
  return user;
}

// Who a new status is by: the profile's name and photo, else the account's; never an address.
kit::Task<kit::Map> storyOwnerFieldsOf(cloud::User user) {
  auto reading = storyDb().collection(u"users"_s).doc(user.uid).get();
  const cloud::DocumentSnapshot profile = co_await reading;
  const kit::Map data = profile.data();
  const QString profileName = data.value(u"displayName"_s).asString();
  QString name;
  if (!StoryService::presentableName(profileName).isEmpty())
    name = profileName;
  else if (!StoryService::presentableName(user.displayName).isEmpty())
    name = user.displayName;
  else
    name = u"Talvik user"_s;
  const kit::Value &photo = data.value(u"photoURL"_s);
  // Only a null photo falls back to the account's: a profile whose photoURL is an empty text ends
  // up without a photo.
  QString photoUrl = !photo.isNull() ? photo.asString() : user.photoUrl;
  // Only a picture of the cloud's own files is shown under a status.
  if (!cloud::isCloudDownload(QUrl(photoUrl))) photoUrl.clear();
  co_return kit::Map{{"ownerId", user.uid}, {"ownerName", name}, {"ownerPhotoUrl", photoUrl}};
}

// Runs inside runTransaction, which may call it again when the data it read has changed, so it
// does nothing but read and write through t. Both reads come before the write, as a Firestore
// transaction requires. A second view leaves by the early return, so the first viewedAt stands.
kit::Task<void> storyViewIn(cloud::Transaction &t, cloud::DocumentReference story, QString uid) {
  // A status gone away fails the view, as its counter could not move.
  auto readingStory = t.get(story);
  const cloud::DocumentSnapshot current = co_await readingStory;
  if (!current.exists()) throw cloud::FirestoreError(u"not-found"_s, u"This status is no longer available."_s);
  const cloud::DocumentReference view = story.collection(u"views"_s).doc(uid);
  auto reading = t.get(view);
  const cloud::DocumentSnapshot seen = co_await reading;
  if (seen.exists()) co_return;  // a person counts once
  // The backend counts the view from this record.
  t.set(view, {{"viewerId", uid}, {"viewedAt", storyNowText()}});
}

// The toggle is worked out from the reaction read in the transaction, so a rerun decides afresh.
// With like stored, asking for like makes next empty and removes the record, asking for love
// overwrites it, and asking for none removes it. With nothing stored, asking for none makes next
// equal previous and writes nothing.
kit::Task<void> storyReactIn(cloud::Transaction &t, cloud::DocumentReference story, QString uid,
                        std::optional<QString> requested) {
  const cloud::DocumentReference mine = story.collection(u"reactions"_s).doc(uid);
  auto reading = t.get(mine);
  const cloud::DocumentSnapshot stored = co_await reading;
  std::optional<QString> previous;
  if (stored.exists()) previous = stored.get(u"type"_s).asString();
  const std::optional<QString> next = requested == previous ? std::nullopt : requested;
  if (next == previous) co_return;
  // The backend moves the per-type totals from this record.
  if (next)
    t.set(mine, {{"type", *next}, {"updatedAt", storyNowText()}});
  else
    t.remove(mine);
}

// The message a reply quotes: the status, as the chat keeps a reply's source.
MessageModel storyQuotedStatus(const StoryRecord &story) {
  // The prefix marks the quoted id as a status: abc is quoted as story:abc. There is no chat
  // message behind it, so the sender and the time are the status's own.
  MessageModel m(u"story:"_s + story.id, story.ownerId, StoryService::storyQuoteText(story), story.createdDate());
  m.senderIdentityType = u"user"_s;
  m.type = MessageType::text;
  m.status = MessageStatus::sent;
  return m;
}

}  // namespace

// Text wins over media, so a captioned photo is quoted by its caption. The reply sheet and
// storyQuotedStatus both call this, so the writer sees the same line that the message will quote.
QString StoryService::storyQuoteText(const StoryRecord &story) {
  const QString text = story.text.trimmed();
  if (!text.isEmpty()) return text;
  if (story.isVideo()) return u"Video status"_s;
  if (story.isImage()) return u"Photo status"_s;
  return u"Status"_s;
}

QString StoryService::presentableName(const QString &name) {
  // Matches only a whole string shaped like an address: no spaces, a single @, and a dot after it
  // with something on both sides. Ann @ work has spaces and does not match.
  static const QRegularExpression address(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
  const QString shown = safeDisplayNameOrFallback(name, QString());
  if (shown.isEmpty() || address.match(shown).hasMatch()) return {};
  return shown;
}

// The checks come first so that a refused draft uploads nothing, and the owner is read before the
// upload so that a failed profile read stops there too. The document is added last, so a failed
// upload leaves no status pointing at a file that is not there.
kit::Task<void> StoryService::createStory(StoryDraft draft) const {
  const std::optional<cloud::User> user = storySignedInUser();
  if (!user) throw kit::UserError(u"Sign in again to post a status."_s);
  const QString text = draft.text.trimmed();
  if (text.isEmpty() && !draft.imageBytes && !draft.videoBytes)
    throw kit::UserError(u"Add text, a photo, or a video to post your status."_s);
  auto owning = storyOwnerFieldsOf(*user);
  kit::Map doc = co_await owning;

  StoryImageUpload media;
  StorageService storage(AppCloud::storage());
  if (draft.imageBytes) {
    auto uploading = storage.uploadStoryImageBytes(user->uid, *draft.imageBytes);
    media = co_await uploading;
  } else if (draft.videoBytes) {
    auto uploading = storage.uploadStoryVideoBytes(user->uid, *draft.videoBytes, draft.videoContentType,
                                                   draft.videoExtension, draft.onProgress);
    media = co_await uploading;
  }
  doc.insert(u"text"_s, text);
  doc.insert(u"mediaUrl"_s, media.mediaUrl);
  doc.insert(u"mediaPath"_s, media.mediaPath);
  doc.insert(u"mediaContentType"_s, media.mediaContentType);
  doc.insert(u"mediaSize"_s, media.mediaSize);
  doc.insert(u"mediaPreviewBase64"_s, media.mediaPreviewBase64);
  doc.insert(u"backgroundColor"_s, draft.backgroundColor);
  doc.insert(u"backgroundColor2"_s, draft.backgroundColor2);
  doc.insert(u"textAlign"_s, draft.textAlign);
  doc.insert(u"fontStyle"_s, draft.fontStyle);
  // Taken after the upload, so a video that takes two minutes to send is dated when it is ready,
  // and the live list sorts it by that time.
  doc.insert(u"createdAt"_s, storyNowText());
  doc.insert(u"allowRepost"_s, draft.allowRepost);
  doc.insert(u"active"_s, true);
  // Counts and the end (a day on) are the backend's.
  auto adding = storyDb().collection(storiesCollection).add(doc);
  co_await adding;
}

// Works from a fresh read, because the record held by the caller may be older than a withdrawal or
// a change of allowRepost. The test for one's own status needs no read and uses the caller's
// record.
kit::Task<void> StoryService::repostStory(StoryRecord story) const {
  const std::optional<cloud::User> user = storySignedInUser();
  if (!user) throw kit::UserError(u"Sign in to repost."_s);
  if (story.ownerId == user->uid) throw kit::UserError(u"This is already your status."_s);
  // A withdrawn status is its owner's alone: to anyone else it is simply no longer there.
  std::optional<cloud::DocumentSnapshot> found;
  try {
    auto reading = storyDb().collection(storiesCollection).doc(story.id).get();
    found = co_await reading;
  } catch (const cloud::FirestoreError &e) {
    // A refused read leaves found empty and ends in the same sentence as a missing or inactive
    // status; other database errors pass on.
    if (e.code() != u"permission-denied"_s) throw;
  }
  if (!found) throw kit::UserError(u"This status is no longer available."_s);
  const cloud::DocumentSnapshot stored = *found;
  const kit::Map s = stored.data();
  if (!stored.exists() || s.value(u"active"_s).optBool() != std::optional<bool>(true))
    throw kit::UserError(u"This status is no longer available."_s);
  if (s.value(u"allowRepost"_s).optBool() != std::optional<bool>(true))
    throw kit::UserError(u"This person has not allowed reposting."_s);
  const auto storedOr = [&s](const QString &key, const QString &fallback) {
    const QString v = s.value(key).asString();
    return v.trimmed().isEmpty() ? fallback : v;
  };
  // Credit goes to the first status, not to the copy in between: if the stored S2 names S1 in
  // repostOfStoryId, the new document names S1 as well; without that field it names S2. A blank
  // field counts as missing.
  const QString sourceId = storedOr(u"repostOfStoryId"_s, story.id);
  const QString sourceOwnerId = storedOr(u"repostOfOwnerId"_s, story.ownerId);
  // The credit is the name the stored status shows, as the copy is of what is stored.
  const QString sourceOwnerName = storedOr(u"repostOfOwnerName"_s, storedOr(u"ownerName"_s, story.ownerName));

  auto owning = storyOwnerFieldsOf(*user);
  kit::Map doc = co_await owning;
  // What is shown is the stored status, not what the screen held.
  const StoryRecord source = StoryRecord::fromMap(stored.id(), s, false);
  doc.insert(u"text"_s, source.text);
  // The repost points at the source's own file; nothing is uploaded again.
  doc.insert(u"mediaUrl"_s, source.mediaUrl);
  doc.insert(u"mediaPath"_s, source.mediaPath);
  doc.insert(u"mediaContentType"_s, source.mediaContentType);
  doc.insert(u"mediaSize"_s, s.value(u"mediaSize"_s).isNull() ? kit::Value(0) : s.value(u"mediaSize"_s));
  doc.insert(u"mediaPreviewBase64"_s, source.mediaPreviewBase64);
  doc.insert(u"backgroundColor"_s, source.backgroundColor);
  doc.insert(u"backgroundColor2"_s, source.backgroundColor2);
  doc.insert(u"textAlign"_s, source.textAlign);
  doc.insert(u"fontStyle"_s, source.fontStyle);
  doc.insert(u"createdAt"_s, storyNowText());
  // A copy made here therefore fails the allowRepost test above when someone tries to repost it.
  doc.insert(u"allowRepost"_s, false);
  doc.insert(u"repostOfStoryId"_s, sourceId);
  doc.insert(u"repostOfOwnerId"_s, sourceOwnerId);
  doc.insert(u"repostOfOwnerName"_s, sourceOwnerName);
  doc.insert(u"active"_s, true);
  // The source's repost count is the backend's, counted from this document.
  auto adding = storyDb().collection(storiesCollection).add(doc);
  co_await adding;
}

kit::Task<void> StoryService::deleteStory(QString storyId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to delete this status."_s);
  // mergeAll changes these three fields and keeps the rest; a plain set would replace the whole
  // document. With active false the status drops out of the query in watchActiveStories, which
  // asks for active ones.
  auto writing = storyDb().collection(storiesCollection).doc(storyId).set(
      {{"active", false}, {"deletedAt", storyNowText()}, {"deletedBy", uid}}, cloud::SetOptions::mergeAll());
  co_await writing;
}

kit::Task<void> StoryService::markViewed(StoryRecord story) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty() || story.ownerId == uid) co_return;
  const cloud::DocumentReference ref = storyDb().collection(storiesCollection).doc(story.id);
  auto counting = storyDb().runTransaction([ref, uid](cloud::Transaction &t) { return storyViewIn(t, ref, uid); });
  co_await counting;
  // Reached only when the transaction succeeded, including when the view had been recorded
  // earlier, so a failed view is not remembered as seen.
  markSeen(uid, story.id);
}

kit::Task<void> StoryService::setReaction(StoryRecord story, std::optional<QString> typeId) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to react to this status."_s);
  const cloud::DocumentReference ref = storyDb().collection(storiesCollection).doc(story.id);
  auto reacting = storyDb().runTransaction([ref, uid, typeId](cloud::Transaction &t) { return storyReactIn(t, ref, uid, typeId); });
  co_await reacting;
}

kit::Task<std::optional<QString>> StoryService::myReaction(StoryRecord story) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) co_return std::nullopt;
  try {
    auto reading = storyDb().collection(storiesCollection).doc(story.id).collection(u"reactions"_s).doc(uid).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    const kit::Value type = doc.get(u"type"_s);
    if (!doc.exists() || type.isNull()) co_return std::nullopt;
    co_return type.asString();
  } catch (...) {
    // To the caller a failed read, or a database that is not ready, looks the same as having no
    // reaction.
    co_return std::nullopt;
  }
}

kit::Task<void> StoryService::replyToStory(StoryRecord story, QString text) const {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) throw kit::UserError(u"Sign in again to reply to this status."_s);
  const QString reply = text.trimmed();
  // This test precedes the owner test, so blank text on one's own status returns quietly instead
  // of failing.
  if (reply.isEmpty()) co_return;
  if (story.ownerId == uid) throw kit::UserError(u"This is your own status."_s);
  const ChatService chats;
  auto opening = chats.getOrCreateChat(story.ownerId);
  const QString chatId = co_await opening;
  SendMessageOptions options;
  options.replyTo = storyQuotedStatus(story);
  auto sending = chats.sendMessage(chatId, reply, std::move(options));
  const MessageModel sent = co_await sending;
  // A send that outlasts its wait is left queued and still returns: the reply is only sent once the
  // backend holds it.
  const cloud::DocumentReference stored = storyDb().doc(u"chats/%1/messages/%2"_s.arg(chatId, sent.id));
  bool held = false;
  try {
    // Asks the server and not the local cache, where a queued message would already be found. A
    // FirestoreError, as when offline, leaves held false and ends in the sentence below; other
    // exceptions pass through.
    auto checking = stored.get(cloud::Source::server);
    const cloud::DocumentSnapshot doc = co_await checking;
    held = doc.exists() && !doc.metadata().hasPendingWrites;
  } catch (const cloud::FirestoreError &) {
  }
  if (!held) throw kit::UserError(u"Your reply has not been sent yet. It will go once you are back online."_s);
}

// Merges two collections by uid, the document id in both. Say A viewed at 10:00 and reacted at
// 10:05, and B viewed at 10:10: the first loop gives A 10:05, the second overwrites it with 10:00
// and adds B, and the sort puts B before A. The limit applies to each query, so up to 400 people
// can come back.
kit::Task<QList<StoryAudienceEntry>> StoryService::loadAudience(QString storyId) const {
  const cloud::DocumentReference story = storyDb().collection(storiesCollection).doc(storyId);
  auto viewing = story.collection(u"views"_s).orderBy(u"viewedAt"_s, true).limit(audienceLimit).get();
  auto reacting = story.collection(u"reactions"_s).orderBy(u"updatedAt"_s, true).limit(audienceLimit).get();
  const cloud::QuerySnapshot views = co_await viewing;
  const cloud::QuerySnapshot reactions = co_await reacting;
  if (views.empty() && reactions.empty()) co_return QList<StoryAudienceEntry>{};

  QHash<QString, QString> reactionOf;
  QStringList order;
  QHash<QString, QString> timeOf;
  for (const cloud::DocumentSnapshot &r : reactions.docs()) {
    reactionOf.insert(r.id(), r.get(u"type"_s).asString());
    // The test must come before the insert on the next line, or the person would never enter
    // order.
    if (!timeOf.contains(r.id())) order << r.id();
    timeOf.insert(r.id(), r.get(u"updatedAt"_s).asString());
  }
  // A person who viewed keeps the view time.
  for (const cloud::DocumentSnapshot &v : views.docs()) {
    if (!timeOf.contains(v.id())) order << v.id();
    timeOf.insert(v.id(), v.get(u"viewedAt"_s).asString());
  }
  const ChatService chats;
  auto looking = chats.getUsers(order);
  const QHash<QString, UserModel> people = co_await looking;

  QList<StoryAudienceEntry> out;
  for (const QString &uid : order) {
    StoryAudienceEntry e;
    e.uid = uid;
    const auto found = people.constFind(uid);
    const QString name = found != people.cend() ? presentableName(found->displayName) : QString();
    e.name = name.isEmpty() ? u"Talvik user"_s : name;
    if (found != people.cend() && found->photoURL) e.photoUrl = *found->photoURL;
    if (reactionOf.contains(uid)) e.reactionType = reactionOf.value(uid);
    e.at = timeOf.value(uid);
    out << e;
  }
  // The times are compared as text, so this relies on both kinds of record using the one format of
  // storyNowText.
  std::stable_sort(out.begin(), out.end(), [](const StoryAudienceEntry &a, const StoryAudienceEntry &b) { return a.at > b.at; });
  co_return out;
}
