/*
 * Plays one person at the app in a child process, for chats with groups, polls, payments,
 * forwarding and starred messages. chatMoneyMain hands answer to servePeer; answer offers each
 * line to groupAnswer, then to its own "home" step, then to commonStep, and last to the remaining
 * verbs. A step finds its widgets on the screen, acts on them, and mostly waits with until for a
 * visible outcome before it answers ok or fail. Steps keep no state between lines but what the app
 * shows, so a command relies on earlier ones having opened the screen it works on.
 */
#include "chat_money_peer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

#include "app/shell/gates/authenticated_home.h"
#include "app/chat/conversation/chat_app_bar_title.h"
#include "app/chat/conversation/chat_banners.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/share/forward_sheet.h"
#include "app/chat/groups/group_info_screen.h"
#include "app/chat/bubbles/message_action_sheet.h"
#include "app/chat/payments/payment_sheets.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/shell/home/home_shell_view.h"
#include "app/chat/conversation/starred_messages_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/chat/inbox/unread_dock_badge.h"
#include "cloud/auth/auth.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace chat_money_acceptance {

namespace {

// The conversation on top: the one open now, not one covered by it.
ChatScreen *chatScreen() {
  // A covered conversation is still a child widget, so finding a ChatScreen is not enough; its id
  // has to be the open one. Null when none matches.
  for (QWidget *top : QApplication::topLevelWidgets())
    for (ChatScreen *screen : top->findChildren<ChatScreen *>())
      if (screen->chatId() == ChatScreen::openChatId()) return screen;
  return nullptr;
}

// The row of the open chat's newest message whose text is `text`; -1 when none.
int rowWithText(const QString &text) {
  ChatScreen *screen = chatScreen();
  if (!screen) return -1;
  ChatMessageListModel *model = screen->messageModel();
  // The text must match whole. With the same text at rows 1 and 3, this gives 3. Row numbers shift
  // as messages come and go, so steps look the row up again after a wait rather than keep it.
  for (int r = model->rowCount() - 1; r >= 0; --r)
    if (const MessageModel *m = model->messageAt(r); m && m->text == text) return r;
  return -1;
}

// Asks the delegate for the bubble's layout at the row's present place, so the rectangles are in
// viewport coordinates and hold only until the list scrolls or changes. A chat must be open and
// the row valid.
MessageBubbleParts partsOf(int row) {
  ChatScreen *screen = chatScreen();
  const QModelIndex index = screen->messageModel()->index(row, 0);
  return screen->messageDelegate()->parts(index, screen->messageList()->visualRect(index));
}

// Brings the row into view and clicks the part `where` picks, as the user would; false when that point
// is not the list's own there (off the screen, or covered), where the drag scrolling would lose the press.
bool clickInList(int row, const std::function<QRect(const MessageBubbleParts &)> &where) {
  ChatScreen *screen = chatScreen();
  // Scrolling comes before partsOf, since the rectangles follow the scroll position; processEvents
  // lets pending layout and scroll events settle in between.
  screen->messageList()->scrollTo(screen->messageModel()->index(row, 0));
  QApplication::processEvents();
  QWidget *viewport = screen->messageList()->viewport();
  const QPoint at = where(partsOf(row)).center();
  // widgetAt works in global coordinates and gives the topmost widget there, so a sheet or button
  // over the list makes this fail. True means only that the click was delivered; the caller has to
  // check its effect.
  if (QApplication::widgetAt(viewport->mapToGlobal(at)) != viewport) return false;
  QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  return true;
}

// Answers the PIN dialog (a first PIN twice), then declines the device unlock offer.
kit::Task<QString> answerPin(QString pin) {
  auto asked = until([] { return onScreen<PaymentPinDialog>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no PIN dialog"_s);
  PaymentPinDialog *dialog = onScreen<PaymentPinDialog>();
  // A dialog without confirmField takes the PIN once: findChild gives null for it and the loop
  // passes on. The keys are typed as events after focusing, so the field handles them as it would
  // a person's typing.
  for (const QString &name : {u"pinField"_s, u"confirmField"_s})
    if (auto *field = dialog->findChild<QLineEdit *>(name)) {
      field->setFocus();
      QTest::keyClicks(field, pin);
    }
  QTest::mouseClick(dialog->findChild<QPushButton *>(u"pinSubmit"_s), Qt::LeftButton);
  // This check also acts: in the pass that finds the PIN dialog gone, it clicks a "Not now" that
  // is on the screen. While a PayRequestSheet is up it clicks nothing, so a button of that name
  // there is left alone.
  auto closed = until([] {
    if (onScreen<PaymentPinDialog>() == nullptr && !onScreen<PayRequestSheet>())
      if (QPushButton *notNow = buttonOnScreen(u"Not now"_s)) QTest::mouseClick(notNow, Qt::LeftButton);
    return onScreen<PaymentPinDialog>() == nullptr;
  });
  const bool closedDone = co_await closed;
  if (!closedDone) co_return fail(u"the PIN dialog stayed"_s);
  co_return ok(u"pin"_s);
}

// The text is taken by value because callers pass temporaries that are gone before the task is
// awaited; the check copies it again for the same reason. A row already holding the text satisfies
// the wait too.
kit::Task<QString> waitForRow(QString text) {
  auto shown = until([text] { return rowWithText(text) >= 0; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no message "_s + text);
  co_return ok(text);
}

// The first shown W named `name` inside `in`.
// The start screen's group tab once it shows, on the loop's next turn after it is made.
kit::Task<QWidget *> shownGroupTab(StartChatScreen *start) {
  // Callers must pass a start screen that is there. The page is asked for anew in every check,
  // because it may not exist right after showTab; the name field is the sign that it does. Null
  // means it did not show in time.
  start->showTab(1);
  auto shown = until([start] { return named<QLineEdit>(start->currentTab(), u"groupNameField"_s) != nullptr; });
  const bool shownDone = co_await shown;
  co_return shownDone ? start->currentTab() : nullptr;
}

// The steps from the inbox to a running group: the start screen, the group page, its invite and its
// join requests, and the pinned announcement.
kit::Task<std::optional<QString>> groupAnswer(QString line) {
  // words suits arguments of one word each, rest those with spaces: "open-row Weekend trip" gives
  // the words open-row, Weekend and trip, but the rest "Weekend trip". Without any argument rest
  // is empty.
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  const QString rest = line.section(QLatin1Char(' '), 1);

  if (verb == u"inbox"_s) {  // the dock's Chats
    TalvikActivityDock *dock = onScreen<TalvikActivityDock>();
    if (!dock) co_return fail(u"no dock"_s);
    QTest::mouseClick(dock->destination(3), Qt::LeftButton);
    auto inbox = until([] {
      ChatListScreen *list = onScreen<ChatListScreen>();
      // Any state but loading ends the wait, an empty inbox included. The answer carries the
      // state, so the test decides whether it is the right one.
      return list && list->areaState() != u"loading"_s;
    });
    const bool inboxDone = co_await inbox;
    if (!inboxDone) co_return fail(u"the inbox did not show"_s);
    co_return ok(onScreen<ChatListScreen>()->areaState());
  }
  if (verb == u"start-chat"_s) {  // the inbox's start button, or its empty state's
    ChatListScreen *inbox = onScreen<ChatListScreen>();
    if (!inbox) co_return fail(u"no inbox"_s);
    QAbstractButton *start = named<QToolButton>(inbox, u"startChatButton"_s);
    if (!start) start = talvik::test::buttonWithText(inbox, u"Start chat"_s);
    auto tapping = tap(start);
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"no start button"_s);
    auto opened = until([] { return onScreen<StartChatScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"the start screen did not open"_s);
    co_return ok(u"start"_s);
  }
  if (verb == u"create-group"_s) {  // create-group <name> <query> <person> [<query> <person> ...]
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(u"no start screen"_s);
    auto showing = shownGroupTab(start);
    QWidget *tab = co_await showing;
    if (!tab) co_return fail(u"the group tab did not show"_s);
    named<QLineEdit>(tab, u"groupNameField"_s)->setText(words.value(1));
    // Takes the words in pairs from the third on: in "create-group Weekend bo Bola ad Ada", i is 2
    // for bo and Bola, then 4 for ad and Ada. A last query without a person is passed over. The
    // group's name and each person are a single word.
    for (int i = 2; i + 1 < words.size(); i += 2) {
      auto *search = named<QLineEdit>(tab, u"memberSearch"_s);
      // Clearing first makes each query replace the one before instead of being typed after it.
      search->clear();
      QTest::keyClicks(search, words.value(i));
      const QString person = words.value(i + 1);
      QPushButton *tile = nullptr;
      auto found = until([tab, person, &tile] {
        // Forgotten at the start of each check, because results may be rebuilt while the search
        // runs and a tile from an earlier check may be gone. The name must match whole; typing the
        // query alone does not pick anyone.
        tile = nullptr;
        for (QPushButton *b : tab->findChildren<QPushButton *>())
          if (b->isVisible() && b->objectName().startsWith(u"userTile:"_s))
            if (auto *name = b->findChild<QLabel *>(u"tileName"_s); name && name->text() == person) tile = b;
        return tile != nullptr;
      });
      const bool foundDone = co_await found;
      if (!foundDone) co_return fail(u"no result "_s + person);
      auto tapping = tap(tile);
      const bool tapped = co_await tapping;
      if (!tapped) co_return fail(u"cannot pick "_s + person);
    }
    QPushButton *create = nullptr;
    // The picks are judged by the create button: it has to be there and enabled before it is
    // tapped.
    auto ready = until([&create, tab] {
      create = named<QPushButton>(tab, u"createGroup"_s);
      return create && create->isEnabled();
    });
    const bool readyDone = co_await ready;
    if (!readyDone) co_return fail(u"nobody selected"_s);
    auto tapping = tap(create);
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"no create button"_s);
    auto opened = until([] { return chatScreen() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"the group did not open"_s);
    co_return ok(u"chat "_s + chatScreen()->title());
  }
  if (verb == u"join"_s) {  // join <text>: pasted into the group tab's join field and sent
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(u"no start screen"_s);
    auto showing = shownGroupTab(start);
    QWidget *tab = co_await showing;
    if (!tab) co_return fail(u"the group tab did not show"_s);
    auto *field = named<QLineEdit>(tab, u"joinField"_s);
    field->setText(rest);
    auto tapping = tapNamed<QToolButton>(tab, u"requestToJoin"_s);
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"no request button"_s);
    // The emptied field is the sign that the request went out. The command therefore needs some
    // text, as an empty field would meet this check from the start.
    auto sent = until([field] { return field->text().isEmpty(); });
    const bool sentDone = co_await sent;
    if (!sentDone) co_return fail(u"the request was not sent"_s);
    co_return ok(u"requested"_s);
  }
  if (verb == u"leave-start"_s) {  // back from the start screen
    StartChatScreen *start = onScreen<StartChatScreen>();
    if (!start) co_return fail(u"no start screen"_s);
    QTest::mouseClick(start->findChild<QToolButton *>(u"pageBack"_s), Qt::LeftButton);
    auto gone = until([] { return !onScreen<StartChatScreen>(); });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(u"still on the start screen"_s);
    co_return ok(u"inbox"_s);
  }
  if (verb == u"open-row"_s) {  // open-row <title>: that inbox row, once it is listed
    int row = -1;
    // The inbox is looked up in every check, so the step may come before the row is listed. Titles
    // must match whole; of several rows with the same title the last is taken.
    auto listed = until([&row, rest] {
      ChatListScreen *inbox = onScreen<ChatListScreen>();
      if (!inbox) return false;
      for (int r = 0; r < inbox->chatModel()->rowCount(); ++r)
        if (inbox->chatModel()->index(r, 0).data(Qt::DisplayRole).toString() == rest) row = r;
      return row >= 0;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no inbox row "_s + rest);
    QListView *list = onScreen<ChatListScreen>()->chatList();
    // The row was counted in chatModel() and is used here on the view's own model, so both must
    // number their rows alike.
    const QModelIndex index = list->model()->index(row, 0);
    // Has to come before visualRect, which gives the row's place at the present scroll position.
    list->scrollTo(index);
    const QRect tile = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 16));
    // An open conversation is not enough: later steps look for rows, so the list must be past
    // loading as well.
    auto opened = until([] { return chatScreen() != nullptr && chatScreen()->listState() != u"loading"_s; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"the conversation did not open"_s);
    co_return ok(u"chat "_s + chatScreen()->title());
  }
  if (verb == u"info"_s) {  // the conversation's title: the group page
    ChatScreen *chat = chatScreen();
    ChatAppBarTitle *title = chat ? chat->findChild<ChatAppBarTitle *>() : nullptr;
    if (!title) co_return fail(u"no conversation title"_s);
    // Emits the signal instead of clicking, so what is connected to it runs wherever the title
    // lies on the screen.
    emit title->clicked();
    auto loaded = until([] { return named<QLabel>(onScreen<GroupInfoScreen>(), u"membersHeading"_s) != nullptr; });
    const bool loadedDone = co_await loaded;
    if (!loadedDone) co_return fail(u"the group page did not load"_s);
    co_return ok(named<QLabel>(onScreen<GroupInfoScreen>(), u"membersHeading"_s)->text());
  }
  if (verb == u"enable-invite"_s) {  // the invite switch; answers the link
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    // A QPointer turns null if the page deletes the switch, where a plain pointer kept from the
    // check would dangle.
    QPointer<QCheckBox> toggle;
    auto shown = until([page, &toggle] {
      toggle = named<QCheckBox>(page, u"inviteSwitch"_s);
      return toggle && toggle->isEnabled();
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no invite switch"_s);
    auto tapping = tap(toggle);
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"the invite switch is out of reach"_s);
    // The label being there does not suffice; only a text with "/join/" in it counts as the link,
    // and that text is the answer.
    auto linked = until([page] {
      auto *link = named<QLabel>(page, u"inviteLink"_s);
      return link && link->text().contains(u"/join/"_s);
    });
    const bool linkedDone = co_await linked;
    if (!linkedDone) co_return fail(u"no link"_s);
    co_return ok(named<QLabel>(page, u"inviteLink"_s)->text());
  }
  if (verb == u"approve"_s) {  // approve <name>: that join request; answers the member count
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    QWidget *row = nullptr;
    // The request is told by its accessible name, built from the whole rest of the line, so names
    // with spaces work.
    auto listed = until([page, rest, &row] {
      row = nullptr;
      for (QWidget *w : page->findChildren<QWidget *>())
        if (w->isVisible() && w->accessibleName() == u"Join request from "_s + rest) row = w;
      return row != nullptr;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no request from "_s + rest);
    // Read before the tap, since the heading may change as soon as the request is approved. The
    // wait below ends on any other text; it does not compare numbers.
    const QString before = named<QLabel>(page, u"membersHeading"_s)->text();
    auto tapping = tap(row->findChild<QToolButton *>(u"approveRequest"_s));
    const bool tapped = co_await tapping;
    if (!tapped) co_return fail(u"the approve button is out of reach"_s);
    auto grown = until([page, before] {
      auto *heading = named<QLabel>(page, u"membersHeading"_s);
      return heading && heading->text() != before;
    });
    const bool grownDone = co_await grown;
    if (!grownDone) co_return fail(u"the members did not change"_s);
    co_return ok(named<QLabel>(page, u"membersHeading"_s)->text());
  }
  if (verb == u"close-info"_s) {
    GroupInfoScreen *page = onScreen<GroupInfoScreen>();
    if (!page) co_return fail(u"no group page"_s);
    QTest::mouseClick(page->findChild<QToolButton *>(u"pageBack"_s), Qt::LeftButton);
    // Waits for the conversation too, not just for the page to go, because the steps that follow
    // act on the open chat.
    auto gone = until([] { return !onScreen<GroupInfoScreen>() && chatScreen(); });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(u"still on the group page"_s);
    co_return ok(u"chat"_s);
  }
  if (verb == u"pin"_s) {  // pin <text>: the action sheet's "Pin as announcement" on that message
    // Looked up once without waiting, so the message must already be shown; a "sees" step before
    // this one does that waiting.
    const int row = rowWithText(rest);
    if (row < 0) co_return fail(u"no message"_s);
    if (!clickInList(row, [](const MessageBubbleParts &p) { return p.bubble; })) co_return fail(u"the message is out of reach"_s);
    auto sheet = until([] { return onScreen<MessageActionSheet>() != nullptr; });
    const bool sheetDone = co_await sheet;
    if (!sheetDone) co_return fail(u"the action sheet did not open"_s);
    QAbstractButton *pin = onScreen<MessageActionSheet>()->actionButton(u"Pin as announcement"_s);
    if (!pin) co_return fail(u"no Pin as announcement"_s);
    QTest::mouseClick(pin, Qt::LeftButton);
    // Answers as soon as the action is clicked. Whether the message became the announcement is for
    // the "announcement" step to wait for.
    co_return ok(u"pinned"_s);
  }
  if (verb == u"announcement"_s) {  // announcement <text>: the banner over the messages
    auto banner = until([rest] {
      // Part of the banner's text is enough to end the wait, and the answer then gives the text in
      // full.
      auto *b = onScreen<PinnedAnnouncementBanner>();
      return b && b->text().contains(rest);
    });
    const bool bannerDone = co_await banner;
    if (!bannerDone) co_return fail(u"no announcement"_s);
    co_return ok(onScreen<PinnedAnnouncementBanner>()->text());
  }
  // No value means the verb is not one of these, and answer goes on to its own; a failed step
  // returns a "fail" text instead.
  co_return std::nullopt;
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);

  // Runs first, so a verb handled there never reaches commonStep or the steps below.
  auto grouping = groupAnswer(line);
  const std::optional<QString> grouped = co_await grouping;
  if (grouped) co_return *grouped;
  if (verb == u"home"_s) {  // the home with its dock, where the group steps start
    auto home = until([] { return onScreen<AuthenticatedHome>() != nullptr && onScreen<TalvikActivityDock>() != nullptr; });
    const bool homeDone = co_await home;
    if (!homeDone) co_return fail(u"no home"_s);
    co_return ok(onScreen<AuthenticatedHome>()->uid());
  }
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"open"_s) {  // open <chatId>: the conversation, at its newest messages
    const QString chatId = words.value(1);
    // The task is let run and not awaited; the screen tells the outcome. The check compares the
    // id, because another conversation may be open when the command comes.
    kit::detach(NavigationService::openChatById(chatId), "chatMoneyAcceptance.open");
    auto shown = until([chatId] { return chatScreen() && chatScreen()->chatId() == chatId && chatScreen()->listState() != u"loading"_s; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"the chat did not open"_s);
    co_return ok(chatScreen()->title());
  }
  if (verb == u"say"_s) {  // say <text>
    ChatScreen *screen = chatScreen();
    // Only the first word is sent: "say hello there" sends "hello". The text goes into the
    // composer first, as the send takes what stands there, and a chat must be open.
    screen->composerField()->setPlainText(words.value(1));
    auto sending = screen->sendCurrentComposerText();
    co_await sending;
    auto row = waitForRow(words.value(1));
    co_return co_await row;
  }
  if (verb == u"poll"_s) {  // poll <question> <option> <option>
    // Everything after the question is an option: "poll Lunch? Rice Yam" asks "Lunch?" with Rice
    // and Yam. The question becomes the message's text, which is how "vote" and "tally" find the
    // poll.
    auto sending = chatScreen()->sendPoll(words.value(1), words.mid(2), nullptr);
    co_await sending;
    auto row = waitForRow(words.value(1));
    co_return co_await row;
  }
  if (verb == u"vote"_s) {  // vote <question> <option>: a tap on that answer's tile
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no poll"_s);
    const MessageBubbleParts parts = partsOf(row);
    // The option's place is used as the tile's: with Rice and Yam, "Yam" gives 1 and the second
    // tile. An unknown answer gives -1, and the size check keeps at() below within the laid-out
    // tiles.
    const int at = chatScreen()->messageModel()->messageAt(row)->pollOptions.indexOf(words.value(2));
    if (at < 0 || at >= parts.pollTiles.size()) co_return fail(u"no such answer"_s);
    if (!clickInList(row, [at](const MessageBubbleParts &p) { return p.pollTiles.at(at); }))
      co_return fail(u"the answer is out of reach"_s);
    // Means the tile was clicked; "tally" is the step that waits for the count to show.
    co_return ok(u"voted"_s);
  }
  if (verb == u"tally"_s) {  // tally <question> <label;label>: until the tiles read so
    const QString question = words.value(1);
    // Labels may hold spaces, so the words are put together again. Tiles reading "a b" and "c" are
    // expected as "a b;c", in tile order and with nothing left out.
    const QString expected = words.mid(2).join(u' ');
    auto shown = until([question, expected] {
      const int row = rowWithText(question);
      return row >= 0 && partsOf(row).pollLabels.join(u';') == expected;
    });
    const bool shownDone = co_await shown;
    // Looked up again for the answer, since the check kept its row to itself. On a mismatch the
    // labels really shown are the failure text, which tells the test what was there instead.
    const int row = rowWithText(question);
    if (!shownDone) co_return fail(row < 0 ? u"no poll"_s : partsOf(row).pollLabels.join(u';'));
    co_return ok(expected);
  }
  if (verb == u"forward"_s) {  // forward <text> <chat title>
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no message"_s);
    chatScreen()->startForward(*chatScreen()->messageModel()->messageAt(row));
    const QString title = words.mid(2).join(u' ');
    // The sheet lists its targets after it opens, so the title has to be among its lines before
    // the row is toggled.
    auto listed = until([title] {
      auto *sheet = onScreen<ForwardMessageSheet>();
      return sheet && sheet->bodyLines().contains(title);
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no target "_s + title);
    ForwardMessageSheet *sheet = onScreen<ForwardMessageSheet>();
    sheet->toggleRow(title);
    auto chosen = until([] { return onScreen<ForwardMessageSheet>() && !onScreen<ForwardMessageSheet>()->targets().isEmpty(); });
    co_await chosen;
    // The sheet is confirmed twice, first to reach the review and then to send. It is looked up
    // anew for each, and its leaving the screen is the sign that the forward is done.
    auto reviewing = onScreen<ForwardMessageSheet>()->confirm();
    co_await reviewing;
    auto sending = onScreen<ForwardMessageSheet>()->confirm();
    co_await sending;
    auto opened = until([] { return !onScreen<ForwardMessageSheet>(); });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"the sheet stayed"_s);
    co_return ok(u"forwarded"_s);
  }
  if (verb == u"sees"_s) {  // sees <text>: in the open chat
    auto row = waitForRow(words.mid(1).join(u' '));
    co_return co_await row;
  }
  if (verb == u"request"_s) {  // request <naira> <pin>: through the payment sheet
    QToolButton *money = chatScreen()->findChild<QToolButton *>(u"payments"_s);
    if (!money) co_return fail(u"no payments button"_s);
    QTest::mouseClick(money, Qt::LeftButton);
    auto shown = until([] { return onScreen<PaymentSheet>() != nullptr; });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no payment sheet"_s);
    // The amount has to stand in the field before Request Money is clicked.
    onScreen<PaymentSheet>()->amountField()->setText(words.value(1));
    QTest::mouseClick(onScreen<PaymentSheet>()->button(u"Request Money"_s), Qt::LeftButton);
    auto pinning = answerPin(words.value(2));
    const QString pinned = co_await pinning;
    // A failed PIN step is passed on as it is, so the test reads which part of the dialog failed.
    if (!pinned.startsWith(u"ok"_s)) co_return pinned;
    // The amount must be whole naira: 500 looks for "Payment request: ₦500.00", while 12.5 would
    // look for "₦12.5.00". "pay" and "paid" find the request by the same text.
    auto row = waitForRow(u"Payment request: ₦%1.00"_s.arg(words.value(1)));
    co_return co_await row;
  }
  if (verb == u"pay"_s) {  // pay <naira> <pin>: the pay button under that request
    const QString text = u"Payment request: ₦%1.00"_s.arg(words.value(1));
    // The row may show before it can be paid, so the wait asks for both the row and a pay button
    // with an area to click.
    auto shown = until([text] { const int r = rowWithText(text); return r >= 0 && !partsOf(r).payButton.isEmpty(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no pay button"_s);
    const int row = rowWithText(text);
    // Read before the click, because paying changes what the row shows; it is the answer once the
    // PIN went through. That the payment has landed is for "paid" to wait for.
    const QString label = partsOf(row).payLabel;
    if (!clickInList(row, [](const MessageBubbleParts &p) { return p.payButton; })) co_return fail(u"the pay button is out of reach"_s);
    auto confirming = until([] { return onScreen<PayRequestSheet>() != nullptr; });
    const bool confirmingDone = co_await confirming;
    if (!confirmingDone) co_return fail(u"no confirmation"_s);
    QTest::mouseClick(onScreen<PayRequestSheet>()->mainButton(), Qt::LeftButton);
    auto pinning = answerPin(words.value(2));
    const QString pinned = co_await pinning;
    if (!pinned.startsWith(u"ok"_s)) co_return pinned;
    co_return ok(label);
  }
  if (verb == u"paid"_s) {  // paid <naira>: the request shows paid ("Paid" to its sender, "You paid this" to the payer)
    const QString text = u"Payment request: ₦%1.00"_s.arg(words.value(1));
    auto shown = until([text] {
      const int r = rowWithText(text);
      if (r < 0) return false;
      const QStringList lines = partsOf(r).lines;
      // contains on a string list compares whole lines, so "Paid" is not met by "You paid this";
      // each side must show its own wording.
      return chatScreen()->messageModel()->messageAt(r)->senderId == AppCloud::currentUid() ? lines.contains(u"Paid"_s)
                                                                                          : lines.contains(u"You paid this"_s);
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"not shown paid"_s);
    co_return ok(u"paid"_s);
  }
  if (verb == u"star"_s) {  // star <text>
    const int row = rowWithText(words.value(1));
    if (row < 0) co_return fail(u"no message"_s);
    // A copy, not the model's pointer: the model may change while the star is being saved, and the
    // pointer could then be left dangling.
    const MessageModel m = *chatScreen()->messageModel()->messageAt(row);
    auto starring = chatScreen()->callbacksFor(m).onStar(true);
    co_await starring;
    co_return ok(u"starred"_s);
  }
  if (verb == u"starred"_s) {  // starred: the starred page's previews
    kit::Navigator *nav = kit::Navigator::of(chatScreen());
    // Pushed on the chat's own navigator and not awaited, as the wait below tells when the page is
    // ready. Only the "list" state counts, so a page with nothing starred ends in a failure and
    // not in an empty answer.
    kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new StarredMessagesScreen; })), "chatMoneyAcceptance.starred");
    auto listed = until([] { return onScreen<StarredMessagesScreen>() && onScreen<StarredMessagesScreen>()->state() == u"list"_s; });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no starred list"_s);
    QStringList previews;
    for (StarredMessageTile *t : onScreen<StarredMessagesScreen>()->tiles()) previews << t->preview();
    co_return ok(previews.join(u';'));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int chatMoneyMain() {
  // Set before servePeer takes over, so the app finds these from the start: the first answers
  // true, the second takes the number and does nothing, which leaves the real app icon untouched
  // during a test.
  UnreadDockBadge::setAppIconBadge({[]() -> kit::Task<bool> { co_return true; },
                                    [](int) -> kit::Task<void> { co_return; }});
  return servePeer(peerPlatform(), answer);
}

}  // namespace chat_money_acceptance
