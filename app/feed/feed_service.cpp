/*
 * Checks what the user wants to write to the feed, builds the Firestore documents and hands them
 * to the store. New posts, threads, reposts and replies take their author fields from the user's
 * own document and return a FeedWrite, which can be awaited later for the outcome; edits and
 * deletions wait for the store themselves. A refusal meant for the user is thrown as a
 * kit::UserError. The cached user document is shared by the whole process, while the posting
 * cooldown belongs to one FeedService object.
 */
#include "app/feed/feed_service.h"

#include <QRegularExpression>

#include "app/people/user_model.h"
#include "app/common/app_cloud.h"
#include "app/common/text/display_text.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Marked noreturn because callers carry on below it as if the check had passed, with no return of
// their own.
[[noreturn]] void feedRefuse(const QString &sentence) { throw kit::UserError(sentence); }

// Turns a missing store into an "unavailable" error, so callers can use the reference without a
// null check.
cloud::Firestore &feedDb() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"No cloud"_s);
  return *db;
}

QString feedUidOr(const QString &refusal) {
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) feedRefuse(refusal);
  return uid;
}

QString feedNowUtc() { return kit::isoUtc(kit::Clock::nowUtc()); }

kit::List feedListOf(const QStringList &items) {
  kit::List out;
  for (const QString &s : items) out.push_back(s);
  return out;
}

kit::List feedListOf(const QList<double> &items) {
  kit::List out;
  for (double d : items) out.push_back(d);
  return out;
}

// The signed-in user's own document, kept fresh for the author fields of new posts and replies.
struct FeedUserCache {
  QString uid;
  std::optional<kit::Map> data;
  kit::Subscription live;
};

FeedUserCache &feedUserCache() {
  static FeedUserCache cache;
  return cache;
}

// Gets the user's document from the nearest source that has it: the memory cache, then Firestore's
// local cache, then the server. The server is asked only when both others fail, so a known user
// can post without waiting for the network.
kit::Task<kit::Map> feedUserDoc(QString uid) {
  FeedUserCache &cache = feedUserCache();
  if (cache.uid == uid && cache.data) co_return *cache.data;
  FeedService::primeCurrentUser();
  const cloud::DocumentReference ref = feedDb().collection(u"users"_s).doc(uid);
  std::optional<kit::Map> data;
  // A failed local read is no error here; data stays empty and the server is asked next.
  try {
    auto local = ref.get(cloud::Source::cache);
    const cloud::DocumentSnapshot snap = co_await local;
    if (snap.exists()) data = snap.data();
  } catch (...) {
  }
  if (!data) {
    // Without the limit, a post made on a dead connection could wait here for as long as the
    // server read takes. Only the timeout becomes a sentence for the user; other errors pass
    // through unchanged.
    auto server = kit::withTimeout(ref.get(cloud::Source::server), 8s);
    cloud::DocumentSnapshot snap;
    try {
      snap = co_await server;
    } catch (const kit::TimeoutError &) {
      feedRefuse(u"Talvik is still connecting. Give it a moment and try again."_s);
    }
    // A user without a document gets an empty map, and feedAuthorOf then falls back to the
    // account's name and photo.
    data = snap.exists() ? snap.data() : kit::Map{};
  }
  // The account may have changed during the awaits above, so the cache is looked up again and
  // filled only if it still belongs to this uid. Otherwise one user's profile would end up under
  // another's.
  if (feedUserCache().uid == uid) feedUserCache().data = data;
  co_return *data;
}

struct FeedAuthor {
  QString id;
  QString name;
  QString photoUrl;
  bool verified = false;
};

// Builds the author fields that are copied into a post or reply, so they show the profile as it
// was at the time of writing.
FeedAuthor feedAuthorOf(const QString &uid, const kit::Map &user) {
  FeedAuthor a;
  a.id = uid;
  // The profile's name, else the account's (a profile not yet given one), else the stand-in.
  QString name = user.value(u"displayName"_s).asString().trimmed();
  if (name.isEmpty())
    if (cloud::Auth *auth = AppCloud::auth())
      if (const auto current = auth->currentUser(); current && current->uid == uid) name = current->displayName.trimmed();
  a.name = safeDisplayNameOrFallback(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
  a.photoUrl = user.value(u"photoURL"_s).asString();
  if (a.photoUrl.isEmpty()) {
    if (cloud::Auth *auth = AppCloud::auth())
      if (const auto current = auth->currentUser()) a.photoUrl = current->photoUrl;
  }
  // Only a stored boolean true counts; a missing field or another type, such as the text "true",
  // leaves the author unverified.
  const kit::Value &verified = user.value(u"userVerified"_s);
  a.verified = verified.isBool() && verified.asBool();
  return a;
}

void feedPutAuthor(kit::Map &doc, const FeedAuthor &a, bool withVerified = true) {
  doc.insert(u"authorId"_s, a.id);
  doc.insert(u"authorName"_s, a.name);
  doc.insert(u"authorPhotoUrl"_s, a.photoUrl);
  if (withVerified) doc.insert(u"authorVerified"_s, a.verified);
}

// Aspects are matched to pictures by position, so they are stored only when there is one for each
// URL. With 3 URLs and 2 aspects the field is left out and the pictures are still stored.
void feedPutPictures(kit::Map &doc, const QStringList &urls, const QStringList &paths, const QList<double> &aspects) {
  doc.insert(u"imageUrls"_s, feedListOf(urls));
  doc.insert(u"imagePaths"_s, feedListOf(paths));
  if (aspects.size() == urls.size()) doc.insert(u"imageAspects"_s, feedListOf(aspects));
}

void feedPutZeroCounters(kit::Map &doc) {
  doc.insert(u"likeCount"_s, qint64(0));
  doc.insert(u"commentCount"_s, qint64(0));
  doc.insert(u"repostCount"_s, qint64(0));
}

// The limit itself is allowed: 1000 words pass for a person and 1001 are refused.
void feedCheckWords(const QString &text, bool business) {
  if (business && FeedService::wordCount(text) > FeedService::businessWordLimit)
    feedRefuse(u"A post is limited to 3000 words for a business."_s);
  if (!business && FeedService::wordCount(text) > FeedService::wordLimit)
    feedRefuse(u"A post is limited to 1000 words."_s);
}

// Waits for both writes even when the first fails, then reports the first error met, so the
// outcome is not known before both have settled. The handles are taken by value because this
// coroutine outlives the createThread call that starts it.
kit::Task<void> feedBoth(FeedWrite first, FeedWrite second) {
  auto a = first.done();
  auto b = second.done();
  std::exception_ptr error;
  try {
    co_await a;
  } catch (...) {
    error = std::current_exception();
  }
  try {
    co_await b;
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
}

// Passes the result of a write on to the completer and lets no exception of the write escape. The
// task is detached, so done() is where a failure shows up.
kit::Task<void> feedDrive(kit::Task<void> write, std::shared_ptr<kit::Completer<void>> outcome) {
  try {
    co_await write;
    outcome->complete();
  } catch (...) {
    outcome->completeError(std::current_exception());
  }
}

}  // namespace

// ---- FeedWrite ----

FeedWrite::FeedWrite() : outcome(std::make_shared<kit::Completer<void>>()) {}

// The running task and each copy of the handle share one completer, so dropping the handle does
// not end the write.
FeedWrite FeedWrite::of(kit::Task<void> write) {
  FeedWrite w;
  kit::detach(feedDrive(std::move(write), w.outcome), u"FeedWrite"_s);
  return w;
}

// For cases with nothing to write: done() succeeds at once, and the caller needs no special path.
FeedWrite FeedWrite::completed() {
  FeedWrite w;
  w.outcome->complete();
  return w;
}

// Several labels share one reason code, so the code cannot be used to find the label that was
// picked.
const QList<FeedReportReason> &FeedReportReason::all() {
  static const QList<FeedReportReason> reasons{
      {u"Scam or fraud"_s, u"scam_or_fraud"_s},
      {u"Asking for payment outside Talvik"_s, u"scam_or_fraud"_s},
      {u"Pretending to be someone else"_s, u"scam_or_fraud"_s},
      {u"Spam"_s, u"spam"_s},
      {u"Hate speech or harassment"_s, u"harassment"_s},
      {u"Nudity or sexual content"_s, u"inappropriate_content"_s},
      {u"Violence"_s, u"inappropriate_content"_s},
      {u"Something else"_s, u"other"_s},
  };
  return reasons;
}

// ---- the user document ----

void FeedService::primeCurrentUser() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  FeedUserCache &cache = feedUserCache();
  // Repeated calls for the same user cost nothing, so this can run before each read. When nobody
  // is signed in, the earlier entry stays, but it is matched by uid before use.
  if (uid.isEmpty() || !db || cache.uid == uid) return;
  // The old listener is cancelled and the new uid set before listening starts, because the handler
  // below drops snapshots whose uid is not the cached one.
  cache.live.cancel();
  cache.uid = uid;
  cache.data.reset();
  cache.live = db->collection(u"users"_s)
                   .doc(uid)
                   .snapshots()
                   .listen(
                       nullptr,
                       [uid](const cloud::DocumentSnapshot &snap) {
                         if (snap.exists() && feedUserCache().uid == uid) feedUserCache().data = snap.data();
                       },
                       [](std::exception_ptr) {});
}

// Words are runs of characters between white space. Trimming comes first because the split would
// otherwise add empty pieces at the ends: " a  b " counts as 2, not 4.
int FeedService::wordCount(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  static const QRegularExpression spaces(u"\\s+"_s);
  return int(t.split(spaces).size());
}

// Gives 0 before the first post and never less than 0 afterwards. If the last post was 12 s ago,
// 30000 - 12000 leaves 18000 ms.
qint64 FeedService::cooldownRemainingMs() const {
  if (!lastPostAt) return 0;
  const qint64 passed = lastPostAt->msecsTo(kit::Clock::now());
  return std::max<qint64>(0, cooldownSeconds * 1000 - passed);
}

void FeedService::checkCooldown() const {
  const qint64 left = cooldownRemainingMs();
  if (left > 0) feedRefuse(u"Wait %1s before posting again."_s.arg(left / 1000));
}

// ---- posts ----

kit::Task<FeedWrite> FeedService::createPost(FeedPostDraft d) {
  const QString uid = feedUidOr(u"Sign in again to post."_s);
  // Prices are in kobo, 100 to the naira, so the limit of 500000000 is the 5000000 naira named in
  // the message. Zero means that the post sells nothing.
  if (d.priceKobo < 0 || d.priceKobo > maxPriceKobo) feedRefuse(u"A price is limited to 5000000 naira."_s);
  if (d.priceKobo >= 1 && d.businessId.isEmpty()) feedRefuse(u"Only a verified business can sell from a post."_s);
  const QString text = d.text.trimmed();
  if (text.isEmpty() && d.imageUrls.isEmpty() && d.videoId.isEmpty())
    feedRefuse(u"Write something or add a picture first."_s);
  feedCheckWords(text, !d.businessId.isEmpty());
  if (d.imageUrls.size() > 4) feedRefuse(u"Up to 4 pictures per post."_s);
  checkCooldown();

  auto reading = feedUserDoc(uid);
  const kit::Map user = co_await reading;
  const cloud::DocumentReference ref = feedDb().collection(u"feedPosts"_s).doc();
  kit::Map doc;
  feedPutAuthor(doc, feedAuthorOf(uid, user));
  // The price and menu item are nested under the business, so a personal post cannot carry them,
  // and a menu item is stored only together with a price.
  if (!d.businessId.isEmpty()) {
    doc.insert(u"businessId"_s, d.businessId);
    doc.insert(u"businessName"_s, d.businessName);
    if (d.priceKobo > 0) {
      doc.insert(u"priceKobo"_s, d.priceKobo);
      if (!d.menuItemId.isEmpty()) doc.insert(u"menuItemId"_s, d.menuItemId);
    }
  }
  doc.insert(u"text"_s, text);
  if (!d.imageUrls.isEmpty()) {
    feedPutPictures(doc, d.imageUrls, d.imagePaths, d.imageAspects);
    doc.insert(u"flowKind"_s, u"images"_s);
  }
  if (!d.videoId.isEmpty()) {
    doc.insert(u"videoId"_s, d.videoId);
    doc.insert(u"videoPosterUrl"_s, d.videoPosterUrl);
    doc.insert(u"videoDurationMs"_s, std::max<qint64>(0, d.videoDurationMs));
  }
  doc.insert(u"createdAt"_s, feedNowUtc());
  feedPutZeroCounters(doc);
  doc.insert(u"active"_s, true);
  FeedWrite write = FeedWrite::of(ref.set(doc));
  // The cooldown starts when the write is handed over, not when the store confirms it, so a second
  // post is held back while the first is still on its way.
  lastPostAt = kit::Clock::now();
  co_return write;
}

// Blank parts are dropped before anything is counted. A thread with one part left becomes an
// ordinary post through createPost, which makes its own checks and stores no thread fields.
kit::Task<FeedWrite> FeedService::createThread(QStringList parts, QStringList imageUrls, QStringList imagePaths,
                                               QList<double> imageAspects) {
  QStringList kept;
  for (const QString &p : parts)
    if (!p.trimmed().isEmpty()) kept << p.trimmed();
  if (kept.isEmpty()) feedRefuse(u"Write something first."_s);
  if (kept.size() == 1) {
    FeedPostDraft single;
    single.text = kept[0];
    single.imageUrls = imageUrls;
    single.imagePaths = imagePaths;
    single.imageAspects = imageAspects;
    auto posting = createPost(single);
    FeedWrite write = co_await posting;
    co_return write;
  }
  if (kept.size() > threadPartLimit) feedRefuse(u"A thread runs to 25 posts at most."_s);
  for (int i = 0; i < kept.size(); ++i)
    if (wordCount(kept[i]) > wordLimit) feedRefuse(u"Post %1 is over 1000 words."_s.arg(i + 1));
  const QString uid = feedUidOr(u"Sign in again to post."_s);
  checkCooldown();

  auto reading = feedUserDoc(uid);
  const kit::Map user = co_await reading;
  const FeedAuthor author = feedAuthorOf(uid, user);
  // Parts carry UTC times like every other post, each a millisecond before the one in front of it, so
  // newest first they still read in thread order.
  const QDateTime start = kit::Clock::nowUtc();
  const cloud::CollectionReference posts = feedDb().collection(u"feedPosts"_s);
  // The first part's id is made locally before any write, because it also serves as the threadId
  // of every part, the first included.
  const cloud::DocumentReference first = posts.doc();
  const qint64 n = kept.size();
  // Pictures belong to the first part alone. threadCount is the number of parts kept, so it is the
  // same in each of them.
  auto partDoc = [&](int i) {
    kit::Map doc;
    feedPutAuthor(doc, author);
    doc.insert(u"text"_s, kept[i]);
    if (i == 0 && !imageUrls.isEmpty()) feedPutPictures(doc, imageUrls, imagePaths, imageAspects);
    doc.insert(u"createdAt"_s, kit::isoUtc(start.addMSecs(-i)));
    feedPutZeroCounters(doc);
    doc.insert(u"threadIndex"_s, qint64(i));
    doc.insert(u"threadCount"_s, n);
    doc.insert(u"active"_s, true);
    doc.insert(u"threadId"_s, first.id());
    return doc;
  };
  // The first part is a write of its own and the others go in one batch, which succeeds or fails
  // as a whole. feedBoth joins the two, so the caller gets a single outcome.
  FeedWrite head = FeedWrite::of(first.set(partDoc(0)));
  cloud::WriteBatch batch = feedDb().batch();
  for (int i = 1; i < n; ++i) batch.set(posts.doc(), partDoc(i));
  FeedWrite rest = FeedWrite::of(batch.commit());
  lastPostAt = kit::Clock::now();
  co_return FeedWrite::of(feedBoth(head, rest));
}

// Stores either a plain repost or, when the quote has text, a quote post. Both copy the text and
// pictures of the given post and name its source.
kit::Task<FeedWrite> FeedService::repost(FeedPost post, QString quote) {
  const QString uid = feedUidOr(u"Sign in again to repost."_s);
  const QString q = quote.trimmed();
  if (wordCount(q) > wordLimit) feedRefuse(u"A quote is limited to 1000 words."_s);
  auto reading = feedUserDoc(uid);
  const kit::Map user = co_await reading;

  QString sourceId = post.id, sourceAuthorId = post.authorId, sourceAuthorName = post.displayName(),
          sourceBusinessId = post.businessId;
  // A repost of a repost points at the original: if B reposted A's post and C now reposts B's, C's
  // document names A's post and A as its author.
  if (!post.repostOfPostId.isEmpty()) {
    sourceId = post.repostOfPostId;
    sourceAuthorId = post.repostOfAuthorId;
    sourceAuthorName = post.repostOfAuthorName;
    sourceBusinessId = post.repostOfBusinessId;
  }
  const cloud::CollectionReference posts = feedDb().collection(u"feedPosts"_s);
  const bool plain = q.isEmpty();
  // A plain repost has an id made from the user and the source, so a user has at most one per
  // post. Quotes get a fresh id each time, so the same post can be quoted more than once.
  const cloud::DocumentReference ref = plain ? posts.doc(u"rp_"_s + uid + u"_"_s + sourceId) : posts.doc();
  // The check is a courtesy with a limit of 2 s. If it fails or times out, the repost goes ahead,
  // and because of the fixed id it can only replace the earlier one, not add a second.
  if (plain) {
    bool active = false;
    try {
      auto existing = kit::withTimeout(ref.get(), 2s);
      const cloud::DocumentSnapshot snap = co_await existing;
      const kit::Value &a = snap.data().value(u"active"_s);
      active = snap.exists() && a.isBool() && a.asBool();
    } catch (...) {
    }
    // Thrown outside the try block, since the catch-all above would swallow it.
    if (active) throw AlreadyRepostedException();
  }
  kit::Map doc;
  feedPutAuthor(doc, feedAuthorOf(uid, user));
  doc.insert(u"text"_s, post.text);
  if (post.hasImages()) feedPutPictures(doc, post.imageUrls, post.imagePaths, post.imageAspects);
  doc.insert(u"createdAt"_s, feedNowUtc());
  feedPutZeroCounters(doc);
  doc.insert(u"repostOfPostId"_s, sourceId);
  doc.insert(u"repostOfAuthorId"_s, sourceAuthorId);
  doc.insert(u"repostOfAuthorName"_s, sourceAuthorName);
  // Cards tell a verified business's original by this id, never by its name.
  if (!sourceBusinessId.isEmpty()) doc.insert(u"repostOfBusinessId"_s, sourceBusinessId);
  if (!plain) doc.insert(u"quote"_s, q);
  doc.insert(u"active"_s, true);
  // A full set, not a merge, so reposting after a deletion replaces the inactive document along
  // with its deletion fields.
  co_return FeedWrite::of(ref.set(doc));
}

// Changes the text and the edit time and nothing else. The text may be emptied only if a picture
// or video remains, and the word limit follows the kind of post being edited.
kit::Task<void> FeedService::editPost(FeedPost post, QString text) {
  const QString uid = feedUidOr(u"Sign in again to edit this post."_s);
  if (post.authorId != uid) feedRefuse(u"Only the author can edit a post."_s);
  if (!post.repostOfPostId.isEmpty()) feedRefuse(u"A repost cannot be edited."_s);
  const QString t = text.trimmed();
  if (t.isEmpty() && !post.hasImages() && !post.hasVideo()) feedRefuse(u"Write something first."_s);
  feedCheckWords(t, post.isBusinessPost());
  auto updating = feedDb().collection(u"feedPosts"_s).doc(post.id).update({{u"text"_s, t}, {u"editedAt"_s, feedNowUtc()}});
  co_await updating;
}

// Hides a post by marking it inactive; the document and its other fields stay in the store. The
// post is read first, because the author and thread fields must come from the store and not from
// the caller.
kit::Task<void> FeedService::deletePost(QString postId) {
  const QString uid = feedUidOr(u"Sign in again to delete this post."_s);
  const cloud::CollectionReference posts = feedDb().collection(u"feedPosts"_s);
  auto reading = posts.doc(postId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!snap.exists()) feedRefuse(u"This post is no longer available."_s);
  const kit::Map data = snap.data();
  if (data.value(u"authorId"_s).asString() != uid) feedRefuse(u"Only the author can delete a post."_s);
  const kit::Map change{{u"active"_s, false}, {u"deletedAt"_s, feedNowUtc()}, {u"deletedBy"_s, uid}};
  cloud::WriteBatch batch = feedDb().batch();
  const qint64 count = data.value(u"threadCount"_s).isNumber() ? data.value(u"threadCount"_s).asInt() : 1;
  // Only the first part of a thread has its own id as threadId. Deleting it takes all the author's
  // active parts along, while deleting a later part hides that part alone.
  if (data.value(u"threadId"_s).asString() == postId && count > 1) {
    auto parts = posts.whereEqualTo(u"threadId"_s, postId)
                     .whereEqualTo(u"active"_s, true)
                     .whereEqualTo(u"authorId"_s, uid)
                     .orderBy(u"threadIndex"_s)
                     .get();
    const cloud::QuerySnapshot found = co_await parts;
    for (const cloud::DocumentSnapshot &part : found.docs()) batch.set(part.reference(), change, cloud::SetOptions::mergeAll());
  } else {
    batch.set(posts.doc(postId), change, cloud::SetOptions::mergeAll());
  }
  // All parts are committed in one batch, so a thread is not left half deleted.
  auto committing = batch.commit();
  co_await committing;
}

// ---- replies ----

kit::Task<FeedWrite> FeedService::addComment(QString postId, QString text, QString replyToAuthorName,
                                             QString replyToCommentId) {
  const QString uid = feedUidOr(u"Sign in again to comment."_s);
  const QString t = text.trimmed();
  // An empty reply is not an error: nothing is stored, and the caller gets a write that has
  // already succeeded.
  if (t.isEmpty()) co_return FeedWrite::completed();
  auto reading = feedUserDoc(uid);
  const kit::Map user = co_await reading;
  const cloud::DocumentReference ref = feedDb().collection(u"feedPosts"_s).doc(postId).collection(u"comments"_s).doc();
  kit::Map doc;
  // Replies leave out the verified mark that posts carry.
  feedPutAuthor(doc, feedAuthorOf(uid, user), false);
  doc.insert(u"text"_s, t);
  doc.insert(u"createdAt"_s, feedNowUtc());
  // The name of the person answered is stored only together with the id of their reply; without an
  // id, this is a direct reply to the post.
  if (!replyToCommentId.isEmpty()) {
    doc.insert(u"replyToCommentId"_s, replyToCommentId);
    doc.insert(u"replyToAuthorName"_s, replyToAuthorName);
  }
  // The post's count, latest reply and recent replies follow from the stored replies on the backend.
  co_return FeedWrite::of(ref.set(doc));
}

kit::Task<void> FeedService::deleteComment(QString postId, QString commentId) {
  const QString uid = feedUidOr(u"Sign in again to delete this comment."_s);
  const cloud::DocumentReference ref =
      feedDb().collection(u"feedPosts"_s).doc(postId).collection(u"comments"_s).doc(commentId);
  auto reading = ref.get();
  const cloud::DocumentSnapshot snap = co_await reading;
  // A reply that is already gone counts as deleted, so calling this twice does no harm.
  if (!snap.exists()) co_return;
  // The reply's author, or the author of the post it answers, may take it away.
  if (snap.data().value(u"authorId"_s).asString() != uid) {
    auto readingPost = feedDb().collection(u"feedPosts"_s).doc(postId).get();
    const cloud::DocumentSnapshot post = co_await readingPost;
    if (post.data().value(u"authorId"_s).asString() != uid) feedRefuse(u"Only the author can delete a reply."_s);
  }
  // Unlike a post, a reply is removed from the store outright and not just marked inactive.
  auto removing = ref.remove();
  co_await removing;
}
