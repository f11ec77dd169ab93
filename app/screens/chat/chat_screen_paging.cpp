// The conversation's paging: the newest window is one live query; each older page the list asks for is
// a live query of its own, just older than the oldest message loaded, so a page costs its own rows
// rather than a re-read of everything loaded so far.

#include <QSet>

#include "app/screens/chat/chat_screen.h"

namespace {
constexpr int messagePageSize = 50;
}  // namespace

void ChatScreen::listenToMessages() {
  messagesSubscription = chatService.getMessages(chat, messagePageSize).listen(
      this, [this](const QList<MessageModel> &stored) { onWindow(stored); },
      [this](std::exception_ptr error) { onMessagesError(error); }, nullptr);
}

void ChatScreen::onWindow(const QList<MessageModel> &stored) {
  windowStored = stored;
  mergeStored();
}

void ChatScreen::mergeStored() {
  if (olderPages.empty()) {
    onMessages(windowStored);
    return;
  }
  // Newest first: the window, then each page in the order asked for. A page can overlap its neighbour
  // when a message between them goes; the newer copy wins.
  QList<MessageModel> stored;
  qsizetype total = windowStored.size();
  for (const auto &page : olderPages) total += page->messages.size();
  stored.reserve(total);
  QSet<QString> ids;
  ids.reserve(total);
  const auto add = [&](const QList<MessageModel> &part) {
    for (const MessageModel &m : part)
      if (!ids.contains(m.id)) {
        ids.insert(m.id);
        stored.push_back(m);
      }
  };
  add(windowStored);
  for (const auto &page : olderPages) add(page->messages);
  onMessages(stored);
}

void ChatScreen::syncPagingState() {
  // Older messages may exist while the last list asked for came back full.
  if (!olderPages.empty() && !olderPages.back()->arrived) return;
  hasMore = olderPages.empty() ? windowStored.size() >= messagePageSize
                               : olderPages.back()->messages.size() >= messagePageSize;
  loadingMore = false;
}

void ChatScreen::loadMoreMessages() {
  if (!hasMore || loadingMore || latestStored.isEmpty()) return;
  loadingMore = true;
  limit += messagePageSize;
  const MessageModel oldest = latestStored.constLast();  // constLast: no copy of the shared list
  if (olderPages.empty() && !windowStored.isEmpty()) {
    // From now on the window keeps every message down to its oldest, so none falls between it and the
    // first page as new messages arrive. Its last list stays shown until the new query delivers.
    messagesSubscription = chatService.getMessagesSince(chat, windowStored.constLast()).listen(
        this, [this](const QList<MessageModel> &stored) { onWindow(stored); },
        [this](std::exception_ptr error) { onMessagesError(error); }, nullptr);
  }
  olderPages.push_back(std::make_unique<OlderPage>());
  OlderPage *page = olderPages.back().get();
  page->subscription = chatService.getOlderMessages(chat, oldest, messagePageSize)
                           .listen(
                               this,
                               [this, page](const QList<MessageModel> &stored) {
                                 page->messages = stored;
                                 page->arrived = true;
                                 mergeStored();
                               },
                               [this](std::exception_ptr error) { onMessagesError(error); }, nullptr);
}
