/*
 * Runs the app in a child process and drives it by text commands: familyMain prepares the process
 * and hands familyAnswer to the step server, and familyAnswer turns one line into clicks and
 * typing on the real widgets. A step finds its widgets from what the window shows, acts, waits for
 * the screen to prove the result, and answers ok with a value or fail with the reason. Steps
 * depend on the screen the previous one left: the inbox leads to the start screen or a
 * conversation, a conversation to its group page, and the closing steps lead back.
 */
#include <QApplication>
#include "family_peer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

#include "app/screens/authenticated_home.h"
#include "app/screens/chat/chat_app_bar_title.h"
#include "app/screens/chat/chat_banners.h"
#include "app/screens/chat/chat_message_list.h"
#include "app/screens/chat/chat_screen.h"
#include "app/screens/chat/group_info_screen.h"
#include "app/screens/chat/message_action_sheet.h"
#include "app/screens/chat/message_bubble.h"
#include "app/screens/chat/start_chat_screen.h"
#include "app/screens/chat_list_screen.h"
#include "app/screens/home_shell_view.h"
#include "app/services/app_cloud.h"
#include "app/widgets/unread_dock_badge.h"
#include "cloud/auth/auth.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace talvik::test::acceptance;

namespace groups_acceptance {

namespace {

// Holds the window for the whole process; it is null until familyMain sets it, which has to happen
// before the first step looks for a screen.
QWidget *&familyWindow() {
  static QWidget *window = nullptr;
  return window;
}

// Looks the screen up afresh on each call. Steps call it again after a wait instead of keeping an
// old pointer, as a screen may have been replaced meanwhile.
template <class W>
W *onScreen() {
  return shownIn<W>(familyWindow());
}

// A null parent gives null, so a wait can pass the result of onScreen() straight in while that
// screen has yet to open. Hidden widgets of the same name are passed over.
template <class W = QWidget>
W *named(QWidget *in, const QString &name) {
  if (!in) return nullptr;
  for (W *w : in->findChildren<W *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// Keeps the spaces inside the rest of the line: for "open-row Family trip" and n = 1 it gives
// "Family trip", where the split words would give just "Family".
QString wordsAfter(const QString &line, int n) { return line.section(QLatin1Char(' '), n); }

// Clicks the middle of a message's bubble, whose place comes from the delegate's geometry, since
// the bubble is not a widget to be found by name. Returns false without clicking when the message
// has no row or its bubble's middle lies outside the viewport.
bool clickBubbleOf(ChatScreen *chat, const QString &messageId) {
  const int row = chat->messageModel()->rowOfMessage(messageId);
  if (row < 0) return false;
  ChatMessageListView *list = chat->messageList();
  const QModelIndex index = chat->messageModel()->index(row, 0);
  // Scrolling comes before measuring: visualRect() is in viewport coordinates, so a rectangle
  // taken earlier would point at the wrong place.
  list->scrollTo(index);
  const QRect bubble = chat->messageDelegate()->parts(index, list->visualRect(index)).bubble;
  if (bubble.isEmpty() || !list->viewport()->rect().contains(bubble.center())) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bubble.center());
  return true;
}

// The start screen's group tab once it shows, on the loop's next turn after it is made.
kit::Task<QWidget *> shownGroupTab(StartChatScreen *start) {
  start->showTab(1);
  // The name field being visible is the sign that the tab is built. currentTab() is asked again on
  // each try and once more for the result, and a wait that fails gives null.
  auto shown = until([start] { return named<QLineEdit>(start->currentTab(), QStringLiteral("groupNameField")) != nullptr; });
  const bool shownDone = co_await shown;
  co_return shownDone ? start->currentTab() : nullptr;
}

// The line is taken by value so that the coroutine keeps its own copy across its waits. Empty
// words are dropped and value() gives an empty string for a missing one, so a blank line falls
// through to the unknown command answer.
kit::Task<QString> familyAnswer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);

  if (verb == QLatin1String("signin")) {  // signin <e-mail> <password>
    auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(words.value(1), words.value(2));
    co_await signingIn;
    // Success is judged by the screen: both the home and its dock have to show before the uid is
    // answered, so the next step can use the dock at once.
    auto home = until([] { return onScreen<AuthenticatedHome>() && onScreen<TalvikActivityDock>(); });
    const bool homeDone = co_await home;
    if (!homeDone) co_return fail(QStringLiteral("no home"));
    co_return ok(AppCloud::currentUid());
  }
  if (verb == QLatin1String("inbox")) {  // the dock's Chats
    TalvikActivityDock *dock = onScreen<TalvikActivityDock>();
    if (!dock) co_return fail(QStringLiteral("no dock"));
    QTest::mouseClick(dock->destination(3), Qt::LeftButton);
    // Any state but "loading" ends the wait, and that state is the answer, so the caller can tell
    // which kind of inbox came up.
    auto inbox = until([] {
      ChatListScreen *list = onScreen<ChatListScreen>();
      return list && list->areaState() != QLatin1String("loading");
    });
    const bool inboxDone = co_await inbox;
    if (!inboxDone) co_return fail(QStringLiteral("the inbox did not show"));
    co_return ok(onScreen<ChatListScreen>()->areaState());
  }
  if (verb == QLatin1String("start-chat")) {  // the inbox's start button, or its empty state's
    ChatListScreen *inbox = onScreen<ChatListScreen>();
    if (!inbox) co_return fail(QStringLiteral("no inbox"));
    QAbstractButton *start = named<QToolButton>(inbox, QStringLiteral("startChatButton"));
    if (!start) start = talvik::test::buttonWithText(inbox, QStringLiteral("Start chat"));
    if (!start) co_return fail(QStringLiteral("no start button"));
    QTest::mouseClick(start, Qt::LeftButton);
    auto opened = until([] { return onScreen<StartChatScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the start screen did not open"));
    co_return ok(QStringLiteral("start"));
  }
  if (verb == QLatin1String("create-group")) {  // create-group <name> <query> <person> [<query> <person> ...]
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(QStringLiteral("no start screen"));
    auto showing = shownGroupTab(start);
    QWidget *tab = co_await showing;
    if (!tab) co_return fail(QStringLiteral("the group tab did not show"));
    named<QLineEdit>(tab, QStringLiteral("groupNameField"))->setText(words.value(1));
    // Words go in pairs from index 2. "create-group Family ad Ada chi Chidi" has six words, so i =
    // 2 searches "ad" and picks Ada, i = 4 searches "chi" and picks Chidi, and i = 6 ends the
    // loop. A last query without a person is ignored. Names and queries are single words here,
    // because the line is split at spaces.
    for (int i = 2; i + 1 < words.size(); i += 2) {
      auto *search = named<QLineEdit>(tab, QStringLiteral("memberSearch"));
      // The previous person's query has to go first, or the new keys would be added to it.
      search->clear();
      QTest::keyClicks(search, words.value(i));
      const QString person = words.value(i + 1);
      QPushButton *tile = nullptr;
      auto found = until([tab, person, &tile] {
        // Reset on each try, since the results can change while the search runs and a tile from an
        // earlier try may no longer exist. A tile counts when it is visible and its name label
        // equals the person exactly.
        tile = nullptr;
        for (QPushButton *b : tab->findChildren<QPushButton *>())
          if (b->isVisible() && b->objectName().startsWith(QLatin1String("userTile:")))
            if (auto *name = b->findChild<QLabel *>(QStringLiteral("tileName")); name && name->text() == person) tile = b;
        return tile != nullptr;
      });
      const bool foundDone = co_await found;
      if (!foundDone) co_return fail(QStringLiteral("no result ") + person);
      QTest::mouseClick(tile, Qt::LeftButton);
    }
    auto *create = named<QPushButton>(tab, QStringLiteral("createGroup"));
    // The button is looked up again on each try and the click below uses the latest one, which has
    // to be enabled; a click on a disabled button would do nothing.
    auto ready = until([&create, tab] {
      create = named<QPushButton>(tab, QStringLiteral("createGroup"));
      return create && create->isEnabled();
    });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(QStringLiteral("nobody selected"));
    QTest::mouseClick(create, Qt::LeftButton);
    auto opened = until([] { return onScreen<ChatScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the group did not open"));
    co_return ok(QStringLiteral("chat ") + onScreen<ChatScreen>()->title());
  }
  if (verb == QLatin1String("join")) {  // join <text>: pasted into the group tab's join field and sent
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(QStringLiteral("no start screen"));
    auto showing = shownGroupTab(start);
    QWidget *tab = co_await showing;
    if (!tab) co_return fail(QStringLiteral("the group tab did not show"));
    auto *field = named<QLineEdit>(tab, QStringLiteral("joinField"));
    field->setText(wordsAfter(line, 1));
    QTest::mouseClick(named<QToolButton>(tab, QStringLiteral("requestToJoin")), Qt::LeftButton);
    // The emptied field is taken as the sign that the request went out; text still there when the
    // wait ends means a failure.
    auto sent = until([field] { return field->text().isEmpty(); });
    const bool sentDone = co_await sent;
    if (!sentDone) co_return fail(QStringLiteral("the request was not sent"));
    co_return ok(QStringLiteral("requested"));
  }
  if (verb == QLatin1String("leave-start")) {  // back from the start screen
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(QStringLiteral("no start screen"));
    QTest::mouseClick(start->findChild<QToolButton *>(QStringLiteral("pageBack")), Qt::LeftButton);
    auto gone = until([] { return !onScreen<StartChatScreen>(); });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(QStringLiteral("still on the start screen"));
    co_return ok(QStringLiteral("inbox"));
  }
  if (verb == QLatin1String("open-row")) {  // open-row <title>
    const QString title = wordsAfter(line, 1);
    int row = -1;
    // Titles are compared whole. The search does not stop at the first match, so of two rows with
    // the same title the lower one is opened.
    auto listed = until([&row, title] {
      ChatListScreen *inbox = onScreen<ChatListScreen>();
      if (!inbox) return false;
      for (int r = 0; r < inbox->chatModel()->rowCount(); ++r)
        if (inbox->chatModel()->index(r, 0).data(Qt::DisplayRole).toString() == title) row = r;
      return row >= 0;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(QStringLiteral("no inbox row ") + title);
    QListView *list = onScreen<ChatListScreen>()->chatList();
    // The row was counted in chatModel() and is used here in the view's model, so both have to
    // number their rows alike.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect tile = list->visualRect(index);
    // The click lands at the row's horizontal middle, 16 pixels below its top edge: a row whose
    // top is at y = 72 is clicked at y = 88.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 16));
    auto opened = until([] { return onScreen<ChatScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
    co_return ok(QStringLiteral("chat ") + onScreen<ChatScreen>()->title());
  }
  if (verb == QLatin1String("info")) {  // the conversation's title: the group page
    ChatScreen *chat = onScreen<ChatScreen>();
    ChatAppBarTitle *title = chat ? chat->findChild<ChatAppBarTitle *>() : nullptr;
    if (!title) co_return fail(QStringLiteral("no conversation title"));
    // The signal is emitted directly, so this step tests what follows a click on the title and not
    // whether the mouse can reach it.
    emit title->clicked();
    // The page may exist before its members are loaded, so the wait is for the visible heading;
    // while there is no page at all, named() gets null and the wait goes on.
    auto loaded = until([] { return named<QLabel>(onScreen<GroupInfoScreen>(), QStringLiteral("membersHeading")) != nullptr; });
    const bool loadedDone = co_await loaded;
    if (!loadedDone) co_return fail(QStringLiteral("the group page did not load"));
    co_return ok(named<QLabel>(onScreen<GroupInfoScreen>(), QStringLiteral("membersHeading"))->text());
  }
  if (verb == QLatin1String("enable-invite")) {  // the invite switch; answers the link
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    auto *toggle = named<QCheckBox>(page, QStringLiteral("inviteSwitch"));
    if (!toggle) co_return fail(QStringLiteral("no invite switch"));
    // A click flips the switch, so the step expects to find it off.
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The label alone is not enough: its text has to contain "/join/" before it is answered as the
    // link.
    auto linked = until([page] {
      auto *link = named<QLabel>(page, QStringLiteral("inviteLink"));
      return link && link->text().contains(QLatin1String("/join/"));
    });
    const bool linkedDone = co_await linked;
    if (!linkedDone) co_return fail(QStringLiteral("no link"));
    co_return ok(named<QLabel>(page, QStringLiteral("inviteLink"))->text());
  }
  if (verb == QLatin1String("approve")) {  // approve <name>: that join request; answers the member count
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    const QString who = wordsAfter(line, 1);
    QWidget *row = nullptr;
    auto listed = until([page, who, &row] {
      // Cleared on each try so that the row used below comes from the latest look at the page. The
      // request is found by its accessible name, for example "Join request from Chidi".
      row = nullptr;
      for (QWidget *w : page->findChildren<QWidget *>())
        if (w->isVisible() && w->accessibleName() == QStringLiteral("Join request from ") + who) row = w;
      return row != nullptr;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(QStringLiteral("no request from ") + who);
    // Read before the tap, as the wait below knows the approval by this text changing; read
    // afterwards, it might already hold the new count and the wait would never see a change.
    const QString before = named<QLabel>(page, QStringLiteral("membersHeading"))->text();
    auto tapping = tap(row->findChild<QToolButton *>(QStringLiteral("approveRequest")));
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(QStringLiteral("the approve button is out of reach"));
    auto grown = until([page, before] {
      auto *heading = named<QLabel>(page, QStringLiteral("membersHeading"));
      return heading && heading->text() != before;
    });
    const bool grownDone = co_await grown;
    if (!grownDone) co_return fail(QStringLiteral("the members did not change"));
    co_return ok(named<QLabel>(page, QStringLiteral("membersHeading"))->text());
  }
  if (verb == QLatin1String("close-info")) {
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    if (!page) co_return fail(QStringLiteral("no group page"));
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("pageBack")), Qt::LeftButton);
    // Both conditions matter: the group page must be gone and the conversation showing again,
    // since the steps that follow work on the conversation.
    auto gone = until([] { return !onScreen<GroupInfoScreen>() && onScreen<ChatScreen>(); });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(QStringLiteral("still on the group page"));
    co_return ok(QStringLiteral("chat"));
  }
  if (verb == QLatin1String("send")) {  // send <text>
    const QString text = wordsAfter(line, 1);
    ChatScreen *chat = onScreen<ChatScreen>();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    // The composer gets the focus and real key events, so the text takes the same path as a
    // person's typing.
    chat->composerField()->setFocus();
    QTest::keyClicks(chat->composerField(), text);
    QTest::mouseClick(chat->findChild<QToolButton *>(QStringLiteral("sendMessage")), Qt::LeftButton);
    QString id;
    // The message is recognised by its text and counts once it is no longer a pending write. The
    // text should therefore be new to the conversation, or an older message with the same words
    // would match. The id answered here is what the pin step takes.
    auto stored = until([chat, text, &id] {
      for (int r = 0; r < chat->messageModel()->rowCount(); ++r)
        if (const MessageModel *m = chat->messageModel()->messageAt(r); m && m->text == text && !m->isPendingWrite) id = m->id;
      return !id.isEmpty();
    });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("not sent"));
    co_return ok(QStringLiteral("sent ") + id);
  }
  if (verb == QLatin1String("pin")) {  // pin <id>: the action sheet's "Pin as announcement"
    ChatScreen *chat = onScreen<ChatScreen>();
    if (!chat || !clickBubbleOf(chat, words.value(1))) co_return fail(QStringLiteral("no bubble"));
    auto sheet = until([] { return onScreen<MessageActionSheet>() != nullptr; });
    const bool sheetDone = co_await sheet;
    if (!sheetDone) co_return fail(QStringLiteral("the action sheet did not open"));
    QAbstractButton *pin = onScreen<MessageActionSheet>()->actionButton(QStringLiteral("Pin as announcement"));
    if (!pin) co_return fail(QStringLiteral("no Pin as announcement"));
    QTest::mouseClick(pin, Qt::LeftButton);
    // Answers right after the click without waiting for the banner; the announcement step does
    // that waiting, in this process or in another person's.
    co_return ok(QStringLiteral("pinned"));
  }
  if (verb == QLatin1String("announcement")) {  // announcement <text>: the banner over the messages
    const QString text = wordsAfter(line, 1);
    // Part of the banner's text is enough to match, and the answer carries all of it.
    auto banner = until([text] {
      auto *b = onScreen<PinnedAnnouncementBanner>();
      return b && b->text().contains(text);
    });
    const bool bannerDone = co_await banner;
    if (!bannerDone) co_return fail(QStringLiteral("no announcement"));
    co_return ok(onScreen<PinnedAnnouncementBanner>()->text());
  }
  co_return fail(QStringLiteral("unknown command ") + verb);
}

}  // namespace

// Sets up the process before any app screen exists, then serves steps until serveAppSteps returns,
// whose result is the exit code. The platform and the window are locals handed on by address, so
// they have to live as long as the steps run, which they do because the serving happens inside
// this function.
int familyMain() {
  kit::Motion::setEnabled(false);
  kit::Platform platform = peerPlatform();
  AppCloud::usePlatform(&platform);
  UnreadDockBadge::setAppIconBadge({[]() -> kit::Task<bool> { co_return true; },
                                    [](int) -> kit::Task<void> { co_return; }});
  // Awaited here so that the preference is set before the app's first screen can read it.
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
  QWidget view;
  familyWindow() = &view;
  return serveAppSteps(view, familyAnswer);
}

}  // namespace groups_acceptance
