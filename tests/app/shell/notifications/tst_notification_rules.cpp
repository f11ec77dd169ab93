/*
 * Checks who may write, read and change documents in the notifications collection. NoticeBed sets
 * up a chat and a message through the admin handle and leaves Ada signed in; the tests then act as
 * an ordinary user and compare the error code of each call. A refused case starts from a request
 * that is accepted and alters one thing, so the refusal can be put down to that change.
 */
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

#include <QTest>

using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace {

// Ada's message m1 in the chat she shares with Bob, and the request that tells him of it.
struct NoticeBed {
  // Members are initialised in this order: the testbed must exist before the sign-ins, and Ada
  // signs in last so that she is the current user when a test begins.
  CloudTestbed tb;
  QString bob = tb.signInAs("bob");
  QString ada = tb.signInAs("ada");
  NoticeBed() {
    // Admin writes are not subject to the rules, so the setup cannot fail because of what is being
    // tested.
    kit::test::await(tb.admin().doc("chats/c1").set({{"participants", kit::List{ada, bob}}, {"isGroup", false}}));
    kit::test::await(tb.admin().doc("chats/c1/messages/m1").set({{"senderId", ada}, {"text", "Hi"}, {"type", "text"}}));
  }
  // Only the two parties vary; the rest points at message m1 in chat c1 as stored above.
  kit::Map request(const QString &to, const QString &from) const {
    return {{"to", to},       {"from", from},           {"chatId", "c1"},
            {"messageId", "m1"}, {"title", "Ada"},      {"body", "Hi"},
            {"type", "chat_message"}, {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", false}};
  }
  static QString code(const std::function<void()> &f) { return errorCodeOf<cloud::FirestoreError>(f); }
};

}  // namespace

class NotificationRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyTheAddresseeReadsAndUpdates() {
    NoticeBed f;
    auto &db = f.tb.firestore();
    const auto code = &NoticeBed::code;
    const auto mine = db.collection("notifications").doc();
    const auto forged = db.collection("notifications").doc();

    QCOMPARE(code([&] { kit::test::await(mine.set(f.request(f.bob, f.ada))); }), "no error");
    // Ada is signed in but the request names Bob as its sender.
    QCOMPARE(code([&] { kit::test::await(forged.set(f.request(f.bob, f.bob))); }), "permission-denied");
    QCOMPARE(code([&] { kit::test::await(forged.set(f.request("", f.ada))); }), "permission-denied");
    // The writer cannot read back what it wrote for someone else.
    QCOMPARE(code([&] { kit::test::await(mine.get()); }), "permission-denied");
    QCOMPARE(code([&] { kit::test::await(db.collection("notifications").where("to", "==", f.bob).get()); }),
             "permission-denied");

    f.tb.signInAs("bob");
    // The same query was refused to Ada: a query is allowed only if it is limited to the reader's
    // own notifications. The handles made earlier now act for Bob.
    QCOMPARE(code([&] { kit::test::await(db.collection("notifications").where("to", "==", f.bob).get()); }), "no error");
    QCOMPARE(code([&] { kit::test::await(mine.update({{"sent", true}})); }), "no error");
    // The addressee may mark the request sent, but may neither pass it on to someone else nor
    // delete it.
    QCOMPARE(code([&] { kit::test::await(mine.update({{"to", f.ada}})); }), "permission-denied");
    QCOMPARE(code([&] { kit::test::await(mine.remove()); }), "permission-denied");

    f.tb.signOut();
    QCOMPARE(code([&] { kit::test::await(mine.get()); }), "permission-denied");
  }

  // Clients write the types their features send, each as its own rule has it; the rest are the backend's.
  void otherTypesAreRefused_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("extraKey");
    // An empty type means the key is taken out of the request, not stored as "".
    QTest::newRow("no type") << QString() << QString();
    QTest::newRow("the backend's mention") << "feed_mention" << QString();
    QTest::newRow("a bill the app never sent") << "bill_delayed" << QString();
    QTest::newRow("a stock alert") << "low_stock" << QString();
    // The type is an accepted one here; the additional key alone must cause the refusal.
    QTest::newRow("a chat message routed to a bill") << "chat_message" << "billPaymentId";
    QTest::newRow("a chat message routed to an action") << "chat_message" << "action";
  }
  void otherTypesAreRefused() {
    QFETCH(QString, type);
    QFETCH(QString, extraKey);
    NoticeBed f;
    kit::Map request = f.request(f.bob, f.ada);
    if (type.isEmpty())
      request.remove("type");
    else
      request.insert("type", type);
    if (!extraKey.isEmpty()) request.insert(extraKey, "b1");
    QCOMPARE(NoticeBed::code([&] { kit::test::await(f.tb.firestore().collection("notifications").doc().set(request)); }),
             "permission-denied");
  }
};

TALVIK_TEST(NotificationRulesTest)
#include "tst_notification_rules.moc"
