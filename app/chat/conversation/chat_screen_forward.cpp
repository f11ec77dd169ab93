// Selection mode and forwarding. Copies are made one at a time, in order; they go on when the screen
// closes meanwhile, and then nothing is shown and nothing is opened.

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/share/forward_sheet.h"
#include "app/chat/conversation/message_search_page.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"

using namespace Qt::StringLiterals;

// Creates the bar hidden. It must run before any selection changes, since refreshSelection uses
// the bar and its label without testing for null.
void ChatScreen::buildSelectionBar(QVBoxLayout *layout) {
  selectionBar = new QWidget(this);
  selectionBar->setObjectName(u"selectionBar"_s);
  auto *row = new QHBoxLayout(selectionBar);
  row->setContentsMargins(8, 6, 8, 6);
  auto *cancel = new QToolButton(selectionBar);
  cancel->setObjectName(u"cancelSelection"_s);
  cancel->setText(u"✕"_s);
  cancel->setToolTip(u"Cancel"_s);
  cancel->setAutoRaise(true);
  connect(cancel, &QToolButton::clicked, this, &ChatScreen::clearSelection);
  row->addWidget(cancel);
  selectionLabel = new QLabel(selectionBar);
  row->addWidget(selectionLabel, 1);
  auto *forward = new QToolButton(selectionBar);
  forward->setObjectName(u"forwardSelection"_s);
  forward->setText(u"➦"_s);
  forward->setToolTip(u"Forward"_s);
  forward->setAutoRaise(true);
  connect(forward, &QToolButton::clicked, this, [this] { kit::detach(forwardSelection(), "ChatScreen._forwardSelection"); });
  row->addWidget(forward);
  selectionBar->hide();
  layout->addWidget(selectionBar);
}

// The ids come in the order of tapping, one for each selected message, so a position here is also
// a position in selectedMessages.
QStringList ChatScreen::selectedIds() const {
  QStringList ids;
  for (const MessageModel &m : selectedMessages) ids << m.id;
  return ids;
}

// Reads the text back from the label, so it is as fresh as the last refreshSelection.
QString ChatScreen::selectionTitle() const { return selecting() ? selectionLabel->text() : QString(); }

// Payments and deleted messages cannot be picked. The selection keeps whole messages and not just
// ids, so forwarding does not have to look them up again.
void ChatScreen::toggleSelect(const MessageModel &message) {
  if (message.type == MessageType::payment || message.deletedAt) return;
  const qsizetype at = selectedIds().indexOf(message.id);
  if (at >= 0) selectedMessages.removeAt(at);
  else selectedMessages << message;
  refreshSelection();
}

void ChatScreen::clearSelection() {
  selectedMessages.clear();
  refreshSelection();
}

// Brings the screen in line with the selection: the selection bar and the top bar trade places,
// and the stored messages go through onMessages again so the list can reflect the change. Before
// the first messages arrive there is nothing to pass on.
void ChatScreen::refreshSelection() {
  selectionLabel->setText(u"%1 selected"_s.arg(selectedMessages.size()));
  selectionBar->setVisible(selecting());
  if (topBar) topBar->setVisible(!selecting());
  if (haveMessages) onMessages(latestStored);
}

void ChatScreen::startForward(const MessageModel &message) {
  QPointer<ChatScreen> self(this);
  // The lambda captures nothing and takes the screen and message as parameters, because it is gone
  // when startForward returns while its coroutine may still be waiting. The guarded pointer turns
  // null if the screen is destroyed.
  auto run = [](QPointer<ChatScreen> screen, MessageModel m) -> kit::Task<void> {
    if (!screen) co_return;
    auto picking = ForwardMessageSheet::pick(screen);
    const std::optional<QStringList> ids = co_await picking;
    if (!screen || !ids || ids->isEmpty()) co_return;
    auto forwarding = screen->forwardMessageTo(m, *ids);
    co_await forwarding;
  };
  kit::detach(run(self, message), "ChatScreen._startForward");
}

// Copies one message to each chat in turn and reports once at the end. The caller makes sure the
// list is not empty. With three chats and one failure, ok is 2 and the text reads "Forwarded to 2
// chats, but 1 failed."
kit::Task<void> ChatScreen::forwardMessageTo(MessageModel message, QStringList chatIds) {
  kit::Alive alive(this);
  const QString openChat = chat;
  const ChatService service;  // not the screen's: the copies outlive it
  int failed = 0;
  for (const QString &id : chatIds) {
    // The try sits inside the loop so that one failing chat does not keep the message from the
    // rest.
    try {
      auto copying = service.forwardMessage(id, message);
      co_await copying;
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {}, u"ChatScreen._forwardMessageTo"_s);
      ++failed;
    }
  }
  if (!alive) co_return;
  const int ok = int(chatIds.size()) - failed;
  if (failed > 0) {
    if (ok < 1)
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"forward failed"_s)),
                         {.message = u"Could not forward this message."_s});
    else
      ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"partial forward failure"_s)),
                         {.message = u"Forwarded to %1 chats, but %2 failed."_s.arg(ok).arg(failed)});
    co_return;
  }
  ErrorHandler::success(this, ok == 1 ? u"Message forwarded."_s : u"Message forwarded to %1 chats."_s.arg(ok));
  // With a single target the user is taken there, unless it is the chat already open.
  if (ok == 1 && chatIds.front() != openChat)
    kit::detach(NavigationService::openChatById(chatIds.front()), "NavigationService.openChatById");
}

kit::Task<void> ChatScreen::forwardSelection() {
  kit::Alive alive(this);
  // Works on a copy, so changes to the selection while the sheet is open do not affect what is
  // sent. Sorting by time replaces the tapping order, so the copies arrive in the order they were
  // written; equal times keep their tapping order.
  QList<MessageModel> messages = selectedMessages;
  std::stable_sort(messages.begin(), messages.end(),
                   [](const MessageModel &a, const MessageModel &b) { return a.timestamp < b.timestamp; });
  if (messages.isEmpty()) co_return;
  auto picking = ForwardMessageSheet::pick(this);
  const std::optional<QStringList> ids = co_await picking;
  // Leaving the sheet without a chat keeps the selection, so the user can try again.
  if (!alive || !ids || ids->isEmpty()) co_return;
  const QString openChat = chat;
  const ChatService service;
  int failed = 0;
  // Each chat receives all the messages before the next chat begins, which keeps them in order
  // within a chat.
  for (const QString &id : *ids)
    for (const MessageModel &m : messages) {
      try {
        auto copying = service.forwardMessage(id, m);
        co_await copying;
      } catch (...) {
        ErrorHandler::recordError(std::current_exception(), {}, u"ChatScreen._forwardSelection"_s);
        ++failed;
      }
    }
  if (!alive) co_return;
  // The selection is cleared even when some copies failed. It touches the screen's widgets, so it
  // has to follow the alive test.
  clearSelection();
  // Counts copies, not messages: three messages to two chats make 6, and one failure reads
  // "Forwarded 5 of 6, 1 failed."
  const int total = int(ids->size() * messages.size());
  if (failed > 0) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"partial forward failure"_s)),
                       {.message = u"Forwarded %1 of %2, %3 failed."_s.arg(total - failed).arg(total).arg(failed)});
    co_return;
  }
  const qsizetype n = messages.size();
  ErrorHandler::success(this, ids->size() == 1 ? u"%1 messages forwarded."_s.arg(n)
                                               : u"%1 messages forwarded to %2 chats."_s.arg(n).arg(ids->size()));
  if (ids->size() == 1 && ids->front() != openChat)
    kit::detach(NavigationService::openChatById(ids->front()), "NavigationService.openChatById");
}

// ---------------------------------------------------------------------------------------------------
// In-chat search

kit::Task<void> ChatScreen::showMessageSearch() {
  kit::Alive alive(this);
  auto opening = MessageSearchPage::open(this, chat);
  const std::optional<QString> id = co_await opening;
  // Closing the search without a choice gives no id, and the list stays where it is.
  if (alive && id && !id->isEmpty()) jumpToMessage(*id);
}
