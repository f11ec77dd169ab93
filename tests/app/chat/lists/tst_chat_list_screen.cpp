/*
 * Opens the chat list screen on a seeded test backend and checks what a user would see: row order,
 * names, previews, counts, presence, running group calls and empty states. A test first builds its
 * fixture, then signs Ada in and writes user and chat documents with server rights, and only then
 * opens the screen. The model is read through its roles; TRY_ macros wait for what arrives by live
 * update, and the plain checks after them rely on that wait. Taps go through the list view itself,
 * and the conversation they open is found as the navigator's top route. Later writes to the same
 * documents must change the screens already open.
 */
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "app/chat/inbox/chat_list_screen.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/shell/home/home_overflow_menu.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

using Role = ChatListModel::Role;

// Minutes count into the past: isoAgo(30) is the clock's UTC time less 1800 seconds. Rows are
// sorted newest first, so a smaller argument puts a chat higher.
QString isoAgo(int minutes) { return kit::isoUtc(kit::Clock::nowUtc().addSecs(-60 * minutes)); }

// The inbox's chats and people, written with server rights as the backend holds them.
struct InboxSeed {
  // Held by reference, so the fixture must outlive the seed; the tests declare it first.
  talvik::test::AppScreenFixture &f;
  QString ada, bola, chike;

  // Ada is signed in and so owns the inbox under test. Bola and Chike only get accounts, enough to
  // have ids that chats can name.
  explicit InboxSeed(talvik::test::AppScreenFixture &fixture) : f(fixture) {
    ada = f.bed.signInAs(QStringLiteral("ada"));
    bola = f.bed.ensureAccount(QStringLiteral("bola"));
    chike = f.bed.ensureAccount(QStringLiteral("chike"));
  }
  // Replaces the whole document, so a field left out of a second call is gone.
  // privateRowFollowsTheOtherPerson uses this to lift Bola's hidden presence. The await makes sure
  // the write is done before the test goes on.
  void person(const QString &uid, kit::Map fields) {
    kit::test::await(f.bed.admin().doc(QStringLiteral("users/") + uid).set(fields));
  }
  // Writing the same id again stands for a new message in that chat; as with person(), the fields
  // to keep must be given again.
  void chat(const QString &id, kit::Map fields) {
    kit::test::await(f.bed.admin().doc(QStringLiteral("chats/") + id).set(fields));
  }
};

// Reads one role from each row, top to bottom, as text, so order and content are compared in one
// step. A numeric count of 3 reads as "3".
QStringList column(QAbstractItemModel *model, int role) {
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(role).toString();
  return out;
}

// Clicks at the row's horizontal centre, 20 pixels below its top edge. The place comes from the
// view's layout, so callers give the list a size of 480 by 600 first.
void clickRow(QListView *list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), rect.top() + 20));
}

// Null when there is no route or the top one shows another kind of widget, so a TRY_VERIFY on it
// waits until the conversation has been opened.
ChatScreen *topChatScreen(kit::Navigator &nav) {
  kit::Route *top = nav.routes().isEmpty() ? nullptr : nav.routes().last();
  return top ? qobject_cast<ChatScreen *>(top->widget()) : nullptr;
}

}  // namespace

class ChatListScreenTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the first test, and no test here turns motion on again.
  void initTestCase() { kit::Motion::setEnabled(false); }

  // Five chats are written and three are shown. Those sort by their last message, 5 minutes, 30
  // minutes and 3 days ago, which gives team, private, quiet.
  void listsChatsNewestFirstWithCountsAndPreviews() {
    talvik::test::AppScreenFixture f;
    InboxSeed seed(f);
    seed.person(seed.bola, {{"displayName", "Bola"}, {"email", "bola@test.talvik"}, {"isOnline", true}});
    // The empty last message makes the preview fall back on Bola's presence, hence "Online" below.
    // Ada's 4 unread are stored but must read as 0, since the chat is one-to-one.
    seed.chat("private", {{"participants", kit::List{seed.ada, seed.bola}},
                          {"isGroup", false},
                          {"lastMessage", ""},
                          {"lastMessageTime", isoAgo(30)},
                          {"unreadCounts", kit::Map{{seed.ada, 4}}}});
    // Each person has a counter of their own: Ada's row must show her 3, not Bola's 9.
    seed.chat("team", {{"participants", kit::List{seed.ada, seed.bola, seed.chike}},
                       {"isGroup", true},
                       {"groupName", "Team"},
                       {"lastMessage", "See you at 5"},
                       {"lastMessageTime", isoAgo(5)},
                       {"unreadCounts", kit::Map{{seed.ada, 3}, {seed.bola, 9}}}});
    // The empty group name is shown as "Group", and the missing unreadCounts map reads as 0.
    seed.chat("quiet", {{"participants", kit::List{seed.ada, seed.chike}},
                        {"isGroup", true},
                        {"groupName", ""},
                        {"lastMessage", "Group created"},
                        {"lastMessageTime", isoAgo(60 * 24 * 3)}});
    // isGroup as text cannot be read: the row is left out, the others still show.
    seed.chat("broken", {{"participants", kit::List{seed.ada, seed.bola}},
                         {"isGroup", "true"},
                         {"lastMessageTime", isoAgo(1)}});
    // Ada is not a participant. At 2 minutes old this chat would stand above "team" if it slipped
    // into her list.
    seed.chat("others", {{"participants", kit::List{seed.bola, seed.chike}}, {"lastMessageTime", isoAgo(2)}});

    auto *screen = f.open<ChatListScreen>();
    ChatListModel *model = screen->chatModel();
    TRY_COMPARE(screen->areaState(), QStringLiteral("list"));
    TRY_COMPARE(column(model, Role::ChatIdRole), (QStringList{"team", "private", "quiet"}));
    // Names can arrive later than ids: the name of a private row comes from the other person's
    // user document, not from the chat.
    TRY_COMPARE(column(model, Qt::DisplayRole), (QStringList{"Team", "Bola", "Group"}));
    // A one-to-one chat shows no count; the time is always the time of day, even days ago.
    QCOMPARE(column(model, Role::UnreadRole), (QStringList{"3", "0", "0"}));
    TRY_COMPARE(column(model, Role::PreviewRole), (QStringList{"See you at 5", "Online", "Group created"}));
    QCOMPARE(column(model, Role::PreviewToneRole), (QStringList{"strong", "online", "muted"}));
    // The expected time is taken from the local clock while the chat stores UTC, so the row has to
    // convert before it formats.
    const QDateTime threeDaysAgo = kit::Clock::now().addSecs(-60 * 60 * 24 * 3);
    QCOMPARE(model->index(2, 0).data(Role::TimeRole).toString(), threeDaysAgo.toString("HH:mm"));
    // The spoken text counts every participant, Ada included, hence 3 members. The 300 seconds are
    // the 5 minutes of the seed.
    QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Open group chat Team, 3 members. See you at 5. Last activity %1.")
                 .arg(kit::Clock::now().addSecs(-300).toString("HH:mm")));

    // A new message moves its chat to the top and raises its count.
    seed.chat("quiet", {{"participants", kit::List{seed.ada, seed.chike}},
                        {"isGroup", true},
                        {"lastMessage", "Anyone?"},
                        {"lastMessageTime", isoAgo(0)},
                        {"unreadCounts", kit::Map{{seed.ada, 150}}}});
    // "quiet" is now 0 minutes old against 5 and 30, so the open list must reorder by itself.
    TRY_COMPARE(column(model, Role::ChatIdRole), (QStringList{"quiet", "team", "private"}));
    // The role carries the full number, not a shortened form.
    QCOMPARE(model->index(0, 0).data(Role::UnreadRole).toInt(), 150);

    // A tap opens the conversation: a group with its placeholder record.
    screen->chatList()->resize(480, 600);
    // Row 1, because the new message above has pushed "team" down to second place.
    clickRow(screen->chatList(), 1);
    TRY_VERIFY(topChatScreen(*f.nav));
    ChatScreen *chat = topChatScreen(*f.nav);
    QCOMPARE(chat->chatId(), QStringLiteral("team"));
    QVERIFY(chat->isGroup());
    QVERIFY(!chat->openedFromCall());
    // A group is handed to the conversation inside a user record: the chat id as uid, the group
    // name as display name, and the member count in the email field.
    QCOMPARE(chat->otherUser().uid, QStringLiteral("team"));
    QCOMPARE(chat->otherUser().displayName, QStringLiteral("Team"));
    QCOMPARE(chat->otherUser().email, QStringLiteral("3 members"));
  }

  // A private row joins two documents. The chat gives message and time, Bola's user document gives
  // name, presence and call state, and rewriting only the latter must still change the row.
  void privateRowFollowsTheOtherPerson() {
    talvik::test::AppScreenFixture f;
    InboxSeed seed(f);
    seed.person(seed.bola, {{"displayName", "Bola"},
                            {"email", "bola@test.talvik"},
                            {"isOnline", true},
                            {"privacyShowPresence", false},
                            {"lastSeen", isoAgo(10)}});
    const QDateTime sentAt = kit::Clock::now().addSecs(-60);  // read once: a minute may turn meanwhile
    // No isGroup field here, and the chat still counts as one-to-one.
    seed.chat("private", {{"participants", kit::List{seed.ada, seed.bola}},
                          {"lastMessage", "hello"},
                          {"lastMessageTime", kit::isoUtc(sentAt.toUTC())}});
    // Three minutes old against one, so this chat takes row 1.
    seed.chat("alone", {{"participants", kit::List{seed.ada}}, {"lastMessageTime", isoAgo(3)}});

    auto *screen = f.open<ChatListScreen>();
    ChatListModel *model = screen->chatModel();
    TRY_COMPARE(model->rowCount(), 2);
    // The presence checks below need this wait: name and presence come from the same document, so
    // once the name is there the presence is too.
    TRY_COMPARE(model->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("Bola"));
    // Hidden presence: no online mark and no "Online" preview.
    QVERIFY(!model->index(0, 0).data(Role::OnlineRole).toBool());
    QCOMPARE(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Open chat with Bola. hello. Presence unavailable. Last activity %1.")
                 .arg(sentAt.toString("HH:mm")));
    // A chat of only the user resolves nobody.
    QCOMPARE(model->index(1, 0).data(Qt::DisplayRole).toString(), QStringLiteral("User"));
    // Without a last message and without another person, the preview falls back on this general
    // text.
    QCOMPARE(model->index(1, 0).data(Role::PreviewRole).toString(), QStringLiteral("Tap to chat"));

    // In a call: the preview says so, whatever the last message.
    seed.person(seed.bola, {{"displayName", "Bola"},
                            {"activeCallId", "call-1"},
                            {"activeCallExpiresAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(180))},
                            {"lastSeen", isoAgo(60 * 24)}});
    TRY_COMPARE(model->index(0, 0).data(Role::PreviewRole).toString(), QStringLiteral("Busy on call"));
    QCOMPARE(model->index(0, 0).data(Role::PreviewToneRole).toString(), QStringLiteral("busy"));
    // The rewrite left out privacyShowPresence, so the last-seen time may be told again; 60 * 24
    // minutes back is the day before.
    QVERIFY(model->index(0, 0).data(Qt::AccessibleTextRole).toString().contains("Last seen Yesterday"));

    screen->chatList()->resize(480, 600);
    clickRow(screen->chatList(), 0);
    TRY_VERIFY(topChatScreen(*f.nav));
    ChatScreen *chat = topChatScreen(*f.nav);
    QCOMPARE(chat->chatId(), QStringLiteral("private"));
    QVERIFY(!chat->isGroup());
    QCOMPARE(chat->otherUser().uid, seed.bola);
    QCOMPARE(chat->otherUser().displayName, QStringLiteral("Bola"));
    // Bola's document holds "call-1", but the user record passed on to the conversation does not
    // carry it.
    QVERIFY(!chat->otherUser().activeCallId.has_value());
  }

  // The inbox row and the header of the conversation opened from it read one presence: for each kind
  // of user document they say the same, and they change together while both are shown.
  void rowAndHeaderShowOnePresence_data() {
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<QString>("presence");  // what both say: "online", "hidden" or the time last seen
    // One moment serves both the stored field and the expected text, so a minute turning between
    // the two cannot make them differ.
    const QDateTime seen = kit::Clock::now().addSecs(-60);
    const QString hhmm = seen.toString(u"HH:mm"_s);
    QTest::newRow("online") << kit::Map{{"isOnline", true}, {"lastSeen", isoAgo(1)}} << u"online"_s;
    QTest::newRow("offline, last seen in UTC") << kit::Map{{"isOnline", false}, {"lastSeen", kit::isoUtc(seen.toUTC())}} << hhmm;
    // A time written without a zone is the writer's local time.
    QTest::newRow("offline, last seen without a zone") << kit::Map{{"isOnline", false}, {"lastSeen", kit::isoLocal(seen)}} << hhmm;
    QTest::newRow("presence hidden while online") << kit::Map{{"isOnline", true}, {"privacyShowPresence", false}, {"lastSeen", isoAgo(1)}} << u"hidden"_s;
    // The document carries no heartbeat: an old last-seen time does not outweigh the online flag.
    QTest::newRow("online with an old last seen") << kit::Map{{"isOnline", true}, {"lastSeen", isoAgo(3 * 24 * 60)}} << u"online"_s;
  }
  // Each data row checks its own starting state first, then two live changes made while the
  // conversation lies over the inbox, which must keep following although it is covered.
  void rowAndHeaderShowOnePresence() {
    QFETCH(kit::Map, fields);
    QFETCH(QString, presence);
    talvik::test::AppScreenFixture f;
    InboxSeed seed(f);
    // The data rows carry no name. Adding one lets the wait for "Bola" below prove that this very
    // document has reached the row.
    fields.insert("displayName", "Bola");
    seed.person(seed.bola, fields);
    seed.chat("private", {{"participants", kit::List{seed.ada, seed.bola}}, {"lastMessageTime", isoAgo(2)}});
    auto *screen = f.open<ChatListScreen>();
    ChatListModel *model = screen->chatModel();
    TRY_COMPARE(model->index(0, 0).data(Qt::DisplayRole).toString(), u"Bola"_s);
    // Reduces the row to the words of the data table. For "online" the role and the label must
    // agree. "Last seen " has 10 characters, so "Last seen 14:05." gives the 5 characters "14:05".
    // A label that fits nothing is returned whole, so that a failed comparison shows it.
    const auto rowSays = [&] {
      const QString label = model->index(0, 0).data(Qt::AccessibleTextRole).toString();
      if (model->index(0, 0).data(Role::OnlineRole).toBool() && label.contains(u". Online."_s)) return u"online"_s;
      if (label.contains(u"Presence unavailable"_s)) return u"hidden"_s;
      const qsizetype at = label.indexOf(u"Last seen "_s);
      return at < 0 ? label : label.mid(at + 10, 5);
    };
    TRY_COMPARE(rowSays(), presence);

    screen->chatList()->resize(480, 600);
    clickRow(screen->chatList(), 0);
    TRY_VERIFY(topChatScreen(*f.nav));
    ChatScreen *chat = topChatScreen(*f.nav);
    // The header words the same states differently: hidden presence reads "Tap to chat", and "last
    // seen " is in lower case. It too has 10 characters, so "last seen 14:05" gives "14:05".
    const auto headerSays = [chat] {
      const QString line = chat->subtitle();
      if (line == u"Online"_s) return u"online"_s;
      if (line == u"Tap to chat"_s) return u"hidden"_s;
      return line.startsWith(u"last seen "_s) ? line.mid(10) : line;
    };
    TRY_COMPARE(headerSays(), presence);

    // They sign in elsewhere, then leave: both follow.
    fields.insert("isOnline", true);
    // Replaces the false of the hidden row, so from here on all data rows expect the same result.
    fields.insert("privacyShowPresence", true);
    seed.person(seed.bola, fields);
    TRY_COMPARE(headerSays(), u"online"_s);
    TRY_COMPARE(rowSays(), u"online"_s);
    // Read once, for the stored time and for both expected texts.
    const QDateTime left = kit::Clock::now();
    fields.insert("isOnline", false);
    fields.insert("lastSeen", kit::isoUtc(left.toUTC()));
    seed.person(seed.bola, fields);
    TRY_COMPARE(headerSays(), left.toString(u"HH:mm"_s));
    TRY_COMPARE(rowSays(), left.toString(u"HH:mm"_s));
  }

  // The function is static, so neither fixture nor screen is needed. Today gives the time, the day
  // before gives "Yesterday", and three days back gives month and day.
  void lastSeenLabels() {
    const QDateTime now = kit::Clock::now();
    QCOMPARE(ChatListScreen::lastSeenLabel(now), now.toString("HH:mm"));
    QCOMPARE(ChatListScreen::lastSeenLabel(now.addSecs(-86400)), QStringLiteral("Yesterday"));
    const QDateTime earlier = now.addDays(-3);
    // The expected date is in English whatever the system's language.
    QCOMPARE(ChatListScreen::lastSeenLabel(earlier), QLocale(QLocale::English).toString(earlier, "MMM d"));
  }

  // A group's row shows its picture and, while one runs, its group call in place of the last message.
  void groupRowsShowTheirPictureAndRunningCall() {
    talvik::test::AppScreenFixture f;
    InboxSeed seed(f);
    // Only two participants: isGroup makes this a group, not the number of people.
    seed.chat("team", {{"participants", kit::List{seed.ada, seed.bola}},
                       {"isGroup", true},
                       {"groupName", "Team"},
                       {"groupImage", "https://example.invalid/team.jpg"},
                       {"lastMessage", "See you at 5"},
                       {"lastMessageTime", isoAgo(5)}});
    auto *screen = f.open<ChatListScreen>();
    ChatListModel *model = screen->chatModel();
    // Waiting for the preview shows that the row is in place, so picture and call can then be read
    // at once.
    TRY_COMPARE(column(model, Role::PreviewRole), QStringList{"See you at 5"});
    QCOMPARE(column(model, Role::GroupImageRole), QStringList{"https://example.invalid/team.jpg"});
    QCOMPARE(column(model, Role::CallRole), QStringList{""});

    // The call names its group through chatId. The chat document itself is not touched, so the row
    // has to follow the calls as well.
    kit::test::await(f.bed.admin().doc(QStringLiteral("calls/c1")).set(
        {{"participants", kit::List{seed.ada, seed.bola}}, {"chatId", "team"}, {"isGroup", true},
         {"isVideo", true}, {"status", "started"}, {"callerId", seed.bola}}));
    TRY_COMPARE(column(model, Role::PreviewRole), QStringList{"Ongoing group video call"});
    QCOMPARE(column(model, Role::CallRole), QStringList{"video"});
    QCOMPARE(column(model, Role::PreviewToneRole), QStringList{"call"});
    // Only the status changes and the call document stays, so the row must go by the status. The
    // last message then comes back.
    kit::test::await(f.bed.admin().doc(QStringLiteral("calls/c1")).update({{"status", "ended"}}));
    TRY_COMPARE(column(model, Role::PreviewRole), QStringList{"See you at 5"});
  }

  void groupsVariantAndEmptyStates() {
    talvik::test::AppScreenFixture f;
    InboxSeed seed(f);
    seed.chat("private", {{"participants", kit::List{seed.ada, seed.bola}}, {"lastMessageTime", isoAgo(1)}});

    // The second argument limits the list to groups, so Ada's one chat, a private one, leaves this
    // page empty.
    auto *groups = f.open<ChatListScreen>([] { return new ChatListScreen(ChatListScreen::Form::page, true); });
    TRY_COMPARE(groups->areaState(), QStringLiteral("empty"));
    auto *empty = groups->findChild<AppEmptyState *>();
    QVERIFY(empty && empty->isVisible());
    QCOMPARE(empty->title(), QStringLiteral("No groups yet"));
    // The empty Groups page leads to making one: the start screen on its group tab.
    QVERIFY(empty->actionButton());
    QCOMPARE(empty->actionButton()->text(), QStringLiteral("Create group"));
    empty->actionButton()->click();
    StartChatScreen *start = nullptr;
    // The assignment inside the condition keeps the pointer from the try that succeeded, for use
    // on the next line.
    TRY_VERIFY((start = qobject_cast<StartChatScreen *>(f.nav->routes().last()->widget())));
    QCOMPARE(start->findChild<QTabBar *>(QStringLiteral("startChatTabs"))->currentIndex(), 1);
    f.nav->pop();
    TRY_VERIFY(f.nav->routes().last()->widget() == groups);
    QStringList entries;
    // Entries are compared by the id in their data, so a changed label does not break the test.
    for (QAction *a : groups->overflowMenu()->popup()->actions()) entries << a->data().toString();
    QCOMPARE(entries, (QStringList{"status", "discover", "transactions", "starred", "profile", "settings", "logout"}));

    // The third argument opens the list as part of a running call; with the second false, the
    // private chat is listed.
    auto *inbox = f.open<ChatListScreen>([] { return new ChatListScreen(ChatListScreen::Form::page, false, true); });
    TRY_COMPARE(inbox->chatModel()->rowCount(), 1);
    // One entry more than the seven of the Groups page.
    QVERIFY(inbox->overflowMenu()->popup()->actions().size() == 8);
    inbox->chatList()->resize(480, 600);
    clickRow(inbox->chatList(), 0);
    TRY_VERIFY(topChatScreen(*f.nav));
    // Opened during a call, the conversation offers the way back to it.
    QVERIFY(topChatScreen(*f.nav)->openedFromCall());
    // This test writes no profile for Bola, so the conversation falls back on "Chat" for his name.
    QCOMPARE(topChatScreen(*f.nav)->otherUser().displayName, QStringLiteral("Chat"));

    // "Back to call" closes only the inbox page.
    f.nav->pop();
    // The two routes are the Groups page and the inbox opened over it, so closing the inbox must
    // leave one.
    TRY_COMPARE(f.nav->routes().size(), 2);
    QCOMPARE(inbox->findChild<PageHeader *>()->title(), QStringLiteral("Chats during call"));
    auto *back = inbox->findChild<QToolButton *>(QStringLiteral("backToCall"));
    QVERIFY(back);
    back->click();
    TRY_COMPARE(f.nav->routes().size(), 1);
  }
};

TALVIK_TEST(ChatListScreenTest)
#include "tst_chat_list_screen.moc"
