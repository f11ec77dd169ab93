// Writes queued while offline belong to the person who made them, whoever is signed in when the queue
// is sent.
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace cloud;
using kit::Map;
using kit::test::await;
using talvik::test::CloudTestbed;

class QueuedWritesTest : public QObject {
  Q_OBJECT
 private slots:
  void queuedWriteCommitsOnlyAsItsMaker_data() {
    QTest::addColumn<QString>("atFlush");  // who is signed in when the network returns
    QTest::addColumn<bool>("serverRights");
    QTest::addColumn<QString>("error");
    QTest::newRow("still ada") << "ada" << false << "no error";
    QTest::newRow("bola") << "bola" << false << "unauthenticated";
    QTest::newRow("signed out") << "" << false << "unauthenticated";
    QTest::newRow("server rights switched on") << "ada" << true << "unauthenticated";
  }
  void queuedWriteCommitsOnlyAsItsMaker() {
    QFETCH(QString, atFlush);
    QFETCH(bool, serverRights);
    QFETCH(QString, error);
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    const QString path = "users/" + ada;
    await(bed.firestore().doc(path).set(Map{{"bio", "first"}}));
    await(bed.firestore().doc(path).get());  // known to the cache
    await(bed.firestore().disableNetwork());
    auto queued = bed.firestore().doc(path).set(Map{{"bio", "queued by ada"}}, SetOptions::mergeAll());

    if (atFlush.isEmpty())
      bed.signOut();
    else
      bed.signInAs(atFlush);
    if (atFlush != "ada") {
      // Another person's client never shows the write as its own pending state.
      const auto seen = await(bed.firestore().doc(path).get(Source::cache));
      QCOMPARE(seen.data().value("bio").asString(), QString("first"));
      QVERIFY(!seen.metadata().hasPendingWrites);
    }
    bed.firestore().setServerRights(serverRights);
    await(bed.firestore().enableNetwork());
    QCOMPARE(talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(queued)); }), error);
    bed.firestore().setServerRights(false);
    const QString stored = await(bed.admin().doc(path).get()).data().value("bio").asString();
    QCOMPARE(stored, error == "no error" ? QString("queued by ada") : QString("first"));
  }

  // A signed-out client's write to a field only the backend may set stays refused, even when the
  // queue is sent while the client has server rights.
  void signedOutWriteGainsNoRights() {
    CloudTestbed bed;
    const QString ada = bed.ensureAccount("ada");
    await(bed.admin().doc("users/" + ada).set(Map{{"isAdmin", false}}));
    await(bed.firestore().disableNetwork());
    auto queued = bed.firestore().doc("users/" + ada).set(Map{{"isAdmin", true}});
    bed.firestore().setServerRights(true);
    await(bed.firestore().enableNetwork());
    QVERIFY(talvik::test::errorCodeOf<FirestoreError>([&] { await(std::move(queued)); }) != "no error");
    QCOMPARE(await(bed.admin().doc("users/" + ada).get()).data().value("isAdmin"), kit::Value(false));
  }
};

TALVIK_TEST(QueuedWritesTest)
#include "tst_queued_writes.moc"
