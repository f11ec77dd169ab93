// The learning centre on the cloud: the shipped catalogue, who reads it, and the learner's progress
// route.
#include <QTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QScopeGuard>
#include <QSet>

#include <functional>
#include <limits>
#include <tuple>

#include "cloud/api_client.h"
#include "kit/json.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/learning/learning_catalog.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace learning_cloud_tests {

// Awaits the task and gives its Firestore error code as text, "no error" when it completes. The
// task is moved into the lambda, so a call can be judged once.
template <class T>
QString outcome(kit::Task<T> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// The shipped answer key, as only the server reads it: the tests answer like someone who knows.
const kit::Map &learningKey() {
  // Loaded on the first call and kept for the rest of the process, so a later change of
  // TALVIK_LEARNING_BANK does not reach it. A bank that cannot be read becomes an empty map
  // instead of an error, and theBankHoldsWhatTheLearningPagesPromise is where that shows.
  static const kit::Map bank = cloud::local::learning::questionBank().value_or(kit::Map{});
  return bank;
}

// The first `right` questions of the attempt answered right and the rest wrong; all right by default.
kit::Map answersWithRight(const cloud::ApiReply &started, const QString &group, const QString &subject, qsizetype right) {
  // Question id to the index of its right option. The start reply carries no answers, so they are
  // joined to it by id.
  QHash<QString, qint64> key;
  for (const kit::Value &q : learningKey().value(group).asMap().value(subject).asMap().value("questions").asList())
    key.insert(q.asMap().value("id").asString(), q.asMap().value("answer").asInt());
  kit::Map answers;
  // Counts questions in the order the attempt lists them, which is what "the first" means here.
  qsizetype n = 0;
  for (const kit::Value &q : started.body.asMap().value("questions").asList()) {
    const QString id = q.asMap().value("id").asString();
    // With right = 8, positions 0 to 7 get the true index and the rest the next option, wrapped at
    // three: 0 becomes 1 and 2 becomes 0. That is never the right index, and it is an option that
    // exists because the bank gives every question at least three.
    answers.insert(id, n++ < right ? key.value(id) : (key.value(id) + 1) % 3);
  }
  return answers;
}

// The largest qsizetype keeps n below `right` for every question, so all are answered right; 0
// makes every answer wrong.
kit::Map rightAnswers(const cloud::ApiReply &started, const QString &group, const QString &subject, bool allRight = true) {
  return answersWithRight(started, group, subject, allRight ? std::numeric_limits<qsizetype>::max() : 0);
}

// Posts as whoever is signed in on the testbed at that moment. A refusal comes back as a reply
// with its status, which is why the tests can compare 404 or 409 directly.
cloud::ApiReply post(CloudTestbed &bed, const QString &path, const kit::Map &body = {}) {
  return await(bed.api().post(path, body));
}

// A learner who owns a business with a product, a second active member and a first credit.
void giveBusinessWork(CloudTestbed &bed, const QString &owner, const QString &member) {
  // Written through admin(), since these records stand for work done elsewhere in the app and are
  // not what the tests are about.
  await(bed.admin().doc("businessProfiles/" + owner).set({{"businessName", "Bola Stores"}}));
  await(bed.admin().doc("businessProfiles/" + owner + "/menu/rice").set({{"name", "Rice 5kg"}, {"priceKobo", 950000}}));
  await(bed.admin().doc("businessMembers/" + owner + "/roster/" + owner).set({{"uid", owner}, {"role", "owner"}, {"status", "active"}}));
  // "active" matters: with "invited" the same entry does not satisfy the team lesson, as
  // lessonChecksTestTheLearnersOwnData shows.
  await(bed.admin().doc("businessMembers/" + owner + "/roster/" + member).set({{"uid", member}, {"role", "staff"}, {"status", "active"}}));
  // The id is fixed, so a second call replaces this transaction and the credit then belongs to the
  // last owner only. Give a second learner his work after the first no longer needs the credit.
  await(bed.admin().doc("businessWalletTransactions/t1").set({{"businessId", owner}, {"direction", "credit"}, {"amountKobo", 150000}}));
}

// Reads, checks and passes the quiz of every module of the selling track.
void passSellingModules(CloudTestbed &bed) {
  // Needs a seeded catalogue, a signed-in learner and that learner's giveBusinessWork(), because
  // some lessons in these modules check the learner's own data.
  for (const QString &module : {QStringLiteral("selling-shelf"), QStringLiteral("selling-team"), QStringLiteral("selling-money")}) {
    const auto m = await(bed.admin().doc("learnModules/" + module).get());
    for (const QString &lesson : m.data().value("lessonIds").asStringList()) {
      // Seen comes before check: a lesson without a data check passes only once its article was
      // read. A failed QCOMPARE leaves this helper but not the test that called it, so the caller
      // runs on and fails again further down.
      QCOMPARE(post(bed, "/learn/lessons/" + lesson + "/seen", {{"part", "article"}}).status, 200);
      QCOMPARE(post(bed, "/learn/lessons/" + lesson + "/check").body.asMap().value("passed"), kit::Value(true));
    }
    // Questions are drawn for each attempt, so the answers are built from this reply and handed in
    // under its attemptId.
    const cloud::ApiReply started = post(bed, "/learn/quiz/start", {{"moduleId", module}});
    const kit::Map marked = post(bed, "/learn/quiz/submit", {{"attemptId", started.body.asMap().value("attemptId")},
                                                              {"answers", rightAnswers(started, "quizzes", module)}}).body.asMap();
    QCOMPARE(marked.value("passed"), kit::Value(true));
    // True at once because all the lessons were marked seen above. With unread lessons the same
    // quiz pass would leave the module open.
    QCOMPARE(marked.value("modulePassed"), kit::Value(true));
  }
}

}  // namespace learning_cloud_tests

// Each slot that needs a cloud builds its own testbed, so accounts, progress and certificates
// never carry over between tests. What the slots do share is the process: the bank kept by
// learningKey() and the environment variable that one test changes and puts back.
class LearningCloudTest : public QObject {
  Q_OBJECT
 private slots:
  // Every lesson shows at least one picture of the screen it teaches, which the cloud serves to signed-in
  // learners; no other name reads anything.
  void everyLessonShowsPicturesTheCloudServes() {
    CloudTestbed bed;
    // The picture urls in the catalogue already begin with /api, so only scheme, host and port are
    // kept from the base url.
    const QString origin = QUrl(bed.api().baseUrl()).adjusted(QUrl::RemovePath).toString();
    // The token can be left off for one request without signing anyone out.
    const auto fetch = [&](const QString &path, bool signedIn = true) {
      cloud::ApiDownloadOptions options;
      options.withToken = signedIn;
      return await(bed.api().getBytes(origin + path, options));
    };
    bed.signInAs("ada");
    // Lessons may share a picture, and each is downloaded and decoded once.
    QSet<QString> served;
    // Walks the shipped catalogue itself, so nothing has to be seeded for this test.
    for (const auto &l : cloud::local::learning::shippedCatalog().value("learnLessons").asMap()) {
      const kit::List screens = l.value.asMap().value("screens").asList();
      QVERIFY2(!screens.empty(), qPrintable(l.key));
      for (const kit::Value &shot : screens) {
        const QString url = shot.asMap().value("url").asString();
        QVERIFY2(url.startsWith("/api/learn/screens/"), qPrintable(url));
        QVERIFY2(!shot.asMap().value("caption").asString().isEmpty(), qPrintable(url));
        // Placed after the url and caption checks: a picture used again skips the download, but
        // its caption in this lesson is still checked.
        if (served.contains(url)) continue;
        const cloud::ApiReply reply = fetch(url);
        QVERIFY2(reply.status == 200, qPrintable(url));
        const QImage picture = QImage::fromData(reply.raw, "PNG");
        // Decoding proves the bytes are a PNG and not just a reply with status 200. The shape must
        // be upright and at least 300 wide: 300 by 600 passes, 600 by 300 does not.
        QVERIFY2(!picture.isNull() && picture.width() >= 300 && picture.height() > picture.width(), qPrintable(url));
        served << url;
      }
    }
    // A name that does not exist, the name of a file that is not a picture, and one whose encoded
    // slash would lead out of the folder. Either 404 or 400 will do, as long as nothing is read.
    for (const QString &other : {QStringLiteral("/api/learn/screens/nothing.png"), QStringLiteral("/api/learn/screens/learning_catalog.json"),
                                 QStringLiteral("/api/learn/screens/..%2Flearning_catalog.json")})
      QVERIFY2(fetch(other).status == 404 || fetch(other).status == 400, qPrintable(other));
    // This url answered 200 with a token a moment ago, so the 401 can only come from leaving the
    // token off.
    QCOMPARE(fetch(*served.begin(), false).status, 401);  // no one signed in
  }

  void theCatalogueIsSeededOnceAndKeptInStep() {
    CloudTestbed bed;
    // Seeding works on the cloud's store directly; the results are then read back through admin().
    cloud::local::Store &store = bed.cloud().store();
    // The return value tells whether anything was written: true into an empty store, false when
    // the stored catalogue is already the shipped one.
    QVERIFY(cloud::local::learning::seedCatalog(store));
    QVERIFY(!cloud::local::learning::seedCatalog(store));  // the same catalogue is not written again
    const auto tracks = await(bed.admin().collection("learnTracks").get());
    QCOMPARE(int(tracks.docs().size()), 5);
    // Every module belongs to a shipped track and lists only lessons that exist and point back to it.
    const auto modules = await(bed.admin().collection("learnModules").get());
    // Without this an empty collection would pass the loop below unnoticed.
    QVERIFY(!modules.docs().empty());
    for (const auto &m : modules.docs()) {
      QVERIFY(await(bed.admin().doc("learnTracks/" + m.data().value("trackId").asString()).get()).exists());
      for (const QString &lesson : m.data().value("lessonIds").asStringList()) {
        const auto l = await(bed.admin().doc("learnLessons/" + lesson).get());
        QVERIFY2(l.exists(), qPrintable(lesson));
        // The link is held on both sides, lessonIds on the module and moduleId on the lesson, and
        // the two must agree.
        QCOMPARE(l.data().value("moduleId").asString(), m.id());
        QVERIFY(!l.data().value("article").asString().isEmpty());
      }
    }
    // A module the shipped catalogue no longer lists is retired, a track is removed, once it changes.
    await(bed.admin().doc("learnModules/old-module").set({{"trackId", "user"}, {"title", "Old"}}));
    // Neither this track nor the module above is in the shipped catalogue, so both stand for
    // leftovers of an earlier one.
    await(bed.admin().doc("learnTracks/old-track").set({{"title", "Old"}}));
    // Seeding compares this digest to decide whether to write. Replacing it makes the shipped
    // catalogue count as changed, without a second catalogue to ship.
    await(bed.admin().doc("learnCatalog/shipped").set({{"digest", "an older catalogue"}}));
    QVERIFY(cloud::local::learning::seedCatalog(store));
    // The module document stays and is only flagged, while the track document is deleted.
    QCOMPARE(await(bed.admin().doc("learnModules/old-module").get()).data().value("retired"), kit::Value(true));
    QVERIFY(!await(bed.admin().doc("learnTracks/old-track").get()).exists());
  }

  void signedInPeopleReadTheCatalogueAndNobodyWritesIt() {
    using learning_cloud_tests::outcome;
    // The texts that outcome() gives for a call the rules refuse and for one that goes through.
    const QString refused = QStringLiteral("permission-denied"), accepted = QStringLiteral("no error");
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.signInAs("ada");
    cloud::Firestore &db = bed.firestore();
    // Source::server makes the rules decide each read; an answer from the local cache would prove
    // nothing about them.
    QCOMPARE(outcome(db.collection("learnTracks").get(cloud::Source::server)), accepted);
    QCOMPARE(outcome(db.collection("learnModules").whereEqualTo("trackId", "user").get(cloud::Source::server)), accepted);
    QCOMPARE(outcome(db.doc("learnLessons/user-wallet-send").get(cloud::Source::server)), accepted);
    // The writes below go to documents that exist and that Ada may read, so it is the writing that
    // is refused.
    QCOMPARE(outcome(db.doc("learnTracks/user").set({{"title", "Mine"}})), refused);
    QCOMPARE(outcome(db.doc("learnModules/user-wallet").update({{"retired", true}})), refused);
    // Refused even for her own record: progress reaches a learner through the /learn/progress
    // route, not through the database.
    QCOMPARE(outcome(db.doc("learnProgress/" + ada).get(cloud::Source::server)), refused);
    // Otherwise a learner could record a module as passed without its quiz.
    QCOMPARE(outcome(db.doc("learnProgress/" + ada).set({{"modules", kit::Map{{"user-wallet", kit::Map{{"passedAt", "now"}}}}}})), refused);
    // The digest that steers seeding is the server's bookkeeping and not part of what learners
    // read.
    QCOMPARE(outcome(db.doc("learnCatalog/shipped").get(cloud::Source::server)), refused);
    // Certificates on the profile are the backend's.
    await(bed.admin().doc("users/" + ada).set({{"displayName", "Ada"}}));
    // The profile exists and is Ada's own, so the refusal is about the certificates field.
    QCOMPARE(outcome(db.doc("users/" + ada).update({{"certificates", kit::List{kit::Map{{"number", "TLV-U-1"}}}}})), refused);
    bed.signOut();
    // The same query was accepted at the top of this test; only the sign-in is gone.
    QCOMPARE(outcome(db.collection("learnTracks").get(cloud::Source::server)), refused);
  }

  void theProgressRouteAnswersTheCallersOwnProgress() {
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    // ensureAccount() creates Bola without signing him in, so the calls below are still Ada's.
    const QString bola = bed.ensureAccount("bola");
    await(bed.admin().doc("learnProgress/" + ada).set(
        {{"lessons", kit::Map{{"l1", kit::Map{{"doneAt", kit::Timestamp::fromMillis(1765000000000)}}}}},
         {"modules", kit::Map{{"m1", kit::Map{{"passedAt", "2026-12-01T10:00:00.000Z"}, {"quizBest", 80}}}}}}));
    await(bed.admin().doc("users/" + ada).set({{"certificates", kit::List{kit::Map{{"number", "TLV-U-0001"}, {"trackId", "user"}}}}}));
    // Bola's record holds a module Ada does not have, so a mix-up of the two would show as m9 in
    // her reply.
    await(bed.admin().doc("learnProgress/" + bola).set({{"modules", kit::Map{{"m9", kit::Map{{"passedAt", "x"}}}}}}));
    const cloud::ApiReply reply = await(bed.api().get("/learn/progress"));
    QCOMPARE(reply.status, 200);
    const kit::Map body = reply.body.asMap();
    QCOMPARE(body.value("status"), kit::Value(true));
    // Stored as a timestamp but answered as ISO text in UTC, since the reply is JSON.
    QCOMPARE(body.value("lessons").asMap().value("l1").asMap().value("doneAt").asString(), kit::isoUtc(kit::Timestamp::fromMillis(1765000000000)));
    // m1 shows that her own modules arrive, m9 that nobody else's do.
    QVERIFY(body.value("modules").asMap().contains("m1"));
    QVERIFY(!body.value("modules").asMap().contains("m9"));
    QCOMPARE(body.value("certificates").asList().size(), size_t(1));
    // A learner without records gets empty progress; nobody signed in gets none.
    bed.signInAs("cy");
    const kit::Map empty = await(bed.api().get("/learn/progress")).body.asMap();
    // An empty map and an empty list, not missing fields, so a screen can read both without a
    // special case.
    QCOMPARE(empty.value("lessons"), kit::Value(kit::Map{}));
    QCOMPARE(empty.value("certificates"), kit::Value(kit::List{}));
    cloud::ApiCallOptions anonymous;
    // Cy stays signed in; the token is left off this one call.
    anonymous.withToken = false;
    QCOMPARE(await(bed.api().get("/learn/progress", anonymous)).status, 401);
  }

  void lessonChecksTestTheLearnersOwnData() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    // Ada gets an account first and Bola signs in after, so the session and every check below are
    // Bola's.
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    // One lesson from each selling module, each with a check that looks at the learner's records.
    // giveBusinessWork() supplies what all three look for.
    const QStringList needsData{"selling-shelf-first", "selling-team-invite", "selling-money-wallet"};
    for (const QString &lesson : needsData) {
      const kit::Map verdict = post(bed, "/learn/lessons/" + lesson + "/check").body.asMap();
      // The whole verdict goes into the failure text, so a lesson that passes too early shows what
      // the server answered.
      QVERIFY2(verdict.value("passed") == kit::Value(false), qPrintable(lesson + " " + QString::fromUtf8(kit::json::encode(verdict))));
      // A refusal has to tell the learner something, not only say no.
      QVERIFY(!verdict.value("message").asString().isEmpty());
    }
    // Another person's business data does not count for Bola; his own does.
    giveBusinessWork(bed, ada, bola + "x");
    // Ada's business now has the product, but the check looks under Bola's id. The made-up member
    // id above keeps Bola off her roster too.
    QCOMPARE(post(bed, "/learn/lessons/selling-shelf-first/check").body.asMap().value("passed"), kit::Value(false));
    // Also moves the one credit t1 from Ada to Bola, which the wallet lesson below relies on.
    giveBusinessWork(bed, bola, ada);
    // None of the three was marked seen, so here the data alone satisfies the check.
    for (const QString &lesson : needsData)
      QVERIFY2(post(bed, "/learn/lessons/" + lesson + "/check").body.asMap().value("passed") == kit::Value(true), qPrintable(lesson));
    // An invitation not yet accepted is no team member.
    await(bed.admin().doc("businessMembers/" + bola + "/roster/" + ada).update({{"status", "invited"}}));
    // A check looks at the records as they are now: the same lesson passed a moment ago, before
    // the status changed.
    QCOMPARE(post(bed, "/learn/lessons/selling-team-invite/check").body.asMap().value("passed"), kit::Value(false));
    // A lesson without a data check is practised once its article was read.
    QCOMPARE(post(bed, "/learn/lessons/selling-team-roles/check").body.asMap().value("passed"), kit::Value(false));
    QCOMPARE(post(bed, "/learn/lessons/selling-team-roles/seen", {{"part", "article"}}).status, 200);
    // Same call as two steps earlier, refused then and passed now; marking the article seen is the
    // only difference.
    QCOMPARE(post(bed, "/learn/lessons/selling-team-roles/check").body.asMap().value("passed"), kit::Value(true));
    // An unknown lesson is refused and not recorded as read.
    QCOMPARE(post(bed, "/learn/lessons/no-such-lesson/seen", {{"part", "article"}}).status, 404);
    const kit::Map mine = await(bed.api().get("/learn/progress")).body.asMap().value("lessons").asMap();
    QVERIFY(mine.value("selling-team-roles").asMap().contains("doneAt"));
    QVERIFY(mine.value("selling-shelf-first").asMap().contains("practiceAt"));
    // What Bola read is his alone.
    bed.signInAs("ada");
    // Ada owns a business with all the work done, yet she never asked for a check or opened a
    // lesson, so nothing is recorded for her.
    QCOMPARE(await(bed.api().get("/learn/progress")).body.asMap().value("lessons"), kit::Value(kit::Map{}));
  }

  // A lesson that asks for work on the learner's own data is practised by that work alone: reading it
  // and asking for the check does not do.
  void aLessonThatAsksForWorkIsPractisedOnlyByThatWork() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    // Stands in for the app doing the work, with the data written under Bola's id.
    const auto write = [&](const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data)); };
    // Each lesson with the work that should satisfy it. The cases share one testbed and run in
    // this order, so a later lesson is refused while the work of the earlier ones is already
    // there: a business profile alone does not pass the lesson about adding a product.
    const QList<std::pair<QString, std::function<void()>>> cases{
        {"tech-business-create", [&] { write("businessProfiles/" + bola, {{"businessName", "Bola Stores"}}); }},
        {"tech-shelf-add", [&] { write("businessProfiles/" + bola + "/menu/rice", {{"name", "Rice 5kg"}, {"priceKobo", 950000}}); }},
        {"tech-counter-sale", [&] { write("counterSales/s1", {{"businessId", bola}, {"totalKobo", 950000}}); }},
        {"mgr-money-cashbook", [&] { write("aiBusinessBooks/" + bola + "/entries/e1", {{"type", "income"}, {"amountKobo", 5000}}); }},
        {"user-wallet-pin", [&] { write("paymentPins/" + bola, {{"hash", "argon2id$stand-in"}}); }},
        {"user-people-chat", [&] {
           // The chat of a ride is the server's, not one the learner started.
           write("chats/ride-r1-" + ada, {{"participants", kit::List{bola, ada}}, {"kind", "ride"}});
           // Asked in the middle of the work, while the ride chat is the only chat there is. A
           // failure here leaves the lambda before the learner's own chat is written, so the check
           // after work() fails as well.
           QCOMPARE(post(bed, "/learn/lessons/user-people-chat/check").body.asMap().value("passed"), kit::Value(false));
           write("chats/c1", {{"participants", kit::List{bola, ada}}, {"isGroup", false}});
         }},
    };
    for (const auto &[lesson, work] : cases) {
      // Read first on purpose, so that the refusal below cannot be put down to an unread article.
      QCOMPARE(post(bed, "/learn/lessons/" + lesson + "/seen", {{"part", "article"}}).status, 200);
      const kit::Map refused = post(bed, "/learn/lessons/" + lesson + "/check").body.asMap();
      QVERIFY2(refused.value("passed") == kit::Value(false), qPrintable(lesson));
      QVERIFY(!refused.value("message").asString().isEmpty());
      // Fetches the progress anew on each call, so the same question can be asked before and after
      // the work.
      const auto practised = [&] {
        return await(bed.api().get("/learn/progress")).body.asMap().value("lessons").asMap().value(lesson).asMap().contains("practisedAt");
      };
      // The refused check must not have left a practice mark behind.
      QVERIFY2(!practised(), qPrintable(lesson));
      work();
      // Nothing is marked by the work alone; the learner asks for the check again, and that call
      // records it.
      QVERIFY2(post(bed, "/learn/lessons/" + lesson + "/check").body.asMap().value("passed") == kit::Value(true), qPrintable(lesson));
      QVERIFY2(practised(), qPrintable(lesson));
    }
  }

  // A cloud without its bank says so in words and marks nothing; it takes the bank up again once it is back.
  void withoutItsBankTheCloudStartsAndMarksNothing() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    bed.signInAs("ada");
    const cloud::ApiReply started = post(bed, "/learn/quiz/start", {{"moduleId", "selling-shelf"}});
    QCOMPARE(started.status, 200);
    // Built while the bank can still be read: learningKey() keeps the first bank it loads, and
    // this may be its first call.
    const kit::Map sheet{{"attemptId", started.body.asMap().value("attemptId")}, {"answers", rightAnswers(started, "quizzes", "selling-shelf")}};
    // Empty when the variable is not set, which is why the restore below unsets it in that case
    // instead of setting it to nothing.
    const QByteArray was = qgetenv("TALVIK_LEARNING_BANK");
    // A failed check returns from the slot early. The guard still puts the variable back then, so
    // the tests after this one do not run without a bank.
    const auto restore = qScopeGuard([was] {
      if (was.isEmpty()) qunsetenv("TALVIK_LEARNING_BANK");
      else qputenv("TALVIK_LEARNING_BANK", was);
    });
    // The cloud runs in this process, so changing the variable here reaches it between two
    // requests.
    qputenv("TALVIK_LEARNING_BANK", QFile::encodeName(QDir::tempPath() + "/no-such-learning-bank.json"));
    // Starting, handing in and a lesson check all meet the missing bank. The lesson chosen needs
    // no data of the learner, so its refusal has nothing to do with missing work.
    for (const auto &[path, body] : {std::pair{QStringLiteral("/learn/quiz/start"), kit::Map{{"moduleId", "selling-shelf"}}},
                                     std::pair{QStringLiteral("/learn/quiz/submit"), sheet},
                                     std::pair{QStringLiteral("/learn/lessons/selling-team-roles/check"), kit::Map{}}}) {
      const cloud::ApiReply refused = post(bed, path, body);
      // 503 and not 404: the quiz exists and can be tried again later.
      QCOMPARE(refused.status, 503);
      QCOMPARE(refused.body.asMap().value("message").asString(),
               QStringLiteral("Quizzes and exams are not available just now. Please try again later."));
    }
    // Done by hand because the guard acts only at the end of the slot, and the last check needs
    // the bank back before that.
    qunsetenv("TALVIK_LEARNING_BANK");
    if (!was.isEmpty()) qputenv("TALVIK_LEARNING_BANK", was);
    // The sheet handed in while the bank was away is still open, and is marked now.
    QCOMPARE(post(bed, "/learn/quiz/submit", sheet).body.asMap().value("passed"), kit::Value(true));
  }

  void quizzesComeFromTheServersBankWithItsDeadline() {
    using namespace learning_cloud_tests;
    // The one slot here that creates its testbed with true, and the one that moves the testbed's
    // clock.
    CloudTestbed bed(true);
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.signInAs("ada");
    const cloud::ApiReply started = post(bed, "/learn/quiz/start", {{"moduleId", "selling-shelf"}});
    QCOMPARE(started.status, 200);
    const kit::Map attempt = started.body.asMap();
    QCOMPARE(attempt.value("minutes").asInt(), 30);
    // The number drawn for one sitting; the pool behind it holds at least three times as many.
    QCOMPARE(attempt.value("questions").asList().size(), size_t(10));
    for (const kit::Value &q : attempt.value("questions").asList()) {
      // The reply must not carry the key. The explanation would give it away as well, so both wait
      // for the review.
      QVERIFY(!q.asMap().contains("answer"));
      QVERIFY(!q.asMap().contains("explain"));
    }
    // The attempt and its questions are the server's; a client cannot read or rewrite them.
    const QString attemptId = attempt.value("attemptId").asString();
    QCOMPARE(outcome(bed.firestore().doc("learnAttempts/" + attemptId).get(cloud::Source::server)), QStringLiteral("permission-denied"));
    // A deadline in milliseconds this large would never be reached, so a client able to write it
    // could keep a sheet open for good.
    QCOMPARE(outcome(bed.firestore().doc("learnAttempts/" + attemptId).update({{"deadlineMs", 9e15}})), QStringLiteral("permission-denied"));
    // Someone else cannot hand in Ada's sheet.
    bed.signInAs("bola");
    // 404, as if the attempt did not exist, even with a full set of right answers. It does not use
    // the sheet up either: Ada's own try below is answered as late, not as already handed in.
    QCOMPARE(post(bed, "/learn/quiz/submit", {{"attemptId", attemptId}, {"answers", rightAnswers(started, "quizzes", "selling-shelf")}}).status, 404);
    bed.signInAs("ada");
    // Late is refused, and the sheet is closed.
    bed.clock()->advance(std::chrono::minutes(31));
    // The answers are right, so being late is the only ground for the refusal.
    QCOMPARE(post(bed, "/learn/quiz/submit", {{"attemptId", attemptId}, {"answers", rightAnswers(started, "quizzes", "selling-shelf")}}).status, 410);
    // The late try closed the sheet, so the answer changes from 410 to 409, whatever is handed in.
    QCOMPARE(post(bed, "/learn/quiz/submit", {{"attemptId", attemptId}, {"answers", kit::Map{}}}).status, 409);
    // In time: marked with a review; a wrong sheet keeps the best score, and passes nothing.
    const cloud::ApiReply again = post(bed, "/learn/quiz/start", {{"moduleId", "selling-shelf"}});
    // A new start is allowed after the closed sheet and draws its own questions, so the answers
    // are built from `again` and not from `started`.
    const kit::Map wrong = post(bed, "/learn/quiz/submit", {{"attemptId", again.body.asMap().value("attemptId")},
                                                             {"answers", rightAnswers(again, "quizzes", "selling-shelf", false)}}).body.asMap();
    QCOMPARE(wrong.value("score").asInt(), 0);
    QCOMPARE(wrong.value("passed"), kit::Value(false));
    // One entry for each question of the sitting, now with the explanation that the start reply
    // held back.
    QCOMPARE(wrong.value("review").asList().size(), size_t(10));
    QVERIFY(wrong.value("review").asList().front().asMap().contains("explain"));
    // A quiz may be started a third time, unlike an exam, which stops at two sittings a day.
    const cloud::ApiReply third = post(bed, "/learn/quiz/start", {{"moduleId", "selling-shelf"}});
    const kit::Map right = post(bed, "/learn/quiz/submit", {{"attemptId", third.body.asMap().value("attemptId")},
                                                             {"answers", rightAnswers(third, "quizzes", "selling-shelf")}}).body.asMap();
    QCOMPARE(right.value("passed"), kit::Value(true));
    QCOMPARE(right.value("modulePassed"), kit::Value(false));  // its lessons are not read yet
    // Reads the module's record through the learner's own route each time, so every check below
    // sees the current state.
    const auto shelfModule = [&] {
      return await(bed.api().get("/learn/progress")).body.asMap().value("modules").asMap().value("selling-shelf").asMap();
    };
    // A percentage, while score counts right answers: 10 of 10 gives a score of 10 and a quizBest
    // of 100. The earlier sheet with 0 right has not held it down.
    QCOMPARE(shelfModule().value("quizBest").asInt(), 100);
    QVERIFY(!shelfModule().contains("passedAt"));
    // Reading the lessons completes it: trying them on one's own business is optional.
    const QStringList shelfLessons = await(bed.admin().doc("learnModules/selling-shelf").get()).data().value("lessonIds").asStringList();
    // With a single lesson the loop below would never see the module half read.
    QVERIFY(shelfLessons.size() > 1);
    for (const QString &lesson : shelfLessons) {
      // Asked before each reading. With lessons A and B the module is open before A and still open
      // before B, and done only after B.
      QVERIFY2(!shelfModule().contains("passedAt"), qPrintable(lesson));
      QCOMPARE(post(bed, "/learn/lessons/" + lesson + "/seen", {{"part", "article"}}).status, 200);
    }
    QVERIFY(shelfModule().contains("passedAt"));
    // A learner whose quiz pass and reading were recorded before reading sufficed gets the module on reading again.
    kit::Map stuck = await(bed.admin().doc("learnProgress/" + ada).get()).data();
    // These are copies, so the change is made in the innermost map and each map is then put back
    // into the one around it.
    kit::Map stuckModules = stuck.value("modules").asMap();
    kit::Map stuckShelf = stuckModules.value("selling-shelf").asMap();
    stuckShelf.remove("passedAt");
    stuckModules.insert("selling-shelf", stuckShelf);
    stuck.insert("modules", stuckModules);
    // set() without merge replaces the whole document. Merging would leave the stored passedAt
    // where it is.
    await(bed.admin().doc("learnProgress/" + ada).set(stuck));
    QVERIFY(!shelfModule().contains("passedAt"));
    // The lesson was seen before. Marking it again still makes the server look at the whole
    // module, and that is how the pass comes back.
    QCOMPARE(post(bed, "/learn/lessons/" + shelfLessons.front() + "/seen", {{"part", "article"}}).status, 200);
    QVERIFY(shelfModule().contains("passedAt"));
    // Read first, quiz after: the pass itself says the module is done, with no lesson practised.
    const auto teamModule = await(bed.admin().doc("learnModules/selling-team").get());
    // Every lesson is read and none is checked, so nothing here counts as practice.
    for (const QString &lesson : teamModule.data().value("lessonIds").asStringList())
      QCOMPARE(post(bed, "/learn/lessons/" + lesson + "/seen", {{"part", "article"}}).status, 200);
    const cloud::ApiReply team = post(bed, "/learn/quiz/start", {{"moduleId", "selling-team"}});
    const kit::Map teamMarked = post(bed, "/learn/quiz/submit", {{"attemptId", team.body.asMap().value("attemptId")},
                                                                  {"answers", rightAnswers(team, "quizzes", "selling-team")}}).body.asMap();
    // The reverse order of the selling-shelf case: there the last reading completed the module,
    // here the quiz does.
    QCOMPARE(teamMarked.value("modulePassed"), kit::Value(true));
    // A field that was never written reads as null, so this says that no practice was recorded for
    // the lesson.
    QVERIFY(await(bed.api().get("/learn/progress")).body.asMap().value("lessons").asMap().value(
        teamModule.data().value("lessonIds").asStringList().front()).asMap().value("practisedAt").isNull());
    // A module in the database but not in the bank: it can be listed, yet no quiz can be drawn for
    // it.
    await(bed.admin().doc("learnModules/new-module").set({{"trackId", "user"}, {"title", "New"}}));
    QCOMPARE(post(bed, "/learn/quiz/start", {{"moduleId", "new-module"}}).status, 404);  // no questions for it yet
    // The other tracks' shipped modules have their quizzes too.
    const cloud::ApiReply wallet = post(bed, "/learn/quiz/start", {{"moduleId", "user-wallet"}});
    QCOMPARE(wallet.body.asMap().value("questions").asList().size(), size_t(10));
    // Passed without a lesson of this module being read; reading decides the module, not admission
    // to the quiz.
    QCOMPARE(post(bed, "/learn/quiz/submit", {{"attemptId", wallet.body.asMap().value("attemptId")},
                                              {"answers", rightAnswers(wallet, "quizzes", "user-wallet")}}).body.asMap().value("passed"),
             kit::Value(true));
    Q_UNUSED(ada);
  }

  void anExamPassWritesTheCertificateAndStaffRevokeIt() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString staff = bed.ensureAccount("staff");
    // This flag on the user document is what sets the staff account apart from Bola when the
    // certificate is withdrawn.
    await(bed.admin().doc("users/" + staff).set({{"isAdmin", true}}));
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    // No module is passed yet, so the exam is not open to him.
    QCOMPARE(post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}}).status, 409);
    giveBusinessWork(bed, bola, ada);
    // From here the modules are no obstacle, so the two refusals that follow have other grounds: a
    // name of blanks only, and a track whose exam is not open.
    passSellingModules(bed);
    QCOMPARE(post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "   "}}).status, 400);
    QCOMPARE(post(bed, "/learn/exam/start", {{"trackId", "manager"}, {"nameOnCertificate", "Bola Ade"}}).status, 409);  // not open
    // A failed exam writes nothing.
    const cloud::ApiReply first = post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "  Bola Ade "}});
    // Neither refused start counts as a sitting, or the second proper start further down would be
    // turned away by the daily limit.
    QCOMPARE(first.body.asMap().value("minutes").asInt(), 45);
    // Every answer is wrong, which leaves no doubt about the result.
    const kit::Map failed = post(bed, "/learn/exam/submit", {{"attemptId", first.body.asMap().value("attemptId")},
                                                              {"answers", rightAnswers(first, "exams", "selling", false)}}).body.asMap();
    QCOMPARE(failed.value("passed"), kit::Value(false));
    QVERIFY(!failed.contains("certificate"));
    // The second and last sitting allowed on one day.
    const cloud::ApiReply started = post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}});
    QCOMPARE(started.body.asMap().value("questions").asList().size(), size_t(40));
    const kit::Map passed = post(bed, "/learn/exam/submit", {{"attemptId", started.body.asMap().value("attemptId")},
                                                              {"answers", rightAnswers(started, "exams", "selling")}}).body.asMap();
    QCOMPARE(passed.value("passed"), kit::Value(true));
    const kit::Map certificate = passed.value("certificate").asMap();
    const QString number = certificate.value("number").asString();
    QVERIFY(number.startsWith("TLV-S-"));
    QCOMPARE(certificate.value("name").asString(), QStringLiteral("Bola Ade"));
    // Read back through the learner's route, so the certificate is known to be stored and not only
    // shown in the marking reply.
    const kit::List held = await(bed.api().get("/learn/progress")).body.asMap().value("certificates").asList();
    QCOMPARE(held.size(), size_t(1));
    QCOMPARE(held.front().asMap().value("status").asString(), QStringLiteral("valid"));
    // Both sittings of the day are used up too, yet the answer is 409 and not 429: holding the
    // certificate is looked at before the daily limit.
    QCOMPARE(post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}}).status, 409);  // held
    // The public page and PDF, for anyone.
    cloud::ApiClient site(QStringLiteral("http://127.0.0.1:%1").arg(bed.cloud().port()));
    // A separate client at the root of the cloud, without a token, sees what a visitor without an
    // account sees.
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    const cloud::ApiReply page = await(site.get("/cert/" + number, anonymous));
    QCOMPARE(page.status, 200);
    QVERIFY(page.raw.contains("Bola Ade") && page.raw.contains("Valid"));
    // The opening bytes of any PDF file, enough to tell it from an error page.
    QVERIFY(await(site.get("/cert/" + number + "/pdf", anonymous)).raw.startsWith("%PDF-"));
    // A number that was never given out has no page.
    QCOMPARE(await(site.get("/cert/TLV-S-0000-999999", anonymous)).status, 404);
    // Only staff withdraw it; then the profile and the page both say so.
    const kit::Map withdraw{{"action", "revoke"}, {"reason", "Sat by someone else"}};
    // Still Bola's session: the holder cannot change the status of his own certificate.
    QCOMPARE(post(bed, "/admin/learn/certificates/" + number, withdraw).status, 403);
    bed.signInAs("staff");
    QCOMPARE(post(bed, "/admin/learn/certificates/" + number, withdraw).status, 200);
    // Read through admin() because staff is signed in now, and the progress route would answer
    // staff's own certificates.
    const kit::List after = await(bed.admin().doc("users/" + bola).get()).data().value("certificates").asList();
    QCOMPARE(after.front().asMap().value("status").asString(), QStringLiteral("revoked"));
    // The page stays reachable under the same number and states the new status, so a printed
    // certificate can still be looked up.
    QVERIFY(await(site.get("/cert/" + number, anonymous)).raw.contains("Withdrawn"));
  }

  // "Already holds this certificate" is decided where the certificate is written: two sittings started
  // before either was marked, both passed, give one certificate.
  void twoSittingsPassedAtOnceGiveOneCertificate() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    giveBusinessWork(bed, bola, ada);
    passSellingModules(bed);
    // Both sittings have to start before either is handed in. Once the certificate is held, a
    // start is refused with 409 and the case could not arise.
    const cloud::ApiReply one = post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}});
    const cloud::ApiReply two = post(bed, "/learn/exam/start", {{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}});
    QCOMPARE(one.status, 200);
    QCOMPARE(two.status, 200);
    QStringList numbers;
    // Handed in one after the other. The second is marked when the certificate already exists, and
    // it still has to count as passed.
    for (const cloud::ApiReply *sitting : {&one, &two}) {
      const kit::Map marked = post(bed, "/learn/exam/submit", {{"attemptId", sitting->body.asMap().value("attemptId")},
                                                                {"answers", rightAnswers(*sitting, "exams", "selling")}}).body.asMap();
      QCOMPARE(marked.value("passed"), kit::Value(true));
      numbers << marked.value("certificate").asMap().value("number").asString();
    }
    // The second pass answers with the certificate already held instead of a new number.
    QCOMPARE(numbers.at(1), numbers.at(0));
    QCOMPARE(await(bed.admin().doc("users/" + bola).get()).data().value("certificates").asList().size(), size_t(1));
    // Counts the certificate records as well, so a second one that no profile lists would be
    // noticed.
    QCOMPARE(await(bed.admin().collection("certificates").get()).size(), 1);
  }

  // The learning pages promise quizzes of 10 questions in 30 minutes, new questions on a new try, and
  // exams of 40 questions in 45 minutes: the bank keeps those promises with answers that exist.
  void theBankHoldsWhatTheLearningPagesPromise() {
    // The answers are the cloud's data, not compiled into the libraries the app module links.
    QVERIFY(!QFile::exists(QStringLiteral(":/learning/learning_bank.json")));
    // An empty path means that no bank was found.
    QVERIFY(!cloud::local::learning::questionBankFile().isEmpty());
    const kit::Map &bank = learning_cloud_tests::learningKey();
    // learningKey() turns an unreadable bank into an empty map, so this has to be asked before the
    // contents are.
    QVERIFY(!bank.isEmpty());
    // Shared by quizzes and exams. Sheets are keyed by question id, so two questions with one id
    // in the same sitting would share a single answer.
    QSet<QString> ids;
    for (const auto &[group, draw, minutes] : {std::tuple{"quizzes", 10, 30}, std::tuple{"exams", 40, 45}}) {
      const kit::Map pools = bank.value(group).asMap();
      QVERIFY(!pools.isEmpty());
      for (const auto &pool : pools) {
        const kit::Map p = pool.value.asMap();
        // Three times the draw means at least 30 questions for a quiz and 120 for an exam.
        const kit::List questions = p.value("questions").asList();
        QCOMPARE(p.value("draw").asInt(), draw);
        QCOMPARE(p.value("minutes").asInt(), minutes);
        // The review after a sitting shows its questions with their answers: a quiz or an exam draws from
        // a bank at least three times its size, so a review does not hand over the next sitting.
        QVERIFY2(qint64(questions.size()) >= 3 * draw, qPrintable(QStringLiteral("%1: %2 questions").arg(pool.key).arg(questions.size())));
        for (const kit::Value &q : questions) {
          const kit::Map m = q.asMap();
          QVERIFY2(!ids.contains(m.value("id").asString()), qPrintable(m.value("id").asString()));
          ids.insert(m.value("id").asString());
          // A question without an answer reads as -1 and fails the range check; read as 0 it would
          // pass for the first option.
          const qint64 answer = m.value("answer").asInt(-1);
          QVERIFY2(answer >= 0 && answer < qint64(m.value("options").asList().size()), qPrintable(m.value("id").asString()));
          QVERIFY2(!m.value("question").asString().isEmpty() && !m.value("explain").asString().isEmpty(), qPrintable(m.value("id").asString()));
          // Equal options fall together in the set: four options of which two are the same leave
          // three, and the sizes differ. The minimum of three is what answersWithRight() counts on
          // for its wrong answers.
          QSet<QString> options;
          for (const kit::Value &o : m.value("options").asList()) options.insert(o.asString());
          QVERIFY2(size_t(options.size()) == m.value("options").asList().size() && options.size() >= 3, qPrintable(m.value("id").asString()));
        }
      }
    }
  }

  // The pass mark is 80%: a sheet just under it fails, one at it passes, for quizzes and the exam alike.
  void markingPassesAtEightyPercent_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("passed");
    // 80% of 10 is 8 and 80% of 40 is 32. One answer fewer is 70% for the quiz and 77.5% for the
    // exam.
    QTest::newRow("quiz 7 of 10") << "quizzes" << 7 << false;
    QTest::newRow("quiz 8 of 10") << "quizzes" << 8 << true;
    QTest::newRow("exam 31 of 40") << "exams" << 31 << false;
    QTest::newRow("exam 32 of 40") << "exams" << 32 << true;
  }
  void markingPassesAtEightyPercent() {
    using namespace learning_cloud_tests;
    QFETCH(QString, group);
    QFETCH(int, right);
    QFETCH(bool, passed);
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    const bool exam = group == QLatin1String("exams");
    // A quiz is open to any learner, but an exam needs the track's modules passed first, and those
    // need the business work.
    if (exam) {
      giveBusinessWork(bed, bola, ada);
      passSellingModules(bed);
    }
    // Serves twice: as the id sent to the start route, a module for a quiz and a track for an
    // exam, and as the key of the question pool in the bank.
    const QString subject = exam ? QStringLiteral("selling") : QStringLiteral("selling-shelf");
    const cloud::ApiReply started =
        exam ? post(bed, "/learn/exam/start", {{"trackId", subject}, {"nameOnCertificate", "Bola Ade"}})
             : post(bed, "/learn/quiz/start", {{"moduleId", subject}});
    QCOMPARE(started.status, 200);
    const kit::Map marked = post(bed, exam ? "/learn/exam/submit" : "/learn/quiz/submit",
                                 {{"attemptId", started.body.asMap().value("attemptId")},
                                  {"answers", answersWithRight(started, group, subject, right)}}).body.asMap();
    // The number of right answers, so it also proves that the sheet was as good as the row says.
    QCOMPARE(marked.value("score").asInt(), right);
    QCOMPARE(marked.value("passed"), kit::Value(passed));
    // Only a passed exam brings a certificate; a passed quiz must not have the field at all.
    QCOMPARE(marked.contains("certificate"), exam && passed);
  }

  // Two sittings of an exam a day; the third is refused in words.
  void anExamIsSatAtMostTwiceADay() {
    using namespace learning_cloud_tests;
    CloudTestbed bed;
    cloud::local::learning::seedCatalog(bed.cloud().store());
    const QString ada = bed.ensureAccount("ada");
    const QString bola = bed.signInAs("bola");
    giveBusinessWork(bed, bola, ada);
    passSellingModules(bed);
    const kit::Map exam{{"trackId", "selling"}, {"nameOnCertificate", "Bola Ade"}};
    // Neither sheet is handed in: starting is what counts as a sitting.
    QCOMPARE(post(bed, "/learn/exam/start", exam).status, 200);
    QCOMPARE(post(bed, "/learn/exam/start", exam).status, 200);
    const cloud::ApiReply third = post(bed, "/learn/exam/start", exam);
    QCOMPARE(third.status, 429);
    QCOMPARE(third.body.asMap().value("message").asString(), QStringLiteral("You have sat this exam twice today. Try again tomorrow."));
    // Another learner's sittings are theirs.
    bed.signInAs("ada");
    // Takes the credit t1 over from Bola, who has passed his modules by now and no longer needs
    // it.
    giveBusinessWork(bed, ada, bola);
    passSellingModules(bed);
    // The same request that was refused for Bola, so the count is kept for each learner.
    QCOMPARE(post(bed, "/learn/exam/start", exam).status, 200);
  }

  // The exam needs the certificates the learner's screens ask for: every track placed before it (order
  // 0 places a track nowhere), then a named prerequisite placed after it; a standalone track needs none.
  // A certificate that is withdrawn counts as not held.
  void anExamNeedsEveryEarlierTracksCertificate_data() {
    QTest::addColumn<QString>("track");
    QTest::addColumn<QStringList>("held");  // track ids; "x!" a withdrawn certificate of x
    QTest::addColumn<QString>("refusal");   // empty: past the certificate check
    // The refusal names the missing tracks by title, in their order. "Fourth" and "Alone" come
    // after the third track and "Unplaced" has order 0, so none of them is named.
    QTest::newRow("none held") << "third" << QStringList{} << "Earn these certificates first: First, Second.";
    QTest::newRow("the first held") << "third" << QStringList{"first"} << "Earn these certificates first: Second.";
    // First is on the profile but revoked, so it is asked for again, while the valid Second is
    // not.
    QTest::newRow("a withdrawn one") << "third" << QStringList{"first!", "second"} << "Earn these certificates first: First.";
    QTest::newRow("both held") << "third" << QStringList{"first", "second"} << "";
    // Second has order 2 and names fourth as its prerequisite: First is needed for its place and
    // Fourth for its name, although Fourth comes later.
    QTest::newRow("a later prerequisite") << "second" << QStringList{} << "Earn these certificates first: First, Fourth.";
    // Its order is 5, so without the standalone flag the four tracks placed before it would be
    // asked for.
    QTest::newRow("standalone") << "alone" << QStringList{} << "";
  }
  void anExamNeedsEveryEarlierTracksCertificate() {
    using namespace learning_cloud_tests;
    QFETCH(QString, track);
    QFETCH(QStringList, held);
    QFETCH(QString, refusal);
    CloudTestbed bed;
    const QString bola = bed.signInAs("bola");
    // id, order, title, prerequisite and standalone. The shipped catalogue is not seeded here, so
    // these six are the only tracks and the expected texts do not change with it.
    const std::tuple<const char *, int, const char *, const char *, bool> tracks[] = {
        {"first", 1, "First", "", false},   {"second", 2, "Second", "fourth", false}, {"third", 3, "Third", "", false},
        {"fourth", 4, "Fourth", "", false}, {"unplaced", 0, "Unplaced", "", false},   {"alone", 5, "Alone", "", true}};
    for (const auto &[id, order, title, prerequisite, standalone] : tracks) {
      await(bed.admin().doc(QStringLiteral("learnTracks/") + id).set({{"order", order}, {"title", title}, {"code", "TLV-X"},
                                                                        {"prerequisite", prerequisite}, {"standalone", standalone},
                                                                        {"examOpen", true}}));
    }
    // The track under test gets one module, and the progress record below passes it, so that no
    // unpassed module can be the ground for a refusal.
    await(bed.admin().doc("learnModules/m-" + track).set({{"trackId", track}, {"title", "Only module"}}));
    await(bed.admin().doc("learnProgress/" + bola).set({{"modules", kit::Map{{"m-" + track, kit::Map{{"passedAt", "2026-01-01T00:00:00Z"}}}}}}));
    kit::List certificates;
    // Taken by value because the mark is cut off: "first!" becomes the track id "first" with the
    // status revoked.
    for (QString id : held) {
      const bool withdrawn = id.endsWith('!');
      if (withdrawn) id.chop(1);
      certificates.push_back(kit::Map{{"number", "TLV-X-" + id}, {"trackId", id}, {"status", withdrawn ? "revoked" : "valid"}});
    }
    await(bed.admin().doc("users/" + bola).set({{"certificates", certificates}}));
    const cloud::ApiReply reply = post(bed, "/learn/exam/start", {{"trackId", track}, {"nameOnCertificate", "Bola Ade"}});
    if (refusal.isEmpty()) {
      // Past every check of the learner: these tracks have no questions in the bank.
      QCOMPARE(reply.body.asMap().value("message").asString(), QStringLiteral("This track has no exam yet."));
    } else {
      QCOMPARE(reply.status, 409);
      // Compared as a whole sentence, so the titles, their order and the absence of any other
      // track are all checked.
      QCOMPARE(reply.body.asMap().value("message").asString(), refusal);
    }
  }

  // The shipped catalogue offers only what the bank can set: a quiz for every module it ships, and an
  // open exam only where the bank holds one.
  void theShippedCatalogueOffersOnlyWhatTheBankHolds() {
    // The two shipped files are compared directly; no cloud is started for it.
    const kit::Map &bank = learning_cloud_tests::learningKey();
    const kit::Map &catalog = cloud::local::learning::shippedCatalog();
    QStringList open;
    for (const auto &t : catalog.value("learnTracks").asMap())
      if (t.value.asMap().value("examOpen").optBool() == std::optional<bool>(true)) open << t.key;
    // Opening another exam means changing this list as well as giving the bank its questions.
    QCOMPARE(open, QStringList{"selling"});
    for (const QString &id : open) QVERIFY2(bank.value("exams").asMap().value(id).isMap(), qPrintable(id));
    for (const auto &m : catalog.value("learnModules").asMap()) {
      // A retired module is no longer offered and so needs no quiz.
      if (m.value.asMap().value("retired").optBool() == std::optional<bool>(true)) continue;
      const kit::Map pool = bank.value("quizzes").asMap().value(m.key).asMap();
      // A sitting cannot draw more questions than the pool holds.
      QVERIFY2(pool.value("questions").asList().size() >= size_t(pool.value("draw").asInt()), qPrintable(m.key));
      // Needed beside the check above: a module without a pool gives 0 questions for a draw of 0,
      // and 0 >= 0 would pass.
      QVERIFY2(pool.value("draw").asInt() > 0, qPrintable(m.key));
    }
  }
};

// The test class is declared in a .cpp, so the moc code for its Q_OBJECT is included by name at
// the end, after the class it refers to.
TALVIK_TEST(LearningCloudTest)
#include "tst_learning_cloud.moc"
