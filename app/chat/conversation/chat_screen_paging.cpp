// The conversation's paging: the newest window is one live query; each older page the list asks for is
// a live query of its own, just older than the oldest message loaded, so a page costs its own rows
// rather than a re-read of everything loaded so far.

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_message_list.h"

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
  mergeDirty = true;
  mergeStored();
}

void ChatScreen::mergeStored() {
  if (olderPages.empty()) {
    onMessages(windowStored);
    return;
  }
  // Newest first: the window, then each page in the order asked for; one copy of a message each.
  const auto add = [this](const QList<MessageModel> &part) {
    for (const MessageModel &m : part)
      if (!storedIds.contains(m.id)) {
        storedIds.insert(m.id);
        latestStored.push_back(m);
      }
  };
  if (!mergeDirty && mergedPages + 1 == olderPages.size() && olderPages.back()->arrived) {
    // Only older messages join, at the end: appended in place rather than copied along with all the
    // others. The list and the model hold it again before anything reads it.
    shown = {};
    model->releaseMessages();
  } else {
    latestStored = {};
    storedIds.clear();
    add(windowStored);
    mergedPages = 0;
  }
  for (; mergedPages < olderPages.size() && olderPages[mergedPages]->arrived; ++mergedPages)
    add(olderPages[mergedPages]->messages);
  mergeDirty = false;
  onMessages(latestStored);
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
                                 // A change to a page already in the list: the list is merged afresh.
                                 if (page->arrived) mergeDirty = true;
                                 page->messages = stored;
                                 page->arrived = true;
                                 mergeStored();
                               },
                               [this, page](std::exception_ptr error) {
                                 // A page that could not be read is asked for again on the next scroll.
                                 if (!page->arrived && !olderPages.empty() && olderPages.back().get() == page) {
                                   // Its subscription is in the middle of this call: it goes afterwards.
                                   std::shared_ptr<OlderPage> gone = std::move(olderPages.back());
                                   olderPages.pop_back();
                                   QMetaObject::invokeMethod(this, [gone] {}, Qt::QueuedConnection);
                                   limit -= messagePageSize;
                                   loadingMore = false;
                                 }
                                 onMessagesError(error);
                               },
                               nullptr);
}
