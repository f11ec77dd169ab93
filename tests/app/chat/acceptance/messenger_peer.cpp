/*
 * Plays one person at the messenger: it takes command lines, carries them out mostly with clicks
 * and keys on the peer's window, and replies with an ok or fail line. messengerMain installs the
 * fakes through prepareMessengerSteps and then lets servePeer feed lines to answer, while
 * messengerStep offers the same dispatcher to a direct caller. A command usually finds the screen
 * on show, acts on it, and waits with until for the state that proves the step. Commands build on
 * one another, so a conversation has to be open before something can be sent in it. What must
 * outlast a command, such as recorded notifications or the typing timer, sits in the one Messenger
 * object.
 */
#include "messenger_peer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/business/business_directory_service.h"
#include "app/business/business_message_button.h"
#include "app/business/business_page_screen.h"
#include "app/business/products/product_share_sheet.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/main.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_action_sheet.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/media/media_preview_sheet.h"
#include "app/chat/payments/payment_sheets.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/chat/inbox/chat_list_screen_search.h"
#include "app/shell/home/home_shell_view.h"
#include "app/common/app_cloud.h"
#include "app/talvik_app.h"
#include "app/chat/inbox/unread_dock_badge.h"
#include "app/chat/chat_service.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/acceptance_steps.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"
#include "tests/app/chat/media_acceptance/media_samples.h"

using namespace std::chrono_literals;
using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;

namespace messaging_acceptance {

namespace {

// Holds what has to survive from one command to the next. The toasts and dialogs pointers are null
// until prepareMessengerSteps has run, and the toast and send-picture commands use them unchecked,
// so that call comes first.
struct Messenger {
  std::shared_ptr<kit::fakes::FakeToasts> toasts;
  QList<int> iconCounts;        // what the app icon badge was set to, in order
  // Made by the first "type" command as a child of the app window, which owns it. Later commands
  // stop and restart the same timer.
  kit::Timer *typingKeeper = nullptr;  // a person still typing: a key now and then
  std::shared_ptr<kit::fakes::FakeFileDialogs> dialogs;  // what the attach sheet's gallery "picks"
  // The directory goes away with the singleton at exit, so a picked file stays on disk while the
  // app may still be reading it for an upload.
  QTemporaryDir pickedFiles;
};

Messenger &messenger() {
  static Messenger m;
  return m;
}

template <class W>
W *shown() {
  // The lookup is done afresh on each call and gives null when no such screen is there. Don't hold
  // the pointer across a step that may replace the screen; ask again.
  return shownIn<W>(peerAppWindow());
}

ChatScreen *openChat() { return shown<ChatScreen>(); }

// Gives a copy of the first match from row 0 up, so the result stays good when the model changes.
// With two messages of the same text the lower row wins. A null chat counts as no match, which
// lets wait conditions pass openChat() without a check of their own.
std::optional<MessageModel> messageWith(ChatScreen *chat, const std::function<bool(const MessageModel &)> &match) {
  if (!chat) return std::nullopt;
  for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
    if (const MessageModel *m = chat->messageModel()->messageAt(row); m && match(*m)) return *m;
  return std::nullopt;
}

std::optional<MessageModel> messageById(ChatScreen *chat, const QString &id) {
  return messageWith(chat, [&id](const MessageModel &m) { return m.id == id; });
}

// What the row of `message` shows as the conversation paints it.
MessageBubbleParts paintedParts(ChatScreen *chat, const MessageModel &message) {
  const int row = chat->messageModel()->rowOfMessage(message.id);
  // A message that has left the model gives default parts with empty texts, so conditions that
  // look for a text just stay false.
  if (row < 0) return {};
  const QModelIndex index = chat->messageModel()->index(row, 0);
  // The rectangles are worked out from the row's present place in the viewport. After a scroll
  // they are stale and have to be asked for again.
  return chat->messageDelegate()->parts(index, chat->messageList()->visualRect(index));
}

// A click on the message's bubble, which opens its actions.
bool clickBubble(ChatScreen *chat, const QString &messageId) {
  const int row = chat->messageModel()->rowOfMessage(messageId);
  if (row < 0) return false;
  ChatMessageListView *list = chat->messageList();
  const QModelIndex index = chat->messageModel()->index(row, 0);
  // Scrolling comes before the geometry is read, since the bubble's rectangle moves with the row.
  list->scrollTo(index);
  const QRect bubble = chat->messageDelegate()->parts(index, list->visualRect(index)).bubble;
  // A click goes to the bubble's centre, so a centre outside the viewport would miss it. True
  // means that the click was sent, not that the sheet is open; callers wait for that themselves.
  if (bubble.isEmpty() || !list->viewport()->rect().contains(bubble.center())) return false;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bubble.center());
  return true;
}

// Picks `label` on the message's action sheet.
kit::Task<QString> pickAction(ChatScreen *chat, QString messageId, QString label) {
  // The strings are taken by value because they are used after a suspension, when a caller's
  // temporary could be gone. The reply ends with the click on the action, so the caller still has
  // to wait for its effect, such as an editing composer or a confirmation.
  if (!clickBubble(chat, messageId)) co_return fail(QStringLiteral("no bubble for ") + messageId);
  auto appeared = until([] { return shown<MessageActionSheet>() != nullptr; });
  const bool appearedDone = co_await appeared;
  if (!appearedDone) co_return fail(QStringLiteral("the action sheet did not open"));
  QAbstractButton *button = shown<MessageActionSheet>()->actionButton(label);
  if (!button) co_return fail(QStringLiteral("the action sheet has no ") + label);
  QTest::mouseClick(button, Qt::LeftButton);
  co_return ok(label);
}

void stopTyping() {
  // There is no timer before the first "type" command, and stopping is then nothing to do.
  if (messenger().typingKeeper) messenger().typingKeeper->stop();
}

// `line` less its first `n` words.
QString restAfter(const QString &line, int n) {
  // Cuts at single spaces and leaves the remainder untouched, inner double spaces included. "edit
  // m1 see  you" with n = 2 becomes "m1 see  you" and then "see  you". A line with too few words
  // gives an empty string.
  QString rest = line;
  for (int i = 0; i < n; ++i) {
    // Each space ends a word here, while the split in answer skips empty parts. Two spaces after
    // the verb would therefore make the two disagree, so commands are written with single spaces
    // between their leading words.
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    rest = space < 0 ? QString() : rest.mid(space + 1);
  }
  return rest;
}

// Compares the first word with one verb after another; a matching branch ends in co_return, and a
// line that matches none reaches the failure at the bottom. Missing arguments read as empty
// strings through value(). Conditions may capture locals by reference because these live in the
// coroutine frame until the reply is given.
kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  Messenger &m = messenger();

  if (verb == QLatin1String("signin")) {  // signin <e-mail> <password>
    auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(words.value(1), words.value(2));
    co_await signingIn;
    // The reply carries the uid, which a script can pass on to another peer's "group" command.
    co_return ok(AppCloud::currentUid());
  }
  if (verb == QLatin1String("home")) {  // the home on show, past the gates
    // Both the home and its dock have to be there, because "inbox" clicks the dock next.
    auto home = until([] { return shown<AuthenticatedHome>() && shown<TalvikActivityDock>(); });
    const bool homeDone = co_await home;
    if (!homeDone) co_return fail(QStringLiteral("no home"));
    co_return ok(shown<AuthenticatedHome>()->uid());
  }
  if (verb == QLatin1String("inbox")) {  // the dock's Chats
    TalvikActivityDock *dock = shown<TalvikActivityDock>();
    if (!dock) co_return fail(QStringLiteral("no dock"));
    QTest::mouseClick(dock->destination(3), Qt::LeftButton);
    auto inbox = until([] {
      ChatListScreen *list = shown<ChatListScreen>();
      // Waits for any state but "loading", so an empty inbox is a good answer too. The state goes
      // into the reply for the script to judge.
      return list && list->areaState() != QLatin1String("loading");
    });
    const bool inboxDone = co_await inbox;
    if (!inboxDone) co_return fail(QStringLiteral("the inbox did not show"));
    co_return ok(shown<ChatListScreen>()->areaState());
  }
  if (verb == QLatin1String("find-person")) {  // find-person <query> <name>: typed in the inbox search, then picked
    const QString query = words.value(1);
    // The query is one word, while the name is the rest of the line and may hold spaces:
    // "find-person ada Ada B" types "ada" and picks the row "Ada B".
    const QString name = restAfter(line, 2);
    ChatListScreen *inbox = shown<ChatListScreen>();
    if (!inbox || !inbox->inlineSearch()) co_return fail(QStringLiteral("no inbox search"));
    ChatsPeopleSearch *search = inbox->inlineSearch();
    search->field()->setFocus();
    // What an earlier search left in the field is selected, so the typed query replaces it instead
    // of being added to it.
    search->field()->selectAll();
    QTest::keyClicks(search->field(), query);
    int row = -1;
    auto found = until([search, name, &row] {
      if (!search->peopleList()->isVisible()) return false;
      for (int r = 0; r < search->peopleModel()->rowCount(); ++r)
        if (search->peopleModel()->index(r, 0).data(Qt::DisplayRole).toString() == name) row = r;
      // Finding the row in the model is not enough: the click below aims at its centre, so the
      // list has to have laid it out inside the viewport.
      return row >= 0 && search->peopleList()->viewport()->rect().contains(
                             search->peopleList()->visualRect(search->peopleModel()->index(row, 0)).center());
    });
    const bool foundDone = co_await found;
    if (!foundDone) co_return fail(QStringLiteral("the search did not find ") + name);
    QListView *people = search->peopleList();
    QTest::mouseClick(people->viewport(), Qt::LeftButton, {}, people->visualRect(people->model()->index(row, 0)).center());
    auto opened = until([] { return openChat() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
    co_return ok(QStringLiteral("chat ") + openChat()->title());
  }
  if (verb == QLatin1String("search-message")) {  // search-message <id> <query>: the hit opens the chat there
    const QString id = words.value(1);
    const QString query = restAfter(line, 2);
    ChatListScreen *inbox = shown<ChatListScreen>();
    if (!inbox || !inbox->inlineSearch()) co_return fail(QStringLiteral("no inbox search"));
    ChatsPeopleSearch *search = inbox->inlineSearch();
    search->field()->setFocus();
    search->field()->selectAll();
    QTest::keyClicks(search->field(), query);
    MessageHitsSection *section = search->messages();
    int row = -1;
    auto found = until([section, id, &row] {
      // The row is looked up anew on each poll, since hits can move or drop out while the search
      // is still running.
      row = -1;
      const QList<ChatMessageHit> &hits = section->hitModel()->hits();
      for (int r = 0; r < hits.size(); ++r)
        if (hits.at(r).messageId == id) row = r;
      return row >= 0 && section->hitList()->isVisible() &&
             section->hitList()->viewport()->rect().contains(
                 section->hitList()->visualRect(section->hitModel()->index(row, 0)).center());
    });
    const bool foundDone = co_await found;
    if (!foundDone)
      co_return fail(QStringLiteral("no hit; the section says ") + section->headerText() + QLatin1Char(' ') + section->stateText());
    QListView *hits = section->hitList();
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, {}, hits->visualRect(hits->model()->index(row, 0)).center());
    // Two things are asked for: the chat was opened for this message, and it is the one now lit. A
    // chat opened at its end would fail the first, and one that has not yet marked the message the
    // second.
    auto lit = until([id] { return openChat() && openChat()->jumpToMessageId() == id && openChat()->litMessageId() == id; });
    const bool litDone = co_await lit;
    if (!litDone)
      co_return fail(openChat() ? QStringLiteral("opened, lit: ") + openChat()->litMessageId() : QStringLiteral("not opened"));
    const int shownRow = openChat()->messageModel()->rowOfMessage(id);
    // Overlap is enough, so a message taller than the viewport counts as on screen. A lit message
    // out of view still gives an ok reply, with " off screen" added, so a script that cares must
    // compare the whole text.
    const bool onScreen = openChat()->messageList()->viewport()->rect().intersects(
        openChat()->messageList()->visualRect(openChat()->messageModel()->index(shownRow, 0)));
    co_return ok(QStringLiteral("lit ") + openChat()->title() + (onScreen ? QString() : QStringLiteral(" off screen")));
  }
  if (verb == QLatin1String("open-row")) {  // open-row <title>: the inbox row of that title
    const QString title = restAfter(line, 1);
    int row = -1;
    // The inbox may still be filling, so the row is searched for again until it turns up. The loop
    // has no break: with two rows of the same title the lower one on the list is opened.
    auto listed = until([&row, title] {
      ChatListScreen *inbox = shown<ChatListScreen>();
      if (!inbox) return false;
      for (int r = 0; r < inbox->chatModel()->rowCount(); ++r)
        if (inbox->chatModel()->index(r, 0).data(Qt::DisplayRole).toString() == title) row = r;
      return row >= 0;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(QStringLiteral("no inbox row ") + title);
    QListView *list = shown<ChatListScreen>()->chatList();
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    // The scroll may take effect after further layout, so the tile's centre is waited for before
    // its rectangle is used for the click.
    auto laidOut = until([list, index] { return list->viewport()->rect().contains(list->visualRect(index).center()); });
    const bool laidOutDone = co_await laidOut;
    if (!laidOutDone) co_return fail(QStringLiteral("the row is not on screen"));
    // Near the tile's top: the last row also holds the list's footer below its tile.
    const QRect tile = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(tile.center().x(), tile.top() + 16));
    auto opened = until([] { return openChat() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
    co_return ok(QStringLiteral("chat ") + openChat()->title());
  }
  if (verb == QLatin1String("back")) {
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    QTest::mouseClick(chat->findChild<QToolButton *>(QStringLiteral("back")), Qt::LeftButton);
    // Asks for the list as well as the conversation's absence, so the next command doesn't start
    // between two screens.
    auto gone = until([] { return !openChat() && shown<ChatListScreen>(); });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(QStringLiteral("still in the conversation"));
    co_return ok(QStringLiteral("inbox"));
  }
  if (verb == QLatin1String("send")) {  // send <text>: typed, then the send button
    const QString text = restAfter(line, 1);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    chat->composerField()->setFocus();
    QTest::keyClicks(chat->composerField(), text);
    QTest::mouseClick(chat->findChild<QToolButton *>(QStringLiteral("sendMessage")), Qt::LeftButton);
    const QString me = AppCloud::currentUid();
    // Done when the message is the user's own and no longer a pending write. The search stops at
    // the first match, so a script should send a text that the conversation doesn't hold yet; with
    // a repeat, the earlier message would answer and its id would be returned.
    auto stored = until([chat, text, me] {
      const auto sent = messageWith(chat, [&](const MessageModel &x) { return x.text == text && x.senderId == me; });
      return sent && !sent->isPendingWrite;
    });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("not sent: ") + text);
    co_return ok(QStringLiteral("sent ") + messageWith(chat, [&](const MessageModel &x) { return x.text == text; })->id);
  }
  if (verb == QLatin1String("report")) {  // report <message id> <reason value> <details>: the action sheet's Report, filed
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    const QString reason = words.value(2);
    const QString details = restAfter(line, 3);
    auto picked = pickAction(chat, words.value(1), QStringLiteral("Report"));
    // A failure to reach the action is passed on word for word, so the reply names the step that
    // went wrong: the bubble, the sheet or the button.
    if (const QString said = co_await picked; !said.startsWith(QStringLiteral("ok "))) co_return said;
    QComboBox *reasons = nullptr;
    // The dialog is looked for among all top-level widgets and not just in the app window. Both
    // the window and the box must be visible, which leaves out hidden ones.
    auto asked = until([&reasons] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = top->isVisible() ? top->findChild<QComboBox *>(QStringLiteral("reportReason")) : nullptr; box && box->isVisible())
          reasons = box;
      return reasons != nullptr;
    });
    const bool askedDone = co_await asked;
    if (!askedDone) co_return fail(QStringLiteral("the report dialog did not open"));
    // The combo box's direct parent is taken as the dialog, and the details field and submit
    // button are searched below it. Putting the box into a container of its own would break both
    // lookups.
    QWidget *dialog = reasons->parentWidget();
    // The reason is matched against the item's data, not its label, so scripts pass the stored
    // value.
    const int index = reasons->findData(reason);
    if (index < 0) co_return fail(QStringLiteral("no reason ") + reason);
    reasons->setCurrentIndex(index);
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("reportDetails"))->setPlainText(details);
    QPushButton *submit = talvik::test::buttonWithText(dialog, QStringLiteral("Submit report"));
    if (!submit) co_return fail(QStringLiteral("no Submit report"));
    QTest::mouseClick(submit, Qt::LeftButton);
    // Filed, the screen says what happens next and offers to block; this person is done.
    QPushButton *done = nullptr;
    // The Done button is the proof of filing. If it doesn't come, the reply carries the snack
    // texts, where the app may have said why.
    auto filed = until([&done] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (QPushButton *b = top->isVisible() ? talvik::test::buttonWithText(top, QStringLiteral("Done")) : nullptr) done = b;
      return done != nullptr;
    });
    const bool filedDone = co_await filed;
    if (!filedDone) co_return fail(QStringLiteral("not filed: ") + snacks());
    QTest::mouseClick(done, Qt::LeftButton);
    co_return ok(QStringLiteral("reported"));
  }
  if (verb == QLatin1String("send-unconfirmed")) {  // send-unconfirmed <text>: sent, shown, not yet stored
    const QString text = restAfter(line, 1);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    chat->composerField()->setFocus();
    QTest::keyClicks(chat->composerField(), text);
    QTest::mouseClick(chat->findChild<QToolButton *>(QStringLiteral("sendMessage")), Qt::LeftButton);
    // Settles for the message being in the model, pending or not, and the reply's first word tells
    // which of the two it was. A script can take the id from here and wait for the write later
    // with "stored".
    auto shownMessage = until([chat, text] { return messageWith(chat, [&](const MessageModel &x) { return x.text == text; }).has_value(); });
    const bool shownDone = co_await shownMessage;
    if (!shownDone) co_return fail(QStringLiteral("not shown: ") + text);
    const MessageModel m = *messageWith(chat, [&](const MessageModel &x) { return x.text == text; });
    co_return ok((m.isPendingWrite ? QStringLiteral("pending ") : QStringLiteral("stored ")) + m.id);
  }
  if (verb == QLatin1String("stored")) {  // stored <text>: my message, no longer pending
    const QString text = restAfter(line, 1);
    // The conversation is fetched on each poll, so the wait also works across a moment with no
    // chat open, which simply counts as not stored.
    auto stored = until([text] {
      const auto sent = messageWith(openChat(), [&](const MessageModel &x) { return x.text == text; });
      return sent && !sent->isPendingWrite;
    });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("still pending: ") + text);
    co_return ok(QStringLiteral("stored"));
  }
  if (verb == QLatin1String("send-picture")) {  // send-picture <caption>: from the attach sheet's gallery, captioned
    const QString caption = restAfter(line, 1);
    const QString picked = QDir(m.pickedFiles.path()).filePath(QStringLiteral("market.jpg"));
    QFile file(picked);
    // Opening and writing are both checked, and a write of zero bytes counts as a failure too, so
    // an empty picture is not handed to the app.
    if (!file.open(QIODevice::WriteOnly) || file.write(media_acceptance::samplePictureJpeg(1200, 900)) <= 0)
      co_return fail(QStringLiteral("could not write the picked file"));
    // Closing flushes the bytes to disk before the app opens the file by its path.
    file.close();
    // The fake dialog has to know its answer before the attach option is tapped, because the tap
    // is what asks for a file.
    m.dialogs->nextOpen = {picked};
    auto attaching = tapAttachOption(peerAppWindow(), openChat(), QStringLiteral("Photo & video"));
    // This helper has the opposite convention to the commands: an empty string is success, and any
    // text is the reason for failing, which gets wrapped in fail here.
    if (const QString missing = co_await attaching; !missing.isEmpty()) co_return fail(missing);
    // The sheet being there is not enough, since a click on a disabled send button would do
    // nothing.
    auto preview = until([] { return shown<MediaPreviewSheet>() && shown<MediaPreviewSheet>()->sendButton()->isEnabled(); });
    const bool previewShown = co_await preview;
    if (!previewShown) co_return fail(QStringLiteral("no caption sheet"));
    QTest::keyClicks(shown<MediaPreviewSheet>()->captionField(), caption);
    QTest::mouseClick(shown<MediaPreviewSheet>()->sendButton(), Qt::LeftButton);
    const QString me = AppCloud::currentUid();
    const auto mine = [caption, me] {
      return messageWith(openChat(), [&](const MessageModel &x) {
        // A caption alone could match a message whose picture is still on its way. The media path
        // and the finished write together show that the stored message points at its picture.
        return x.type == MessageType::image && x.caption == caption && x.senderId == me && !x.isPendingWrite && x.mediaPath;
      });
    };
    auto stored = until([mine] { return mine().has_value(); });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("no stored picture"));
    co_return ok(QStringLiteral("sent ") + mine()->id);
  }
  if (verb == QLatin1String("sees-picture")) {  // sees-picture <caption>: someone else's picture, drawn in its row
    const QString caption = restAfter(line, 1);
    const QString me = AppCloud::currentUid();
    const auto theirs = [caption, me] {
      return messageWith(openChat(), [&](const MessageModel &x) {
        return x.type == MessageType::image && x.caption == caption && x.senderId != me;
      });
    };
    auto drawn = until([theirs] {
      const auto found = theirs();
      ChatScreen *chat = openChat();
      if (!found || !chat) return false;
      // Scrolled to on each poll, because rows that arrive while the picture loads would otherwise
      // push it out of view.
      chat->messageList()->scrollTo(chat->messageModel()->index(chat->messageModel()->rowOfMessage(found->id), 0));
      // The message being in the model only shows that it arrived. The wait goes on until its
      // media area has reached the state "picture".
      return BubbleMedia::mediaAreaState(*found) == QLatin1String("picture");
    });
    const bool drawnDone = co_await drawn;
    if (!drawnDone) co_return fail(QStringLiteral("no picture drawn for ") + caption);
    co_return ok(QStringLiteral("sees ") + theirs()->id + QStringLiteral(" picture ") + caption);
  }
  if (verb == QLatin1String("send-money")) {  // send-money <naira> <pin>: the payment sheet's Send Payment, then the PIN
    ChatScreen *chat = openChat();
    QToolButton *money = chat ? chat->findChild<QToolButton *>(QStringLiteral("payments")) : nullptr;
    if (!money) co_return fail(QStringLiteral("no payments button"));
    QTest::mouseClick(money, Qt::LeftButton);
    auto sheet = until([] { return onScreen<PaymentSheet>() != nullptr; });
    const bool sheetShown = co_await sheet;
    if (!sheetShown) co_return fail(QStringLiteral("no payment sheet"));
    // The text is set whole and not typed, so whatever amount the field held is replaced.
    onScreen<PaymentSheet>()->amountField()->setText(words.value(1));
    QPushButton *send = onScreen<PaymentSheet>()->button(QStringLiteral("Send Payment"));
    if (!send) co_return fail(QStringLiteral("no Send Payment button"));
    QTest::mouseClick(send, Qt::LeftButton);
    auto confirming = confirmPayment();
    const QString confirmed = co_await confirming;
    if (!confirmed.startsWith(QLatin1String("ok"))) co_return confirmed;
    // The confirmation must show the amount that was asked for before the PIN is given. For "500"
    // the text looked for is "Amount|₦500.00"; since ".00" is put behind the word as it stands,
    // the command takes whole naira only.
    if (!confirmed.contains(QStringLiteral("Amount|₦%1.00").arg(words.value(1)))) co_return fail(confirmed);
    auto pinning = answerPin(words.value(2));
    const QString pinned = co_await pinning;
    if (!pinned.startsWith(QLatin1String("ok"))) co_return pinned;
    // The payment shows up in the chat as a message of exactly this text, so the same amount sent
    // twice in one conversation would find the first payment's message.
    const QString text = QStringLiteral("Wallet payment: ₦%1.00").arg(words.value(1));
    const QString me = AppCloud::currentUid();
    const auto sent = [text, me] {
      return messageWith(openChat(), [&](const MessageModel &x) { return x.text == text && x.senderId == me && !x.isPendingWrite; });
    };
    auto stored = until([sent] { return sent().has_value(); });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("no payment message"));
    co_return ok(QStringLiteral("sent ") + sent()->id);
  }
  if (verb == QLatin1String("count")) {  // count <text>: how many messages of the conversation say it
    const QString text = restAfter(line, 1);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    // Counts exact texts from any sender, in what the model holds at this moment. There is no
    // wait, so a script should first use "sees" or "stored" to know that the message is in.
    int n = 0;
    for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
      if (const MessageModel *x = chat->messageModel()->messageAt(row); x && x->text == text) ++n;
    co_return ok(QString::number(n));
  }
  if (verb == QLatin1String("reply")) {  // reply <text>: over what the composer holds, sent with Ctrl+Enter
    const QString text = restAfter(line, 1);
    // The typing timer goes on sending keys to the composer. It is stopped first, or a space could
    // land in the middle of the reply.
    stopTyping();
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    chat->composerField()->setFocus();
    // A draft left by "type" is selected and so overwritten; without this the reply would be added
    // to it and the wait for the exact text would fail.
    chat->composerField()->selectAll();
    QTest::keyClicks(chat->composerField(), text);
    QTest::keyClick(chat->composerField(), Qt::Key_Return, Qt::ControlModifier);
    const QString me = AppCloud::currentUid();
    auto stored = until([chat, text, me] {
      const auto sent = messageWith(chat, [&](const MessageModel &x) { return x.text == text && x.senderId == me; });
      return sent && !sent->isPendingWrite;
    });
    const bool storedDone = co_await stored;
    if (!storedDone) co_return fail(QStringLiteral("not sent: ") + text);
    co_return ok(QStringLiteral("sent ") + messageWith(chat, [&](const MessageModel &x) { return x.text == text; })->id);
  }
  if (verb == QLatin1String("sees")) {  // sees <text>: someone else's message
    const QString text = restAfter(line, 1);
    const QString me = AppCloud::currentUid();
    auto arrived = until([text, me] {
      return messageWith(openChat(), [&](const MessageModel &x) { return x.text == text && x.senderId != me; }).has_value();
    });
    const bool arrivedDone = co_await arrived;
    if (!arrivedDone) co_return fail(QStringLiteral("no message ") + text);
    const MessageModel seen = *messageWith(openChat(), [&](const MessageModel &x) { return x.text == text; });
    // The reply holds the text as the bubble paints it, next to the id from the model, so a script
    // can tell a message that arrived from one that is drawn wrongly.
    co_return ok(QStringLiteral("sees ") + seen.id + QLatin1Char(' ') + paintedParts(openChat(), seen).text);
  }
  if (verb == QLatin1String("group")) {  // group <name> <uid>...: a new group with those members
    ChatService service;
    // Goes straight to the service without any screens. The name is a single word and the
    // remaining words are the members: "group Market u1 u2" makes "Market" with u1 and u2.
    auto creating = service.createGroupChat(words.value(1), words.mid(2));
    const QString chatId = co_await creating;
    co_return ok(chatId);
  }
  if (verb == QLatin1String("sender")) {  // sender <text>: the group sender line over someone else's message
    const QString text = restAfter(line, 1);
    const QString me = AppCloud::currentUid();
    auto named = until([text, me] {
      const auto x = messageWith(openChat(), [&](const MessageModel &y) { return y.text == text && y.senderId != me; });
      // A line that begins with "Member " doesn't count as a name, so the wait goes on until a
      // real one is painted. If it runs out, the failure reply carries the line that was there.
      return x && !paintedParts(openChat(), *x).senderLine.isEmpty() &&
             !paintedParts(openChat(), *x).senderLine.startsWith(QLatin1String("Member "));
    });
    const bool namedDone = co_await named;
    const auto x = messageWith(openChat(), [&](const MessageModel &y) { return y.text == text && y.senderId != me; });
    if (!x) co_return fail(QStringLiteral("no message ") + text);
    const QString senderLine = paintedParts(openChat(), *x).senderLine;
    co_return namedDone ? ok(senderLine) : fail(senderLine);
  }
  if (verb == QLatin1String("poll")) {  // poll <question>|<answer>|<answer>...: sent into the open group
    // The bar separates the parts, so questions and answers may hold spaces but no bar. "poll
    // Lunch?|Rice|Beans" gives the question "Lunch?" and the options "Rice" and "Beans"; the
    // service takes the options before the question.
    const QStringList parts = restAfter(line, 1).split(QLatin1Char('|'));
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    ChatService service;
    auto sending = service.sendPollMessage(chat->chatId(), parts.mid(1), parts.value(0));
    co_await sending;
    co_return ok(QStringLiteral("poll"));
  }
  if (verb == QLatin1String("vote")) {  // vote <question>|<answer>: a click on the answer's tile
    const QStringList parts = restAfter(line, 1).split(QLatin1Char('|'));
    const QString question = parts.value(0), answer = parts.value(1);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    auto arrived = until([chat, question] {
      return messageWith(chat, [&](const MessageModel &x) { return x.text == question; }).has_value();
    });
    const bool arrivedDone = co_await arrived;
    if (!arrivedDone) co_return fail(QStringLiteral("no poll ") + question);
    const MessageModel poll = *messageWith(chat, [&](const MessageModel &x) { return x.text == question; });
    ChatMessageListView *list = chat->messageList();
    list->scrollTo(chat->messageModel()->index(chat->messageModel()->rowOfMessage(poll.id), 0));
    // Read after the scroll, since the tiles' rectangles follow the row's place in the viewport.
    const MessageBubbleParts shownParts = paintedParts(chat, poll);
    // Tiles have no text to search by here, so the answer's position among the options picks the
    // tile: the second option is the second rectangle. This holds as long as the delegate lays the
    // tiles out in option order. An unknown answer gives -1 and ends in the failure.
    const qsizetype at = poll.pollOptions.indexOf(answer);
    if (at < 0 || at >= shownParts.pollTiles.size()) co_return fail(QStringLiteral("no tile ") + answer);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, shownParts.pollTiles.at(at).center());
    const QString me = AppCloud::currentUid();
    auto voted = until([chat, question, answer, me] {
      const auto x = messageWith(chat, [&](const MessageModel &y) { return y.text == question; });
      // Votes are kept by uid, so this looks at the user's own vote, and it waits for the write to
      // finish before another command may build on it.
      return x && x->pollVotes.value(me).asString() == answer && !x->isPendingWrite;
    });
    const bool votedDone = co_await voted;
    if (!votedDone) co_return fail(QStringLiteral("the vote did not land"));
    co_return ok(QStringLiteral("voted ") + answer);
  }
  if (verb == QLatin1String("poll-shows")) {  // poll-shows <question>|<answer label>: painted on the open poll
    const QStringList parts = restAfter(line, 1).split(QLatin1Char('|'));
    const QString question = parts.value(0), label = parts.value(1);
    auto painted = until([question, label] {
      const auto x = messageWith(openChat(), [&](const MessageModel &y) { return y.text == question; });
      // The label has to equal a whole painted label, not just be part of one. On a timeout all
      // the painted labels are returned, joined by bars, to show what the poll said instead.
      return x && paintedParts(openChat(), *x).pollLabels.contains(label);
    });
    const bool paintedDone = co_await painted;
    const auto x = messageWith(openChat(), [&](const MessageModel &y) { return y.text == question; });
    if (!x) co_return fail(QStringLiteral("no poll ") + question);
    const QString shownLabels = paintedParts(openChat(), *x).pollLabels.join(QLatin1Char('|'));
    co_return paintedDone ? ok(shownLabels) : fail(shownLabels);
  }
  if (verb == QLatin1String("toast")) {  // toast <body>: the desktop notification of a message
    const QString body = restAfter(line, 1);
    // Looks through the whole record of notifications since the start, so one shown before this
    // command also counts. Scripts should use a body of its own for each message they check.
    auto notified = until([&m, body] {
      for (const kit::Toast &t : m.toasts->shown)
        if (t.body == body) return true;
      return false;
    });
    const bool notifiedDone = co_await notified;
    if (!notifiedDone) co_return fail(QStringLiteral("no notification; shown: ") + QString::number(m.toasts->shown.size()));
    for (const kit::Toast &t : m.toasts->shown)
      if (t.body == body) co_return ok(t.title + QLatin1Char('|') + t.body);
    co_return fail(QStringLiteral("no notification"));
  }
  if (verb == QLatin1String("dock")) {  // dock <n>: the Chats icon's count (behind an open page too), and the app icon's
    // Text that is not a number reads as 0.
    const int expected = words.value(1).toInt();
    auto counted = until([&m, expected] {
      UnreadDockBadge *badge = peerAppWindow()->findChild<UnreadDockBadge *>();
      // The dock's total, its pill and the last count given to the app icon must all agree. The
      // pill shows for counts above 0 and is hidden at 0. isVisibleTo(badge) asks about the pill
      // relative to its badge, so the check still works when a page covers the dock. Even "dock 0"
      // needs one recorded icon count.
      return badge && badge->total() == expected && badge->pill()->isVisibleTo(badge) == (expected > 0) &&
             !m.iconCounts.isEmpty() && m.iconCounts.last() == expected;
    });
    const bool countedDone = co_await counted;
    UnreadDockBadge *badge = peerAppWindow()->findChild<UnreadDockBadge *>();
    // In this reply -1 means that there is no badge or that no icon count was ever set, which
    // keeps both apart from a real 0.
    const QString state = QStringLiteral("total %1 pill %2 icon %3")
                              .arg(badge ? badge->total() : -1)
                              .arg(badge && badge->pill()->isVisibleTo(badge) ? UnreadPill::label(badge->pill()->count()) : QStringLiteral("hidden"))
                              .arg(m.iconCounts.isEmpty() ? -1 : m.iconCounts.last());
    co_return countedDone ? ok(state) : fail(state);
  }
  if (verb == QLatin1String("ticks")) {  // ticks <id>: the own message's ticks once read
    const QString id = words.value(1);
    auto read = until([id] {
      const auto mine = messageById(openChat(), id);
      // The status in the model is checked before the painting, so that a bubble which is still
      // drawn with the old tick keeps the wait going even after the status has changed.
      if (!mine || mine->status != MessageStatus::read) return false;
      const MessageBubbleParts parts = paintedParts(openChat(), *mine);
      return parts.tick == QLatin1String("done_all") && parts.readTick;
    });
    const bool readDone = co_await read;
    if (!readDone) {
      const auto mine = messageById(openChat(), id);
      co_return fail(mine ? QStringLiteral("status ") + nameOf(mine->status) + QStringLiteral(" tick ") + paintedParts(openChat(), *mine).tick
                          : QStringLiteral("no message ") + id);
    }
    co_return ok(QStringLiteral("read"));
  }
  if (verb == QLatin1String("type")) {  // type <text>: typed, not sent, and still typing
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    chat->composerField()->setFocus();
    QTest::keyClicks(chat->composerField(), restAfter(line, 1));
    // The timer is made and connected once. Connecting again on each "type" would send one more
    // pair of keys per tick for every earlier command.
    if (!m.typingKeeper) {
      m.typingKeeper = new kit::Timer(peerAppWindow());
      QObject::connect(m.typingKeeper, &kit::Timer::timeout, peerAppWindow(), [] {
        // The chat is looked up at each tick, because the user may have left the conversation
        // since the timer was started; then the tick does nothing.
        if (ChatScreen *open = openChat()) {
          // A space and a backspace leave the draft as it was, yet reach the composer as real key
          // presses, which keeps the person typing in the app's eyes.
          QTest::keyClick(open->composerField(), Qt::Key_Space);
          QTest::keyClick(open->composerField(), Qt::Key_Backspace);
        }
      });
    }
    // Outside the block above, so a timer that "reply" or "react" has stopped runs again.
    m.typingKeeper->start(700ms, true);
    co_return ok(QStringLiteral("typing"));
  }
  if (verb == QLatin1String("subtitle")) {  // subtitle <text>: the conversation header's second line
    const QString expected = restAfter(line, 1);
    auto showing = until([expected] { return openChat() && openChat()->subtitle() == expected; });
    const bool showingDone = co_await showing;
    // The subtitle that was there instead goes into the failure, so a script can tell a different
    // text from a missing conversation.
    if (!showingDone) co_return fail(openChat() ? openChat()->subtitle() : QStringLiteral("no conversation"));
    co_return ok(expected);
  }
  if (verb == QLatin1String("react")) {  // react <id> <emoji>: through the action sheet's reaction pill
    const QString id = words.value(1);
    const QString emoji = words.value(2);
    // Stopped so that the timer's keys don't reach the composer while the action sheet is open.
    stopTyping();
    ChatScreen *chat = openChat();
    if (!chat || !clickBubble(chat, id)) co_return fail(QStringLiteral("no bubble for ") + id);
    auto appeared = until([] { return shown<MessageActionSheet>() != nullptr; });
    const bool appearedDone = co_await appeared;
    if (!appearedDone) co_return fail(QStringLiteral("the action sheet did not open"));
    MessageActionSheet *sheet = shown<MessageActionSheet>();
    ReactionPillButton *pick = nullptr;
    for (ReactionPillButton *b : sheet->reactionPill()->buttons())
      if (b->emoji() == emoji) pick = b;
    if (!pick) co_return fail(QStringLiteral("the pill has no ") + emoji);
    QTest::mouseClick(pick, Qt::LeftButton);
    const QString me = AppCloud::currentUid();
    auto reacted = until([id, emoji, me] {
      const auto x = messageById(openChat(), id);
      // Waits for the sheet to be gone as well as for the reaction. A sheet still closing would
      // lie over the bubbles that the next command may click.
      return x && x->reactions.value(me).asString() == emoji && !shown<MessageActionSheet>();
    });
    const bool reactedDone = co_await reacted;
    if (!reactedDone) co_return fail(QStringLiteral("the reaction did not land"));
    co_return ok(QStringLiteral("reacted ") + emoji);
  }
  if (verb == QLatin1String("reaction")) {  // reaction <id> <emoji>: someone else's, on the bubble
    const QString id = words.value(1);
    const QString emoji = words.value(2);
    const QString me = AppCloud::currentUid();
    auto marked = until([id, emoji, me] {
      const auto x = messageById(openChat(), id);
      if (!x) return false;
      bool theirs = false;
      // Reactions are kept by uid. The user's own is skipped, so the same emoji from this side
      // can't pass for the other person's.
      for (const QString &who : x->reactions.keys())
        if (who != me && x->reactions.value(who).asString() == emoji) theirs = true;
      // The bubble must also paint a reaction summary; the data alone would not show that the row
      // was redrawn.
      return theirs && !paintedParts(openChat(), *x).summary.isEmpty();
    });
    const bool markedDone = co_await marked;
    if (!markedDone) co_return fail(QStringLiteral("no reaction ") + emoji);
    co_return ok(QStringLiteral("reaction ") + emoji);
  }
  if (verb == QLatin1String("edit")) {  // edit <id> <new text>: Edit on the sheet, the text, the save button
    const QString id = words.value(1);
    const QString text = restAfter(line, 2);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    // The text before the edit is kept because the composer is expected to be filled with exactly
    // that.
    const auto before = messageById(chat, id);
    if (!before) co_return fail(QStringLiteral("no message ") + id);
    auto picking = pickAction(chat, id, QStringLiteral("Edit"));
    const QString picked = co_await picking;
    if (!picked.startsWith(QLatin1String("ok"))) co_return picked;
    // Typing waits until the old text is in the composer. Keys sent earlier could be overwritten
    // or mixed up when the app fills the field.
    auto editing = until([chat, before] {
      return chat->editing() && chat->composerField()->toPlainText() == before->text;
    });
    const bool editingDone = co_await editing;
    if (!editingDone) co_return fail(QStringLiteral("the composer is not editing"));
    chat->composerField()->setFocus();
    chat->composerField()->selectAll();
    QTest::keyClicks(chat->composerField(), text);
    QTest::mouseClick(chat->findChild<QToolButton *>(QStringLiteral("sendMessage")), Qt::LeftButton);
    auto saved = until([chat, id, text] {
      const auto x = messageById(chat, id);
      // The new text alone is not taken as saved: the message must also carry its edit time, and
      // the composer must have left editing.
      return x && x->text == text && x->editedAt && !chat->editing();
    });
    const bool savedDone = co_await saved;
    if (!savedDone) co_return fail(QStringLiteral("the edit was not saved"));
    co_return ok(QStringLiteral("edited"));
  }
  if (verb == QLatin1String("edited")) {  // edited <id> <text>: the new text with its edited mark
    const QString id = words.value(1);
    const QString text = restAfter(line, 2);
    auto marked = until([id, text] {
      const auto x = messageById(openChat(), id);
      // Both the new text in the model and the painted mark are needed, since either may reach the
      // screen first.
      return x && x->text == text && paintedParts(openChat(), *x).meta.contains(QLatin1String("edited"));
    });
    const bool markedDone = co_await marked;
    if (!markedDone) co_return fail(QStringLiteral("no edited mark on ") + id);
    const auto x = messageById(openChat(), id);
    co_return ok(paintedParts(openChat(), *x).text + QStringLiteral(" | ") + paintedParts(openChat(), *x).meta.simplified());
  }
  if (verb == QLatin1String("recall")) {  // recall <id>: Recall on the sheet, then the confirmation
    const QString id = words.value(1);
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    auto picking = pickAction(chat, id, QStringLiteral("Recall"));
    const QString picked = co_await picking;
    if (!picked.startsWith(QLatin1String("ok"))) co_return picked;
    const QString confirm = QStringLiteral("Recall for everyone");
    // Recall takes two steps, and the action on the sheet only leads to this question. The button
    // is searched for by its text in the app window, so a change of wording has to be made here
    // too.
    auto asked = until([confirm] { return talvik::test::buttonWithText(peerAppWindow(), confirm) != nullptr; });
    const bool askedDone = co_await asked;
    if (!askedDone) co_return fail(QStringLiteral("no confirmation"));
    QTest::mouseClick(talvik::test::buttonWithText(peerAppWindow(), confirm), Qt::LeftButton);
    auto recalled = until([chat, id] {
      const auto x = messageById(chat, id);
      return x && x->isRecalled();
    });
    const bool recalledDone = co_await recalled;
    if (!recalledDone) co_return fail(QStringLiteral("not recalled"));
    co_return ok(QStringLiteral("recalled"));
  }
  if (verb == QLatin1String("recalled")) {  // recalled <id>: drawn as a recalled message
    const QString id = words.value(1);
    auto shownRecalled = until([id] {
      const auto x = messageById(openChat(), id);
      // Compares the model with the painting: the message is recalled and its bubble has changed
      // to the deleted kind. The reply then holds the lines drawn in its place.
      return x && x->isRecalled() && paintedParts(openChat(), *x).kind == BubbleKind::deleted;
    });
    const bool shownRecalledDone = co_await shownRecalled;
    if (!shownRecalledDone) co_return fail(QStringLiteral("not shown as recalled"));
    co_return ok(paintedParts(openChat(), *messageById(openChat(), id)).lines.join(QLatin1Char('|')));
  }
  if (verb == QLatin1String("block")) {  // the chat options' Block user
    ChatScreen *chat = openChat();
    if (!chat) co_return fail(QStringLiteral("no conversation"));
    auto *options = chat->findChild<QToolButton *>(QStringLiteral("chatOptions"));
    QAction *block = options && options->menu() ? options->menu()->findChild<QAction *>(QStringLiteral("block")) : nullptr;
    if (!block) co_return fail(QStringLiteral("no Block user"));
    // The action is triggered directly, without opening the menu, whose popup would otherwise have
    // to be found and closed.
    block->trigger();
    // A notice in place of the composer is the sign that the block took hold, and its text is the
    // reply.
    auto blocked = until([chat] { return !chat->blockedNotice().isEmpty(); });
    const bool blockedDone = co_await blocked;
    if (!blockedDone) co_return fail(QStringLiteral("the composer stayed"));
    co_return ok(chat->blockedNotice());
  }
  if (verb == QLatin1String("notice")) {  // what shows in place of the composer
    // Does nothing but wait, so the other side of a block can be checked from a peer that did not
    // do the blocking.
    auto noticed = until([] { return openChat() && !openChat()->blockedNotice().isEmpty(); });
    const bool noticedDone = co_await noticed;
    if (!noticedDone) co_return fail(QStringLiteral("the composer still shows"));
    co_return ok(openChat()->blockedNotice());
  }
  // ---- business chats ----
  if (verb == QLatin1String("business-page")) {  // business-page <businessId>: its page, as the directory has it
    auto finding = BusinessDirectoryService().load(words.value(1));
    const std::optional<PayableBusiness> business = co_await finding;
    if (!business) co_return fail(QStringLiteral("no such business"));
    // The page takes the loaded business as its argument, which is why the directory is asked
    // first. It opens on the navigator found in the peer's window.
    Destinations::open(peerAppWindow()->findChild<kit::Navigator *>(), QStringLiteral("test"), destination::businessPage,
                       *business, QStringLiteral("BusinessPageScreen"));
    auto opened = until([] { return shown<BusinessPageScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the page did not open"));
    co_return ok(QStringLiteral("page ") + shown<BusinessPageScreen>()->title());
  }
  if (verb == QLatin1String("message-business")) {  // the page's messaging button, into the business's chat
    BusinessPageScreen *page = shown<BusinessPageScreen>();
    BusinessMessageButton *button = page ? page->findChild<BusinessMessageButton *>() : nullptr;
    if (!button || !button->isVisible()) co_return fail(QStringLiteral("no messaging button"));
    // The label is copied before the tap, because the page and its button may be gone once the
    // chat has opened.
    const QString label = button->text();
    auto tapping = tap(button);
    if (!co_await tapping) co_return fail(QStringLiteral("cannot tap ") + label);
    auto opened = until([] { return openChat() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the chat did not open"));
    co_return ok(label + QStringLiteral(" chat ") + openChat()->title());
  }
  if (verb == QLatin1String("share-product")) {  // share-product <itemId> <chatId>: the shelf's share sheet, into that chat
    const QString me = AppCloud::currentUid();
    // The product is read from the signed-in user's own business, so this command is for a peer
    // that owns the item.
    auto reading = AppCloud::firestore()->doc(QStringLiteral("businessProfiles/%1/menu/%2").arg(me, words.value(1))).get();
    const cloud::DocumentSnapshot doc = co_await reading;
    if (!doc.exists()) co_return fail(QStringLiteral("no such product"));
    // Over the page on show, as the shelf's "Share" opens it.
    QWidget *over = openChat() ? static_cast<QWidget *>(openChat()) : shown<AuthenticatedHome>();
    if (!over) co_return fail(QStringLiteral("nothing to share over"));
    auto profile = AppCloud::firestore()->doc(QStringLiteral("businessProfiles/") + me).get();
    const cloud::DocumentSnapshot business = co_await profile;
    const QString businessName = business.data().value(QStringLiteral("businessName")).asString();
    // The sheet's task is detached and not awaited, as this same command has to work the sheet.
    // Waiting for it here would hold up the taps that let it finish.
    kit::detach(ProductShareSheet::show(over, me, businessName, ProductItem::fromDoc(doc)), "share-product");
    auto sheet = until([] { return onScreen<ProductShareSheet>() != nullptr; });
    if (!co_await sheet) co_return fail(QStringLiteral("no share sheet"));
    auto choosing = tap(onScreen<ProductShareSheet>()->entry(QStringLiteral("Send to a chat or group")));
    if (!co_await choosing) co_return fail(QStringLiteral("cannot choose a chat"));
    const QString chatId = words.value(2);
    // The picker may open before its chats are loaded, so a first row is waited for before a chat
    // is chosen by its id.
    auto picker = until([] { return onScreen<ChatPickerSheet>() && !onScreen<ChatPickerSheet>()->rowTitles().isEmpty(); });
    if (!co_await picker) co_return fail(QStringLiteral("no chat picker"));
    onScreen<ChatPickerSheet>()->choose(chatId);
    auto sending = tap(onScreen<ChatPickerSheet>()->sendButton());
    if (!co_await sending) co_return fail(QStringLiteral("cannot send"));
    // The closing of the share sheet counts as success. Whether the card reached the chat is left
    // to the receiving peer, for instance through "open-product".
    auto sent = until([] { return !onScreen<ProductShareSheet>(); });
    if (!co_await sent) co_return fail(QStringLiteral("the sheet stayed open"));
    co_return ok(QStringLiteral("shared"));
  }
  if (verb == QLatin1String("open-product")) {  // open-product <name>: a tap on the product card of that name
    const QString name = restAfter(line, 1);
    auto arrived = until([name] {
      // The reference is optional, so it is tested before its name is read; ordinary messages fall
      // out here.
      return messageWith(openChat(), [&](const MessageModel &x) { return x.productRef && x.productRef->value(QStringLiteral("name")).asString() == name; })
          .has_value();
    });
    if (!co_await arrived) co_return fail(QStringLiteral("no card ") + name);
    ChatScreen *chat = openChat();
    const MessageModel card = *messageWith(chat, [&](const MessageModel &x) { return x.productRef && x.productRef->value(QStringLiteral("name")).asString() == name; });
    const int row = chat->messageModel()->rowOfMessage(card.id);
    ChatMessageListView *list = chat->messageList();
    const QModelIndex index = chat->messageModel()->index(row, 0);
    list->scrollTo(index);
    QRect open;
    bool buys = false;
    // A card can have several tap areas. The first non-empty one that opens the product is kept,
    // and one for buying is just noted, which adds " buys" to the reply so a script can check
    // whether the button was offered.
    for (const auto &[kind, rect] : paintedParts(chat, card).cardTaps) {
      if (kind == MessageBubbleHit::Kind::productBuy) buys = true;
      if (kind == MessageBubbleHit::Kind::productOpen && open.isEmpty()) open = rect;
    }
    if (open.isEmpty()) co_return fail(QStringLiteral("the card has no tap area"));
    // Its top left, clear of "Buy now".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, open.topLeft() + QPoint(16, 16));
    auto page = until([] { return shown<BusinessPageScreen>() != nullptr; });
    if (!co_await page) co_return fail(QStringLiteral("the business did not open"));
    co_return ok(QStringLiteral("page ") + shown<BusinessPageScreen>()->title() + (buys ? QStringLiteral(" buys") : QString()));
  }
  co_return fail(QStringLiteral("unknown command ") + verb);
}

}  // namespace

// Puts recording fakes into the platform, so it has to run before the app is started with it. The
// singleton shares ownership of the fakes and can read them while the app writes to them.
void prepareMessengerSteps(kit::Platform &platform) {
  Messenger &m = messenger();
  m.toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.toasts = m.toasts;
  // A fake file dialog that the caller already installed is kept, so both sides set and read the
  // same object. Any other kind, or none, makes the cast give null and is replaced.
  m.dialogs = std::dynamic_pointer_cast<kit::fakes::FakeFileDialogs>(platform.fileDialogs);
  if (!m.dialogs) {
    m.dialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
    platform.fileDialogs = m.dialogs;
  }
  // The first callback grants the badge without asking the system. The second writes down each
  // count in order; it captures nothing and goes through messenger(), so it can't outlive what it
  // uses.
  UnreadDockBadge::setAppIconBadge({[]() -> kit::Task<bool> { co_return true; },
                                    [](int count) -> kit::Task<void> {
                                      messenger().iconCounts << count;
                                      co_return;
                                    }});
}

// For a caller that runs the app in its own process. It does no preparation, so
// prepareMessengerSteps has to be called beforehand.
kit::Task<QString> messengerStep(QString line) { return answer(std::move(line)); }

int messengerMain() {
  kit::Platform platform = peerPlatform();
  prepareMessengerSteps(platform);
  const int code = servePeer(platform, answer);
  // The timer may still be running from a last "type" command, so it is stopped once serving has
  // ended.
  stopTyping();
  return code;
}

// Returns an empty string on success and the reason otherwise, without the ok or fail prefix, so
// that callers can word their own reply. The window is passed in, which lets it work on one other
// than the peer's.
kit::Task<QString> tapAttachOption(QWidget *window, ChatScreen *chat, QString label) {
  auto *attach = chat ? chat->findChild<QToolButton *>(QStringLiteral("attach")) : nullptr;
  if (!attach) co_return QStringLiteral("no attach button");
  QTest::mouseClick(attach, Qt::LeftButton);
  AttachmentOption *option = nullptr;
  auto sheet = until([window, label, &option] {
    // Cleared on each poll, because an option seen earlier may have been deleted before this
    // round. The pointer that is clicked below comes from the last search.
    option = nullptr;
    for (AttachmentOption *o : window->findChildren<AttachmentOption *>())
      if (o->isVisible() && o->label() == label) option = o;
    return option != nullptr;
  });
  const bool sheetShown = co_await sheet;
  if (!sheetShown) co_return QStringLiteral("no ") + label + QStringLiteral(" in the attach sheet");
  QTest::mouseClick(option, Qt::LeftButton);
  co_return QString();
}

kit::Task<QString> pickBusinessDocument(QWidget *window, ChatScreen *chat, QString kind) {
  auto attaching = tapAttachOption(window, chat, QStringLiteral("Business document"));
  // The option in the attach sheet leads on to a choice of kinds, so any reason for not getting
  // there is returned unchanged.
  if (const QString missing = co_await attaching; !missing.isEmpty()) co_return missing;
  // The button is found by its object name, made from the kind as given: "invoice" is looked for
  // as "documentKind_invoice".
  const QString name = QStringLiteral("documentKind_") + kind;
  auto kinds = until([window, name] { return named<QPushButton>(window, name) != nullptr; });
  const bool kindsShown = co_await kinds;
  if (!kindsShown) co_return QStringLiteral("no ") + kind + QStringLiteral(" in the kinds");
  // The button is looked up again after the wait and tapped at once, so no pointer is carried over
  // from the polling.
  auto picking = tap(named<QPushButton>(window, name));
  if (!co_await picking) co_return QStringLiteral("cannot tap ") + kind;
  co_return QString();
}

}  // namespace messaging_acceptance
