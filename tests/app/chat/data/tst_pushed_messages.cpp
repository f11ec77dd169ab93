/*
 * Checks the small store that remembers the text of pushed chat messages until the message list
 * has them. Pushes go in through remember, come back through forChat, are folded into a list by
 * mergeInto and are dropped by forget. The store is one value in the shared preferences, so each
 * test begins by removing it. Entries are kept oldest first and are limited by age and by number.
 */
#include "app/chat/pushed_messages.h"
#include "chat_test_support.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A complete payload that would be remembered as it stands. sentAt is the same for all of them, so
// it cannot explain a difference in order or age between entries.
kit::Map push(const QString &messageId, const QString &body, const QString &chatId = u"c1"_s) {
  return {{"type", "chat_message"}, {"chatId", chatId}, {"messageId", messageId}, {"body", body},
          {"actorId", "bola"}, {"title", "Bola"}, {"sentAt", "2026-01-15T09:30:00.000"}};
}

QStringList idsOf(const std::vector<PushedMessage> &entries) {
  QStringList ids;
  for (const auto &e : entries) ids << e.messageId;
  return ids;
}

}  // namespace

class PushedMessagesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;

  std::vector<PushedMessage> stored(const QString &chatId = u"c1"_s) {
    return kit::test::await(PushedMessages::forChat(chatId));
  }

 private slots:
  void init() {
    clock = std::make_unique<kit::FakeClock>();
    kit::test::await(kit::Preferences::instance().remove(PushedMessages::preferenceKey));
  }
  void cleanup() { clock.reset(); }

  void onlyChatMessagesWithTextAreRemembered_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("other type") << "type" << "follow";
    // This body is the notice shown when there is no preview, so it is not treated as the
    // message's text.
    QTest::newRow("no preview") << "body" << "New message";
    QTest::newRow("blank body") << "body" << "   ";
    QTest::newRow("no chat") << "chatId" << "";
    QTest::newRow("no message") << "messageId" << "";
  }
  void onlyChatMessagesWithTextAreRemembered() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    kit::Map data = push("m1", "hello");
    // Replaces one field of an otherwise good push, so a refusal can come from that field alone.
    data.insert(field, value);
    kit::test::await(PushedMessages::remember(data));
    QVERIFY(stored().empty());
  }

  void rememberedEntryReadsBackAsADeliveredMessage() {
    kit::test::await(PushedMessages::remember(push("m1", "  hi  ")));
    const auto entries = stored();
    QCOMPARE(entries.size(), size_t(1));
    // The spaces around the body are gone: the text is trimmed before it is stored.
    QCOMPARE(entries.front().text, u"hi"_s);
    QCOMPARE(entries.front().senderId, u"bola"_s);
    QCOMPARE(entries.front().senderName, u"Bola"_s);
    const MessageModel m = entries.front().toModel();
    QCOMPARE(m.id, u"m1"_s);
    QCOMPARE(m.status, MessageStatus::delivered);
    QCOMPARE(m.senderDisplayName, u"Bola"_s);
    QCOMPARE(m.timestamp, QDateTime(QDate(2026, 1, 15), QTime(9, 30)));
    QVERIFY(stored("c2").empty());
  }

  void sameMessageTwiceKeepsTheNewerAtTheEnd() {
    kit::test::await(PushedMessages::remember(push("m1", "first")));
    kit::test::await(PushedMessages::remember(push("m2", "second")));
    kit::test::await(PushedMessages::remember(push("m1", "first, again")));
    const auto entries = stored();
    // The second push of m1 replaces its entry and moves it behind m2 instead of adding a third.
    QCOMPARE(idsOf(entries), (QStringList{"m2", "m1"}));
    QCOMPARE(entries.back().text, u"first, again"_s);
  }

  void entriesLiveAnHourAndFifty() {
    kit::test::await(PushedMessages::remember(push("old", "old")));
    // Just over the hour. Both pushes carry the same sentAt, so the age has to count from when the
    // entry was remembered and not from when the message was sent.
    clock->advance(61min);
    kit::test::await(PushedMessages::remember(push("new", "new")));
    QCOMPARE(idsOf(stored()), QStringList{"new"});

    // With the entry already there this makes 51, one over the limit, so the oldest is dropped and
    // m0 comes first.
    for (int i = 0; i < 50; ++i) kit::test::await(PushedMessages::remember(push(u"m%1"_s.arg(i), "text")));
    const auto entries = stored();
    QCOMPARE(entries.size(), size_t(50));
    QCOMPARE(entries.front().messageId, u"m0"_s);  // "new" was pushed out
  }

  void damagedStoreReadsEmpty() {
    kit::test::await(kit::Preferences::instance().setString(PushedMessages::preferenceKey, "{not json"));
    QVERIFY(stored().empty());
    // Valid JSON, but an object in place of the expected list, which also reads as empty.
    kit::test::await(kit::Preferences::instance().setString(PushedMessages::preferenceKey, "{\"a\":1}"));
    QVERIFY(stored().empty());
    // The damage does not stick: the next push writes a good store again.
    kit::test::await(PushedMessages::remember(push("m1", "hello")));
    QCOMPARE(idsOf(stored()), QStringList{"m1"});
  }

  void mergeAddsOnlyWhatTheListLacks() {
    kit::test::await(PushedMessages::remember(push("m2", "from the push")));
    const auto entries = stored();
    const QList<MessageModel> holding{MessageModel("m2", "bola", "stored", QDateTime(QDate(2026, 1, 15), QTime(9, 30)))};
    // The same id is in both, and the copy in the list wins over the pushed text.
    QCOMPARE(PushedMessages::mergeInto(holding, entries).front().text, u"stored"_s);
    QCOMPARE(PushedMessages::mergeInto(holding, entries).size(), 1);

    const QList<MessageModel> list{MessageModel("m3", "ada", "newer", QDateTime(QDate(2026, 1, 15), QTime(9, 40))),
                                   MessageModel("m1", "ada", "older", QDateTime(QDate(2026, 1, 15), QTime(9, 20)))};
    const QList<MessageModel> merged = PushedMessages::mergeInto(list, entries);
    QCOMPARE(merged.size(), 3);
    // Pushed at 9:30, m2 goes between 9:40 and 9:20, so merging keeps the list newest first.
    QCOMPARE(merged[1].id, u"m2"_s);
    QCOMPARE(merged[1].status, MessageStatus::delivered);
    QCOMPARE(PushedMessages::mergeInto(list, {}).size(), 2);
  }

  void forgetRemovesTheNamedEntries() {
    kit::test::await(PushedMessages::remember(push("m1", "one")));
    kit::test::await(PushedMessages::remember(push("m2", "two")));
    // An id that is not stored is ignored, and the known one beside it is still removed.
    kit::test::await(PushedMessages::forget({"m1", "zzz"}));
    QCOMPARE(idsOf(stored()), QStringList{"m2"});
    // An empty list of ids means nothing to forget, not everything.
    kit::test::await(PushedMessages::forget({}));
    QCOMPARE(idsOf(stored()), QStringList{"m2"});
  }
};

TALVIK_TEST(PushedMessagesTest)
#include "tst_pushed_messages.moc"
