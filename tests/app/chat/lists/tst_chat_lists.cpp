/*
 * Checks how ChatService finds or creates private chats, creates groups, shares the live chat list
 * and adds up unread counts. Each test gets a new ChatsBed, which writes documents directly and
 * decides through actAs() and signOut() who the service works for. The probe of a person can hold
 * or fail that person's reads, which puts two people into a fixed order or shows how a database
 * failure is reported. The service itself is one object for the whole class, so what it keeps has
 * to follow the change of user and bed.
 */
#include <QTest>

#include "chats_fixture.h"
#include "kit/clock.h"
#include "support/test_main.h"

using chatstest::ChatsBed;
using chatstest::failureOf;

class ChatListsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  ChatService service;

 private slots:
  void init() { bed = std::make_unique<ChatsBed>(); }
  // Takes the bed down before the next init(). Without this, make_unique would build the new bed
  // while the old one still exists.
  void cleanup() { bed.reset(); }

  void openingAChatRefuses_data() {
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("nobody signed in") << "signed out" << "No authenticated user";
    QTest::newRow("no one chosen") << "empty" << "Choose a valid user.";
    QTest::newRow("oneself") << "self" << "You cannot chat with yourself.";
    QTest::newRow("blocked by me") << "I blocked" << "Unblock this user before starting a chat.";
    QTest::newRow("blocked by them") << "they blocked" << "This user is not available for private chat.";
  }
  void openingAChatRefuses() {
    QFETCH(QString, case_);
    QFETCH(QString, sentence);
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    // A block counts from either side: first Ada's own list names Bola, then Bola's list names
    // Ada.
    if (case_ == "I blocked") bed->write("users/" + ada, {{"blockedUserIds", kit::List{kit::Value(bola)}}});
    if (case_ == "they blocked") bed->write("users/" + bola, {{"blockedUserIds", kit::List{kit::Value(ada)}}});
    if (case_ == "signed out")
      bed->signOut();
    else
      bed->actAs("ada");
    // One thing is wrong in each case. The signed-out and the two blocked cases ask for Bola, who
    // would otherwise be a valid choice.
    const QString other = case_ == "empty" ? QString() : case_ == "self" ? ada : bola;
    QCOMPARE(failureOf(service.getOrCreateChat(other)), sentence);
    // A refusal must come before anything is written.
    QVERIFY(bed->all("chats").empty());
  }

  void aNewPrivateChatHoldsExactlyItsKeys() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    bed->actAs("ada");
    // One millisecond early, to leave room for rounding when the time is stored as text.
    const QDateTime before = kit::Clock::now().addMSecs(-1);
    const QString id = kit::test::await(service.getOrCreateChat(bola));
    const kit::Map stored = bed->doc("chats/" + id);
    // The lists are compared in order, so an added, missing or moved key fails here.
    QCOMPARE(stored.keys(), (QStringList{"participants", "lastMessage", "lastMessageTime", "lastMessageSenderId",
                                         "unreadCount", "isGroup", "groupName", "groupDescription", "groupImage",
                                         "createdBy", "admins"}));
    QStringList pair{ada, bola};
    // The pair is stored sorted, so it is the same list whichever of the two opens the chat.
    std::sort(pair.begin(), pair.end());
    QCOMPARE(stored["participants"].asStringList(), pair);
    QCOMPARE(stored["createdBy"].asString(), ada);
    QVERIFY(stored["lastMessageTime"].asString().endsWith(u'Z'));

    const auto chat = kit::test::await(service.getChat(id));
    QVERIFY(chat);
    // The document has unreadCount but no unreadCounts; the missing map reads as empty.
    QVERIFY(chat->unreadCounts.isEmpty());
    QVERIFY(!chat->isGroup);
    QVERIFY(chat->lastMessageTime >= before && chat->lastMessageTime <= kit::Clock::now());
    // Stored in UTC, handed out in local time.
    QCOMPARE(chat->lastMessageTime.timeSpec(), Qt::LocalTime);

    // The other person opening it finds the same chat.
    bed->actAs("bola");
    QCOMPARE(kit::test::await(service.getOrCreateChat(ada)), id);
    QCOMPARE(bed->all("chats").size(), size_t(1));
  }

  void anExistingPrivateChatIsFoundWhateverItsOrder() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    QStringList reversed{ada, bola};
    // Descending order is the reverse of what the service writes, so a lookup that compared the
    // sorted pair with the stored list would miss this chat and create a second one.
    std::sort(reversed.begin(), reversed.end(), std::greater<>());
    bed->write("chats/older", {{"participants", kit::Value(reversed)}, {"isGroup", false}});
    bed->actAs("ada");
    QCOMPARE(kit::test::await(service.getOrCreateChat(bola)), QStringLiteral("older"));
  }

  void groupsBusinessAndRideChatsAreNotThePrivateChat() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    const kit::Value pair(QStringList{ada, bola});
    // All three chats hold exactly this pair, so the participants alone cannot tell them from a
    // private chat; isGroup and kind must.
    bed->write("chats/group", {{"participants", pair}, {"isGroup", true}});
    bed->write("chats/shop", {{"participants", pair}, {"kind", "business"}, {"businessId", bola}, {"customerId", ada}});
    bed->write("chats/trip", {{"participants", pair}, {"kind", "ride"}, {"rideOpen", false}});
    bed->actAs("ada");
    const QString id = kit::test::await(service.getOrCreateChat(bola));
    QVERIFY(id != "group" && id != "shop" && id != "trip");
    // The three written above and the new private one.
    QCOMPARE(bed->all("chats").size(), size_t(4));
  }

  // Both look before either writes, so neither finds a chat; they must still end in one.
  void twoFirstContactsAtOnceMeetInOneChat() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    auto &adaSide = bed->person("ada");
    auto &bolaSide = bed->person("bola");
    // Both are held before either call starts, so neither lookup can finish before the other has
    // begun.
    adaSide.probe->holdQueries();
    bolaSide.probe->holdQueries();
    bed->actAs("ada");
    auto fromAda = service.getOrCreateChat(bola);
    // Ada's request is still pending here. It must go on as hers although the current user
    // changes.
    bed->actAs("bola");
    auto fromBola = service.getOrCreateChat(ada);
    // Released only when each side has a query waiting. Any sooner, one person could finish first
    // and the other would simply find the chat.
    QVERIFY(talvik::test::waitUntil([&] { return adaSide.probe->gate && !adaSide.probe->queries.empty() &&
                                                 !bolaSide.probe->queries.empty(); }));
    adaSide.probe->release();
    bolaSide.probe->release();
    const QString a = kit::test::await(std::move(fromAda));
    const QString b = kit::test::await(std::move(fromBola));
    QCOMPARE(a, b);
    QCOMPARE(bed->all("chats").size(), size_t(1));
  }

  void aDatabaseFailureIsRecordedAndPlain_data() {
    QTest::addColumn<bool>("failGets");
    QTest::addColumn<QString>("context");
    QTest::newRow("profiles") << true << "ChatService.getOrCreateChat block check";
    QTest::newRow("chats") << false << "ChatService.getOrCreateChat lookup";
  }
  // The flag chooses which of Ada's reads fails: the gets that the block check needs, or the
  // queries that look up the chat.
  void aDatabaseFailureIsRecordedAndPlain() {
    QFETCH(bool, failGets);
    QFETCH(QString, context);
    const QString bola = bed->uid("bola");
    auto &ada = bed->actAs("ada");
    (failGets ? ada.probe->failGets : ada.probe->failQueries) = true;
    const QString sentence = failureOf(service.getOrCreateChat(bola));
    QVERIFY(!sentence.isEmpty());
    QVERIFY(!sentence.contains("unavailable"));  // plain words, not the code
    // Exactly one entry, under the step that failed, while the user gets only the sentence.
    QCOMPARE(bed->recorded, QStringList{context});
  }

  void aGroupHasEachMemberOnceAndItsCreatorAsAdmin() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola"), chidi = bed->uid("chidi");
    bed->actAs("ada");
    // Four ids, with Bola twice and the creator herself among them, must give three members.
    const QString id = kit::test::await(service.createGroupChat("Family", {bola, chidi, bola, ada}));
    const kit::Map group = bed->doc("chats/" + id);
    QStringList members{ada, bola, chidi};
    std::sort(members.begin(), members.end());
    QCOMPARE(group["participants"].asStringList(), members);
    QCOMPARE(group["admins"].asStringList(), QStringList{ada});
    QCOMPARE(group["lastMessage"].asString(), QStringLiteral("Group created"));
    QCOMPARE(group["isGroup"].optBool(), std::optional<bool>(true));
    // Comparing with an optional that holds an empty text asks for these keys to be present, not
    // just to read as empty.
    for (const char *key : {"pinnedAnnouncementText", "pinnedAnnouncementMessageId", "pinnedAnnouncementSenderId",
                            "pinnedAnnouncementPinnedBy", "pinnedAnnouncementPinnedAt", "inviteCode", "inviteCreatedAt"})
      QCOMPARE(group[key].optString(), std::optional<QString>(QString()));
    const auto messages = bed->all("chats/" + id + "/messages");
    QCOMPARE(messages.size(), size_t(1));
    const kit::Map first = messages.front().data();
    // The group starts with one message of its own, and its text names the group where the group's
    // lastMessage does not.
    QCOMPARE(first.keys(), (QStringList{"senderId", "text", "timestamp", "serverTime", "type", "status"}));
    QCOMPARE(first["text"].asString(), QStringLiteral("Group \"Family\" created"));
  }

  void theChatListIsSharedAndALateListenerGetsItAtOnce() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    bed->write("chats/one", {{"participants", kit::Value(QStringList{ada, bola})},
                             {"lastMessageTime", "2026-12-01T10:00:00.000Z"}});
    bed->write("chats/two", {{"participants", kit::Value(QStringList{ada, bola})},
                             {"lastMessageTime", "2026-12-02T10:00:00.000Z"}});
    bed->write("chats/three", {{"participants", kit::Value(QStringList{ada, bola})}});  // no time: as if now
    bed->write("chats/theirs", {{"participants", kit::Value(QStringList{bola})}});
    bed->write("chats/broken", {{"participants", kit::Value(QStringList{ada, bola})}, {"isGroup", "true"}});
    auto &probe = *bed->actAs("ada").probe;

    // Keeps the ids of each list received, in order; the last entry is the newest list.
    QList<QStringList> first;
    auto one = service.getUserChats().listen(nullptr, [&](const QList<ChatModel> &chats) {
      QStringList ids;
      for (const auto &c : chats) ids << c.id;
      first << ids;
    });
    // Of the five chats written, "theirs" lacks Ada and "broken" has an isGroup that cannot be
    // read, which leaves three.
    TRY_VERIFY(!first.isEmpty() && first.last().size() == 3);
    QCOMPARE(first.last(), (QStringList{"three", "two", "one"}));
    QVERIFY(bed->recorded.contains("ChatService: malformed chat broken"));

    // A second listener: the last list at once, before any new snapshot, and no second query.
    const int listeners = probe.listeners();
    // Taken before the second listener joins, to show afterwards that it opened no query of its
    // own.
    QList<int> second;
    auto two = service.getUserChats().listen(nullptr, [&](const QList<ChatModel> &chats) { second << int(chats.size()); });
    // Checked without waiting, so the list has to arrive inside listen() itself, and only once.
    QCOMPARE(second, QList<int>{3});
    QCOMPARE(probe.listeners(), listeners);

    // Nobody listening: the query stays live and the next listener still gets the newest list.
    one.cancel();
    two.cancel();
    // Written while nobody listens: only a query that is still live can bring it in.
    bed->write("chats/four", {{"participants", kit::Value(QStringList{ada})}});
    // TRY_COMPARE repeats the whole expression, so each try listens anew until the fourth chat has
    // arrived.
    TRY_COMPARE(kit::test::await(service.getUserChats().first()).size(), 4);
    QCOMPARE(kit::test::await(service.getUserChatsOnce()).size(), 4);
  }

  void anotherUserNeverGetsThePreviousList() {
    const QString ada = bed->uid("ada"), bola = bed->uid("bola");
    bed->write("chats/adas", {{"participants", kit::Value(QStringList{ada})}});
    bed->actAs("ada");
    // Loads Ada's list into the shared service first; otherwise there would be nothing that Bola
    // could wrongly receive.
    QCOMPARE(kit::test::await(service.getUserChats().first()).size(), 1);
    bed->actAs("bola");
    QList<int> seen;
    auto sub = service.getUserChats().listen(nullptr, [&](const QList<ChatModel> &chats) {
      // A failing QVERIFY leaves only this lambda, but Qt Test still marks the test as failed.
      for (const auto &c : chats) QVERIFY(c.id != "adas");
      seen << int(chats.size());
    });
    TRY_VERIFY(!seen.isEmpty());
    // The first list matters, not the last: Ada's chat showing for a moment would already be
    // wrong.
    QCOMPARE(seen.first(), 0);
  }

  void withoutAUserTheListIsOneEmptyList() {
    bed->signOut();
    QList<int> lists;
    bool ended = false;
    auto sub = service.getUserChats().listen(
        nullptr, [&](const QList<ChatModel> &chats) { lists << int(chats.size()); }, {}, [&] { ended = true; });
    // Again without waiting: both the empty list and the end of the stream come during listen().
    QCOMPARE(lists, QList<int>{0});
    QVERIFY(ended);
    QCOMPARE(kit::test::await(service.watchTotalUnread().first()), 0);
    QVERIFY(kit::test::await(service.getUserChatsOnce()).isEmpty());
  }

  void theTotalUnreadSumsTheUsersCounters() {
    const QString ada = bed->uid("ada");
    // The three chats give 2 + 0 + 0: a count stored as 2.0 is taken as 2, a null counts as
    // nothing, and the 5 in the third belongs to someone else.
    bed->write("chats/a", {{"participants", kit::List{kit::Value(ada)}}, {"unreadCounts", kit::Map{{ada, 2.0}}}});
    bed->write("chats/b", {{"participants", kit::List{kit::Value(ada)}}, {"unreadCounts", kit::Map{{ada, nullptr}}}});
    bed->write("chats/c", {{"participants", kit::List{kit::Value(ada)}}, {"unreadCounts", kit::Map{{"someone", 5}}}});
    bed->actAs("ada");
    QList<int> totals;
    auto sub = service.watchTotalUnread().listen(nullptr, [&](int n) { totals << n; });
    TRY_VERIFY(!totals.isEmpty() && totals.last() == 2);
    // Clearing must reach the open listener as a new total, 2 less 2.
    kit::test::await(service.clearUnread("a"));
    TRY_COMPARE(totals.last(), 0);
    // The fallback of -1 tells a counter stored as 0 from one that was removed.
    QCOMPARE(bed->doc("chats/a")["unreadCounts"].asMap().value(ada).asInt(-1), 0);
    kit::test::await(service.clearUnread("missing"));  // never fails
  }
};

TALVIK_TEST(ChatListsTest)
#include "tst_chat_lists.moc"
