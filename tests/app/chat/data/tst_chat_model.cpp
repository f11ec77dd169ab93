/*
 * Checks how ChatModel::fromMap turns a stored chat document into a model. The tests start from
 * one valid private chat, change a key or two, then look at the fields or at the exception. They
 * tell three outcomes apart: an absent or null key takes a default, a few keys of the wrong type
 * are read leniently, and the keys in the malformed table make the whole document fail with
 * kit::FormatError.
 */
#include "app/chat/chat_model.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;


namespace {

// What a new private chat holds.
kit::Map newPrivateChat() {
  // Has no kind, rideOpen, unreadCounts, businessId or callAllowed, so a test that reads one of
  // these without inserting it sees the model's default.
  return {{"participants", kit::List{"ada", "bola"}}, {"lastMessage", ""},
          {"lastMessageTime", "2026-01-15T09:00:00.000Z"}, {"lastMessageSenderId", ""},
          {"unreadCount", 0}, {"isGroup", false}, {"groupName", ""}, {"groupDescription", ""},
          {"groupImage", ""}, {"createdBy", "ada"}, {"admins", kit::List{}}};
}

}  // namespace

class ChatModelTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;

 private slots:
  void init() { clock = std::make_unique<kit::FakeClock>(); }
  void cleanup() { clock.reset(); }

  void newPrivateChatReads() {
    const ChatModel chat = ChatModel::fromMap("c1", newPrivateChat());
    QCOMPARE(chat.id, u"c1"_s);
    QCOMPARE(chat.participants, (QStringList{"ada", "bola"}));
    QVERIFY(chat.unreadCounts.isEmpty());
    QCOMPARE(chat.kind, QString());
    QVERIFY(!chat.rideOpen);
    QVERIFY(!chat.isGroup);
    QVERIFY(!chat.isBusinessChat());
    QCOMPARE(chat.lastMessageTime, QDateTime(QDate(2026, 1, 15), QTime(9, 0), Qt::UTC).toLocalTime());
    // QDateTime equality compares instants, so the check above would also pass for a UTC value;
    // the time spec needs its own check.
    QCOMPARE(chat.lastMessageTime.timeSpec(), Qt::LocalTime);
  }

  // Both cases compare two separate readings of the clock for equality, which holds only while the
  // fake clock stands still between them.
  void missingOrBadTimeIsNow() {
    kit::Map doc = newPrivateChat();
    doc.remove("lastMessageTime");
    QCOMPARE(ChatModel::fromMap("c", doc).lastMessageTime, kit::Clock::now());
    doc.insert("lastMessageTime", "yesterday");
    QCOMPARE(ChatModel::fromMap("c", doc).lastMessageTime, kit::Clock::now());
  }

  void businessAndRideKeys() {
    kit::Map doc = newPrivateChat();
    doc.insert("kind", "business");
    doc.insert("businessId", "biz");
    doc.insert("customerId", "ada");
    // Text in rideOpen reads as false and does not throw, while the same text in isGroup is
    // malformed in the table below.
    doc.insert("rideOpen", "true");
    doc.insert("callAllowed", kit::List{"bola"});
    doc.insert("groupWallImage", "https://wall");
    const ChatModel chat = ChatModel::fromMap("c", doc);
    QVERIFY(chat.isBusinessChat());
    QCOMPARE(chat.customerId, u"ada"_s);
    QVERIFY(!chat.rideOpen);
    QCOMPARE(chat.callAllowed, QStringList{"bola"});
    QCOMPARE(chat.groupWallImage, u"https://wall"_s);
    // kind is still "business" here: without a non-empty businessId it does not make a business
    // chat.
    doc.insert("businessId", "");
    QVERIFY(!ChatModel::fromMap("c", doc).isBusinessChat());
  }

  void unreadCountersDropFractionsAndNulls() {
    kit::Map doc = newPrivateChat();
    // The double 2.0 is whole and reads as 2; a null entry and a person with no entry both read as
    // 0.
    doc.insert("unreadCounts", kit::Map{{"ada", 2.0}, {"bola", nullptr}, {"cem", 3}});
    const ChatModel chat = ChatModel::fromMap("c", doc);
    QCOMPARE(chat.unreadFor("ada"), 2);
    QCOMPARE(chat.unreadFor("bola"), 0);
    QCOMPARE(chat.unreadFor("cem"), 3);
    QCOMPARE(chat.unreadFor("dayo"), 0);
  }

  void mistypedKeysAreMalformed_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Value>("value");
    QTest::newRow("isGroup text") << "isGroup" << kit::Value("true");
    QTest::newRow("participants text") << "participants" << kit::Value("ada");
    QTest::newRow("participant number") << "participants" << kit::Value(kit::List{"ada", 7});
    QTest::newRow("lastMessage number") << "lastMessage" << kit::Value(5);
    QTest::newRow("sender bool") << "lastMessageSenderId" << kit::Value(true);
    QTest::newRow("unreadCount fraction") << "unreadCount" << kit::Value(1.5);
    QTest::newRow("unreadCounts list") << "unreadCounts" << kit::Value(kit::List{1});
    QTest::newRow("unread entry text") << "unreadCounts" << kit::Value(kit::Map{{"ada", "2"}});
    QTest::newRow("groupName number") << "groupName" << kit::Value(1);
    QTest::newRow("description number") << "groupDescription" << kit::Value(1);
    QTest::newRow("groupImage map") << "groupImage" << kit::Value(kit::Map{});
    QTest::newRow("createdBy number") << "createdBy" << kit::Value(9);
    QTest::newRow("admins map") << "admins" << kit::Value(kit::Map{});
    QTest::newRow("callAllowed entry") << "callAllowed" << kit::Value(kit::List{false});
    QTest::newRow("announcement number") << "pinnedAnnouncementText" << kit::Value(3);
  }
  // One key at a time is spoiled in a valid document, so the exception comes from that key alone.
  // The last call needs no check around it, because an escaping exception fails the test.
  void mistypedKeysAreMalformed() {
    QFETCH(QString, key);
    QFETCH(kit::Value, value);
    kit::Map doc = newPrivateChat();
    doc.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, ChatModel::fromMap("c", doc));
    doc.insert(key, nullptr);
    ChatModel::fromMap("c", doc);  // null counts as absent
  }

  // These two keys take a number and keep it as text, 3 becoming "3", where groupName or createdBy
  // would be refused.
  void looseKeysAreConverted() {
    kit::Map doc = newPrivateChat();
    doc.insert("kind", 3);
    doc.insert("businessId", 12);
    QCOMPARE(ChatModel::fromMap("c", doc).kind, u"3"_s);
    QCOMPARE(ChatModel::fromMap("c", doc).businessId, u"12"_s);
  }
};

TALVIK_TEST(ChatModelTest)
#include "tst_chat_model.moc"
