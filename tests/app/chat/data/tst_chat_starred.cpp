/*
 * Seeds starred messages straight into test chats and checks the list that getStarredMessages
 * builds from them for ada. A seeded message carries its send time and its star time separately,
 * so a test can make the two orders disagree and see which one the list follows. The cases cover
 * the order across two chats, the cap on the list's length, and a chat document that cannot be
 * read.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;
using chat_test::ChatBed;

namespace starred_tests {

// starredBy maps the person who starred to the time of the star as text. starredAt is passed
// through unparsed, so a caller can store text that is not a time.
kit::Map starredMessage(const QString &sender, const QString &text, const QDateTime &sent, const QString &starrer,
                        const QString &starredAt) {
  return {{"senderId", sender}, {"text", text}, {"timestamp", kit::isoLocal(sent)},
          {"serverTime", kit::Timestamp::fromDateTime(sent)}, {"type", "text"}, {"status", "sent"},
          {"starredBy", kit::Map{{starrer, starredAt}}}};
}

}  // namespace starred_tests

class ChatStarredTest : public QObject {
  Q_OBJECT
 private slots:
  // Newest star first across chats; recalled messages left out; a star that is not a time places the
  // message by when it was sent.
  void starsAcrossChats() {
    ChatBed f;
    const QString one = f.seedChat({f.ada, f.bola});
    const QString two = f.seedChat({f.ada, f.bola}, {{"isGroup", true}, {"groupName", "Team"}});
    const QDateTime base = kit::Clock::now().addDays(-3);
    using starred_tests::starredMessage;
    f.seedMessage(one, starredMessage(f.bola, "old message, starred last", base, f.ada, kit::isoLocal(base.addDays(2))));
    f.seedMessage(one, starredMessage(f.bola, "newer message, starred first", base.addSecs(60), f.ada, kit::isoLocal(base.addSecs(120))));
    f.seedMessage(two, starredMessage(f.bola, "odd star", base.addDays(1), f.ada, "yesterday-ish"));
    // Its star, two days and five seconds after base, is the newest of ada's, so it would head the
    // list if recalled messages were let in.
    kit::Map recalled = starredMessage(f.bola, "This message was deleted", base, f.ada, kit::isoLocal(base.addDays(2).addSecs(5)));
    recalled.insert("deletedAt", kit::isoLocal(base));
    f.seedMessage(two, recalled);
    f.seedMessage(two, starredMessage(f.bola, "Bola's own star", base, f.bola, kit::isoLocal(base)));
    const QList<StarredMessageItem> items = kit::test::await(f.service.getStarredMessages());
    QStringList texts;
    for (const StarredMessageItem &i : items) texts << i.message.text;
    // By star time the order is base + 2 days, then base + 1 day (the odd star's send time), then
    // base + 120 seconds. Bola's own star is absent because the list is ada's.
    QCOMPARE(texts, (QStringList{"old message, starred last", "odd star", "newer message, starred first"}));
    QCOMPARE(items[1].starredAt, items[1].message.timestamp);
    QCOMPARE(items[1].chat.groupName, u"Team"_s);
  }

  void atMostAHundredOfTheNewestStars() {
    ChatBed f;
    const QString one = f.seedChat({f.ada, f.bola});
    const QString two = f.seedChat({f.ada, f.bola}, {{"isGroup", true}, {"groupName", "Team"}});
    const QDateTime base = kit::Clock::now().addDays(-1);
    auto batch = f.admin().batch();
    for (int i = 0; i < 160; ++i) {
      // Stars alternate between the chats, one a second: the newest 100 come from both.
      const QString chat = i % 2 ? two : one;
      batch.set(f.admin().collection("chats/" + chat + "/messages").doc(),
                starred_tests::starredMessage(f.bola, QString::number(i), base, f.ada, kit::isoLocal(base.addSecs(i))));
    }
    kit::test::await(batch.commit());
    const QList<StarredMessageItem> items = kit::test::await(f.service.getStarredMessages());
    QCOMPARE(items.size(), 100);
    // Stars run from second 0 to second 159, so the newest hundred are 159 down to 60.
    QCOMPARE(items.front().message.text, u"159"_s);
    QCOMPARE(items.back().message.text, u"60"_s);
  }

  void anUnreadableChatFailsBothLists() {
    ChatBed f;
    // isGroup holds text where a boolean belongs, which makes the chat itself unreadable, with no
    // message needed.
    f.seedChat({f.ada, f.bola}, {{"isGroup", "yes"}});
    QVERIFY(!chat_test::chatRefusalOf(f.service.getStarredMessages()).isEmpty());
    QVERIFY(!chat_test::chatRefusalOf(f.service.getPaymentHistory(true)).isEmpty());
  }
};

TALVIK_TEST(ChatStarredTest)
#include "tst_chat_starred.moc"
