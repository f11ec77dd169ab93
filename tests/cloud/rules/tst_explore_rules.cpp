// Who may post, edit, count and take down Flow videos, and their views, reactions and comments.
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace explore_rule_tests {

const QString refused = QStringLiteral("permission-denied");
const QString accepted = QStringLiteral("no error");

// A new upload as the app writes it.
kit::Map upload(const QString &owner) {
  return {{"ownerId", owner},          {"ownerName", "Ada"},          {"ownerPhotoUrl", ""},
          {"mediaUrl", "https://m/v.mp4"}, {"mediaPath", "explore_media/x/1.mp4"}, {"mediaContentType", "video/mp4"},
          {"mediaSize", 1200},         {"mediaPreviewBase64", ""},    {"filter", "none"},
          {"title", "Hi"},             {"processingStatus", "processing"}, {"createdAt", "2026-01-15T10:00:00.123"},
          {"viewCount", 0},            {"commentCount", 0},           {"allowRepost", true},
          {"repostCount", 0},          {"active", true}};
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
    QCOMPARE(adaUpdate({{"title", "New"}, {"titleColor", "#FFC107"}, {"titleImagePath", "flowTitles/x.png"},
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
    kit::Map repost = upload(g.bola);
    repost.insert("processingStatus", "ready");
    repost.insert("allowRepost", false);
    repost.insert("repostOfVideoId", "v");
    repost.insert("repostOfOwnerId", g.ada);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/r1").set(repost)), accepted);
    kit::Map priced = repost;
    priced.insert("priceKobo", 1000);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/r2").set(priced)), refused);
    await(g.bed.admin().doc("exploreVideos/v").update({{"allowRepost", false}}));
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/r3").set(repost)), refused);
  }

  void viewsReactionsAndCommentsAreEachPersonsOwn() {
    using namespace explore_rule_tests;
    Flow g;
    g.adasVideo();
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.bola).set({{"viewerId", g.bola}, {"viewedAt", "t"}})),
             accepted);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.ada).set({{"viewerId", g.ada}, {"viewedAt", "t"}})),
             refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/views/" + g.bola).set({{"viewerId", g.bola}, {"viewedAt", "u"}})),
             refused);  // once only
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/views/" + g.ada).set({{"viewerId", g.ada}, {"viewedAt", "t"}})),
             refused);  // the owner's own viewing
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/reactions/" + g.bola).set({{"type", "love"}, {"updatedAt", "t"}})),
             accepted);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/reactions/" + g.bola).remove()), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/reactions/" + g.bola).set({{"type", "love"}, {"weight", 9}})),
             refused);
    QCOMPARE(await(g.adaDb().collection("exploreVideos/v/reactions").get()).size(), 1);  // read by all

    const kit::Map comment{{"authorId", g.bola}, {"authorName", "Bola"}, {"text", "Nice"}, {"createdAt", "t"}};
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c1").set(comment)), accepted);
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/c2").set(comment)), refused);  // as Bola
    QCOMPARE(g.attempt(g.adaDb().doc("exploreVideos/v/comments/c1").remove()), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("exploreVideos/v/comments/c1").remove()), accepted);
  }
};

TALVIK_TEST(ExploreRulesTest)
#include "tst_explore_rules.moc"
