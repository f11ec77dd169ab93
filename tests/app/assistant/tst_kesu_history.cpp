// The conversations with Kesu as the person keeps them: the device cache of their own account, the
// cloud copy and its merge across two apps, the limits, the title, the older history, the draft, and
// the history sidebar clicked as a person clicks it.
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/history/kesu_history_sidebar.h"
#include "app/assistant/history/kesu_prompt_draft.h"
#include "app/assistant/kesu_account_preference.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/preferences.h"
#include "support/app_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using namespace Qt::StringLiterals;

namespace kesu_history_tests {

// The time counts back from kit::Clock, so it follows whichever clock the testbed has installed.
// With minutesAgo 0 the message is stamped now, and a larger number makes it older.
AiMessage said(const QString &text, bool fromUser, qint64 minutesAgo = 1) {
  AiMessage m;
  m.text = text;
  m.fromUser = fromUser;
  m.createdAtMillis = kit::Clock::now().addSecs(-60 * minutesAgo).toMSecsSinceEpoch();
  m.id = AiMessage::newId();
  return m;
}

// The question is set one minute before the answer, and updatedAt equals the answer's time: with
// minutesAgo 5, the question is 6 minutes old, the answer 5, and the conversation sorts as 5
// minutes old. The question also serves as the title, which lets tests find a conversation by it.
AiConversation chat(const QString &id, const QString &question, qint64 minutesAgo = 1) {
  AiConversation c;
  c.id = id;
  c.title = question;
  c.messages = {said(question, true, minutesAgo + 1), said(u"An answer to "_s + question, false, minutesAgo)};
  c.updatedAt = kit::Clock::now().addSecs(-60 * minutesAgo);
  return c;
}

// Writes a JSON list straight under the store's own key, so a test can set up the device before a
// store exists. An empty uid stands for nobody signed in. QVERIFY returns from this helper alone:
// after a failed write the test is marked failed, but the caller still runs on.
void cache(const QString &uid, const QList<AiConversation> &conversations) {
  kit::List all;
  for (const AiConversation &c : conversations) all.push_back(c.toJson());
  QVERIFY(await(KesuAccountPreference(KesuConversationStore::cacheKey).write(uid, QString::fromUtf8(kit::json::encode(all)))));
}

// The order is kept as stored, since tests compare it to see which conversation comes first. A
// cache that was never written and one holding an empty list both give an empty result.
QStringList cachedIds(const QString &uid) {
  const std::optional<QString> text = await(KesuAccountPreference(KesuConversationStore::cacheKey).read(uid));
  QStringList ids;
  if (!text) return ids;
  const kit::Value decoded = kit::json::decode(text->toUtf8());
  for (const kit::Value &v : decoded.toList()) ids << v.toMap().value(u"id"_s).asString();
  return ids;
}

// Skips the welcome, which the store puts first on screen. Counts taken here are therefore one
// lower than store.messages().size() while the welcome is shown.
QStringList texts(const QList<AiMessage> &messages) {
  QStringList out;
  for (const AiMessage &m : messages)
    if (!m.isWelcome()) out << m.text;
  return out;
}

// The cloud copy as the backend sees it.
QStringList cloudTexts(talvik::test::CloudTestbed &bed, const QString &uid, const QString &id) {
  // Reads through the admin client and asks for the server's copy, so a store's pending local
  // write can't pass for an uploaded one.
  const cloud::DocumentSnapshot doc = await(bed.admin().doc(u"aiConversations/"_s + uid + u"/threads/"_s + id).get(cloud::Source::server));
  // A missing document gives the same empty list as one without messages, which is what the
  // deletion test waits for.
  if (!doc.exists()) return {};
  return texts(AiConversation::fromJson(doc.data()).messages);
}

}  // namespace kesu_history_tests

using namespace kesu_history_tests;

// Runs the store against a testbed of its own in each test. The order matters: sign in, put
// conversations in the cache or the cloud, then create the store and load it, because the load is
// what picks between the two copies. Results that arrive through later writes or the cloud
// listener are polled with TRY_COMPARE or TRY_VERIFY; the others are compared at once.
class KesuConversationStoreTest : public QObject {
  Q_OBJECT
 private slots:
  // Earlier tests in this process leave their accounts' conversations on the device.
  void init() { await(kit::AsyncPreferences::instance().clear()); }
  // The cache written under this account is shown and, with an empty cloud, uploaded; another
  // account's cache is neither shown nor uploaded.
  void theCacheBelongsToItsAccount() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    cache(ada, {chat(u"c1"_s, u"Plan my week"_s)});
    {
      // The inner block destroys Ada's store before Bola signs in, so that what the second store
      // shows comes from its own load.
      KesuConversationStore store;
      await(store.loadChatHistory());
      QCOMPARE(store.conversations().size(), 1);
      QCOMPARE(store.conversationId(), u"c1"_s);
      QCOMPARE(texts(store.messages()), (QStringList{u"Plan my week"_s, u"An answer to Plan my week"_s}));
      QVERIFY(store.messages().first().isWelcome());
      QVERIFY(store.isListening());
      // The upload may still be under way when loadChatHistory returns, so the cloud copy is
      // polled until both messages are there.
      TRY_COMPARE(cloudTexts(bed, ada, u"c1"_s).size(), 2);
    }
    const QString bola = bed.signInAs(u"bola"_s);
    KesuConversationStore other;
    await(other.loadChatHistory());
    QVERIFY(other.conversations().isEmpty());
    QCOMPARE(texts(other.messages()), QStringList{});
    // Lets queued work run first. Without it, the zero below could merely mean that an upload had
    // not started yet.
    talvik::test::runQueuedWork();
    QCOMPARE(await(bed.admin().collection(u"aiConversations/"_s + bola + u"/threads"_s).get(cloud::Source::server)).size(), 0);
  }

  // With conversations in the cloud, the cache is replaced by them at start; the newest opens.
  void theCloudCopyWinsAtStart() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    cache(ada, {chat(u"local"_s, u"Only on this device"_s)});
    // The older conversation is written first, so opening "newer" has to come from updatedAt (5
    // minutes against 90) and not from the order of writing.
    for (const AiConversation &c : {chat(u"older"_s, u"Older question"_s, 90), chat(u"newer"_s, u"Newer question"_s, 5)})
      await(bed.admin().doc(u"aiConversations/"_s + ada + u"/threads/"_s + c.id).set(c.toJson()));
    // A stored thread without messages is no conversation.
    await(bed.admin().doc(u"aiConversations/"_s + ada + u"/threads/empty"_s).set({{"id", "empty"}, {"messages", kit::List{}}}));
    KesuConversationStore store;
    await(store.loadChatHistory());
    QCOMPARE(store.conversationId(), u"newer"_s);
    QCOMPARE(store.conversations().size(), 2);
    // The rewritten cache lists the newest first and no longer holds "local", which existed on
    // this device alone.
    TRY_COMPARE(cachedIds(ada), (QStringList{u"newer"_s, u"older"_s}));
  }

  // Two apps of one person add to one conversation at the same moment: the cloud copy keeps both
  // messages, and both apps come to show all of them.
  void twoAppsMergeTheirMessages() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    // A second client signed in as the same person. The store called there gets this client's
    // Firestore, so the two stores reach each other through the cloud and not through shared
    // objects.
    talvik::test::CloudClient &laptop = bed.client(u"ada"_s);
    KesuConversationStore here;
    KesuConversationStore there(&laptop.firestore());
    await(here.loadChatHistory());
    await(there.loadChatHistory());
    here.addMessage(said(u"What sells best in December?"_s, true, 0));
    const QString id = here.conversationId();
    TRY_COMPARE(there.conversations().size(), 1);
    // Opening the listed conversation puts both stores on the same id. Otherwise the next message
    // from there would go into its own new chat and nothing would have to be merged.
    there.openConversation(there.conversations().first());
    QCOMPARE(there.conversationId(), id);

    // No wait stands between these two calls, so each app adds its message to the one-message
    // conversation it knows. If the later write simply replaced the earlier one, the cloud would
    // end with 2 messages instead of 3.
    here.addMessage(said(u"Rice and chicken"_s, false, 0));
    there.addMessage(said(u"And in January?"_s, true, 0));
    TRY_COMPARE(cloudTexts(bed, ada, id).size(), 3);
    // Either of the two new messages may come first, so the test looks for both texts and fixes no
    // order here. The last comparison then requires both apps to show the same order.
    const QStringList all = cloudTexts(bed, ada, id);
    QVERIFY2(all.contains(u"Rice and chicken"_s) && all.contains(u"And in January?"_s), qPrintable(all.join(u" | "_s)));
    TRY_COMPARE(texts(here.messages()).size(), 3);
    TRY_COMPARE(texts(there.messages()).size(), 3);
    QCOMPARE(texts(here.messages()), texts(there.messages()));
  }

  // Old conversations are dropped, a saved conversation keeps its newest 120 messages and the title of
  // its first question, and the list keeps 60.
  void savingKeepsTheLimits() {
    talvik::test::AppTestbed bed;  // nobody signed in: the cache alone
    QList<AiConversation> kept;
    // The ages run from 10 minutes for c0 to 69 for c59, so c0 is the one to open and c59 the
    // first to go when the list is full.
    for (int i = 0; i < 60; ++i) kept << chat(u"c%1"_s.arg(i), u"Question %1"_s.arg(i), 10 + i);
    // 31 days is 44640 minutes. The cache now holds 61 entries, and the load has to drop this one
    // for its age to arrive at 60.
    kept << chat(u"stale"_s, u"A month ago"_s, 31 * 24 * 60);
    cache({}, kept);
    KesuConversationStore store;
    await(store.loadChatHistory());
    QCOMPARE(store.conversations().size(), 60);
    QCOMPARE(store.conversationId(), u"c0"_s);

    AiConversation longOne;
    longOne.id = u"long"_s;
    // The question is the oldest message, 300 minutes back, and the loop adds 128 more, each a
    // minute newer than the last. That makes 129, the last word makes 130, and the welcome brings
    // the screen to 131.
    longOne.messages << said(u"  The   first\tquestion  "_s, true, 300);
    for (int i = 1; i < 129; ++i) longOne.messages << said(u"Message %1"_s.arg(i), i % 2 == 0, 300 - i);
    store.openConversation(longOne);
    store.addMessage(said(u"The last word"_s, true, 0));
    QCOMPARE(store.messages().size(), 131);  // on screen, all of them
    // The save has to run before the list is read, as the checks below look at the stored form and
    // not at the open messages.
    talvik::test::runQueuedWork();
    const AiConversation &saved = store.conversations().first();
    QCOMPARE(saved.id, u"long"_s);
    // Of 130 messages the oldest 10 are cut: the first question and Message 1 to Message 9.
    QCOMPARE(saved.messages.size(), 120);
    QCOMPARE(saved.messages.last().text, u"The last word"_s);
    // The first question is no longer among the saved messages, yet it still gives the title. A
    // title taken after the cut would read "Message 10", the oldest message of the person's that
    // is left. Runs of spaces and the tab shrink to one space each.
    QCOMPARE(saved.title, u"The first question"_s);
    // The long conversation would be the 61st, so c59, the one untouched for longest, makes room
    // for it.
    QCOMPARE(store.conversations().size(), 60);
    QVERIFY(std::none_of(store.conversations().begin(), store.conversations().end(),
                         [](const AiConversation &c) { return c.id == u"c59"_s; }));
    TRY_COMPARE(cachedIds({}).first(), u"long"_s);
  }

  // Walks one store through its moves in sequence; each step starts from the conversation the step
  // before left open, so the steps can't be reordered freely.
  void opening_starting_and_deleting() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    for (const AiConversation &c : {chat(u"a"_s, u"First"_s, 5), chat(u"b"_s, u"Second"_s, 50)})
      await(bed.admin().doc(u"aiConversations/"_s + ada + u"/threads/"_s + c.id).set(c.toJson()));
    KesuConversationStore store;
    await(store.loadChatHistory());
    // The spies are created after the load, so the counts below cover the openConversation calls
    // alone.
    QSignalSpy resets(&store, &KesuConversationStore::composerResetRequested);
    QSignalSpy drawer(&store, &KesuConversationStore::drawerCloseRequested);

    store.openConversation(store.conversations().first());  // already open: only the drawer closes
    QCOMPARE(resets.size(), 0);
    QCOMPARE(drawer.size(), 1);
    store.openConversation(store.conversations().at(1));
    QCOMPARE(store.conversationId(), u"b"_s);
    QCOMPARE(resets.size(), 1);

    // Conversation "a" is not open at this point, so its messages come from the list. For the open
    // one, "b", the count is 2, which shows that messagesOf leaves out the welcome. An unknown id
    // gives no value, not an empty list.
    QCOMPARE(texts(*store.messagesOf(u"a"_s)), (QStringList{u"First"_s, u"An answer to First"_s}));
    QCOMPARE(store.messagesOf(u"b"_s)->size(), 2);
    QVERIFY(!store.messagesOf(u"nobody"_s));
    await(store.deleteConversation(u"a"_s));  // another one: the open one stays
    QCOMPARE(store.conversationId(), u"b"_s);
    await(store.deleteConversation(u"b"_s));  // the open one: the welcome alone, under a new id
    QVERIFY(store.conversationId().startsWith(u"ai_"_s));
    QCOMPARE(store.messages().size(), 1);
    // The deletions reach the cloud in their own time, so both threads are polled until neither
    // has messages.
    TRY_VERIFY(cloudTexts(bed, ada, u"b"_s).isEmpty() && cloudTexts(bed, ada, u"a"_s).isEmpty());

    const QString fresh = store.conversationId();
    // The chat holds nothing but the welcome, so the call keeps its id and no trail of empty chats
    // builds up.
    store.startNewChat();  // nothing to leave
    QCOMPARE(store.conversationId(), fresh);
    // Sending is what makes the difference here: the messages are the same as in the call above,
    // which kept the id.
    store.setSending(true);
    store.startNewChat();  // an answer is on its way: a new chat all the same
    QVERIFY(store.conversationId() != fresh);
  }

  // The rows sit on both sides of the 46-character limit and then cover the choice of message. The
  // limit applies to the text before the dots, so a shortened title can have 49 characters.
  void titles_data() {
    QTest::addColumn<QStringList>("messages");  // "u:" the person's, "a:" Kesu's
    QTest::addColumn<QString>("title");
    const QString fortySix = QString(46, u'x');
    QTest::newRow("46 characters") << QStringList{u"u:"_s + fortySix} << fortySix;
    QTest::newRow("47 characters") << QStringList{u"u:"_s + fortySix + u"y"_s} << fortySix + u"..."_s;
    // The text has 48 characters. Its first 46 end in the space, which is trimmed before the dots
    // are added, leaving 45 letters and "...".
    QTest::newRow("cut before a space") << QStringList{u"u:"_s + QString(45, u'x') + u" yz"_s} << QString(45, u'x') + u"..."_s;
    QTest::newRow("spaces only") << QStringList{u"u:    "_s} << u"New chat"_s;
    // Kesu's greeting comes first but is passed over, because the person has a message. In the
    // next row nobody asked anything, so Kesu's own text becomes the title.
    QTest::newRow("first question, runs of space") << QStringList{u"a:Hello"_s, u"u: Lagos\n\n rent  "_s} << u"Lagos rent"_s;
    QTest::newRow("no question") << QStringList{u"a:Your location is saved"_s} << u"Your location is saved"_s;
  }
  void titles() {
    QFETCH(QStringList, messages);
    QFETCH(QString, title);
    QList<AiMessage> list;
    // The two-character prefix tells who speaks and is cut off before the text reaches titleFor.
    for (const QString &m : messages) list << said(m.mid(2), m.startsWith(u"u:"_s));
    QCOMPARE(KesuConversationStore::titleFor(list), title);
  }

  // The older single history becomes one conversation when the newer cache holds none.
  void theOlderHistoryIsMigrated() {
    talvik::test::AppTestbed bed;
    // At 40 days this message is past the age limit, so the migration has to leave it out. If it
    // stayed, it would be the first question and give the title.
    const AiMessage old = said(u"From long ago"_s, true, 40 * 24 * 60);
    const AiMessage recent = said(u"Budget for school fees"_s, true, 30);
    const AiMessage reply = said(u"Here is a budget"_s, false, 29);
    kit::List legacy{old.toJson(), recent.toJson(), reply.toJson()};
    const QString legacyText = QString::fromUtf8(kit::json::encode(legacy));
    QVERIFY(await(kit::AsyncPreferences::instance().setString(KesuConversationStore::legacyKey, legacyText)));
    KesuConversationStore store;
    await(store.loadChatHistory());
    QCOMPARE(store.conversations().size(), 1);
    QCOMPARE(store.conversations().first().title, u"Budget for school fees"_s);
    QCOMPARE(texts(store.messages()), (QStringList{u"Budget for school fees"_s, u"Here is a budget"_s}));
    // The conversation takes the time of its newest message, not the time of the migration, so an
    // old history does not jump to the top as if just used.
    QCOMPARE(store.conversations().first().updatedAt.toMSecsSinceEpoch(), reply.createdAtMillis);
    // Migrating reads the older entry and leaves it in place, byte for byte.
    QCOMPARE(await(kit::AsyncPreferences::instance().getString(KesuConversationStore::legacyKey)), std::optional<QString>(legacyText));
    QVERIFY(await(kit::AsyncPreferences::instance().remove(KesuConversationStore::legacyKey)));  // for the tests after this one
  }

  void theDraftFollowsTyping() {
    // The flag gives the testbed a clock that the test moves by hand, so the waits below take no
    // real time and fall on exact milliseconds.
    talvik::test::AppTestbed bed(true);
    const QString ada = bed.signInAs(u"ada"_s);
    KesuPromptDraft draft;
    const auto stored = [] { return await(kit::AsyncPreferences::instance().getString(KesuPromptDraft::key)); };
    draft.promptChanged(u"Write a"_s);
    // 400 ms after the first key nothing is stored yet. The text typed next is stored once 500 ms
    // have passed since it, including its trailing space.
    bed.clock()->advance(400);
    talvik::test::runQueuedWork();
    QCOMPARE(stored(), std::nullopt);
    draft.promptChanged(u"Write a memo "_s);
    bed.clock()->advance(500);
    talvik::test::runQueuedWork();
    QCOMPARE(stored(), std::optional<QString>(u"Write a memo "_s));
    QCOMPARE(await(draft.restoreDraft()), std::optional<QString>(u"Write a memo "_s));
    // The draft is kept under one key for the whole device, so restoreDraft has to compare
    // accounts: under Bola's sign-in it returns nothing.
    bed.signInAs(u"bola"_s);
    QCOMPARE(await(draft.restoreDraft()), std::nullopt);  // not Bola's
    bed.signInAs(u"ada"_s);
    // A prompt of spaces alone counts as empty: after the same 500 ms the stored draft is removed,
    // not replaced by spaces.
    draft.promptChanged(u"   "_s);
    bed.clock()->advance(500);
    talvik::test::runQueuedWork();
    QCOMPARE(stored(), std::nullopt);
    draft.promptChanged(u"Sent at once"_s);
    await(draft.clearDraft());  // the send clears what the timer would have stored
    bed.clock()->advance(500);
    talvik::test::runQueuedWork();
    QCOMPARE(stored(), std::nullopt);
    Q_UNUSED(ada);
  }
};

// Checks the sidebar's time labels as plain values, then drives the widget with mouse clicks
// through a live store.
class KesuHistorySidebarTest : public QObject {
  Q_OBJECT
 private slots:
  // Parts of a unit are dropped, not rounded: 359 seconds is 5 minutes and 59 seconds and shows as
  // "5m ago", and 3599 seconds stays at 59 minutes. From seven days on a date is shown with the
  // month first, so 15 January less 7 days is "1/8/2026". A time in the future, as from a device
  // whose clock runs ahead, reads "Just now".
  void relativeTimes_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in the future") << qint64(-300) << u"Just now"_s;
    QTest::newRow("59 s") << qint64(59) << u"Just now"_s;
    QTest::newRow("5 min") << qint64(5 * 60 + 59) << u"5m ago"_s;
    QTest::newRow("59 min") << qint64(3599) << u"59m ago"_s;
    QTest::newRow("3 h") << qint64(3 * 3600) << u"3h ago"_s;
    QTest::newRow("24 h") << qint64(24 * 3600) << u"Yesterday"_s;
    QTest::newRow("6 days") << qint64(6 * 86400 + 100) << u"6d ago"_s;
    QTest::newRow("7 days") << qint64(7 * 86400) << u"1/8/2026"_s;
  }
  void relativeTimes() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, shown);
    // The current moment is passed in, so the labels don't depend on the day the test runs.
    const QDateTime now(QDate(2026, 1, 15), QTime(9, 0));
    QCOMPARE(KesuHistoryTileDelegate::relativeTime(now.addSecs(-secondsAgo), now), shown);
  }

  // Wired to a store as the screen wires it: open a row, delete with its close mark, start a new chat,
  // and see the list and the open conversation follow.
  void aPersonUsesTheHistory() {
    talvik::test::AppTestbed bed;
    cache({}, {chat(u"a"_s, u"Rent in Yaba"_s, 5), chat(u"b"_s, u"Invoice for Bola"_s, 120)});
    KesuConversationStore store;
    KesuHistorySidebar sidebar;
    // The sidebar holds no reference to the store. It shows what was last handed to it, so this
    // has to run on every change, both for the rows and for the mark on the open one.
    const auto show = [&] { sidebar.setConversations(store.conversations(), store.conversationId()); };
    QObject::connect(&store, &KesuConversationStore::changed, &sidebar, show);
    QObject::connect(&sidebar, &KesuHistorySidebar::openRequested, &store, &KesuConversationStore::openConversation);
    QObject::connect(&sidebar, &KesuHistorySidebar::newChatRequested, &store, &KesuConversationStore::startNewChat);
    // deleteConversation is a task, and a signal handler can't await it. Detaching lets it finish
    // by itself, which is why the row count is polled after the click on the close mark.
    QObject::connect(&sidebar, &KesuHistorySidebar::deleteRequested, &store,
                     [&store](const QString &id) { kit::detach(store.deleteConversation(id), "test.delete"); });
    sidebar.resize(300, 700);
    sidebar.show();
    // Nothing has been loaded or handed over yet, so the empty notice shows. The sidebar has to be
    // shown first, because isVisible is false for children of a hidden window.
    QVERIFY(sidebar.findChild<QLabel *>(u"historyEmpty"_s)->isVisible());
    await(store.loadChatHistory());
    QCOMPARE(sidebar.list()->model()->rowCount(), 2);
    QVERIFY(!sidebar.findChild<QLabel *>(u"historyEmpty"_s)->isVisible());
    const QModelIndex first = sidebar.list()->model()->index(0, 0);
    QCOMPARE(first.data(KesuHistoryModel::TitleRole).toString(), u"Rent in Yaba"_s);
    QVERIFY(first.data(KesuHistoryModel::OpenRole).toBool());
    QCOMPARE(first.data(Qt::AccessibleTextRole).toString(), u"Rent in Yaba. 5m ago"_s);

    // The click lands 40 pixels left of the row's middle and has to open the row, where a click on
    // the close mark would delete it.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, sidebar.rowRect(1).center() - QPoint(40, 0));
    QCOMPARE(store.conversationId(), u"b"_s);
    QVERIFY(sidebar.list()->model()->index(1, 0).data(KesuHistoryModel::OpenRole).toBool());
    QCOMPARE(texts(store.messages()).first(), u"Invoice for Bola"_s);

    // Row 0 is "Rent in Yaba" while the other conversation is open, so the deletion must not
    // change what is on screen.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, sidebar.closeMarkRect(0).center());
    TRY_COMPARE(sidebar.list()->model()->rowCount(), 1);
    QCOMPARE(store.conversationId(), u"b"_s);

    QTest::mouseClick(sidebar.newChatButton(), Qt::LeftButton);
    QVERIFY(store.conversationId() != u"b"_s);
    QCOMPARE(store.messages().size(), 1);
    // Row 0 is now the Invoice conversation. The new chat, with its welcome alone, has no row of
    // its own, so deleting this one leaves the list empty.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, {}, sidebar.closeMarkRect(0).center());
    TRY_VERIFY(sidebar.findChild<QLabel *>(u"historyEmpty"_s)->isVisible());
    QCOMPARE(sidebar.findChild<QLabel *>(u"historyEmpty"_s)->text(), u"Your conversations with Kesu will appear here."_s);
  }
};

// ---- a second app process of the same person ----

namespace kesu_history_tests {

// Answers one command line from the parent test: the first word is the verb, the rest its
// argument, so "open Plan my week" looks for the title "Plan my week". The line is taken by value
// because the coroutine goes on using it after it suspends; the store is a pointer and has to
// outlive the task.
kit::Task<QString> historyPeerAnswer(KesuConversationStore *store, QString line) {
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  if (verb == u"load"_s) {
    auto loading = store->loadChatHistory();
    co_await loading;
    co_return u"loaded "_s + QString::number(store->conversations().size());
  }
  if (verb == u"open"_s) {  // the conversation of that title, once the history lists it
    // Returns a copy, as the store's list can change while the loop below is waiting.
    const auto titled = [store, rest]() -> std::optional<AiConversation> {
      for (const AiConversation &c : store->conversations())
        if (c.title == rest) return c;
      return std::nullopt;
    };
    // Looks up to 400 times with 50 ms between, about 20 seconds, and gives control back meanwhile
    // so that cloud updates can come in.
    for (int i = 0; i < 400 && !titled(); ++i) {
      auto pausing = kit::delay(std::chrono::milliseconds(50));
      co_await pausing;
    }
    const std::optional<AiConversation> found = titled();
    if (!found) co_return u"opened none"_s;
    store->openConversation(*found);
    co_return u"opened "_s + QString::number(texts(store->messages()).size());
  }
  if (verb == u"wait"_s) {  // until the open conversation shows that text
    // When the time runs out the answer is still "seen" with the current count, so the parent has
    // to compare the number and not just the word.
    for (int i = 0; i < 400 && !texts(store->messages()).contains(rest); ++i) {
      auto pausing = kit::delay(std::chrono::milliseconds(50));
      co_await pausing;
    }
    co_return u"seen "_s + QString::number(texts(store->messages()).size());
  }
  if (verb == u"say"_s) {
    store->addMessage(said(rest, true, 0));
    co_return u"said"_s;
  }
  co_return u"error unknown command "_s + verb;
}

// The main function of the child process. It joins the cloud folder named in TALVIK_CLOUD_DIR and
// signs in as the parent's person before creating the store. "ready" is sent last, once the
// command handler exists, because the parent starts asking as soon as it reads that word.
int historyPeer() {
  talvik::test::AppTestbed bed(talvik::test::CloudTestbedOptions{false, true, qEnvironmentVariable("TALVIK_CLOUD_DIR")});
  bed.signInAs(u"ada"_s);
  KesuConversationStore store;
  talvik::test::PeerCommands commands([&store](QString line) { return historyPeerAnswer(&store, std::move(line)); });
  talvik::test::PeerCommands::reply(u"ready"_s);
  return commands.exec();
}

}  // namespace kesu_history_tests

// The name has to match the one the parent gives to PeerProcess, as that is how the child finds
// this function.
TALVIK_TEST_CHILD(kesuHistory, kesu_history_tests::historyPeer)

class KesuHistoryPeersTest : public QObject {
  Q_OBJECT
 private slots:
  // Earlier tests in this process leave their accounts' conversations on the device.
  void init() { await(kit::AsyncPreferences::instance().clear()); }
  // The same person in two real processes: the parent's store and the child's share nothing but
  // the cloud folder, so each message has to travel through it.
  void aSecondAppOfTheSamePersonShowsTheConversation() {
    talvik::test::AppTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    bed.signInAs(u"ada"_s);
    KesuConversationStore store;
    await(store.loadChatHistory());

    talvik::test::PeerProcess other({bed.folder(), u"kesuHistory"_s, {}, {}, {}});
    QVERIFY(other.start());
    // The first word of the expected answer picks out the reply to wait for, and the whole line is
    // then compared. A child that doesn't reply gives "(no answer)", which shows up in the failed
    // comparison.
    const auto ask = [&other](const QString &line, const QString &answer) {
      return other.ask(line, answer.section(u' ', 0, 0)).value_or(u"(no answer)"_s);
    };
    QCOMPARE(other.waitForLine(u"ready"_s).value_or(QString()), u"ready"_s);
    QCOMPARE(ask(u"load"_s, u"loaded"_s), u"loaded 0"_s);
    store.addMessage(said(u"Plan my week in Lagos"_s, true, 0));
    // The child loaded an empty history, so this works only if its listener brings in the new
    // conversation while it waits.
    QCOMPARE(ask(u"open Plan my week in Lagos"_s, u"opened"_s), u"opened 1"_s);
    QCOMPARE(ask(u"say Add Friday's market too"_s, u"said"_s), u"said"_s);
    TRY_COMPARE(texts(store.messages()), (QStringList{u"Plan my week in Lagos"_s, u"Add Friday's market too"_s}));
    store.addMessage(said(u"Market days noted"_s, false, 0));
    // Three messages: the parent's question, the child's addition and this answer. The welcome is
    // not counted.
    QCOMPARE(ask(u"wait Market days noted"_s, u"seen"_s), u"seen 3"_s);
    QVERIFY(other.finish());
  }
};

TALVIK_TEST(KesuConversationStoreTest)
TALVIK_TEST(KesuHistorySidebarTest)
TALVIK_TEST(KesuHistoryPeersTest)
#include "tst_kesu_history.moc"
