/*
 * Checks which destination a notification's data leads to. Each row holds the data as JSON and the
 * expected destination; the single test body decodes it, asks notificationDestinationFor and
 * compares the result as text. Read together, the rows fix the precedence: kind comes before type,
 * ids and actions then refine the type, and data that matches nothing goes to the notification
 * list.
 */
#include "app/shell/notifications/notification_destinations.h"
#include "kit/json.h"
#include "support/test_main.h"

#include <QTest>

class NotificationDestinationsTest : public QObject {
  Q_OBJECT
 private slots:
  void destination_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    // Adds the prefix that toString gives, so a row's "chat" is compared as
    // "NotificationDestination.chat".
    auto row = [](const char *name, const char *json, const char *expected) {
      QTest::newRow(name) << QString::fromUtf8(json) << QStringLiteral("NotificationDestination.") + expected;
    };
    row("nothing at all", "{}", "notifications");
    // The type alone would give callInvite, as a later row shows, so feedPost proves that kind is
    // looked at first.
    row("broadcast kind wins over the type", "{\"kind\":\"broadcast_feed\",\"type\":\"call_invite\"}", "feedPost");
    row("followed flow kind", "{\"kind\":\"followed_flow\"}", "flowVideo");
    // The same word leads elsewhere depending on its key: as kind it opens flowVideo, as type it
    // opens flow.
    row("followed flow type", "{\"type\":\"followed_flow\"}", "flow");
    row("broadcast status kind", "{\"kind\":\"broadcast_status\"}", "stories");
    row("call invite", "{\"type\":\"call_invite\",\"chatId\":\"c1\"}", "callInvite");
    row("bill token with payment", "{\"type\":\"bill_token\",\"billPaymentId\":\"b1\"}", "billReceipt");
    row("bill token without payment is money", "{\"type\":\"bill_token\"}", "transactionHistory");
    // Without a payment id the two bill types part: a token still counts as money and goes to the
    // history, a delay falls back to the list.
    row("bill delayed without payment", "{\"type\":\"bill_delayed\"}", "notifications");
    row("missed call", "{\"type\":\"missed_call\",\"chatId\":\"c1\"}", "callHistory");
    row("withdrawal refund", "{\"type\":\"withdrawal_refund\"}", "transactionHistory");
    row("assistant video", "{\"type\":\"kesu_video_ready\"}", "kesu");
    row("assistant tokens", "{\"type\":\"kesu_tokens_needed\"}", "kesu");
    // The shared kesu prefix does not decide: the digest goes to chat, and does so without a
    // chatId, which chat_message needs.
    row("assistant digest", "{\"type\":\"kesu_digest\"}", "chat");
    row("new follower", "{\"type\":\"new_follower\",\"from\":\"u2\"}", "profile");
    row("feed mention", "{\"type\":\"feed_mention\"}", "feedPost");
    row("flow comment", "{\"type\":\"flow_comment\"}", "flowVideo");
    row("status reaction", "{\"type\":\"status_reaction\"}", "stories");
    row("drive operator", "{\"type\":\"drive_operator\"}", "adminDrive");
    row("drive accepted", "{\"type\":\"drive\",\"action\":\"drive_driver_accepted\"}", "business");
    row("drive ride offer", "{\"type\":\"drive\",\"action\":\"ride_offer\"}", "driverMode");
    // Once the type is drive, an action nobody knows still ends at ride and not at the
    // notification list.
    row("drive unknown action", "{\"type\":\"drive\",\"action\":\"something\"}", "ride");
    row("chat message", "{\"type\":\"chat_message\",\"chatId\":\"c1\"}", "chat");
    row("chat message without chat", "{\"type\":\"chat_message\"}", "notifications");
    row("team invite", "{\"type\":\"business_team_invite\"}", "chats");
    row("team invite with chat", "{\"type\":\"business_team_invite\",\"chatId\":\"c1\"}", "chat");
    row("pos kind with business", "{\"type\":\"pos_sale\",\"businessId\":\"biz\"}", "business");
    row("pos kind with merchant", "{\"type\":\"pos_sale\",\"merchantUid\":\"m1\"}", "business");
    // Without a business the fallback depends on the type: pos_sale goes to adminPos, low_stock to
    // the notification list.
    row("pos kind without business", "{\"type\":\"pos_sale\"}", "adminPos");
    row("low stock with business", "{\"type\":\"low_stock\",\"businessId\":\"biz\"}", "business");
    row("low stock without business", "{\"type\":\"low_stock\"}", "notifications");
    // Only a missing or null businessId lets merchantUid step in. An empty one is taken as it is
    // and then counts as no business, so "m1" is ignored here but used in the next row.
    row("empty business id hides the merchant", "{\"type\":\"pos_sale\",\"businessId\":\"\",\"merchantUid\":\"m1\"}",
        "adminPos");
    row("null business id falls back to the merchant", "{\"type\":\"low_stock\",\"businessId\":null,\"merchantUid\":\"m1\"}",
        "business");
    row("admin kind", "{\"type\":\"admin_report\"}", "adminDashboard");
    row("cloud budget", "{\"type\":\"cloud_budget\"}", "adminDashboard");
    // "none" is a result of its own, distinct from the notification list that unmatched data gets.
    row("release announcement", "{\"type\":\"release_announcement\"}", "none");
    row("blanks around the keys", "{\"type\":\"  new_follower \"}", "profile");
    // Ids are trimmed before the test for presence, so three spaces count as no chat.
    row("blank chat id", "{\"type\":\"chat_message\",\"chatId\":\"   \"}", "notifications");
    row("blank bill payment", "{\"type\":\"bill_token\",\"billPaymentId\":\" \"}", "transactionHistory");
    row("blank kind and action", "{\"kind\":\" broadcast_flow \"}", "flowVideo");
    row("numbers read as text", "{\"type\":\"chat_message\",\"chatId\":42}", "chat");
  }
  void destination() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    // Decoding real JSON keeps null and 42 as null and a number in the map, which the rows on
    // those cases depend on.
    QCOMPARE(toString(notificationDestinationFor(kit::json::decode(json).toMap())), expected);
  }
};

TALVIK_TEST(NotificationDestinationsTest)
#include "tst_notification_destinations.moc"
