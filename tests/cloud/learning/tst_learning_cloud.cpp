// The learning centre on the cloud: the shipped catalogue, who reads it, and the learner's progress
// route.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/learning/learning_catalog.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace learning_cloud_tests {

template <class T>
QString outcome(kit::Task<T> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

}  // namespace learning_cloud_tests

class LearningCloudTest : public QObject {
  Q_OBJECT
 private slots:
  void theCatalogueIsSeededOnceAndKeptInStep() {
    CloudTestbed bed;
    cloud::local::Store &store = bed.cloud().store();
    QVERIFY(cloud::local::learning::seedCatalog(store));
    QVERIFY(!cloud::local::learning::seedCatalog(store));  // the same catalogue is not written again
    const auto tracks = await(bed.admin().collection("learnTracks").get());
    QCOMPARE(int(tracks.docs().size()), 4);
    // Every module belongs to a shipped track and lists only lessons that exist and point back to it.
    const auto modules = await(bed.admin().collection("learnModules").get());
    QVERIFY(!modules.docs().empty());
    for (const auto &m : modules.docs()) {
      QVERIFY(await(bed.admin().doc("learnTracks/" + m.data().value("trackId").asString()).get()).exists());
      for (const QString &lesson : m.data().value("lessonIds").asStringList()) {
        const auto l = await(bed.admin().doc("learnLessons/" + lesson).get());
        QVERIFY2(l.exists(), qPrintable(lesson));
        QCOMPARE(l.data().value("moduleId").asString(), m.id());
        QVERIFY(!l.data().value("article").asString().isEmpty());
      }
    }
    // A module the shipped catalogue no longer lists is retired, a track is removed, once it changes.
    await(bed.admin().doc("learnModules/old-module").set({{"trackId", "user"}, {"title", "Old"}}));
    await(bed.admin().doc("learnTracks/old-track").set({{"title", "Old"}}));
    await(bed.admin().doc("learnCatalog/shipped").set({{"digest", "an older catalogue"}}));
    QVERIFY(cloud::local::learning::seedCatalog(store));
    QCOMPARE(await(bed.admin().doc("learnModules/old-module").get()).data().value("retired"), kit::Value(true));
    QVERIFY(!await(bed.admin().doc("learnTracks/old-track").get()).exists());
  }

  void signedInPeopleReadTheCatalogueAndNobodyWritesIt() {
    using learning_cloud_tests::outcome;
    const QString refused = QStringLiteral("permission-denied"), accepted = QStringLiteral("no error");
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.signInAs("ada");
    cloud::Firestore &db = bed.firestore();
    QCOMPARE(outcome(db.collection("learnTracks").get(cloud::Source::server)), accepted);
    QCOMPARE(outcome(db.collection("learnModules").whereEqualTo("trackId", "user").get(cloud::Source::server)), accepted);
    QCOMPARE(outcome(db.doc("learnLessons/user-wallet-send").get(cloud::Source::server)), accepted);
    QCOMPARE(outcome(db.doc("learnTracks/user").set({{"title", "Mine"}})), refused);
    QCOMPARE(outcome(db.doc("learnModules/user-wallet").update({{"retired", true}})), refused);
    QCOMPARE(outcome(db.doc("learnProgress/" + ada).get(cloud::Source::server)), refused);
    QCOMPARE(outcome(db.doc("learnProgress/" + ada).set({{"modules", kit::Map{{"user-wallet", kit::Map{{"passedAt", "now"}}}}}})), refused);
    QCOMPARE(outcome(db.doc("learnCatalog/shipped").get(cloud::Source::server)), refused);
    // Certificates on the profile are the backend's.
    await(bed.admin().doc("users/" + ada).set({{"displayName", "Ada"}}));
    QCOMPARE(outcome(db.doc("users/" + ada).update({{"certificates", kit::List{kit::Map{{"number", "TLV-U-1"}}}}})), refused);
    bed.signOut();
    QCOMPARE(outcome(db.collection("learnTracks").get(cloud::Source::server)), refused);
  }

  void theProgressRouteAnswersTheCallersOwnProgress() {
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    const QString bola = bed.ensureAccount("bola");
    await(bed.admin().doc("learnProgress/" + ada).set(
        {{"lessons", kit::Map{{"l1", kit::Map{{"doneAt", kit::Timestamp::fromMillis(1765000000000)}}}}},
         {"modules", kit::Map{{"m1", kit::Map{{"passedAt", "2026-12-01T10:00:00.000Z"}, {"quizBest", 80}}}}}}));
    await(bed.admin().doc("users/" + ada).set({{"certificates", kit::List{kit::Map{{"number", "TLV-U-0001"}, {"trackId", "user"}}}}}));
    await(bed.admin().doc("learnProgress/" + bola).set({{"modules", kit::Map{{"m9", kit::Map{{"passedAt", "x"}}}}}}));
    const cloud::ApiReply reply = await(bed.api().get("/learn/progress"));
    QCOMPARE(reply.status, 200);
    const kit::Map body = reply.body.asMap();
    QCOMPARE(body.value("status"), kit::Value(true));
    QCOMPARE(body.value("lessons").asMap().value("l1").asMap().value("doneAt").asString(), kit::isoUtc(kit::Timestamp::fromMillis(1765000000000)));
    QVERIFY(body.value("modules").asMap().contains("m1"));
    QVERIFY(!body.value("modules").asMap().contains("m9"));
    QCOMPARE(body.value("certificates").asList().size(), size_t(1));
    // A learner without records gets empty progress; nobody signed in gets none.
    bed.signInAs("cy");
    const kit::Map empty = await(bed.api().get("/learn/progress")).body.asMap();
    QCOMPARE(empty.value("lessons"), kit::Value(kit::Map{}));
    QCOMPARE(empty.value("certificates"), kit::Value(kit::List{}));
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    QCOMPARE(await(bed.api().get("/learn/progress", anonymous)).status, 401);
  }
};

TALVIK_TEST(LearningCloudTest)
#include "tst_learning_cloud.moc"
