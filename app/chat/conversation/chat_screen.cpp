/*
 * Runs one open conversation: merges pushed messages into the live query's list, drops expired
 * ones, works out what each row shows and acts on taps, scrolling and jumps. Each pass goes
 * through onMessages, which starts from the stored list and runs again when pushed messages are
 * read or a timer reports expiry. Scrolling and row changes queue a single visibility check, whose
 * finds are sent as read marks in batches. A jump waits for its row while older pages load, until
 * the row appears or the limit is reached.
 */
#include "app/chat/conversation/chat_screen.h"

#include "app/chat/media/stored_media.h"
#include "app/chat/groups/group_invite_link.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/conversation/chat_app_bar_title.h"
#include "app/chat/conversation/chat_banners.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "app/chat/bubbles/message_text.h"
#include "app/chat/media/pending_media_tile.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/rides/location_share_service.h"
#include "app/common/app_loading_states.h"
#include "app/chat/conversation/chat_wallpaper.h"
#include "app/common/talvik_icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// A static inside a function is built on first use, so callers do not depend on the order in which
// static objects of other files start.
std::optional<QString> &openChatMarker() {
  static std::optional<QString> marker;
  return marker;
}
// A jump stops asking for older pages once `limit` has reached this, so one far-off message cannot
// pull in the whole history.
constexpr int furthestMessageLimit = 600;
constexpr int maxJumpScrollSteps = 80;
}  // namespace

ChatScreen::ChatScreen(QString chatId, UserModel otherUser, bool isGroup, bool openedFromCall,
                       std::optional<QString> jumpToMessageId, QWidget *parent)
    : QWidget(parent),
      chat(std::move(chatId)),
      other(std::move(otherUser)),
      group(isGroup),
      fromCall(openedFromCall),
      jumpTo(std::move(jumpToMessageId)),
      viewerUid(AppCloud::currentUid()) {
  setObjectName(u"ChatScreen"_s);
  // One flag serves all chat screens, so a value left by an earlier group is cleared before
  // anything here can read it.
  viewerIsGroupAdmin().setValue(false);

  readReceiptTimer = new kit::Timer(this);
  connect(readReceiptTimer, &kit::Timer::timeout, this, &ChatScreen::flushReadReceipts);
  litTimer = new kit::Timer(this);
  connect(litTimer, &kit::Timer::timeout, this, [this] {
    lit.clear();
    delegate->light({}, list->viewport());
  });
  guardTimer = new kit::Timer(this);
  connect(guardTimer, &kit::Timer::timeout, this, [this] {
    // Expired messages leave the list; the guard follows what is left.
    if (haveMessages) onMessages(latestStored);
  });

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildTopBar(layout);
  buildSelectionBar(layout);

  listArea = new QStackedWidget(this);
  listArea->setObjectName(u"chatListArea"_s);
  loadingState = new AppLoadingState(u"Loading messages..."_s, listArea);
  emptyState = new AppEmptyState({TalvikIcons::icon(u"chat"_s, palette().color(QPalette::Mid)), u"No messages yet"_s,
                                  u"Send the first message to start the conversation."_s},
                                 listArea);
  // The rows are painted over the wallpaper: the list's viewport draws no background of its own.
  listPage = new ChatWallpaper(listArea);
  auto *overWallpaper = new QVBoxLayout(listPage);
  overWallpaper->setContentsMargins(0, 0, 0, 0);
  list = new ChatMessageListView(listPage);
  overWallpaper->addWidget(list);
  model = new ChatMessageListModel(list);
  delegate = new ChatMessageDelegate(list);
  delegate->setViewerUid(viewerUid);
  // The rows are not widgets, so a repaint asked for by the bubble painter has to update the
  // viewport they are drawn on.
  connect(delegate->bubble(), &MessageBubble::repaintNeeded, list->viewport(), qOverload<>(&QWidget::update));
  connectBubbleCards();
  // The delegate goes in before the model, so that no row is measured by the default one first.
  list->setItemDelegate(delegate);
  list->setModel(model);
  buildMediaRows();
  listArea->addWidget(loadingState);
  listArea->addWidget(emptyState);
  listArea->addWidget(listPage);
  layout->addWidget(listArea, 1);
  // Unsent pictures and videos sit at the newest end, above the composer, also while the list is empty.
  pendingStrip = new PendingMediaStrip(chat, this);
  layout->addWidget(pendingStrip);
  connect(list, &ChatMessageListView::scrolled, this, &ChatScreen::onMessagesScroll);
  connect(list, &ChatMessageListView::rowContextRequested, this, [this](int row, const QPoint &) {
    if (const MessageModel *m = model->messageAt(row)) {
      if (selecting()) toggleSelect(*m);
      else openActions(*m);
    }
  });
  connect(list, &ChatMessageListView::rowActivated, this, &ChatScreen::onRowTapped);
  connect(model, &ChatMessageListModel::applied, this, [this] {
    // The view takes in the new rows after this signal, so the check waits for the event loop. The
    // flag, shared with onMessagesScroll, lets a burst of changes and scrolls cost one check.
    if (!checkScheduled) {
      checkScheduled = true;
      QMetaObject::invokeMethod(this, &ChatScreen::checkVisibleRows, Qt::QueuedConnection);
    }
  });

  layout->addWidget(buildComposer());

  openChatMarker() = chat;
  kit::detach(chatService.clearUnread(chat), "ChatScreen.clearUnread");
  // Set before listenToMessages, so that the first delivery already finds the target and plans the
  // jump.
  jumpTarget = jumpTo;
  chatSubscription = chatService.watchChat(chat).listen(
      this, [this](const cloud::DocumentSnapshot &doc) { onChatDocument(doc.exists() ? std::optional<kit::Map>(doc.data()) : std::nullopt); }, [](std::exception_ptr) {}, nullptr);
  kit::detach(loadPushed(), "ChatScreen.loadPushed");
  listenToMessages();
  kit::detach(loadTransferFee(), "ChatScreen._loadTransferFee");
  restoreComposerFocus();
  // Live shares of an earlier run carry on once any conversation opens.
  kit::detach(LocationShareService::instance().resume(), "ChatScreen.resumeLocationShares");
}

ChatScreen::~ChatScreen() {
  // The entry writes "not typing" through the chat service as it goes: before the service does.
  delete entry;
  entry = nullptr;
  chatSubscription.cancel();
  // The flag outlives this screen, so a group's admin must not stay marked for the next chat.
  viewerIsGroupAdmin().setValue(false);
  guardTimer->stop();
  // The block would otherwise stay on after the conversation closes. guardOn tells whether this
  // screen has set it.
  if (guardOn) setScreenshotsBlocked(false);
  // Another conversation may have opened meanwhile and put its own id in the marker; only this
  // screen's id is taken out.
  if (openChatMarker() == chat) openChatMarker().reset();
  readReceiptTimer->stop();
  litTimer->stop();
  messagesSubscription.cancel();
}

std::optional<QString> ChatScreen::openChatId() { return openChatMarker(); }

kit::ValueNotifier<bool> &ChatScreen::viewerIsGroupAdmin() {
  static kit::ValueNotifier<bool> flag(false);
  return flag;
}

QString ChatScreen::title() const { return titleBlock->title(); }
QString ChatScreen::subtitle() const { return titleBlock->subtitle(); }

QString ChatScreen::listState() const {
  QWidget *current = listArea->currentWidget();
  if (current == listPage) return u"list"_s;
  if (current == emptyState) return u"empty"_s;
  if (current == loadingState) return u"loading"_s;
  return u"error"_s;
}

// ---------------------------------------------------------------------------------------------------
// The live list

void ChatScreen::showListState(const QString &state) {
  QWidget *wanted = state == u"list"_s ? listPage
                    : state == u"empty"_s ? emptyState
                    : state == u"loading"_s ? loadingState
                                            : errorState;
  // Any word other than the three known ones means the error page, which does not exist before the
  // first error; in that case the current page stays.
  if (wanted && listArea->currentWidget() != wanted) listArea->setCurrentWidget(wanted);
}

void ChatScreen::onMessagesError(std::exception_ptr error) {
  // Holds back paging, expiry runs and jumps, which would otherwise work from the list before the
  // error. The next delivery sets it again.
  haveMessages = false;
  if (errorState) {
    // Each error gets a page of its own, as the page is built from the error. The old one leaves
    // the stack at once and is deleted from the event loop.
    listArea->removeWidget(errorState);
    errorState->deleteLater();
  }
  // The retry only shows the list again: the query stays open and delivers when it can.
  errorState = AppErrorState::fromError(error, {.title = u"Could not load messages"_s, .onRetry = [this] {
                                                  // The state is read when the button is pressed, not
                                                  // when the page is built: without a delivery since
                                                  // the error, the loading page shows and waits for
                                                  // one.
                                                  showListState(haveMessages ? (shown.isEmpty() ? u"empty"_s : u"list"_s)
                                                                             : u"loading"_s);
                                                }},
                                        listArea);
  listArea->addWidget(errorState);
  showListState(u"error"_s);
  syncScreenshotGuard({});
}

// The stored list is kept as it came and only `shown` is filtered and merged, so a later run from
// the timer or loadPushed starts from full data and does not build on an earlier result.
void ChatScreen::onMessages(const QList<MessageModel> &stored) {
  latestStored = stored;
  haveMessages = true;
  syncPagingState();
  // Shared with the stored list, not copied, unless something goes.
  shown = withPushed(stored);
  shown.removeIf([](const MessageModel &m) { return m.isExpired(); });
  syncPendingMedia(stored);
  syncScreenshotGuard(shown);
  StorageChatAudio::rememberVoiceNoteOrder(shown);

  if (shown.isEmpty()) {
    model->setMessages({}, false, [](int) { return MessageRowFacts{}; });
    showListState(u"empty"_s);
  } else {
    const bool more = hasMore;
    const QString bizId = chatBusinessId;
    const QString customer = chatCustomerId;
    // The lambda is called within setMessages and reads `shown` by reference, so `shown` must not
    // change until that call returns.
    model->setMessages(shown, more, [this, more, bizId, customer](int i) {
      const QList<MessageModel> &list = shown;  // read only: no copy of a shared list
      const MessageModel &m = list[i];
      // The list is newest first, so the newer neighbour is at i - 1 and the older at i + 1. With
      // three messages in one run, index 2 is its first and index 0 its last.
      const MessageModel *newer = i > 0 ? &list[i - 1] : nullptr;
      const MessageModel *older = i + 1 < list.size() ? &list[i + 1] : nullptr;
      MessageRowFacts f;
      f.isMe = m.senderId == viewerUid;
      f.selected = selecting() && selectedIds().contains(m.id);
      f.isGroup = group;
      // Filled in only for another member's message that carries no name. A sender not in
      // memberNames leaves it empty.
      if (group && !f.isMe && m.senderDisplayName.trimmed().isEmpty()) f.senderName = memberNames.value(m.senderId);
      f.isFirstInRun = !older || !messagesShareRun(*older, m);
      f.isLastInRun = !newer || !messagesShareRun(m, *newer);
      f.viewerIsBusinessSide = m.isBusinessSender() && !bizId.isEmpty() && m.senderBusinessId == bizId &&
                               viewerUid != customer;
      // The oldest shown message has no older neighbour to compare with. While more pages exist
      // its day may have begun earlier, so it gets no header; at the true start of the chat it
      // gets one.
      if (older) f.dayDivider = !messagesShareDay(*older, m);
      else f.dayDivider = !more;
      return f;
    });
    showListState(u"list"_s);
  }
  // Runs after the rows are set, and on each delivery while a target is left. That is how a jump
  // goes on after it has asked for an older page.
  if (jumpTarget) planJump(int(stored.size()));
}

// Splits the pushed messages by whether the query has delivered them. With a and b pushed and a
// now stored, a is forgotten both on disk and here, and only b is merged in; without the split a
// would be kept for good.
QList<MessageModel> ChatScreen::withPushed(const QList<MessageModel> &stored) {
  if (pushed.empty()) return stored;
  QSet<QString> ids;
  for (const MessageModel &m : stored) ids.insert(m.id);
  QStringList arrived;
  std::vector<PushedMessage> waiting;
  for (const PushedMessage &p : pushed) {
    if (ids.contains(p.messageId)) arrived << p.messageId;
    else waiting.push_back(p);
  }
  if (!arrived.isEmpty()) {
    kit::detach(PushedMessages::forget(arrived), "ChatScreen._withPushed");
    pushed = std::move(waiting);
  }
  return PushedMessages::mergeInto(stored, pushed);
}

kit::Task<void> ChatScreen::loadPushed() {
  // Made before the wait and tested after it: the screen may close while the read runs, and then
  // no member may be touched.
  kit::Alive alive(this);
  auto read = PushedMessages::forChat(chat);
  auto entries = co_await read;
  if (!alive || entries.empty()) co_return;
  pushed.assign(entries.begin(), entries.end());
  // If the query delivered first, the list is built again with the pushed messages in it.
  // Otherwise the first delivery merges them.
  if (haveMessages) onMessages(latestStored);
}

void ChatScreen::onMessagesScroll() {
  // The next page is asked for 600 pixels before the oldest end, and one at a time. A list that
  // cannot scroll also has a distance of 0, so the test of the maximum keeps it from loading at
  // once.
  if (hasMore && !loadingMore && haveMessages && list->distanceFromOldest() <= 600 &&
      list->verticalScrollBar()->maximum() > 0)
    loadMoreMessages();
  if (!checkScheduled) {
    checkScheduled = true;
    QMetaObject::invokeMethod(this, &ChatScreen::checkVisibleRows, Qt::QueuedConnection);
  }
}

void ChatScreen::onRowTapped(int row, const QPoint &posInRow) {
  const MessageModel *m = model->messageAt(row);
  if (!m) return;
  const QModelIndex index = model->index(row, 0);
  const QRect rect = list->visualRect(index);
  // The row-relative point goes back to viewport coordinates, which the pill rectangle and the hit
  // test both use. The order of the checks matters: the day pill first, as it lies outside the
  // message, then selection, then cards, then the plain parts.
  const QPoint at = rect.topLeft() + posInRow;
  const QRect pill = delegate->dayPillRect(index, rect);
  if (pill.contains(at)) {
    ChatDayDivider::showTimeTip(list, list->viewport()->mapToGlobal(at), m->timestamp);
    return;
  }
  const MessageBubbleHit hit = delegate->hitTest(index, rect, at);
  // While selecting, a tap anywhere on a message chooses it.
  if (selecting()) {
    if (hit.kind != MessageBubbleHit::Kind::none) toggleSelect(*m);
    return;
  }
  if (onCardTapped(*m, hit)) return;
  switch (hit.kind) {
    case MessageBubbleHit::Kind::none:
      return;
    case MessageBubbleHit::Kind::payButton:
      kit::detach(confirmThenPay(*m), "_PayRequestButtonState._confirmThenPay");
      return;
    case MessageBubbleHit::Kind::pollOption:
      // For a poll option, the hit's url field is what gets passed on as the vote.
      kit::detach(votePoll(*m, hit.url), "_PollBubble.vote");
      return;
    case MessageBubbleHit::Kind::bubble:
      openActions(*m);
      return;
    case MessageBubbleHit::Kind::link:
      openMessageUrl(hit.url, [this](const QString &code) { kit::detach(openGroupInvite(this, code), "ChatScreen.openGroupInvite"); });
      return;
    case MessageBubbleHit::Kind::number:
      showMessageNumberActions(this, hit.number);
      return;
    case MessageBubbleHit::Kind::readMore:
      delegate->toggleExpanded(m->id);
      model->refreshRow(row);
      return;
    case MessageBubbleHit::Kind::time:
      ChatDayDivider::showTimeTip(list, list->viewport()->mapToGlobal(at), hit.time);
      return;
    case MessageBubbleHit::Kind::mediaOpen:
    case MessageBubbleHit::Kind::mediaRetry:
    case MessageBubbleHit::Kind::mediaDownload:
    case MessageBubbleHit::Kind::videoPlay:
      onMediaHit(*m, hit);
      return;
    default:  // the cards' own, above
      return;
  }
}

// ---------------------------------------------------------------------------------------------------
// Read marks

void ChatScreen::checkVisibleRows() {
  // Cleared before the work, so that a change during the check can queue another.
  checkScheduled = false;
  // Rows may keep their layout behind another page or in a hidden list, where nobody has read
  // them.
  if (!list->isVisible() || listArea->currentWidget() != listPage) return;
  for (int row : list->mostlyVisibleRows())
    if (const MessageModel *m = model->messageAt(row)) onMessageVisible(*m);
}

// seenMessageIds keeps its ids after they are sent, so scrolling past a message again sends
// nothing; pendingReadIds holds those still to go. Own messages and ones already read need no
// mark.
void ChatScreen::onMessageVisible(const MessageModel &message) {
  if (message.senderId == viewerUid || message.status == MessageStatus::read) return;
  if (seenMessageIds.contains(message.id)) return;
  seenMessageIds.insert(message.id);
  pendingReadIds.insert(message.id);
  // A running timer is not restarted, so steady scrolling cannot put the marks off: ids seen
  // within 400 ms of the first go out together.
  if (!readReceiptTimer->isActive()) readReceiptTimer->start(400ms);
}

void ChatScreen::flushReadReceipts() {
  // Stopped so that the next visible message starts a new 400 ms window, as onMessageVisible
  // starts only an idle timer.
  readReceiptTimer->stop();
  if (pendingReadIds.isEmpty()) return;
  QStringList ids(pendingReadIds.begin(), pendingReadIds.end());
  // A set has no fixed order; sorting makes the same messages give the same request.
  ids.sort();
  pendingReadIds.clear();
  kit::detach(chatService.markMessagesRead(chat, ids), "ChatScreen._flushReadReceipts");
  kit::detach(chatService.clearUnread(chat), "ChatScreen._flushReadReceipts");
}

// ---------------------------------------------------------------------------------------------------
// Jumping to a message

void ChatScreen::jumpToMessage(const QString &messageId) {
  jumpAttempts = 0;
  // Replaces a jump still under way. A step already queued for the old target notices the change
  // and plans for this one.
  jumpTarget = messageId;
  if (haveMessages) planJump(int(latestStored.size()));
}

void ChatScreen::planJump(int storedCount) {
  if (!jumpTarget || jumpScheduled) return;
  jumpScheduled = true;
  const QString target = *jumpTarget;
  // After the list has taken the new rows in.
  QMetaObject::invokeMethod(
      this,
      [this, target, storedCount] {
        jumpScheduled = false;
        // The target may have changed or been dropped while this call was queued. A new one is
        // planned afresh, and without one the jump ends here.
        if (jumpTarget != target) {
          if (jumpTarget && haveMessages) planJump(int(latestStored.size()));
          return;
        }
        if (model->rowOfMessage(target) >= 0) {
          stepToJumpTarget();
          return;
        }
        if (!hasMore || limit >= furthestMessageLimit) {
          jumpTarget.reset();
          ErrorHandler::success(this, u"That message is further back than the list can reach."_s);
          return;
        }
        // jumpTarget stays set, so the delivery that brings the older page plans the jump again.
        // Pages load one after another until the row is there or the test above ends the search.
        loadMoreMessages();
      },
      Qt::QueuedConnection);
}

void ChatScreen::stepToJumpTarget() {
  if (!jumpTarget) return;
  const int row = model->rowOfMessage(*jumpTarget);
  if (row >= 0 && list->visualRect(model->index(row, 0)).isValid()) {
    jumpAttempts = 0;
    const QString target = *jumpTarget;
    // Cleared before the scroll: centring can bring on a new page and with it a delivery, which
    // would plan the same jump again.
    jumpTarget.reset();
    list->centreRow(row);
    lightMessage(target);
    return;
  }
  // The row is not laid out yet: try again once the view has done its layout.
  if (row >= 0 && jumpAttempts++ <= maxJumpScrollSteps) {
    // The counter passes the test from 0 to 80, so there are at most 81 tries, each behind the
    // events already queued. A view that is never laid out cannot keep this going forever.
    QMetaObject::invokeMethod(this, &ChatScreen::stepToJumpTarget, Qt::QueuedConnection);
    return;
  }
  // The row has gone or was never laid out: the jump is dropped without a message, and the count
  // is ready for the next one.
  jumpAttempts = 0;
  jumpTarget.reset();
}

void ChatScreen::lightMessage(const QString &messageId) {
  litTimer->stop();
  lit = messageId;
  delegate->light(messageId, list->viewport());
  // As long as the delegate's fade. The delegate does not drop the lit id when the fade ends, so
  // this timer clears it; stopping it above keeps an earlier jump from cutting this one short.
  litTimer->start(2400ms);
}

namespace {
// The initialiser does the registering as the program starts; the constant itself is not read. The
// last function tells which conversation is open now.
[[maybe_unused]] const bool chatScreenDestination = Destinations::add<destination::ChatPage>(
    destination::chat,
    [](const destination::ChatPage &p) {
      auto *screen = new ChatScreen(p.chatId, p.other, p.isGroup, p.openedFromCall, p.jumpToMessageId);
      if (p.openPaymentSheet) {
        QPointer<ChatScreen> shown(screen);
        // The new screen has no parent yet, so the payment sheet waits for the event loop, when
        // the caller has had the chance to place it. The guarded pointer covers a screen closed
        // before then.
        QMetaObject::invokeMethod(
            screen, [shown] { if (shown) kit::detach(shown->showPaymentSheet(), "ChatScreen.paymentSheet"); },
            Qt::QueuedConnection);
      }
      return screen;
    },
    [] { return ChatScreen::openChatId(); });
}  // namespace
