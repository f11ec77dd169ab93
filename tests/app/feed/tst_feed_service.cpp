/*
 * Drives the feed service, its record types and the store's access rules through an in-process
 * test app. Tests that touch the store build an AppTestbed of their own, sign someone in, act
 * through FeedService, then read the result back through the admin client. Creating a post,
 * thread, reply or repost takes two waits: the first yields a FeedWrite or a refusal, the second
 * waits on its done(). Counters are polled with TRY_COMPARE, because they change some time after
 * the write that causes them. Rules are tested by writing documents directly through a signed-in
 * client, going round the service.
 */
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/feed/feed_service.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/local_cloud.h"
#include "kit/clock.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// The sentence a refused operation throws, or "ok".
template <class T>
QString feedRefusalOf(kit::Task<T> task) {
  // Catches kit::UserError alone, so an error of another kind escapes and fails the test instead
  // of passing for a refusal. For tasks that yield a FeedWrite, "ok" means only that the write was
  // accepted; its done() is not awaited here.
  try {
    kit::test::await(std::move(task));
  } catch (const kit::UserError &e) {
    return e.sentence();
  }
  return u"ok"_s;
}

// The store's error code of a client write, or "ok".
QString feedCodeOf(kit::Task<void> task) {
  // The counterpart of feedRefusalOf for raw store writes: the task is the write itself, so "ok"
  // means that it completed.
  try {
    kit::test::await(std::move(task));
  } catch (const cloud::FirestoreError &e) {
    return e.code();
  }
  return u"ok"_s;
}

// Gives n one-letter words separated by single spaces, so words(1001) is one word over the post
// limit while staying only 2001 characters long.
QString words(int n) {
  QStringList w;
  for (int i = 0; i < n; ++i) w << u"w"_s;
  return w.join(u' ');
}

// Signs in as the named person, whose user document carries their display name.
QString feedSignIn(AppTestbed &bed, const QString &name) {
  // The account comes first because its uid names the user document. Merging leaves other fields
  // of that document alone. The name must not be empty, since its first letter is raised: "ada" is
  // shown as "Ada".
  const QString uid = bed.ensureAccount(name);
  QString shown = name;
  shown[0] = shown[0].toUpper();
  kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{u"displayName"_s, shown}}, cloud::SetOptions::mergeAll()));
  return bed.signInAs(name);
}

// Reads once, without waiting for a value to settle. For counters that change after a write, wrap
// the call in TRY_COMPARE.
kit::Map stored(AppTestbed &bed, const QString &path) {
  const cloud::DocumentSnapshot snap = kit::test::await(bed.admin().doc(path).get());
  return snap.data();
}

FeedPost postAt(AppTestbed &bed, const QString &id) { return FeedPost::fromData(id, stored(bed, u"feedPosts/"_s + id)); }

// A failed commit is thrown out of here rather than turned into a string, so it fails the calling
// test.
QString written(FeedWrite write) {
  kit::test::await(write.done());
  return u"ok"_s;
}

// A post by the signed-in user, committed; its id.
QString postNow(AppTestbed &bed, FeedService &feed, const QString &text) {
  // The service's result is not used for the id. After the commit, the whole collection is scanned
  // for a post whose stored text equals the trimmed input. Texts must therefore be unique within a
  // test: with duplicates the last match wins, and with no match the id is empty.
  FeedPostDraft d;
  d.text = text;
  FeedWrite w = kit::test::await(feed.createPost(d));
  kit::test::await(w.done());
  QString id;
  const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"feedPosts"_s).get());
  for (const cloud::DocumentSnapshot &doc : all.docs())
    if (doc.data().value(u"text"_s).asString() == text.trimmed()) id = doc.id();
  return id;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for its namesake. No state is kept in the class, so tests can be added or reordered freely.
class FeedServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void recordReading() {
    // A document with no fields must still read as a usable post; the thread count falls back to
    // 1, not 0.
    const FeedPost empty = FeedPost::fromData(u"p"_s, {});
    QCOMPARE(empty.threadCount, 1);
    QVERIFY(!empty.isRepost() && !empty.isThreadRoot() && !empty.isForSale() && !empty.linkPreview);

    // One bad entry discards the whole list, not just itself: {1.5, 0.05} gives 0 aspects rather
    // than 1. This keeps the remaining ratios from lining up with the wrong pictures.
    auto aspects = [](kit::List l) { return FeedPost::fromData(u"p"_s, {{u"imageAspects"_s, l}}).imageAspects.size(); };
    QCOMPARE(aspects({1.5, 0.05}), 0);
    QCOMPARE(aspects({1.5, 19.99}), 2);
    QCOMPARE(aspects({1.5, u"x"_s}), 0);

    // A quote of blanks counts as no quote, so this is a plain repost and its engagement goes to
    // the source, "src". A repost with real words collects engagement under its own id, "q". It is
    // also not for sale, even though it carries both a business and a price.
    const FeedPost plain = FeedPost::fromData(u"r"_s, {{u"repostOfPostId"_s, u"src"_s}, {u"quote"_s, u"  "_s}});
    QVERIFY(plain.isPlainRepost());
    QCOMPARE(plain.engagementId(), u"src"_s);
    const FeedPost quote =
        FeedPost::fromData(u"q"_s, {{u"repostOfPostId"_s, u"src"_s}, {u"quote"_s, u"yes"_s}, {u"businessId"_s, u"b"_s},
                                    {u"priceKobo"_s, qint64(5)}});
    QVERIFY(quote.isQuote() && !quote.isForSale());
    QCOMPARE(quote.engagementId(), u"q"_s);
    // Pointing at itself is not enough to make a post a thread root; with a count of 1 there is no
    // thread.
    QVERIFY(!FeedPost::fromData(u"t"_s, {{u"threadId"_s, u"t"_s}, {u"threadCount"_s, qint64(1)}}).isThreadRoot());
    // Fractions are cut off, not rounded: 2.9 reads as 2.
    QCOMPARE(FeedPost::fromData(u"p"_s, {{u"likeCount"_s, 2.9}}).likeCount, 2);

    // Only c1 survives: the second entry has no id and the third has empty text.
    const kit::List replies{kit::Map{{u"commentId"_s, u"c1"_s}, {u"text"_s, u"hi"_s}},
                            kit::Map{{u"text"_s, u"no id"_s}}, kit::Map{{u"commentId"_s, u"c3"_s}, {u"text"_s, u""_s}}};
    QCOMPARE(FeedComment::listFromEmbedded(replies).size(), 1);
    QVERIFY(!FeedReplyPreview::fromMap(kit::Map{{u"text"_s, u""_s}}));
    QVERIFY(FeedLinkPreview::fromData(kit::Map{{u"url"_s, u"https://x"_s}, {u"description"_s, u"d"_s}}));
    QVERIFY(!FeedLinkPreview::fromData(kit::Map{{u"title"_s, u"t"_s}}));

    FeedComment c;
    // The limit of 300 includes the dots: 301 characters become 297 plus "...", while exactly 300
    // are kept whole.
    c.text = QString(301, u'a');
    QCOMPARE(c.toEmbeddedMap().value(u"text"_s).asString(), QString(297, u'a') + u"..."_s);
    c.text = QString(300, u'a');
    QCOMPARE(c.toEmbeddedMap().value(u"text"_s).asString(), c.text);
  }

  void createPostChecks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("refusal");
    // 100 kobo make a naira, so 500,000,000 kobo is exactly the 5,000,000 naira limit. The price
    // passes, and the draft is then stopped by the next condition, as Ada has no verified
    // business. One kobo more gets the price refusal instead, which also shows that the price is
    // checked before the business.
    QTest::newRow("top price passes the price check") << "x" << qint64(500'000'000) << 0
                                                      << "Only a verified business can sell from a post.";
    QTest::newRow("price over the top") << "x" << qint64(500'000'001) << 0 << "A price is limited to 5000000 naira.";
    QTest::newRow("empty") << "   " << qint64(0) << 0 << "Write something or add a picture first.";
    QTest::newRow("1001 words") << words(1001) << qint64(0) << 0 << "A post is limited to 1000 words.";
    QTest::newRow("five pictures") << "x" << qint64(0) << 5 << "Up to 4 pictures per post.";
  }
  void createPostChecks() {
    QFETCH(QString, text);
    QFETCH(qint64, price);
    QFETCH(int, pictures);
    QFETCH(QString, refusal);
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    FeedPostDraft d;
    d.text = text;
    d.priceKobo = price;
    // The addresses only need to be counted, so nothing has to exist behind them.
    for (int i = 0; i < pictures; ++i) d.imageUrls << u"https://x/%1"_s.arg(i);
    QCOMPARE(feedRefusalOf(feed.createPost(d)), refusal);
  }

  void postsWithCooldownAndPictures() {
    AppTestbed bed(true);
    feedSignIn(bed, u"ada"_s);
    FeedService feed;
    QVERIFY(!postNow(bed, feed, words(1000)).isEmpty());
    // 12.7 seconds after the first post the refusal names 17 seconds. Advancing another 17.3 makes
    // 30 in total, and the next post goes through. That also shows the refused attempt did not
    // restart the wait.
    bed.clock()->advance(12'700);
    FeedPostDraft again;
    again.text = u"x"_s;
    QCOMPARE(feedRefusalOf(feed.createPost(again)), u"Wait 17s before posting again."_s);
    bed.clock()->advance(17'300);
    FeedPostDraft picture;
    // Blank text is accepted here because there is a picture, and it is stored as an empty string
    // rather than three spaces.
    picture.text = u"   "_s;
    picture.imageUrls = {u"https://x/a.jpg"_s};
    picture.imageAspects = {1.5};
    FeedWrite w = kit::test::await(feed.createPost(picture));
    QCOMPARE(written(w), u"ok"_s);
    // Filtering on flowKind leaves out the earlier text post, hence a single result.
    const cloud::QuerySnapshot all =
        kit::test::await(bed.admin().collection(u"feedPosts"_s).whereEqualTo(u"flowKind"_s, u"images"_s).get());
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.docs()[0].data().value(u"text"_s).asString(), QString());
    QCOMPARE(all.docs()[0].data().value(u"authorName"_s).asString(), u"Ada"_s);
  }

  // A profile not yet given a name signs posts with the account's name, never the stand-in; a name that
  // is neither is refused.
  void aPostIsSignedWithTheAuthorsName() {
    AppTestbed bed(true);
    const QString uid = bed.ensureAccount(u"cy"_s);
    // The name is set on the account only. The user document below gets an email and no
    // displayName, which forces the service to fall back to the account.
    cloud::local::ProfileUpdate named;
    named.displayName = u"Cy Obi"_s;
    bed.cloud().accounts().updateProfile(uid, named);
    kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{u"email"_s, u"cy@mail.com"_s}}));
    bed.signInAs(u"cy"_s);
    FeedService feed;
    const QString id = postNow(bed, feed, u"Fresh bread today"_s);
    QVERIFY(!id.isEmpty());
    QCOMPARE(postAt(bed, id).authorName, u"Cy Obi"_s);
    // Apart from the name, these fields match the plain post that rulesKeepAuthorsHonest expects
    // to be accepted, and the author is Cy's own uid. The refusal is therefore down to "Bola"
    // alone.
    const kit::Map forged{{u"authorId"_s, uid}, {u"authorName"_s, u"Bola"_s}, {u"authorPhotoUrl"_s, u""_s}, {u"text"_s, u"x"_s},
                          {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}, {u"active"_s, true}, {u"likeCount"_s, qint64(0)}};
    QCOMPARE(feedCodeOf(bed.firestore().collection(u"feedPosts"_s).doc(u"forged"_s).set(forged)), u"permission-denied"_s);
  }

  void threads() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    QCOMPARE(feedRefusalOf(feed.createThread(QStringList(26, u"x"_s))), u"A thread runs to 25 posts at most."_s);
    // Blank parts are dropped before numbering: the long text is fourth in the list but is
    // reported as post 3.
    QCOMPARE(feedRefusalOf(feed.createThread({u"a"_s, u" "_s, u"b"_s, words(1001)})), u"Post 3 is over 1000 words."_s);
    // The blank middle part disappears, leaving a thread of two. The picture goes to the first
    // part only.
    FeedWrite w = kit::test::await(feed.createThread({u"one"_s, u"  "_s, u"two"_s}, {u"https://x/a.jpg"_s}));
    kit::test::await(w.done());
    // The indexes below depend on this order placing "one" at 0 and "two" at 1.
    const cloud::QuerySnapshot parts =
        kit::test::await(bed.admin().collection(u"feedPosts"_s).orderBy(u"createdAt"_s, true).get());
    QCOMPARE(parts.size(), 2);
    const FeedPost first = FeedPost::fromData(parts.docs()[0].id(), parts.docs()[0].data());
    const FeedPost second = FeedPost::fromData(parts.docs()[1].id(), parts.docs()[1].data());
    QCOMPARE(first.text, u"one"_s);
    QVERIFY(first.isThreadRoot());
    QCOMPARE(second.threadId, first.id);
    QCOMPARE(second.threadCount, 2);
    // UTC like every other post, so they sort among single posts.
    QVERIFY(first.createdAt.endsWith(u'Z') && second.createdAt.endsWith(u'Z'));
    QVERIFY(second.imageUrls.isEmpty() && first.hasImages());
    // A single post with a picture is stored with flowKind "images"; a thread part with a picture
    // has no such field.
    QVERIFY(!parts.docs()[0].data().contains(u"flowKind"_s));

    // Deleting the first part takes the thread down; only its author may.
    bed.signInAs(u"bola"_s);
    // The temporary service lives until the end of the full expression. Since feedRefusalOf awaits
    // the task inside that expression, the service outlives the work it started.
    QCOMPARE(feedRefusalOf(FeedService().deletePost(first.id)), u"Only the author can delete a post."_s);
    bed.signInAs(u"ada"_s);
    QCOMPARE(feedRefusalOf(FeedService().deletePost(first.id)), u"ok"_s);
    // Only the first part was deleted, yet the second must read as inactive too.
    QCOMPARE(stored(bed, u"feedPosts/"_s + second.id).value(u"active"_s).asBool(), false);
    QVERIFY(!kit::test::await(FeedService().watchPost(first.id).first()));
  }

  void oneBlankPartMakesASinglePost() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    // With the blank part gone a single text remains, so it is stored without a threadId. The
    // inner await gives the FeedWrite, the outer one its commit.
    kit::test::await(kit::test::await(feed.createThread({u"solo"_s, u" "_s})).done());
    const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"feedPosts"_s).get());
    QCOMPARE(all.size(), 1);
    QVERIFY(!all.docs()[0].data().contains(u"threadId"_s));
  }

  void twoPeopleLikingAtOnceCountExactly() {
    AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    FeedService feed;
    const QString id = postNow(bed, feed, u"like me"_s);
    // Bola and Cyd write their likes straight into the store at once, as two devices would.
    for (const QString &who : {u"bola"_s, u"cyd"_s}) {
      CloudClient &c = bed.client(who);
      // A like is a pair of documents, one under the post and one under the person, committed
      // together. Neither touches likeCount, so the counter has to follow from the likes
      // themselves.
      cloud::WriteBatch b = c.firestore().batch();
      const kit::Map at{{u"createdAt"_s, u"t"_s}};
      b.set(c.firestore().doc(u"feedPosts/%1/likes/%2"_s.arg(id, c.uid())), at);
      b.set(c.firestore().doc(u"users/%1/feedLikes/%2"_s.arg(c.uid(), id)), at);
      // Detached rather than awaited, so that both commits are still under way when Ada's like
      // starts below.
      kit::detach(b.commit(), u"test"_s);
    }
    kit::test::await(feed.setLiked(id, true));
    // Bola, Cyd and Ada make 3; Ada's withdrawal leaves 2. A counter that lost one of the
    // overlapping updates would stay below that.
    TRY_COMPARE(postAt(bed, id).likeCount, 3);
    kit::test::await(feed.setLiked(id, false));
    TRY_COMPARE(postAt(bed, id).likeCount, 2);
    QCOMPARE(kit::test::await(feed.watchMyLikedPostIds().first()), QSet<QString>{});
    // Nobody moves a counter by hand.
    CloudClient &bola = bed.client(u"bola"_s);
    QCOMPARE(feedCodeOf(bola.firestore().doc(u"feedPosts/"_s + id).update({{u"likeCount"_s, qint64(99)}})),
             u"permission-denied"_s);
    // The like's document id is Ada's uid, so Bola would be liking in her name.
    QCOMPARE(feedCodeOf(bola.firestore().doc(u"feedPosts/%1/likes/%2"_s.arg(id, ada)).set({{u"createdAt"_s, u"t"_s}})),
             u"permission-denied"_s);
  }

  void repliesAreKeptFromTheStoredOnes() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    const QString id = postNow(bed, feed, u"talk"_s);
    // Replies 1 to 6 end in a space, which is trimmed away before storing. The seventh is 8 + 250
    // = 258 characters long, enough to be shortened in the preview.
    for (int i = 1; i <= 7; ++i)
      kit::test::await(kit::test::await(feed.addComment(id, u"reply %1 "_s.arg(i) + QString(i == 7 ? 250 : 0, u'x'))).done());
    TRY_COMPARE(postAt(bed, id).commentCount, 7);
    FeedPost post = postAt(bed, id);
    // The post keeps the newest six of the seven replies, oldest first, so the list starts at
    // reply 2. The long one is cut to 200 characters plus "...", which gives 203.
    QCOMPARE(post.recentReplies.size(), 6);
    QCOMPARE(post.recentReplies.first().text, u"reply 2"_s);
    QVERIFY(post.recentReplies.last().text.startsWith(u"reply 7"_s));
    QCOMPARE(post.latestReply->text.size(), 203);
    QVERIFY(post.latestReply->text.endsWith(u"..."_s));

    const QString newest = post.recentReplies.last().commentId;
    // Bola's reply on Ada's post: Cyd may not take it away, Ada (the post's author) may.
    bed.signInAs(u"bola"_s);
    // Added straight to the collection instead of through addComment, so the post's count and
    // previews can follow only from the stored reply.
    const QString bolas = kit::test::await(
        bed.firestore().collection(u"feedPosts/%1/comments"_s.arg(id)).add(
            {{u"authorId"_s, bed.uidOf(u"bola"_s)}, {u"authorName"_s, u"Talvik user"_s}, {u"text"_s, u"from bola"_s},
             {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}})).id();
    bed.signInAs(u"cyd"_s);
    QCOMPARE(feedRefusalOf(FeedService().deleteComment(id, bolas)), u"Only the author can delete a reply."_s);
    QCOMPARE(feedRefusalOf(FeedService().deleteComment(id, newest)), u"Only the author can delete a reply."_s);
    bed.signInAs(u"ada"_s);
    // Eight replies less Bola's and reply 7 leave six. Reply 1, which had been pushed out of the
    // preview list, must come back, so the list has to be refilled from the stored replies and not
    // merely shortened.
    kit::test::await(FeedService().deleteComment(id, bolas));
    kit::test::await(FeedService().deleteComment(id, newest));
    // Waiting for the count comes first; the single read after it supplies the previews checked
    // below.
    TRY_COMPARE(postAt(bed, id).commentCount, 6);
    post = postAt(bed, id);
    QCOMPARE(post.latestReply->text, u"reply 6"_s);
    QCOMPARE(post.recentReplies.first().text, u"reply 1"_s);

    // A reply's likes are counted onto the reply alone.
    kit::test::await(feed.setCommentLiked(id, post.recentReplies.last().commentId, true));
    TRY_COMPARE(stored(bed, u"feedPosts/%1/comments/%2"_s.arg(id, post.recentReplies.last().commentId))
                    .value(u"likeCount"_s)
                    .asInt(),
                1);
    QCOMPARE(kit::test::await(feed.watchMyLikedCommentIds(id).first()).size(), 1);
  }

  void repostsPointAtTheFirstPost() {
    AppTestbed bed;
    // Ada needs a user document with a display name here, because the repost is later expected to
    // name "Ada" as the source's author.
    feedSignIn(bed, u"ada"_s);
    FeedService adaFeed;
    const QString id = postNow(bed, adaFeed, u"original"_s);
    bed.signInAs(u"bola"_s);
    FeedService feed;
    kit::test::await(kit::test::await(feed.repost(postAt(bed, id), u"my take"_s)).done());
    const cloud::QuerySnapshot quotes =
        kit::test::await(bed.admin().collection(u"feedPosts"_s).whereEqualTo(u"quote"_s, u"my take"_s).get());
    const FeedPost quote = FeedPost::fromData(quotes.docs()[0].id(), quotes.docs()[0].data());
    // Reposting the quote reposts the original.
    kit::test::await(kit::test::await(feed.repost(quote)).done());
    // A plain repost's id is built from the reposter's uid and the source's id, so a person has
    // one slot per source post. That the source's id appears here, not the quote's, shows the
    // quote was followed back to the original.
    const FeedPost plain = postAt(bed, u"rp_%1_%2"_s.arg(bed.uidOf(u"bola"_s), id));
    QCOMPARE(plain.repostOfPostId, id);
    QCOMPARE(plain.repostOfAuthorName, u"Ada"_s);
    // The quote and the plain repost both count towards the original, while the quote's own
    // counter stays at 0.
    TRY_COMPARE(postAt(bed, id).repostCount, 2);
    QCOMPARE(postAt(bed, quote.id).repostCount, 0);
    QCOMPARE(feedRefusalOf(feed.repost(quote)), u"You already reposted this."_s);
    QCOMPARE(feedRefusalOf(feed.editPost(quote, u"new"_s)), u"A repost cannot be edited."_s);
    kit::test::await(feed.deletePost(plain.id));
    TRY_COMPARE(postAt(bed, id).repostCount, 1);
    // Deleting the plain repost must free its slot: the same person can repost again under the
    // same id, and the count returns to 2.
    kit::test::await(kit::test::await(feed.repost(postAt(bed, id))).done());
    TRY_COMPARE(postAt(bed, id).repostCount, 2);
  }

  void repostsCarryTheSourceBusinessById() {
    AppTestbed bed;
    // Seeded with a business and no authorName, so the name shown on a repost can come only from
    // businessName.
    kit::test::await(bed.admin().doc(u"feedPosts/biz"_s).set({{u"authorId"_s, u"owner"_s}, {u"businessId"_s, u"shop"_s},
                                                              {u"businessName"_s, u"Mama Bakery"_s}, {u"text"_s, u"Bread"_s},
                                                              {u"active"_s, true}, {u"repostCount"_s, qint64(0)}}));
    feedSignIn(bed, u"bola"_s);
    FeedService feed;
    kit::test::await(kit::test::await(feed.repost(postAt(bed, u"biz"_s), u"so good"_s)).done());
    const cloud::QuerySnapshot quotes =
        kit::test::await(bed.admin().collection(u"feedPosts"_s).whereEqualTo(u"quote"_s, u"so good"_s).get());
    const FeedPost quote = FeedPost::fromData(quotes.docs()[0].id(), quotes.docs()[0].data());
    QCOMPARE(quote.repostOfBusinessId, u"shop"_s);
    QCOMPARE(quote.repostOfAuthorName, u"Mama Bakery"_s);
    // A repost of the quote points at the business's post, with its business.
    kit::test::await(kit::test::await(feed.repost(quote)).done());
    QCOMPARE(postAt(bed, u"rp_%1_biz"_s.arg(bed.uidOf(u"bola"_s))).repostOfBusinessId, u"shop"_s);
  }

  void rulesKeepAuthorsHonest_data() {
    QTest::addColumn<kit::Map>("post");
    QTest::addColumn<QString>("code");
    // The author is left out because the uid is not known until the test signs in; the test fills
    // it in. Each refused row changes or adds as little as possible, so that the refusal can be
    // traced to that field.
    const kit::Map base{{u"text"_s, u"x"_s}, {u"authorName"_s, u"Talvik user"_s}, {u"authorPhotoUrl"_s, u""_s},
                        {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}, {u"active"_s, true}, {u"likeCount"_s, qint64(0)}};
    // Works on a copy, so rows do not affect each other. Extras replace base fields of the same
    // key, which the row with likeCount 5 relies on.
    auto with = [&](std::initializer_list<std::pair<QString, kit::Value>> extra) {
      kit::Map m = base;
      for (const auto &[k, v] : extra) m.insert(k, v);
      return m;
    };
    QTest::newRow("plain post") << base << "ok";
    QTest::newRow("someone else as author") << with({{u"authorId"_s, u"other"_s}}) << "permission-denied";
    QTest::newRow("the assistant as author") << with({{u"authorId"_s, u"kesu"_s}}) << "permission-denied";
    QTest::newRow("counter starts above zero") << with({{u"likeCount"_s, qint64(5)}}) << "permission-denied";
    QTest::newRow("verified without being so") << with({{u"authorVerified"_s, true}}) << "permission-denied";
    QTest::newRow("price without a business") << with({{u"priceKobo"_s, qint64(100)}}) << "permission-denied";
    QTest::newRow("unverified business") << with({{u"businessId"_s, u"pending_biz"_s}}) << "permission-denied";
    QTest::newRow("verified business, not a member") << with({{u"businessId"_s, u"shop"_s}}) << "permission-denied";
    QTest::newRow("member of a verified business")
        << with({{u"businessId"_s, u"shop2"_s}, {u"priceKobo"_s, qint64(250000)}}) << "ok";
    // The source "p" makes the test write to "rp_someone_p", a repost slot that carries someone
    // else's name instead of Ada's uid.
    QTest::newRow("another's repost id") << with({{u"repostOfPostId"_s, u"p"_s}}) << "permission-denied";
    QTest::newRow("repost naming its source's business")
        << with({{u"repostOfPostId"_s, u"src"_s}, {u"repostOfAuthorId"_s, u"owner"_s}, {u"repostOfAuthorName"_s, u"Shop"_s},
                 {u"repostOfBusinessId"_s, u"shop"_s}})
        << "ok";
    // Ada is an active member of shop2, but that does not help: the business named must be the one
    // on the source post, which is "shop".
    QTest::newRow("repost naming another business")
        << with({{u"repostOfPostId"_s, u"src"_s}, {u"repostOfAuthorId"_s, u"owner"_s}, {u"repostOfAuthorName"_s, u"Shop"_s},
                 {u"repostOfBusinessId"_s, u"shop2"_s}})
        << "permission-denied";
  }
  void rulesKeepAuthorsHonest() {
    QFETCH(kit::Map, post);
    QFETCH(QString, code);
    AppTestbed bed;
    const QString uid = bed.signInAs(u"ada"_s);
    kit::test::await(bed.admin().doc(u"businessProfiles/pending_biz"_s).set({{u"status"_s, u"pending"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/shop"_s).set({{u"status"_s, u"verified"_s}}));
    kit::test::await(bed.admin().doc(u"businessProfiles/shop2"_s).set({{u"status"_s, u"verified"_s}}));
    // Ada is put on the roster of shop2 only. Both shops are verified, so the two membership rows
    // differ in outcome purely because of this document.
    kit::test::await(bed.admin().doc(u"businessMembers/shop2/roster/"_s + uid).set({{u"status"_s, u"active"_s}}));
    kit::test::await(bed.admin().doc(u"feedPosts/src"_s).set({{u"authorId"_s, u"owner"_s}, {u"businessId"_s, u"shop"_s},
                                                              {u"businessName"_s, u"Shop"_s}, {u"text"_s, u"x"_s}}));
    // Rows that name an author of their own keep it; overwriting it would turn those refusals into
    // accepted posts.
    if (!post.contains(u"authorId"_s)) post.insert(u"authorId"_s, uid);
    const QString id = post.value(u"repostOfPostId"_s).asString() == u"p"_s ? u"rp_someone_p"_s : u"p1"_s;
    QCOMPARE(feedCodeOf(bed.firestore().doc(u"feedPosts/"_s + id).set(post)), code);
  }

  void reports() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    const QString id = postNow(bed, feed, u"mine"_s);
    FeedPost mine = postAt(bed, id);
    // The reason is picked by position, so reordering the list changes the stored reason and
    // details expected below.
    QCOMPARE(feedRefusalOf(feed.reportPost(mine, FeedReportReason::all()[6])), u"You cannot report your own post."_s);
    bed.signInAs(u"bola"_s);
    // Changed on the local copy only. The preview must then be built from the record handed in,
    // with the business name taking the place of the author's.
    mine.businessId = u"b"_s;
    mine.businessName = u"Mama Bakery"_s;
    kit::test::await(FeedService().reportPost(mine, FeedReportReason::all()[6]));
    const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"reports"_s).get());
    QCOMPARE(all.size(), 1);
    const kit::Map r = all.docs()[0].data();
    QCOMPARE(r.value(u"reason"_s).asString(), u"inappropriate_content"_s);
    QCOMPARE(r.value(u"details"_s).asString(), u"Violence"_s);
    QCOMPARE(r.value(u"messagePreview"_s).asString(), u"Feed post by Mama Bakery: mine"_s);
  }

  void followingMergeWaitsForEveryGroup() {
    kit::StreamController<QList<FeedPost>> a, b;
    auto merged = FeedService::mergeNewest({a.stream(), b.stream()}, 2);
    QList<QList<FeedPost>> got;
    kit::Subscription sub = merged.listen(nullptr, [&](const QList<FeedPost> &l) { got << l; });
    auto post = [](const QString &id, const QString &at) {
      return FeedPost::fromData(id, {{u"createdAt"_s, at}});
    };
    // The first group alone must produce nothing, or followers would briefly see a partial feed.
    a.add({post(u"x"_s, u"2025-01-02"_s), post(u"y"_s, u"2025-01-01"_s)});
    QVERIFY(got.isEmpty());
    // The four entries hold x twice. It is kept once, the order is newest first, and the limit of
    // 2 drops y, leaving z and x. The size is checked right after add, with no waiting, so
    // delivery has to be immediate.
    b.add({post(u"x"_s, u"2025-01-02"_s), post(u"z"_s, u"2025-01-03"_s)});
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].size(), 2);
    QCOMPARE(got[0][0].id, u"z"_s);
    QCOMPARE(got[0][1].id, u"x"_s);
  }

  void threadOfNothingAndBookmarks() {
    AppTestbed bed;
    bed.signInAs(u"ada"_s);
    FeedService feed;
    // An empty thread id must still emit an empty list; a stream that stayed silent would leave
    // first() waiting.
    QCOMPARE(kit::test::await(feed.watchThread({}).first()).size(), 0);
    const QString kept = postNow(bed, feed, u"keep"_s);
    // 23 ids, of which one exists. Bookmarks whose post is missing are left out of the result and
    // do not cause an error.
    QList<QString> ids{kept};
    for (int i = 0; i < 22; ++i) ids << u"gone%1"_s.arg(i);
    kit::test::await(feed.setBookmarked(kept, true));
    QCOMPARE(kit::test::await(feed.watchMyBookmarkedPostIds().first()), QSet<QString>{kept});
    const QList<FeedPost> saved = kit::test::await(feed.loadBookmarkedPosts(ids));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved[0].id, kept);
  }
};

// The Q_OBJECT class is defined in a .cpp file, so its generated meta-object code must be included
// below, after the class definition.
TALVIK_TEST(FeedServiceTest)
#include "tst_feed_service.moc"
