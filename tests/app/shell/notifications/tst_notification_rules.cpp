#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

#include <QTest>

using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

class NotificationRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheAddresseeReadsAndUpdates() {
    CloudTestbed tb;
    const QString bob = tb.signInAs("bob");
    const QString ada = tb.signInAs("ada");
    auto &db = tb.firestore();
    auto code = [](auto &&f) { return errorCodeOf<cloud::FirestoreError>(f); };
    const auto mine = db.collection("notifications").doc();
    const auto forged = db.collection("notifications").doc();

    QCOMPARE(code([&] { kit::test::await(mine.set({{"to", bob}, {"from", ada}, {"body", "Hi"}})); }), "no error");
    QCOMPARE(code([&] { kit::test::await(forged.set({{"to", bob}, {"from", bob}, {"body", "Hi"}})); }),
             "permission-denied");
    QCOMPARE(code([&] { kit::test::await(forged.set({{"to", ""}, {"from", ada}})); }), "permission-denied");
    // The writer cannot read back what it wrote for someone else.
    QCOMPARE(code([&] { kit::test::await(mine.get()); }), "permission-denied");
    QCOMPARE(code([&] { kit::test::await(db.collection("notifications").where("to", "==", bob).get()); }),
             "permission-denied");

    tb.signInAs("bob");
    QCOMPARE(code([&] { kit::test::await(db.collection("notifications").where("to", "==", bob).get()); }), "no error");
    QCOMPARE(code([&] { kit::test::await(mine.update({{"sent", true}})); }), "no error");
    QCOMPARE(code([&] { kit::test::await(mine.update({{"to", ada}})); }), "permission-denied");
    QCOMPARE(code([&] { kit::test::await(mine.remove()); }), "permission-denied");

    tb.signOut();
    QCOMPARE(code([&] { kit::test::await(mine.get()); }), "permission-denied");
  }
};

TALVIK_TEST(NotificationRulesTest)
#include "tst_notification_rules.moc"
