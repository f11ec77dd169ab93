// The conversation screen's media in its rows: taps on pictures, videos and their round buttons, and
// the players laid over the rows.

#include "app/chat/media/chat_media_rows.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/media/media_viewer_item.h"
#include "app/chat/bubbles/message_text.h"

using namespace Qt::StringLiterals;

// Needs list, model and delegate to exist already, since the player layer is built on them.
void ChatScreen::buildMediaRows() {
  mediaRows = new ChatMediaRows(list, model, delegate);
  connect(mediaRows, &ChatMediaRows::openFullScreen, this, &ChatScreen::mediaTapped);
  // Both the players' full-screen button and a tap on a painted picture end in mediaTapped, so the
  // viewer opens through this one connection.
  connect(this, &ChatScreen::mediaTapped, this, &ChatScreen::openMediaViewer);
  connect(mediaRows, &ChatMediaRows::downloadRequested, this, [this](const QString &messageId) {
    // Looked up again at the click, because the message may have left the model since the button
    // was made.
    if (const MessageModel *m = model->messageAt(model->rowOfMessage(messageId)))
      saveMedia(*m);
  });
}

void ChatScreen::saveMedia(const MessageModel &message) {
  // Nobody waits for the download; downloadChatMedia reports its own success or failure to the
  // user.
  kit::detach(downloadChatMedia(this, chat, message, message.type == MessageType::video), "ChatScreen.downloadChatMedia");
}

void ChatScreen::onMediaHit(const MessageModel &message, const MessageBubbleHit &hit) {
  switch (hit.kind) {
    case MessageBubbleHit::Kind::mediaOpen:
      emit mediaTapped(message.id);
      return;
    case MessageBubbleHit::Kind::mediaRetry:
      // The key is derived from the message, so the retry reaches the same picture entry that
      // failed.
      ChatPictures::instance().retry(chatMediaKey(message));
      return;
    case MessageBubbleHit::Kind::mediaDownload:
      saveMedia(message);
      return;
    case MessageBubbleHit::Kind::videoPlay:
      mediaRows->playVideo(message.id);
      return;
    default:
      return;
  }
}
