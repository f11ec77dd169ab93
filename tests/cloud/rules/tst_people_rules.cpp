// Who may write the two halves of a follow, the notice a follow sends, and how long a name may be.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace follow_rule_tests {

const QString refused = QStringLiteral("permission-denied");
const QString accepted = QStringLiteral("no error");

kit::Map edgeOf(const QString &follower, const QString &followed) {
  return {{"followerId", follower}, {"followedId", followed}, {"notify", false}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}};
}

struct Graph {
  Graph() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
  }
  cloud::Firestore &adaDb() { return bed.firestore(); }
  cloud::Firestore &bolaDb() { return bed.client("bola").firestore(); }
  static kit::Map noticeOf(const QString &follower, const QString &followed) {
    return {{"to", followed}, {"from", follower}, {"title", "New follower"}, {"body", "Ada started following you."},
            {"type", "new_follower"}, {"createdAt", "2026-01-15T10:00:00.123"}, {"sent", false}};
  }
  // A follow as the app commits it: both edges, and a notice when asked.
  QString follow(cloud::Firestore &db, const QString &follower, const QString &followed, bool notice) {
    return follow(db, follower, followed, notice ? noticeOf(follower, followed) : kit::Map{});
  }
  QString follow(cloud::Firestore &db, const QString &follower, const QString &followed, const kit::Map &notice) {
    cloud::WriteBatch batch = db.batch();
    batch.set(db.doc(QStringLiteral("users/%1/followers/%2").arg(followed, follower)), edgeOf(follower, followed));
    batch.set(db.doc(QStringLiteral("users/%1/following/%2").arg(follower, followed)), edgeOf(follower, followed));
    if (!notice.isEmpty()) batch.set(db.collection("notifications").doc(), notice);
    return errorCodeOf<cloud::FirestoreError>([&] { await(batch.commit()); });
  }
  QString attempt(kit::Task<void> t) {
    return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
  }
  qint64 notices() {
    return await(bed.admin().collection("notifications").whereEqualTo("type", "new_follower").count());
  }
  CloudTestbed bed;
  QString ada, bola;
};

}  // namespace follow_rule_tests

using follow_rule_tests::Graph;

class FollowRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheFollowerWritesBothHalves() {
    Graph g;
    const QString carl = g.bed.ensureAccount("carl");
    using follow_rule_tests::refused;
    using follow_rule_tests::accepted;
    using follow_rule_tests::edgeOf;
    // Bola cannot make Ada follow anyone, nor add followers to himself.
    QCOMPARE(g.follow(g.bolaDb(), g.ada, carl, false), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("users/" + g.bola + "/followers/" + carl).set(edgeOf(carl, g.bola))), refused);
    // An edge must name the ends its path names, and nothing else.
    QCOMPARE(g.attempt(g.adaDb().doc("users/" + g.ada + "/following/" + g.bola).set(edgeOf(g.ada, carl))), refused);
    kit::Map extra = edgeOf(g.ada, g.bola);
    extra.insert("verified", true);
    QCOMPARE(g.attempt(g.adaDb().doc("users/" + g.ada + "/following/" + g.bola).set(extra)), refused);
    QCOMPARE(g.follow(g.adaDb(), g.ada, g.ada, false), refused);  // oneself

    QCOMPARE(g.follow(g.adaDb(), g.ada, g.bola, true), accepted);
    QCOMPARE(await(g.bolaDb().collection("users/" + g.bola + "/followers").count()), qint64(1));
    QCOMPARE(await(g.bolaDb().collection("users/" + g.ada + "/following").count()), qint64(1));
    // Bola may switch Ada's notify flag neither on nor off, nor remove her follow.
    QCOMPARE(g.attempt(g.bolaDb().doc("users/" + g.bola + "/followers/" + g.ada).update({{"notify", true}})), refused);
    QCOMPARE(g.attempt(g.bolaDb().doc("users/" + g.ada + "/following/" + g.bola).remove()), refused);
    QCOMPARE(g.attempt(g.adaDb().doc("users/" + g.ada + "/following/" + g.bola).update({{"notify", true}})), accepted);
    QCOMPARE(g.attempt(g.adaDb().doc("users/" + g.bola + "/followers/" + g.ada).remove()), accepted);
  }

  void aRepeatedFollowSendsNoSecondNotice() {
    Graph g;
    using follow_rule_tests::refused;
    using follow_rule_tests::accepted;
    QCOMPARE(g.follow(g.adaDb(), g.ada, g.bola, true), accepted);
    QCOMPARE(g.notices(), qint64(1));
    // Asking again with a notice fails as a whole; the edges stay single.
    QCOMPARE(g.follow(g.adaDb(), g.ada, g.bola, true), refused);
    QCOMPARE(g.notices(), qint64(1));
    QCOMPARE(await(g.bed.admin().collection("users/" + g.bola + "/followers").count()), qint64(1));
    // A notice without a follow behind it names someone else as its writer: refused too.
    QCOMPARE(g.attempt(g.bolaDb().collection("notifications").doc().set(
                 {{"to", g.ada}, {"from", g.ada}, {"type", "new_follower"}, {"sent", false}})),
             refused);
  }

  // The notice says who followed, in the follower's own name, and carries nothing more.
  void aNoticeSpeaksInTheFollowersName() {
    Graph g;
    const auto changed = [&](const char *key, const kit::Value &value) {
      kit::Map notice = Graph::noticeOf(g.ada, g.bola);
      notice.insert(QString::fromLatin1(key), value);
      return g.follow(g.adaDb(), g.ada, g.bola, notice);
    };
    QCOMPARE(changed("body", "Talvik Support started following you."), follow_rule_tests::refused);
    QCOMPARE(changed("body", " started following you."), follow_rule_tests::refused);
    QCOMPARE(changed("title", "Your wallet is locked"), follow_rule_tests::refused);
    QCOMPARE(changed("billPaymentId", "b1"), follow_rule_tests::refused);
    QCOMPARE(changed("type", "bill_paid"), follow_rule_tests::refused);
    QCOMPARE(g.notices(), qint64(0));
    QCOMPARE(g.follow(g.adaDb(), g.ada, g.bola, true), follow_rule_tests::accepted);
    QCOMPARE(g.notices(), qint64(1));
  }

  // A follow keeps the time it was made: its follower may switch notices, and nothing more.
  void aFollowKeepsItsTime() {
    Graph g;
    QCOMPARE(g.follow(g.adaDb(), g.ada, g.bola, false), follow_rule_tests::accepted);
    for (const QString &edge : {"users/" + g.ada + "/following/" + g.bola, "users/" + g.bola + "/followers/" + g.ada}) {
      QCOMPARE(g.attempt(g.adaDb().doc(edge).update({{"createdAt", "2099-01-01T00:00:00.000"}})), follow_rule_tests::refused);
      QCOMPARE(g.attempt(g.adaDb().doc(edge).update({{"notify", true}})), follow_rule_tests::accepted);
    }
  }

  void aProfileNameIsShort() {
    Graph g;
    const auto named = [&](const QString &name) {
      return g.attempt(g.adaDb().doc("users/" + g.ada).set({{"displayName", name}}, cloud::SetOptions::mergeAll()));
    };
    QCOMPARE(named(QString(50, QChar('a'))), follow_rule_tests::accepted);
    QCOMPARE(named(QString(51, QChar('a'))), follow_rule_tests::refused);
    QCOMPARE(g.attempt(g.adaDb().doc("users/" + g.ada).set({{"displayName", 7}}, cloud::SetOptions::mergeAll())),
             follow_rule_tests::refused);
  }
};

TALVIK_TEST(FollowRulesTest)
#include "tst_people_rules.moc"
