#include <QTest>

#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace cloud;
using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::runQueuedWork;

namespace {
// The store answers on its worker: the streams are looked at once its answers have arrived.
void settled(kit::Task<void> task) {
  await(std::move(task));
  runQueuedWork();
}

// Scratch collections any signed-in caller may use: these tests are about the streams, not the rules.
void openScratch(CloudTestbed &bed) {
  for (const char *pattern : {"notes/{id}", "rooms/{id}", "r/{id}", "rooms/{id}/{sub}/{sid}", "r/{id}/{sub}/{sid}"})
    bed.cloud().store().rules().allow(QString::fromLatin1(pattern),
                                      [](const cloud::local::AccessRequest &r) { return !r.uid.isEmpty(); });
}
}  // namespace

class SnapshotStreamsTest : public QObject {
  Q_OBJECT
 private slots:
  void documentListenCancelLifecycle() {
    CloudTestbed bed;
    openScratch(bed);
    bed.signInAs("ada");
    const auto ref = bed.firestore().doc("notes/n1");
    auto stream = ref.snapshots();
    QStringList a, b;
    auto show = [](const DocumentSnapshot &s) { return s.exists() ? s.get("v").asString() : QStringLiteral("none"); };
    auto subA = stream.listen(nullptr, [&](const DocumentSnapshot &s) { a << show(s); });
    runQueuedWork();
    QCOMPARE(a, QStringList{"none"});  // a missing document is a snapshot that does not exist
    settled(ref.set(kit::Map{{"v", "one"}}));
    QCOMPARE(a, (QStringList{"none", "one"}));

    // A second subscriber shares the listener and starts from the current snapshot.
    auto subB = stream.listen(nullptr, [&](const DocumentSnapshot &s) { b << show(s); });
    runQueuedWork();
    QCOMPARE(b, QStringList{"one"});
    settled(ref.set(kit::Map{{"v", "two"}}));
    QCOMPARE(a.last(), QString("two"));
    QCOMPARE(b, (QStringList{"one", "two"}));

    subA.cancel();
    subB.cancel();
    settled(ref.set(kit::Map{{"v", "three"}}));
    QCOMPARE(b.size(), 2);

    // Listening again starts a new listener: its first event is the present, not the last one seen.
    QStringList c;
    auto subC = stream.listen(nullptr, [&](const DocumentSnapshot &s) { c << show(s); });
    runQueuedWork();
    QCOMPARE(c, QStringList{"three"});
  }

  void queryStreamWithChanges() {
    CloudTestbed bed;
    openScratch(bed);
    bed.signInAs("ada");
    auto col = bed.firestore().collection("rooms");
    std::vector<QuerySnapshot> seen;
    {
      auto sub = col.orderBy("n").snapshots().listen(nullptr, [&](const QuerySnapshot &s) { seen.push_back(s); });
      settled(col.doc("r1").set(kit::Map{{"n", 1}}));
      settled(col.doc("r2").set(kit::Map{{"n", 2}}));
      QCOMPARE(seen.back().size(), 2);
      QCOMPARE(seen.back().docChanges().size(), size_t(1));
      QCOMPARE(seen.back().docChanges()[0].type, DocumentChange::Type::added);
    }
    const size_t count = seen.size();
    settled(col.doc("r3").set(kit::Map{{"n", 3}}));
    QCOMPARE(seen.size(), count);  // the subscription ended with its scope
  }

  void errorEndsTheStream() {
    CloudTestbed bed;  // signed out: the baseline rule refuses the read
    QString error;
    bool done = false;
    auto sub = bed.firestore().collection("rooms").snapshots().listen(
        nullptr, [](const QuerySnapshot &) { QFAIL("data while signed out"); },
        [&](std::exception_ptr e) {
          try {
            std::rethrow_exception(e);
          } catch (const FirestoreError &fe) {
            error = fe.code();
          }
        },
        [&] { done = true; });
    runQueuedWork();
    QCOMPARE(error, QString("permission-denied"));
    QVERIFY(done);
    QVERIFY(!sub.isActive());
  }

  void contextEndsSubscription() {
    CloudTestbed bed;
    openScratch(bed);
    bed.signInAs("ada");
    int events = 0;
    auto context = std::make_unique<QObject>();
    auto sub = bed.firestore().doc("notes/n2").snapshots().listen(context.get(), [&](const DocumentSnapshot &) { ++events; });
    runQueuedWork();
    QCOMPARE(events, 1);
    context.reset();
    settled(bed.firestore().doc("notes/n2").set(kit::Map{{"v", 1}}));
    QCOMPARE(events, 1);
  }
};

TALVIK_TEST(SnapshotStreamsTest)
#include "tst_snapshot_streams.moc"
