/*
 * Exercises the WhatsApp bulk invite route of the local cloud through its API client. The tests
 * post lists of phone numbers with bulkSend and compare the counts in the reply, then look into
 * the store through the testbed's admin client to see what was kept. Each test builds its own
 * CloudTestbed and signs in the people it needs.
 */
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace invite_route_tests {

cloud::ApiReply bulkSend(cloud::ApiClient &api, const kit::Value &numbers) {
  return kit::test::await(api.post("/invites/whatsapp/bulk-send", kit::Map{{"phoneNumbers", numbers}}));
}

// Counts up from +2348010000000, so the numbers are distinct and equally long. With 201 of them
// the length of the list is what stands out, not a malformed or repeated entry.
kit::List numbersFrom(int count) {
  kit::List out;
  for (int i = 0; i < count; ++i) out.push_back(QStringLiteral("+23480%1").arg(10000000 + i));
  return out;
}

}  // namespace invite_route_tests

using invite_route_tests::bulkSend;

class InviteRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void bulkInvitesAreRecordedOncePerNumber() {
    CloudTestbed bed;
    const QString ada = bed.signInAs("ada");
    const auto first = bulkSend(bed.api(), kit::List{"+2348012345678", "2348012345678", "12ab", "+2348099999999"});
    QCOMPARE(first.status, 200);
    const kit::Map body = first.body.asMap();
    QCOMPARE(body["status"].optBool(), std::optional<bool>(true));
    // The same digits with and without "+" are one person; a malformed number fails.
    QCOMPARE(body["sentCount"].asInt(), 2);
    // Traced through the list: the first number is sent, the second has the same digits and is
    // skipped, 12ab fails, and the fourth is sent.
    QCOMPARE(body["skippedCount"].asInt(), 1);
    QCOMPARE(body["failedCount"].asInt(), 1);
    // The record's id is the digits without the plus sign, so both spellings land on one document.
    const auto record = kit::test::await(bed.admin().doc("whatsappInvites/2348012345678").get());
    QCOMPARE(record.data()["invitedBy"].asString(), ada);

    // Someone else inviting the same person later is skipped too.
    const auto again = bulkSend(bed.client("bola").api(), kit::List{"+2348099999999", "+2348077777777"});
    // 2348099999999 was recorded by Ada's call, so 2348077777777 is the one new number here.
    QCOMPARE(again.body["sentCount"].asInt(), 1);
    QCOMPARE(again.body["skippedCount"].asInt(), 1);
    // Clients never read the records.
    const QString reading = [&] {
      // A refused read throws, and its text becomes the result. A read that went through would
      // leave the string empty and fail the check below.
      try {
        kit::test::await(bed.client("bola").firestore().doc("whatsappInvites/2348099999999").get(cloud::Source::server));
      } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
      }
      return QString();
    }();
    QVERIFY(!reading.isEmpty());
  }

  void badRequestsAreRefused_data() {
    QTest::addColumn<kit::Value>("numbers");
    QTest::addColumn<int>("status");
    QTest::newRow("no list") << kit::Value("+2348012345678") << 400;
    QTest::newRow("empty") << kit::Value(kit::List{}) << 400;
    QTest::newRow("more than a batch") << kit::Value(invite_route_tests::numbersFrom(201)) << 400;
  }
  void badRequestsAreRefused() {
    QFETCH(kit::Value, numbers);
    QFETCH(int, status);
    CloudTestbed bed;
    bed.signInAs("ada");
    const auto reply = bulkSend(bed.api(), numbers);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body["status"].optBool(), std::optional<bool>(false));
    QVERIFY(!reply.body["message"].asString().isEmpty());
  }

  void signedOutCallersAreRefused() {
    CloudTestbed bed;
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    const auto reply = kit::test::await(
        bed.api().post("/invites/whatsapp/bulk-send", kit::Map{{"phoneNumbers", kit::List{"+2348012345678"}}}, anonymous));
    // The number sent is well formed, so the 401 is down to the missing token.
    QCOMPARE(reply.status, 401);
  }
};

TALVIK_TEST(InviteRoutesTest)
#include "tst_invite_routes.moc"
