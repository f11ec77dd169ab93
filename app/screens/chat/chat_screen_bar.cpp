// The conversation's top bar and its composer bar.

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/chat/chat_app_bar_title.h"
#include "app/screens/chat/chat_disappearing.h"
#include "app/screens/chat/chat_message_list.h"
#include "app/screens/chat/chat_screen.h"
#include "app/screens/contact_profile_screen.h"
#include "app/services/error_handler.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Builds the bars above and below the message list and keeps them in step with the chat's state.
// The live documents of the chat, the viewer and the other party are stored in fields, and
// refreshChatMenu and refreshInputBar then redraw from those fields, so the documents may arrive
// in any order. The composer works the same way: a reply, an edit or a timer sets its field first
// and refreshComposer shows it. buildTopBar has to run before onChatDocument, which touches the
// widgets it creates. Sending, blocking and leaving are coroutines started detached from the
// button handlers.
QToolButton *chatBarButton(const QString &text, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(name);
  b->setToolTip(text);
  b->setAutoRaise(true);
  return b;
}

QString firstNameWord(const QString &name) { return name.trimmed().split(u' ', Qt::SkipEmptyParts).value(0); }
}  // namespace

// ---------------------------------------------------------------------------------------------------
// The top bar

void ChatScreen::buildTopBar(QVBoxLayout *layout) {
  auto *bar = new QWidget(this);
  bar->setObjectName(u"chatTopBar"_s);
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
  chatMenuButton = chatBarButton(u"⋮"_s, u"chatOptions"_s, bar);
  // InstantPopup opens the menu on press, so the button needs no click handler; refreshChatMenu
  // fills the menu created here.
  chatMenuButton->setPopupMode(QToolButton::InstantPopup);
  chatMenuButton->setMenu(new QMenu(chatMenuButton));
  row->addWidget(chatMenuButton);
  layout->addWidget(bar);

  // The announcement strip exists for groups alone, and the two user documents are watched for
  // one-to-one chats alone. Code outside a group branch must therefore not touch the announcement
  // widgets, which stay null there.
  if (group) {
    announcement = new QWidget(this);
    announcement->setObjectName(u"pinnedAnnouncement"_s);
    auto *a = new QHBoxLayout(announcement);
    a->setContentsMargins(12, 8, 8, 8);
    auto *label = new QLabel(u"📣 Announcement"_s, announcement);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    a->addWidget(label);
    announcementText = new QLabel(announcement);
    announcementText->setObjectName(u"announcementText"_s);
    announcementText->setWordWrap(true);
    announcementText->setTextFormat(Qt::PlainText);
    a->addWidget(announcementText, 1);
    announcementClear = chatBarButton(u"✕"_s, u"clearAnnouncement"_s, announcement);
    announcementClear->setToolTip(u"Clear announcement"_s);
    connect(announcementClear, &QToolButton::clicked, this,
            [this] { kit::detach(clearAnnouncement(), "ChatScreen._clearAnnouncement"); });
    a->addWidget(announcementClear);
    // Starts hidden; onChatDocument shows it once the chat document carries a text that is not
    // blank.
    announcement->hide();
    layout->addWidget(announcement);
  } else {
    // The viewer's block list decides both the Block/Unblock entry and the bar at the bottom, so
    // both are refreshed. The other party's list below affects the bottom bar alone. An error is
    // swallowed and leaves the last document in place.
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
          otherDoc = u;
          refreshInputBar();
        },
        [](std::exception_ptr) {}, nullptr);
  }
  refreshChatMenu();
}

// Rebuilds the menu from scratch on each change. clear() also deletes the actions the menu owns,
// so repeated calls neither pile up entries nor leave old handlers behind.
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
  // Until the viewer's document arrives this is false, so the menu offers Block first and switches
  // to Unblock when the listener calls back.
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

// Takes over a new state of the chat document. A missing document is read as an empty map, which
// in a group means no admins, no business and no announcement, rather than keeping the previous
// values.
void ChatScreen::onChatDocument(const std::optional<kit::Map> &doc) {
  chatDoc = doc;
  const kit::Map data = doc.value_or(kit::Map{});
  if (group) {
    QStringList admins;
    for (const kit::Value &v : data.value(u"admins"_s).asList()) admins << v.asString();
    // An empty viewer id never counts as admin, even if the list held an empty entry. This has to
    // be set before the clear button's visibility is read from it further down.
    viewerIsGroupAdmin().setValue(!viewerUid.isEmpty() && admins.contains(viewerUid));
    // The business id counts only when the kind is "business": a group of another kind that
    // carries a businessId still ends up with an empty one and keeps its Leave menu.
    const QString businessId = data.value(u"kind"_s).asString() == u"business"_s ? data.value(u"businessId"_s).asString() : QString();
    const QString customerId = data.value(u"customerId"_s).asString();
    if (businessId != chatBusinessId || customerId != chatCustomerId) {
      chatBusinessId = businessId;
      chatCustomerId = customerId;
      refreshChatMenu();
      // The rows were laid out under the old business and customer ids, so the stored list is run
      // through onMessages again. Before the first list has arrived there is nothing to redo.
      // Comparing the ids first spares this work when some other field of the document changed.
      if (haveMessages) onMessages(latestStored);
    }
    const QString pinned = data.value(u"pinnedAnnouncementText"_s).asString().trimmed();
    // Trimming serves the blank check alone: a text of spaces hides the strip, while a real one is
    // shown with its own spacing.
    announcement->setVisible(!pinned.isEmpty());
    announcementText->setText(data.value(u"pinnedAnnouncementText"_s).asString());
    announcementClear->setVisible(viewerIsGroupAdmin().value());
  }
  refreshInputBar();
}

void ChatScreen::openTitle() {
  auto *nav = kit::Navigator::of(this);
  if (!nav || group) return;
  // Copied by value into the lambda below, because the route may build its page after this
  // function has returned.
  UserModel shown = titleBlock->shownUser();
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([shown] { return new ContactProfileScreen(shown); },
                                                         u"ContactProfileScreen"_s)),
              "ChatScreen.openProfile");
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
  // The handler looks up blockedActionRun at click time, so one connection serves whichever notice
  // refreshInputBar last chose.
  connect(blockedAction, &QPushButton::clicked, this, [this] {
    if (blockedActionRun) blockedActionRun();
  });
  b->addWidget(blockedAction);
  inputBar->addWidget(blockedBar);

  composerPanel = new QWidget(inputBar);
  composerPanel->setObjectName(u"composer"_s);
  auto *column = new QVBoxLayout(composerPanel);
  column->setContentsMargins(8, 6, 8, 8);
  column->setSpacing(4);

  replyPreview = new QWidget(composerPanel);
  replyPreview->setObjectName(u"replyPreview"_s);
  auto *rp = new QHBoxLayout(replyPreview);
  rp->setContentsMargins(8, 4, 4, 4);
  auto *rpText = new QVBoxLayout;
  replyPreviewTitle = new QLabel(replyPreview);
  replyPreviewText = new QLabel(replyPreview);
  replyPreviewText->setTextFormat(Qt::PlainText);
  rpText->addWidget(replyPreviewTitle);
  rpText->addWidget(replyPreviewText);
  rp->addLayout(rpText, 1);
  auto *rpClose = chatBarButton(u"✕"_s, u"cancelReply"_s, replyPreview);
  rpClose->setToolTip(u"Cancel reply"_s);
  // Drops the reply target but leaves the typed text, unlike cancelling an edit, which empties the
  // field.
  connect(rpClose, &QToolButton::clicked, this, [this] {
    replyTarget.reset();
    refreshComposer();
  });
  rp->addWidget(rpClose);
  column->addWidget(replyPreview);

  editPreview = new QWidget(composerPanel);
  editPreview->setObjectName(u"editPreview"_s);
  auto *ep = new QHBoxLayout(editPreview);
  ep->setContentsMargins(8, 4, 4, 4);
  ep->addWidget(new QLabel(u"Editing message"_s, editPreview), 1);
  auto *epClose = chatBarButton(u"✕"_s, u"cancelEdit"_s, editPreview);
  epClose->setToolTip(u"Cancel edit"_s);
  connect(epClose, &QToolButton::clicked, this, &ChatScreen::cancelEdit);
  ep->addWidget(epClose);
  column->addWidget(editPreview);

  disappearBanner = new QWidget(composerPanel);
  disappearBanner->setObjectName(u"disappearingBanner"_s);
  auto *db = new QHBoxLayout(disappearBanner);
  db->setContentsMargins(8, 4, 4, 4);
  db->addWidget(new QLabel(u"⏱"_s, disappearBanner));
  disappearBannerText = new QLabel(disappearBanner);
  disappearBannerText->setWordWrap(true);
  db->addWidget(disappearBannerText, 1);
  auto *turnOff = chatBarButton(u"Turn off"_s, u"turnOffDisappearing"_s, disappearBanner);
  connect(turnOff, &QToolButton::clicked, this, [this] { setDisappearAfter(std::nullopt); });
  db->addWidget(turnOff);
  column->addWidget(disappearBanner);

  auto *inputRow = new QHBoxLayout;
  inputRow->setSpacing(8);
  composer = new QPlainTextEdit(composerPanel);
  composer->setObjectName(u"chatComposer"_s);
  // Tab moves on to the next control instead of typing a tab character, which keeps the bar usable
  // from the keyboard.
  composer->setTabChangesFocus(true);
  // Grows up to about six lines, then scrolls. With a line spacing of 20 pixels the field is
  // between 20 + 16 = 36 and 20 * 6 + 16 = 136 pixels high.
  composer->setMaximumHeight(composer->fontMetrics().lineSpacing() * 6 + 16);
  composer->setMinimumHeight(composer->fontMetrics().lineSpacing() + 16);
  composer->installEventFilter(this);
  connect(composer, &QPlainTextEdit::textChanged, this, [this] {
    // Text set by startEdit and cancelEdit is not typing, so it must not reach the typing notice.
    // Those methods call updateCanSendText themselves.
    if (settingText) return;
    const QString text = composer->toPlainText();
    updateCanSendText(text);
    handleTypingChanged(text);
  });
  inputRow->addWidget(composer, 1);
  timerButton = chatBarButton(u"⏱"_s, u"disappearingTimer"_s, composerPanel);
  connect(timerButton, &QToolButton::clicked, this, [this] { kit::detach(chooseDisappearing(), "ChatScreen._chooseDisappearing"); });
  inputRow->addWidget(timerButton);
  sendButton = chatBarButton(u"➤"_s, u"sendMessage"_s, composerPanel);
  sendButton->setFixedSize(44, 44);
  connect(sendButton, &QToolButton::clicked, this,
          [this] { kit::detach(sendCurrentComposerText(), "ChatScreen._sendCurrentComposerText"); });
  inputRow->addWidget(sendButton);
  column->addLayout(inputRow);
  inputBar->addWidget(composerPanel);

  // Both refreshes need the widgets above to exist, so they come last. They also pick up documents
  // that arrived before the composer was built.
  refreshComposer();
  refreshInputBar();
  return inputBar;
}

// Sees the composer's keys before the field does; returning true keeps the key from it. Enter with
// Ctrl or Meta sends, while plain Enter passes through and starts a new line. Escape is taken only
// while a reply or an edit is open.
bool ChatScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == composer && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      kit::detach(sendCurrentComposerText(), "ChatScreen._sendCurrentComposerText");
      return true;
    }
    if (key->key() == Qt::Key_Escape && (editTarget || replyTarget)) {
      cancelComposerMode();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Chooses between the composer and a notice. The first match wins: the viewer's own block, then
// the other party's, then a closed ride. If both people blocked each other, the viewer sees their
// own block with its Unblock button. Groups keep the composer.
void ChatScreen::refreshInputBar() {
  // The user listeners are started in buildTopBar and can call this before buildComposer has made
  // the bar.
  if (!inputBar) return;
  QString notice;
  QString action;
  // Cleared first, so a notice without a button cannot keep the action of an earlier one.
  blockedActionRun = nullptr;
  if (!group) {
    // A document not yet arrived counts as not blocking.
    if (viewerDoc && viewerDoc->blockedUserIds.contains(other.uid)) {
      notice = u"You blocked this user."_s;
      action = u"Unblock"_s;
      blockedActionRun = [this] { kit::detach(setUserBlocked(false), "ChatScreen._setUserBlocked"); };
    } else if (otherDoc && otherDoc->blockedUserIds.contains(viewerUid)) {
      notice = u"Messages cannot be sent to this user."_s;
    } else if (chatDoc && chatDoc->value(u"kind"_s).asString() == u"ride"_s &&
               !chatDoc->value(u"rideOpen"_s).asBool(false)) {
      notice = u"This trip has ended, so its chat is closed."_s;
      Q_UNUSED(firstNameWord)
    }
  }
  if (notice.isEmpty()) {
    inputBar->setCurrentWidget(composerPanel);
    return;
  }
  blockedText->setText(notice);
  blockedAction->setText(action);
  blockedAction->setVisible(!action.isEmpty());
  inputBar->setCurrentWidget(blockedBar);
}

QString ChatScreen::blockedNotice() const {
  return inputBar->currentWidget() == blockedBar ? blockedText->text() : QString();
}

// Brings the whole composer in line with replyTarget, editTarget, disappear and canSend. Whoever
// changes one of these fields has to call it afterwards, since nothing watches them.
void ChatScreen::refreshComposer() {
  replyPreview->setVisible(replyTarget.has_value());
  if (replyTarget) {
    replyPreviewTitle->setText(replyTarget->senderId == viewerUid ? u"Replying to yourself"_s : u"Replying"_s);
    // simplified() folds line breaks and runs of spaces into single spaces, so a message of
    // several lines fits the one-line preview before it is cut at 360 pixels.
    QString preview = replyTarget->text.simplified();
    replyPreviewText->setText(replyPreviewText->fontMetrics().elidedText(preview, Qt::ElideRight, 360));
  }
  editPreview->setVisible(editTarget.has_value());
  disappearBanner->setVisible(disappear.has_value());
  if (disappear) disappearBannerText->setText(disappearingBanner());
  composer->setPlaceholderText(editTarget ? u"Edit message"_s : replyTarget ? u"Reply"_s : u"Message"_s);
  timerButton->setVisible(!editTarget);
  timerButton->setToolTip(timerTooltip());
  timerButton->setChecked(disappear.has_value());
  sendButton->setEnabled(canSend);
  sendButton->setText(editTarget ? u"✓"_s : u"➤"_s);
  sendButton->setToolTip(editTarget ? u"Save edit"_s : u"Send message"_s);
}

QString ChatScreen::disappearingBanner() const {
  if (!disappear) return {};
  const QString label = DisappearingSheet::label(*disappear);
  return group ? u"Messages you send now disappear after "_s + label
               : u"Disappearing after "_s + label + u" · screenshots blocked"_s;
}

QString ChatScreen::timerTooltip() const {
  return disappear ? u"Disappearing: "_s + DisappearingSheet::label(*disappear) : u"Disappearing message"_s;
}

void ChatScreen::setDisappearAfter(std::optional<std::chrono::seconds> after) {
  disappear = after;
  refreshComposer();
}

// Offers the timer choices in a sheet and applies the result. A null value means no choice was
// made and leaves the timer alone; zero or less turns it off; 3600 sets one hour.
kit::Task<void> ChatScreen::chooseDisappearing() {
  kit::Alive alive(this);
  auto chosen = kit::showSheet(this, [this] { return new DisappearingSheet(disappear, !group); });
  kit::Value value = co_await chosen;
  // The screen can be destroyed while the sheet is open, so alive is checked before any member is
  // touched.
  if (!alive || value.isNull()) co_return;
  const qint64 seconds = value.asInt();
  setDisappearAfter(seconds > 0 ? std::optional<std::chrono::seconds>(seconds) : std::nullopt);
}

void ChatScreen::updateCanSendText(const QString &text) {
  canSend = !text.trimmed().isEmpty();
  sendButton->setEnabled(canSend);
}

void ChatScreen::handleTypingChanged(const QString &text) {
  const bool typing = !text.trimmed().isEmpty();
  setTyping(typing);
  // Each change restarts the two-second countdown, so it runs out only after a pause in typing.
  // Blank text stops it without a new start.
  typingTimer->stop();
  if (typing) typingTimer->start(2s);
}

void ChatScreen::setTyping(bool typing) {
  // Only changes of state go out: typing five letters in a row calls the service once with true,
  // not five times.
  if (typing == typingSent) return;
  typingSent = typing;
  kit::detach(chatService.setTyping(chat, typing), "ChatScreen._setTyping");
}

// Queued rather than immediate, so focus moves after the current event has been handled. By then
// the field may be gone or hidden behind the blocked notice, hence both checks.
void ChatScreen::restoreComposerFocus() {
  QPointer<QPlainTextEdit> field(composer);
  QMetaObject::invokeMethod(
      this,
      [field] {
        if (field && field->isVisible()) field->setFocus();
      },
      Qt::QueuedConnection);
}

void ChatScreen::startReply(const MessageModel &message) {
  // Reply and edit exclude each other, so starting one ends the other.
  editTarget.reset();
  replyTarget = message;
  refreshComposer();
  restoreComposerFocus();
}

void ChatScreen::startEdit(const MessageModel &message) {
  replyTarget.reset();
  editTarget = message;
  settingText = true;
  composer->setPlainText(message.text);
  settingText = false;
  // setPlainText leaves the cursor at the start; moving it to the end lets the viewer carry on
  // where the message stops.
  QTextCursor cursor = composer->textCursor();
  cursor.movePosition(QTextCursor::End);
  composer->setTextCursor(cursor);
  updateCanSendText(message.text);
  refreshComposer();
  restoreComposerFocus();
}

void ChatScreen::cancelEdit() {
  editTarget.reset();
  settingText = true;
  composer->clear();
  settingText = false;
  updateCanSendText({});
  refreshComposer();
}

// Ends one mode per call, the edit before the reply.
void ChatScreen::cancelComposerMode() {
  if (editTarget) cancelEdit();
  else if (replyTarget) {
    replyTarget.reset();
    refreshComposer();
  }
}

kit::Task<void> ChatScreen::sendCurrentComposerText() {
  const QString text = composer->toPlainText();
  if (text.trimmed().isEmpty()) co_return;
  // Length is counted in graphemes, what a reader sees as one character, so an emoji made of
  // several code units counts once. "abc" has boundaries at 1, 2 and 3 and gives 3. Exactly 20000
  // passes; 20001 is refused and the text stays in the field.
  int graphemes = 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  while (finder.toNextBoundary() >= 0) ++graphemes;
  if (graphemes > 20000) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"Message too long"_s)),
                       {.message = u"This message is too long to send. Try splitting it into two."_s});
    co_return;
  }
  auto send = sendText(text);
  co_await send;
}
