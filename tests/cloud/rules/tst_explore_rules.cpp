// Who may post, edit, count and take down Flow videos, and their views, reactions and comments.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/storage/storage_location.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace explore_rule_tests {

const QString refused = QStringLiteral("permission-denied");
const QString accepted = QStringLiteral("no error");

// The time a client writes as the present moment.
QString now() { return kit::isoUtc(kit::Clock::nowUtc()); }

// A new upload as the app writes it.
kit::Map upload(const QString &owner) {
  const QString path = "explore_media/" + owner + "/1.mp4";
  return {{"ownerId", owner},          {"ownerName", "Ada"},          {"ownerPhotoUrl", ""},
          {"mediaUrl", cloud::storageLocation("talvik-local", path, "t")}, {"mediaPath", path}, {"mediaContentType", "video/mp4"},
          {"mediaSize", 1200},         {"mediaPreviewBase64", ""},    {"filter", "none"},
          {"title", "Hi"},             {"processingStatus", "processing"}, {"createdAt", now()},
          {"viewCount", 0},            {"commentCount", 0},           {"allowRepost", true},
          {"repostCount", 0},          {"active", true}};
}

// `reposter`'s (Bola's) repost of `owner`'s (Ada's) video "v", as a client writes it: the source's file,
// ready, not repostable, under his name with her credit.
kit::Map repostOf(const QString &reposter, const QString &owner) {
  kit::Map repost = upload(reposter);
  repost.insert("ownerName", "Bola");
  repost.insert("repostOfOwnerName", "Ada");
  for (const char *key : {"mediaPath", "mediaUrl"}) repost.insert(key, upload(owner).value(key));
  repost.insert("processingStatus", "ready");
  repost.insert("allowRepost", false);
  repost.insert("repostOfVideoId", "v");
  repost.insert("repostOfOwnerId", owner);
  return repost;
}

kit::Task<void> readAll(cloud::Firestore &db, QString path) {
  auto reading = db.collection(path).get();
  co_await reading;
}

struct Flow {
  Flow() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
  }
  cloud::Firestore &adaDb() { return bed.firestore(); }
  cloud::Firestore &bolaDb() { return bed.client("bola").firestore(); }
  QString attempt(kit::Task<void> t) {
    return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
  }
  // Ada's video "v", as stored.
  void adasVideo() { await(bed.admin().doc("exploreVideos/v").set(upload(ada))); }
  CloudTestbed bed;
  QString ada, bola;
};

}  // namespace explore_rule_tests


class ExploreRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void anAuthorPostsOnlyTheirOwnPlainVideos() {
    using namespace explore_rule_tests;
    Flow g;
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/a1").set(upload(g.ada))), accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/a2").set(upload(g.ada))), refused);  // as someone else
    // The backend's fields and counters that do not start at zero.
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"hlsUrl", "https://m/v.m3u8"}, {"viewCount", 5}, {"repostCount", 1},
             {"reactionCounts", kit::Map{{"love", 9}}}, {"processingStatus", "ready"}, {"active", false},
             {"deletedBy", "x"}, {"businessId", "noSuchBusiness"}}) {
      kit::Map doc = upload(g.ada);
      doc.insert(QString::fromLatin1(key), value);
      QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/bad").set(doc)), refused);
    }
    QCOMPARE(g.attempt(readAll(g.bolaDb(), "exploreVideos")), accepted);
    // Signed out: nothing, not even a read.
    g.bed.signOut();
    QCOMPARE(g.attempt(readAll(g.adaDb(), "exploreVideos")), refused);
  }

  // The counts are the cloud's: neither a viewer nor the owner moves them, by any step.
  void countersAreNobodysToWrite() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    for (cloud::Firestore *db : {&g.bolaDb(), &g.adaDb()}) {
      const auto update = [&](const kit::Map &fields) { return g.attempt(db->doc("exploreVideos/v").update(fields)); };
      QCOMPARE(update({{"viewCount", cloud::FieldValue::increment(1)}, {"lastViewedAt", "2026-01-15T11:00:00.000"}}), refused);
      QCOMPARE(update({{"viewCount", 100}}), refused);
      QCOMPARE(update({{"commentCount", cloud::FieldValue::increment(-1)}}), refused);
      QCOMPARE(update({{"reactionCounts.like", cloud::FieldValue::increment(1)}}), refused);
      QCOMPARE(update({{"repostCount", cloud::FieldValue::increment(1)}}), refused);
    }
    const auto bolaUpdate = [&](const kit::Map &fields) { return g.attempt(g.bolaDb().doc("exploreVideos/v").update(fields)); };
    // Not his to edit or take down.
    QCOMPARE(bolaUpdate({{"title", "Mine now"}}), refused);
    QCOMPARE(bolaUpdate({{"active", false}, {"deletedBy", g.bola}}), refused);
    QCOMPARE(bolaUpdate({{"ownerId", g.bola}}), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v").remove()), refused);
  }

  void theOwnerEditsAndTakesDownForGood() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    const auto adaUpdate = [&](const kit::Map &fields) { return g.attempt(g.adaDb().doc("exploreVideos/v").update(fields)); };
    QCOMPARE(adaUpdate({{"title", "New"}, {"titleColor", "#FFC107"}, {"titleImagePath", "flowTitles/" + g.ada + "/v_1.png"},
                        {"titleEditedAt", "2026-01-15T10:00:00.000Z"}}),
             accepted);
    QCOMPARE(adaUpdate({{"priceKobo", 500}}), refused);
    QCOMPARE(adaUpdate({{"hlsUrl", "https://m/v.m3u8"}}), refused);
    QCOMPARE(adaUpdate({{"active", false}, {"deletedAt", "2026-01-15T12:00:00.000"}, {"deletedBy", g.bola}}), refused);
    QCOMPARE(adaUpdate({{"active", false}, {"deletedAt", "2026-01-15T12:00:00.000"}, {"deletedBy", g.ada}}), accepted);
    QCOMPARE(adaUpdate({{"active", true}}), refused);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v").remove()), refused);
  }

  void aRepostNeedsASourceThatAllowsIt() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    kit::Map repost = repostOf(g.bola, g.ada);
    const QString at = "exploreVideos/v_" + g.bola;  // the one id of Bola's repost of v
    kit::Map priced = repost, misnamed = repost;
    priced.insert("priceKobo", 1000);
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(priced)), refused);
    misnamed.insert("repostOfOwnerId", g.bola);
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(misnamed)), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/r1").set(repost)), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v_" + g.ada).set(repost)), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(repost)), accepted);
    kit::Map again = repost;
    again.insert("title", "Again");
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(again)), refused);  // reposted already
    // A plain video cannot take the id of someone's repost to be.
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/x_" + g.bola).set(upload(g.ada))), refused);
    await(g.bed.admin().doc("exploreVideos/v").update({{"allowRepost", false}}));
    await(g.bed.admin().doc(at).remove());
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(repost)), refused);
  }

  // A video whose fields a reader could not parse is never stored, so no list of videos breaks on it.
  void aVideoIsStoredOnlyAsReadersParseIt() {
    using namespace explore_rule_tests;
    Flow g;
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"title", 5}, {"titleY", "top"}, {"mediaSize", "big"}, {"viewCount", "0"}, {"allowRepost", "yes"},
             {"createdAt", kit::Map{}}, {"ownerName", kit::List{}}, {"mediaSize", 1.5}, {"unknownKey", "x"}}) {
      kit::Map doc = upload(g.ada);
      doc.insert(QString::fromLatin1(key), value);
      QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/bad").set(doc)), refused);
    }
    kit::Map fine = upload(g.ada);
    fine.insert("titleY", 0.3);
    fine.insert("titleColor", "#FFC107");
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/good").set(fine)), accepted);
  }

  // A report of a video names its real owner.
  void aReportNamesTheVideosOwner() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    const QString carl = g.bed.ensureAccount("carl");
    const auto report = [&](const QString &videoId, const QString &owner, const kit::Value &reason = "spam") {
      return g.attempt(g.bolaDb().collection("reports").doc().set(
          {{"type", "explore_video"}, {"videoId", videoId}, {"reportedUserId", owner}, {"reason", reason},
           {"details", ""}, {"messagePreview", "Flow video by Ada"}, {"reporterId", g.bola}, {"status", "open"},
           {"createdAt", "2026-01-15T10:00:00.000"}}));
    };
    QCOMPARE(report("v", carl), refused);
    QCOMPARE(report("nope", g.ada), refused);
    // The reason is one of the five the sheet offers.
    for (const kit::Value &reason : {kit::Value("scam"), kit::Value(""), kit::Value("SPAM"), kit::Value(3), kit::Value()})
      QCOMPARE(report("v", g.ada, reason), refused);
    for (const char *reason : {"spam", "harassment", "scam_or_fraud", "inappropriate_content", "other"})
      QCOMPARE(report("v", g.ada, reason), accepted);
  }

  void viewsReactionsAndCommentsAreEachPersonsOwn() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    // A view is of now: the newest is the video's last view.
    for (const kit::Value &at : {kit::Value("t"), kit::Value("2099-01-01T00:00:00.000"), kit::Value()})
      QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.bola).set({{"viewerId", g.bola}, {"viewedAt", at}})),
               refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.bola).set({{"viewerId", g.bola}, {"viewedAt", now()}})),
             accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.ada).set({{"viewerId", g.ada}, {"viewedAt", now()}})),
             refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.bola).set({{"viewerId", g.bola}, {"viewedAt", now()}})),
             refused);  // once only
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/views/" + g.ada).set({{"viewerId", g.ada}, {"viewedAt", now()}})),
             refused);  // the owner's own viewing
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/reactions/" + g.bola).set({{"type", "love"}, {"updatedAt", now()}})),
             accepted);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/reactions/" + g.bola).remove()), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/reactions/" + g.bola).set({{"type", "love"}, {"weight", 9}})),
             refused);
    QCOMPARE(await(g.adaDb().collection("exploreVideos/v/reactions").get()).size(), 1);  // read by all

    const kit::Map comment{{"authorId", g.bola}, {"authorName", "Bola"}, {"text", "Nice"}, {"createdAt", now()}};
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c1").set(comment)), accepted);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/c2").set(comment)), refused);  // as Bola
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/c1").remove()), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c1").remove()), accepted);
  }

  // A comment is stored only as the sheets read it, in its author's own name, on a listed video; a reply
  // names a comment of the same video and that comment's author.
  void commentsAndRepliesAreStoredAsTheSheetsReadThem() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    const kit::Map good{{"authorId", g.bola}, {"authorName", "Bola"}, {"authorPhotoUrl", ""}, {"text", "Nice"},
                        {"createdAt", now()}};
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c1").set(good)), accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/anon").set(
                 kit::Map{{"authorId", g.bola}, {"authorName", "Talvik user"}, {"text", "Hi"}, {"createdAt", now()}})),
             accepted);
    const QString tooLong(501, u'x');
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"authorName", "Ada"},                       // someone else's name
             {"authorPhotoUrl", "https://x/me.png"},      // a photo not on the profile
             {"text", " Nice "},                          // not trimmed
             {"text", ""},
             {"text", tooLong},
             {"text", 5},
             {"createdAt", "2099-01-01T00:00:00.000"},    // pinned on top
             {"createdAt", "yesterday"},
             {"likeCount", 3},
             {"replyToAuthorName", "Ada"}}) {             // a reply line without a reply
      kit::Map bad = good;
      bad.insert(QString::fromLatin1(key), value);
      QVERIFY2(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/bad").set(bad)) == refused, key);
    }
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/r1").set(
                 kit::Map{{"authorId", g.ada}, {"authorName", "Ada"}, {"text", "Thanks"}, {"createdAt", now()},
                          {"replyToCommentId", "c1"}, {"replyToAuthorName", "Somebody"}})),  // not who wrote c1
             refused);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/r1").set(
                 kit::Map{{"authorId", g.ada}, {"authorName", "Ada"}, {"text", "Thanks"}, {"createdAt", now()},
                          {"replyToCommentId", "gone"}, {"replyToAuthorName", "Bola"}})),
             refused);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/r1").set(
                 kit::Map{{"authorId", g.ada}, {"authorName", "Ada"}, {"text", "Thanks"}, {"createdAt", now()},
                          {"replyToCommentId", "c1"}, {"replyToAuthorName", "Bola"}})),
             accepted);
    // Nothing is said under a video that is gone or taken down.
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/none/comments/c1").set(good)), refused);
    await(g.bed.admin().doc("exploreVideos/v").update({{"active", false}}));
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c2").set(good)), refused);
  }

  // A repost shows its source as the source is: any other video, title or business under the source
  // owner's name is refused, and so is a repost that could itself be reposted.
  void aRepostCopiesItsSourceAsItIs() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    kit::Map repost = repostOf(g.bola, g.ada);
    const QString at = "exploreVideos/v_" + g.bola;
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"mediaUrl", "https://m/other.mp4"}, {"title", "Ada says pay me"}, {"titleColor", "#FF6B6B"},
             {"businessName", "Ada Ltd"}, {"allowRepost", true}, {"createdAt", "2099-01-01T00:00:00.000"}}) {
      kit::Map bad = repost;
      bad.insert(QString::fromLatin1(key), value);
      QVERIFY2(g.attempt(g.bolaDb().doc(at).set(bad)) == refused, key);
    }
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(repost)), accepted);
    // Taken down, it may be made again at the same id, as a new repost.
    QCOMPARE(g.attempt(g.bolaDb().doc(at).update({{"active", false}, {"deletedAt", now()}, {"deletedBy", g.bola}})), accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(repost)), accepted);
    // A repost of the repost: its source is a repost, never the first video.
    kit::Map again = upload(g.ada);
    again.insert("processingStatus", "ready");
    again.insert("allowRepost", false);
    again.insert("repostOfVideoId", "v_" + g.bola);
    again.insert("repostOfOwnerId", g.bola);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v_" + g.bola + "_" + g.ada).set(again)), refused);
  }

  // The owner's title is drawn as the pages draw it: trimmed, at most 100 characters, one of five
  // colours, its picture in the owner's own folder for this video.
  void aTitleEditIsOneThePagesCanDraw() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    const QString picture = "flowTitles/" + g.ada + "/v_17.png";
    const auto edit = [&](const kit::Value &title, const kit::Value &color, const kit::Value &image) {
      return g.attempt(g.adaDb().doc("exploreVideos/v").update(
          {{"title", title}, {"titleColor", color}, {"titleImagePath", image}, {"titleEditedAt", kit::isoUtc(kit::Clock::nowUtc())}}));
    };
    QCOMPARE(edit(QString(100, u'a'), "#4CD964", picture), accepted);
    QCOMPARE(edit("", "#FFFFFF", ""), accepted);
    QCOMPARE(edit(QString(101, u'a'), "#4CD964", picture), refused);
    QCOMPARE(edit(" Hi", "#4CD964", picture), refused);
    QCOMPARE(edit(7, "#4CD964", picture), refused);
    QCOMPARE(edit("Hi", "#123456", picture), refused);
    QCOMPARE(edit("Hi", "#FFFFFF", "flowTitles/" + g.bola + "/v_17.png"), refused);
    QCOMPARE(edit("Hi", "#FFFFFF", "flowTitles/" + g.ada + "/other_17.png"), refused);
    QCOMPARE(edit("Hi", "#FFFFFF", "flowTitles/" + g.ada + "/v_1/../x.png"), refused);
  }

  // A new video's time is the time of posting: one ahead of it would pin it on top of every list.
  void aVideoIsPostedAtTheTimeOfPosting() {
    using namespace explore_rule_tests;
    Flow g;
    kit::Map ahead = upload(g.ada);
    ahead.insert("createdAt", "2099-01-01T00:00:00.000");
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/a1").set(ahead)), refused);
    // A reaction, too, is of now, and only on a video that is there.
    g.adasVideo();
    const auto react = [&](const QString &video, const kit::Value &at) {
      return g.attempt(g.bolaDb().doc("exploreVideos/" + video + "/reactions/" + g.bola).set({{"type", "like"}, {"updatedAt", at}}));
    };
    QCOMPARE(react("v", "2099-01-01T00:00:00.000"), refused);
    QCOMPARE(react("nope", now()), refused);
    QCOMPARE(react("v", now()), accepted);
  }

  // Following a business: each half of the follow is the follower's own, as the app writes it, and
  // names a business that exists.
  void businessFollowsAreTheFollowersOwn() {
    using namespace explore_rule_tests;
    Flow g;
    const auto follow = [&](cloud::Firestore &db, const QString &who, const kit::Map &fields) {
      return g.attempt(db.doc("users/" + who + "/followingBusinesses/shop").set(fields));
    };
    QCOMPARE(follow(g.bolaDb(), g.bola, {{"businessId", "shop"}, {"createdAt", now()}}), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("businessProfiles/shop/followers/" + g.bola).set({{"followerId", g.bola}, {"createdAt", now()}})),
             refused);
    await(g.bed.admin().doc("businessProfiles/shop").set({{"businessName", "Shop"}}));
    QCOMPARE(follow(g.bolaDb(), g.bola, {{"businessId", "shop"}, {"createdAt", now()}}), accepted);
    QCOMPARE(follow(g.bolaDb(), g.ada, {{"businessId", "shop"}, {"createdAt", now()}}), refused);  // for Ada
    QCOMPARE(follow(g.adaDb(), g.ada, {{"businessId", "other"}, {"createdAt", now()}}), refused);
    QCOMPARE(follow(g.adaDb(), g.ada, {{"businessId", "shop"}, {"createdAt", now()}, {"rank", 1}}), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("businessProfiles/shop/followers/" + g.bola).set({{"followerId", g.bola}, {"createdAt", now()}})),
             accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc("businessProfiles/shop/followers/" + g.ada).set({{"followerId", g.ada}, {"createdAt", now()}})),
             refused);
    QCOMPARE(g.attempt(g.adaDb().doc("businessProfiles/shop/followers/" + g.bola).remove()), refused);
    QCOMPARE(await(g.adaDb().collection("businessProfiles/shop/followers").get()).size(), 1);
    QCOMPARE(g.attempt(g.bolaDb().doc("users/" + g.bola + "/followingBusinesses/shop").remove()), accepted);
  }

  // A video shows its poster's own name and photo, as the profile (or the account) has them, the photo
  // one of the cloud's own files; a repost's credit is the source's poster as the source shows them.
  void aVideoShowsItsPostersOwnNameAndPhoto() {
    using namespace explore_rule_tests;
    Flow g;
    const QString face = cloud::storageLocation("talvik-local", "avatars/" + g.ada + "/me.jpg", "t");
    const QString bolasFace = cloud::storageLocation("talvik-local", "avatars/" + g.bola + "/me.jpg", "t");
    const auto post = [&](const kit::Map &fields) {
      kit::Map doc = upload(g.ada);
      for (const auto &e : fields) doc.insert(e.key, e.value);
      return g.attempt(g.adaDb().doc("exploreVideos/a1").set(doc));
    };
    QCOMPARE(post({{"ownerName", "Bola"}}), refused);
    QCOMPARE(post({{"ownerName", kit::Value()}}), refused);
    QCOMPARE(post({{"ownerPhotoUrl", face}}), refused);
    await(g.bed.admin().doc("users/" + g.ada).set({{"displayName", "Ada L"}, {"photoURL", face}}));
    QCOMPARE(post({{"ownerName", "Ada L"}, {"ownerPhotoUrl", bolasFace}}), refused);
    QCOMPARE(post({{"ownerName", "Ada L"}, {"ownerPhotoUrl", "https://tracker.test/p.jpg"}}), refused);
    QCOMPARE(post({{"ownerName", "Talvik user"}, {"ownerPhotoUrl", face}}), accepted);

    g.adasVideo();  // under "Ada", as stored before she renamed herself
    kit::Map repost = repostOf(g.bola, g.ada);
    const QString at = "exploreVideos/v_" + g.bola;
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, kit::Value>>{
             {"ownerName", "Ada L"}, {"ownerPhotoUrl", face}, {"repostOfOwnerName", "Carl"},
             {"repostOfOwnerName", kit::Value()}}) {
      kit::Map bad = repost;
      bad.insert(QString::fromLatin1(key), value);
      QVERIFY2(g.attempt(g.bolaDb().doc(at).set(bad)) == refused, key);
    }
    kit::Map renamed = repost;
    renamed.insert("repostOfOwnerName", "Ada L");  // as she is known now
    QCOMPARE(g.attempt(g.bolaDb().doc(at).set(renamed)), accepted);
  }

  // A reaction is one of the picker's types, so the totals hold one count per type at most.
  void aReactionIsOneOfThePickersTypes() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    const auto react = [&](const kit::Value &type) {
      return g.attempt(g.bolaDb().doc("exploreVideos/v/reactions/" + g.bola).set({{"type", type}, {"updatedAt", now()}}));
    };
    for (const kit::Value &type : {kit::Value("Like"), kit::Value(""), kit::Value("x1"), kit::Value(5), kit::Value()})
      QCOMPARE(react(type), refused);
    QCOMPARE(react("sai_anjuma"), accepted);
  }
};

TALVIK_TEST(ExploreRulesTest)
#include "tst_explore_rules.moc"
