// The conversation's top bar and its composer bar.

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/conversation/chat_app_bar_title.h"
#include "app/chat/conversation/chat_banners.h"
#include "app/chat/conversation/chat_disappearing.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_screen_voice.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "app/chat/groups/group_info_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Builds the bar above the conversation and the input area below it, and keeps both in step with
// the chat. Listeners store the newest chat and user documents and then call the refresh methods,
// which work out the menu, the input area and the buttons again from that stored state. The input
// area is a stack of two pages, the composer and a notice with an optional action; refreshInputBar
// picks the page, while refreshComposer follows the reply, edit and timer state. buildComposer has
// to create the entry and the buttons before refreshComposer can run.
QToolButton *chatBarButton(const QString &text, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(name);
  // A default for buttons whose text is a word. Those showing a symbol get a proper tooltip from
  // their callers: the back button shows "‹" but says "Back".
  b->setToolTip(text);
  b->setAutoRaise(true);
  return b;
}

// "  Ana Maria " gives "Ana". For an empty or blank name the list is empty, and value(0) then
// returns an empty string where indexing would be out of range.
QString firstNameWord(const QString &name) { return name.trimmed().split(u' ', Qt::SkipEmptyParts).value(0); }
}  // namespace

// ---------------------------------------------------------------------------------------------------
// The top bar

void ChatScreen::buildTopBar(QVBoxLayout *layout) {
  auto *bar = new QWidget(this);
  bar->setObjectName(u"chatTopBar"_s);
  bar->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(bar, [](const kit::ThemeData &t) {
    return u"#chatTopBar { background: %1; } #chatTopBar QToolButton, #chatTitle { color: %2; }"_s.arg(
        t.appBarBackground.name(), t.appBarForeground.name());
  });
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  auto *back = chatBarButton(u"‹"_s, u"back"_s, bar);
  back->setToolTip(u"Back"_s);
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) kit::detach(nav->maybePop(), "ChatScreen.back");
  });
  row->addWidget(back);
  titleBlock = new ChatAppBarTitle(chat, other, group, viewerUid, &chatService, bar);
  connect(titleBlock, &ChatAppBarTitle::clicked, this, &ChatScreen::openTitle);
  row->addWidget(titleBlock, 1);
  if (fromCall) {
    auto *backToCall = chatBarButton(u"Back to call"_s, u"backToCall"_s, bar);
    connect(backToCall, &QToolButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop();
    });
    row->addWidget(backToCall);
  }
  if (chat.startsWith(u"sys_kesu_"_s)) {
    // Kesu's own chat carries the planner its reminders come from.
    auto *planner = chatBarButton(u"Planner"_s, u"chatPlanner"_s, bar);
    kit::Icons::showThemed(planner, kit::ThemedIcon(u"event_note"_s, &kit::ColorScheme::onSurface, 22));
    connect(planner, &QToolButton::clicked, this,
            [this] { Destinations::open(this, u"ChatScreen.planner"_s, destination::kesuPlanner); });
    row->addWidget(planner);
  }
  addMoneyAndSearchButtons(row, bar);
  topBar = bar;
  buildCallControls(row);
  chatMenuButton = chatBarButton(u"⋮"_s, u"chatOptions"_s, bar);
  chatMenuButton->setPopupMode(QToolButton::InstantPopup);
  // The menu starts empty and stays the same object; refreshChatMenu clears and refills it. The
  // button is its parent and so deletes it.
  chatMenuButton->setMenu(new QMenu(chatMenuButton));
  row->addWidget(chatMenuButton);
  layout->addWidget(bar);

  // A group gets its banners here. A private chat watches two user documents instead, because
  // either person may have blocked the other.
  if (group) {
    announcement = new PinnedAnnouncementBanner(
        viewerUid, [this] { kit::detach(clearAnnouncement(), "ChatScreen._clearAnnouncement"); }, this);
    layout->addWidget(announcement);
    if (QWidget *banner = buildGroupCallBanner()) layout->addWidget(banner);
  } else {
    // The viewer's own list of blocked users decides both the menu entry and the input area, so
    // both are refreshed. A stream error is ignored, which leaves the last known document in
    // force.
    viewerSubscription = chatService.watchUser(viewerUid).listen(
        this,
        [this](const std::optional<UserModel> &u) {
          viewerDoc = u;
          refreshChatMenu();
          refreshInputBar();
        },
        [](std::exception_ptr) {}, nullptr);
    otherSubscription = chatService.watchUser(other.uid).listen(
        this,
        [this](const std::optional<UserModel> &u) {
          // Only the input area depends on the other person's document; the menu goes by the
          // viewer's list.
          otherDoc = u;
          refreshInputBar();
        },
        [](std::exception_ptr) {}, nullptr);
  }
  // Fills the menu before a document has arrived. In a private chat it offers "Block user" until
  // the viewer's document says otherwise.
  refreshChatMenu();
}

// Rebuilds the whole menu on each call. QMenu::clear() deletes the actions the menu owns, so
// repeated refreshes do not pile up entries.
void ChatScreen::refreshChatMenu() {
  QMenu *menu = chatMenuButton->menu();
  menu->clear();
  if (group) {
    // A business chat shown as a group is not a group one can leave.
    chatMenuButton->setToolTip(u"Group options"_s);
    chatMenuButton->setVisible(chatBusinessId.isEmpty());
    menu->addAction(u"Leave group"_s, this, [this] { kit::detach(confirmLeaveGroup(), "ChatScreen._confirmLeaveGroup"); })
        ->setObjectName(u"leave"_s);
    return;
  }
  chatMenuButton->setToolTip(u"Chat options"_s);
  // Without the viewer's document the user counts as not blocked.
  const bool blocked = viewerDoc && viewerDoc->blockedUserIds.contains(other.uid);
  if (blocked)
    menu->addAction(u"Unblock user"_s, this, [this] { kit::detach(setUserBlocked(false), "ChatScreen._setUserBlocked"); })
        ->setObjectName(u"unblock"_s);
  else
    menu->addAction(u"Block user"_s, this, [this] { kit::detach(setUserBlocked(true), "ChatScreen._setUserBlocked"); })
        ->setObjectName(u"block"_s);
  menu->addAction(u"Report user"_s, this, [this] { kit::detach(showReportUserDialog(), "ChatScreen._showReportUserDialog"); })
      ->setObjectName(u"report"_s);
}

// Takes in each new state of the chat document. Business ids and members are compared with the
// previous ones, so messages are laid out again and names read again only when those parts have
// changed.
void ChatScreen::onChatDocument(const std::optional<kit::Map> &doc) {
  chatDoc = doc;
  // A missing document is read as an empty map, so the lookups below give empty values.
  const kit::Map data = doc.value_or(kit::Map{});
  if (group) {
    QStringList admins;
    for (const kit::Value &v : data.value(u"admins"_s).asList()) admins << v.asString();
    // An empty viewer id does not count as an admin, even if the list held an empty entry.
    viewerIsGroupAdmin().setValue(!viewerUid.isEmpty() && admins.contains(viewerUid));
    // The business id counts only when the chat's kind is "business"; otherwise it is empty and
    // the chat is treated as an ordinary group.
    const QString businessId = data.value(u"kind"_s).asString() == u"business"_s ? data.value(u"businessId"_s).asString() : QString();
    const QString customerId = data.value(u"customerId"_s).asString();
    if (businessId != chatBusinessId || customerId != chatCustomerId) {
      chatBusinessId = businessId;
      chatCustomerId = customerId;
      // The delegate learns the new ids before onMessages runs again, so the messages already held
      // are handled with the current ones.
      delegate->setBusinessChat(businessId, customerId);
      refreshChatMenu();
      if (haveMessages) onMessages(latestStored);
    }
    announcement->setChat(doc);
    QStringList members = data.value(u"participants"_s).asStringList();
    // Sorted so that order does not matter: "b, a" and "a, b" compare equal and cause no new read.
    members.sort();
    if (members != namedMembers) {
      // Stored before the read starts, because loadMemberNames compares its own list with this one
      // to tell whether its answer is still wanted.
      namedMembers = members;
      kit::detach(loadMemberNames(members), "ChatScreen.loadMemberNames");
    }
  }
  // Done for private chats too: the input area reads the chat document to see whether a ride has
  // ended.
  refreshCallButtons();
  refreshInputBar();
}

// Reads the members' names and lays the messages out again if the names differ from those held.
kit::Task<void> ChatScreen::loadMemberNames(QStringList members) {
  kit::Alive alive(this);
  auto reading = chatService.getUsers(members);
  const QHash<QString, UserModel> users = co_await reading;
  // Drops an outdated answer. If the members change from A, B to A, B, C during the first read,
  // that read no longer matches namedMembers and the second one supplies the names.
  if (!alive || members != namedMembers) co_return;
  QHash<QString, QString> names;
  for (auto it = users.cbegin(); it != users.cend(); ++it) {
    const QString name = it->displayName.trimmed();
    // A member with a blank name gets no entry, so a lookup finds nothing rather than an empty
    // name.
    if (!name.isEmpty()) names.insert(it.key(), name);
  }
  // The same names as before would change nothing on screen, so the messages are left alone.
  if (names == memberNames) co_return;
  memberNames = names;
  if (haveMessages) onMessages(latestStored);
}

void ChatScreen::openTitle() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  if (group) {
    kit::detach(GroupInfoScreen::open(this, chat), "ChatScreen.openGroupInfo");
    return;
  }
  // The profile opens for the user the title shows at this moment, not for the one the screen was
  // opened with.
  Destinations::open(this, u"ChatScreen.openProfile"_s, destination::contactProfile,
                     destination::ContactProfilePage{titleBlock->shownUser()}, u"ContactProfileScreen"_s);
}

// ---------------------------------------------------------------------------------------------------
// The composer bar

QWidget *ChatScreen::buildComposer() {
  inputBar = new QStackedWidget(this);
  inputBar->setObjectName(u"chatInputBar"_s);

  blockedBar = new QWidget(inputBar);
  blockedBar->setObjectName(u"blockedComposer"_s);
  auto *b = new QHBoxLayout(blockedBar);
  b->setContentsMargins(16, 12, 16, 12);
  b->addWidget(new QLabel(u"⛔"_s, blockedBar));
  blockedText = new QLabel(blockedBar);
  blockedText->setObjectName(u"blockedText"_s);
  blockedText->setWordWrap(true);
  blockedText->setForegroundRole(QPalette::PlaceholderText);
  b->addWidget(blockedText, 1);
  blockedAction = new QPushButton(blockedBar);
  blockedAction->setObjectName(u"blockedAction"_s);
  blockedAction->setFlat(true);
  connect(blockedAction, &QPushButton::clicked, this, [this] {
    // Connected once; refreshInputBar exchanges the stored function to suit the current notice,
    // and leaves it empty when there is nothing to do.
    if (blockedActionRun) blockedActionRun();
  });
  b->addWidget(blockedAction);
  inputBar->addWidget(blockedBar);

  composerPanel = new QWidget(inputBar);
  composerPanel->setObjectName(u"composer"_s);
  auto *column = new QVBoxLayout(composerPanel);
  column->setContentsMargins(8, 6, 8, 8);
  column->setSpacing(4);

  replyPreview = new ReplyComposerPreview([this] {
    if (entry->replyTo()) entry->cancelComposerMode();
  }, composerPanel);
  column->addWidget(replyPreview);
  editPreview = new EditComposerPreview([this] { cancelEdit(); }, composerPanel);
  column->addWidget(editPreview);

  // Kept so that setDisappearAfter can insert its banner into this layout later.
  composerColumn = column;

  auto *inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  ComposerTextEntry::Hooks hooks;
  hooks.send = [this](const QString &text, const std::optional<MessageModel> &reply) { return sendText(text, reply); };
  // Saves an edit under the id of the message being edited, so the text changes in place and no
  // new message is sent.
  hooks.saveEdit = [this](const MessageModel &message, const QString &text) {
    return chatService.editMessage(chat, message.id, text);
  };
  hooks.setTyping = [this](bool typing) { return chatService.setTyping(chat, typing); };
  // Quiet, because this comes from pasting in the text field, where a clipboard without a picture
  // is no reason for an error.
  hooks.pasteImage = [this] { kit::detach(pasteImage(true), "ChatScreen._pasteImage"); };
  entry = new ComposerTextEntry(std::move(hooks), composerPanel);
  // The field grows with its text from one line to six, then scrolls.
  QPlainTextEdit *field = entry->field();
  auto fitField = [field](const QSizeF &lines) {
    // The layout of a QPlainTextEdit reports its height in lines, not pixels. An empty field still
    // gets one line, and nine lines are cut to six.
    const int shown = std::clamp(int(std::ceil(lines.height())), 1, 6);
    const QMargins m = field->contentsMargins();
    // Turns lines into pixels and adds what surrounds the text. With a line spacing of 17, a
    // document margin of 4, a frame of 1 and no contents margins, three lines need 51 + 8 + 2 =
    // 61.
    field->setFixedHeight(shown * field->fontMetrics().lineSpacing() + int(2 * field->document()->documentMargin()) +
                          2 * field->frameWidth() + m.top() + m.bottom());
  };
  connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field, fitField);
  // A change of font metrics can leave the number of lines as it was, so the height has to be
  // worked out again from the current document size.
  connect(entry, &ComposerTextEntry::fieldMetricsChanged, field,
          [field, fitField] { fitField(field->document()->documentLayout()->documentSize()); });
  // Sets the one-line height at the start, without waiting for the first size signal.
  fitField(QSizeF(0, 1));
  // This handler and refreshComposer use buttons created further down, so the entry must not emit
  // either signal until they exist. Sending text stays off during a voice recording, whatever the
  // entry reports.
  connect(entry, &ComposerTextEntry::canSendTextChanged, this, [this](bool can) { sendButton->setEnabled(can && !recordingVoice()); });
  connect(entry, &ComposerTextEntry::modeChanged, this, &ChatScreen::refreshComposer);
  inputRow->addWidget(entry, 1);
  timerButton = chatBarButton(u"⏱"_s, u"disappearingTimer"_s, composerPanel);
  connect(timerButton, &QToolButton::clicked, this, [this] { kit::detach(chooseDisappearing(), "ChatScreen._chooseDisappearing"); });
  inputRow->addWidget(timerButton);
  sendButton = chatBarButton(u"➤"_s, u"sendMessage"_s, composerPanel);
  sendButton->setFixedSize(44, 44);
  connect(sendButton, &QToolButton::clicked, this,
          [this] { kit::detach(sendCurrentComposerText(), "ChatScreen._sendCurrentComposerText"); });
  inputRow->addWidget(sendButton);
  buildVoice(inputRow);
  buildAttach(inputRow);
  column->addLayout(inputRow);
  inputBar->addWidget(composerPanel);

  refreshComposer();
  refreshInputBar();
  return inputBar;
}

// Chooses between the composer and a notice. The first matching case wins: the viewer's own block,
// then the other person's, then an ended ride. Groups skip all three and keep the composer.
void ChatScreen::refreshInputBar() {
  // The document listeners may call this before buildComposer has made the stack.
  if (!inputBar) return;
  QString notice;
  QString action;
  // Cleared first, so a case without an action does not inherit the one from an earlier notice.
  blockedActionRun = nullptr;
  if (!group) {
    // A document not yet arrived counts as not blocking.
    if (viewerDoc && viewerDoc->blockedUserIds.contains(other.uid)) {
      notice = u"You blocked this user."_s;
      action = u"Unblock"_s;
      blockedActionRun = [this] { kit::detach(setUserBlocked(false), "ChatScreen._setUserBlocked"); };
    } else if (otherDoc && otherDoc->blockedUserIds.contains(viewerUid)) {
      // No action is set for this case, so the button is hidden below.
      notice = u"Messages cannot be sent to this user."_s;
    } else if (chatDoc && chatDoc->value(u"kind"_s).asString() == u"ride"_s &&
               !chatDoc->value(u"rideOpen"_s).asBool(false)) {
      notice = u"This trip has ended, so its chat is closed."_s;
      // Uses the first word of the name to keep the button short: "Ana Maria" gives "Message Ana".
      action = u"Message "_s + firstNameWord(other.displayName);
      blockedActionRun = [this] { kit::detach(openDirectChatFromRide(), "ChatScreen._openDirectChatFromRide"); };
    }
  }
  if (notice.isEmpty()) {
    // Only the visible page changes. The composer and its text remain while a notice is shown, and
    // are there again once the reason is gone.
    inputBar->setCurrentWidget(composerPanel);
    return;
  }
  blockedText->setText(notice);
  blockedAction->setText(action);
  blockedAction->setVisible(!action.isEmpty());
  inputBar->setCurrentWidget(blockedBar);
}

// Gets the private chat with the same person, creating it if needed, and opens it in place of the
// ended ride's chat. A failure is shown and leaves this screen where it is.
kit::Task<void> ChatScreen::openDirectChatFromRide() {
  kit::Alive alive(this);
  QString chatId;
  try {
    auto opening = chatService.getOrCreateChat(other.uid);
    chatId = co_await opening;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (alive) ErrorHandler::show(this, failure);
    co_return;
  }
  if (!alive) co_return;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  // The private chat takes the ride chat's place, so going back leads to the page before it.
  const UserModel person = other;
  auto replaced = nav->pushReplacement<kit::Value>(std::make_unique<kit::PageRoute>(
      [chatId, person]() -> QWidget * { return new ChatScreen(chatId, person, false); }, u"ChatScreen"_s));
  kit::detach(std::move(replaced), u"ChatScreen._openDirectChatFromRide"_s);
}

QString ChatScreen::blockedNotice() const {
  // Tests the visible page, because the label keeps its last text after the composer has come
  // back.
  return inputBar->currentWidget() == blockedBar ? blockedText->text() : QString();
}

// Brings the input area into line with the entry's mode. It runs when the mode changes, when the
// timer changes and once at the end of buildComposer.
void ChatScreen::refreshComposer() {
  const std::optional<MessageModel> replying = entry->replyTo();
  const std::optional<MessageModel> editingNow = entry->editing();
  replyPreview->setVisible(replying.has_value());
  if (replying) replyPreview->setMessage(*replying, replying->senderId == viewerUid);
  editPreview->setVisible(editingNow.has_value());
  // Editing takes precedence over replying; with neither, the plain prompt is shown.
  entry->field()->setPlaceholderText(editingNow ? u"Edit message"_s : replying ? u"Reply"_s : u"Message"_s);
  // The timer is not offered while an existing message is being edited.
  timerButton->setVisible(!editingNow);
  timerButton->setToolTip(timerTooltip());
  timerButton->setChecked(disappear.has_value());
  // The same condition as in the canSendTextChanged handler; the two have to stay alike, or the
  // button would depend on which ran last.
  sendButton->setEnabled(entry->canSendText() && !recordingVoice());
  refreshAttach();
  if (voice) voice->refresh();
  sendButton->setText(editingNow ? u"✓"_s : u"➤"_s);
  // Enter makes a new line here, so the tooltip says which keys send.
  sendButton->setToolTip(editingNow ? u"Save edit (Ctrl+Enter)"_s : u"Send message (Ctrl+Enter)"_s);
}

QString ChatScreen::disappearingBanner() const { return disappearBanner ? disappearBanner->text() : QString(); }

QString ChatScreen::timerTooltip() const {
  return disappear ? u"Disappearing: "_s + disappearLabel(*disappear) : u"Disappearing message"_s;
}

// Sets the timer, or turns it off when no value is given. The banner is replaced rather than
// updated, so at most one is in use.
void ChatScreen::setDisappearAfter(std::optional<std::chrono::seconds> after) {
  disappear = after;
  if (disappearBanner) {
    // Its own "Turn off" may be what called: it goes once that click is done.
    disappearBanner->hide();
    disappearBanner->deleteLater();
    // Cleared at once, so disappearingBanner() does not read from a banner that is waiting to be
    // deleted.
    disappearBanner = nullptr;
  }
  if (disappear) {
    // Screenshots are blocked in private chats only.
    disappearBanner = new DisappearingBanner(*disappear, !group, [this] { setDisappearAfter(std::nullopt); }, composerPanel);
    // Placed by looking up the edit preview, not by a fixed number. With the reply preview at 0
    // and the edit preview at 1, the banner goes to 2, above the input row.
    composerColumn->insertWidget(composerColumn->indexOf(editPreview) + 1, disappearBanner);
  }
  refreshComposer();
}

kit::Task<void> ChatScreen::chooseDisappearing() {
  kit::Alive alive(this);
  auto chosen = kit::showSheet(this, [this] { return new DisappearingSheet(disappear, !group); });
  kit::Value value = co_await chosen;
  // A null value means the sheet was dismissed, and the current timer stays. That differs from a
  // chosen 0, which turns it off.
  if (!alive || value.isNull()) co_return;
  const qint64 seconds = value.asInt();
  // 3600 sets a timer of one hour; 0 or a negative number clears it.
  setDisappearAfter(seconds > 0 ? std::optional<std::chrono::seconds>(seconds) : std::nullopt);
}

void ChatScreen::restoreComposerFocus() { entry->restoreComposerFocus(); }

QPlainTextEdit *ChatScreen::composerField() const { return entry->field(); }
std::optional<MessageModel> ChatScreen::replyTo() const { return entry->replyTo(); }
std::optional<MessageModel> ChatScreen::editing() const { return entry->editing(); }
bool ChatScreen::canSendText() const { return entry->canSendText(); }

// Focus is requested after the mode has been set, so the user can type the reply straight away.
void ChatScreen::startReply(const MessageModel &message) {
  entry->startReply(message);
  restoreComposerFocus();
}

void ChatScreen::startEdit(const MessageModel &message) {
  entry->startEdit(message);
  restoreComposerFocus();
}

void ChatScreen::cancelEdit() { entry->cancelEdit(); }

void ChatScreen::cancelComposerMode() { entry->cancelComposerMode(); }

kit::Task<void> ChatScreen::sendCurrentComposerText() {
  auto send = entry->sendCurrentComposerText();
  co_await send;
}
