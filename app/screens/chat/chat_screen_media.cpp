// The conversation screen's media in its rows: taps on pictures, videos, their round buttons and
// location cards, and the players laid over the rows.

#include "app/screens/chat/chat_media_rows.h"
#include "app/screens/chat/chat_message_list.h"
#include "app/screens/chat/chat_screen.h"
#include "app/screens/chat/message_bubble_media.h"
#include "app/screens/chat/message_text.h"
#include "app/services/chat/media_downloader.h"
#include "app/services/client_error_log.h"
#include "app/services/error_handler.h"

using namespace Qt::StringLiterals;

// Connects the media players over the rows, and taps on media inside the bubbles, to what the
// screen does with them. Opening full screen ends in the mediaTapped signal from either source,
// and both download paths end in downloadChatMedia. The list, model and delegate must exist before
// buildMediaRows runs, and buildMediaRows before a video tap reaches onMediaHit.
void ChatScreen::buildMediaRows() {
  mediaRows = new ChatMediaRows(list, model, delegate);
  connect(mediaRows, &ChatMediaRows::openFullScreen, this, &ChatScreen::mediaTapped);
  connect(mediaRows, &ChatMediaRows::downloadRequested, this, [this](const QString &messageId) {
    // The signal carries just an id, so the message is looked up again; if it has left the list
    // meanwhile, nothing is downloaded.
    if (const MessageModel *m = model->messageAt(model->rowOfMessage(messageId)))
      kit::detach(downloadChatMedia(*m), "ChatScreen.downloadChatMedia");
  });
}

void ChatScreen::onMediaHit(const MessageModel &message, const MessageBubbleHit &hit) {
  switch (hit.kind) {
    case MessageBubbleHit::Kind::mediaOpen:
      emit mediaTapped(message.id);
      return;
    case MessageBubbleHit::Kind::mediaRetry:
      ChatPictures::instance().retry(chatMediaKey(message));
      return;
    case MessageBubbleHit::Kind::mediaDownload:
      kit::detach(downloadChatMedia(message), "ChatScreen.downloadChatMedia");
      return;
    case MessageBubbleHit::Kind::videoPlay:
      mediaRows->playVideo(message.id);
      return;
    case MessageBubbleHit::Kind::location:
      if (!hit.url.isEmpty()) openMessageUrl(hit.url, nullptr);
      return;
    default:
      return;
  }
}

// Takes the message by value, since the coroutine can outlive the row it came from.
kit::Task<void> ChatScreen::downloadChatMedia(MessageModel message) {
  const bool video = message.type == MessageType::video;
  QPointer<ChatScreen> self(this);
  try {
    auto saving = MediaDownloader::downloadSharedMedia(chat, chatMediaFileName(message), message.id);
    co_await saving;
    // The screen may have closed during the download, so the notice needs the guarded pointer,
    // while a failure below is recorded either way.
    if (self) ErrorHandler::saved(self, video ? u"Video saved."_s : u"Photo saved."_s);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    ErrorHandler::recordError(error, QString(), u"MessageBubble.downloadChatMedia"_s);
    ClientErrorLog::record(u"MessageBubble.downloadChatMedia"_s, error, kit::Map{{u"isVideo"_s, video}});
    if (self) ErrorHandler::show(self, error, {.message = ClientErrorLog::reason(error)});
  }
}
