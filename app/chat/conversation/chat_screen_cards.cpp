// The controls of the cards inside bubbles: opening and saving documents, a receipt's token and PDF,
// shared posts and flows, and the translation lines.

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/share/share_message_card.h"
#include "app/common/app_cloud.h"
#include "app/chat/media/media_downloader.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/shared_document.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

void ChatScreen::connectBubbleCards() {
  connect(delegate->bubble(), &MessageBubble::rowChanged, this, [this](const QString &messageId) {
    if (messageId.isEmpty()) {
      list->doItemsLayout();
      list->viewport()->update();
      return;
    }
    model->refreshRow(model->rowOfMessage(messageId));
  });
  connect(delegate->bubble(), &MessageBubble::rowRepaintNeeded, this, [this](const QString &messageId) {
    const int row = model->rowOfMessage(messageId);
    if (row >= 0) list->viewport()->update(list->visualRect(model->index(row, 0)));
  });
}

bool ChatScreen::onCardTapped(const MessageModel &m, const MessageBubbleHit &hit) {
  using Kind = MessageBubbleHit::Kind;
  switch (hit.kind) {
    case Kind::documentOpen:
      kit::detach(openDocument(m), u"DocumentAttachmentTile.openDocument"_s);
      return true;
    case Kind::documentSave:
      kit::detach(saveDocument(m), u"DocumentAttachmentTile.downloadDocument"_s);
      return true;
    case Kind::receiptToken:
      if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(hit.url);
      ErrorHandler::success(this, u"Token copied."_s);
      return true;
    case Kind::receiptPdf:
      kit::detach(openReceiptPdf(m), u"ReceiptMessageCard.openPdf"_s);
      return true;
    case Kind::sharedPost:
      if (m.shareRef) ShareMessageCard::open(*m.shareRef);
      return true;
    case Kind::translate:
      delegate->bubble()->translations()->tap(m.id, m.text);
      return true;
    case Kind::translationHide:
      delegate->bubble()->translations()->hide(m.id);
      return true;
    case Kind::location:
      openLocation(m);
      return true;
    case Kind::locationStop:
      kit::detach(stopLiveLocation(m), u"ChatScreen.stopLiveLocation"_s);
      return true;
    default:
      return false;
  }
}

namespace {
// Records a failure of a card's action and, while the conversation is shown, says it failed.
void reportChatCardFailure(QWidget *screen, std::exception_ptr error, const QString &context, const QString &message) {
  ErrorHandler::recordError(error, {}, context);
  if (screen) ErrorHandler::show(screen, error, ShowOptions{message});
}
}  // namespace

kit::Task<void> ChatScreen::openDocument(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    auto opening = openSharedDocument(m.mediaUrl.value_or(QString()), BubbleCards::documentFileName(m),
                                      m.mediaPath.value_or(QString()));
    co_await opening;
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    reportChatCardFailure(alive ? this : nullptr, error, u"DocumentAttachmentTile.openDocument"_s,
                          u"Could not open document."_s);
}

kit::Task<void> ChatScreen::saveDocument(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    // A received file is written under a cleaned name and never run: the downloader sees to both.
    auto saving = MediaDownloader::downloadSharedMedia(chat, BubbleCards::documentFileName(m), m.id);
    co_await saving;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    reportChatCardFailure(alive ? this : nullptr, error, u"DocumentAttachmentTile.downloadDocument"_s,
                          u"Could not download document."_s);
    co_return;
  }
  if (alive) ErrorHandler::saved(this, u"Document saved."_s);
}

kit::Task<void> ChatScreen::openReceiptPdf(MessageModel m) {
  kit::Alive alive(this);
  std::exception_ptr error;
  try {
    auto opening = openSharedDocument(m.mediaUrl.value_or(QString()), BubbleCards::receiptPdfName(m),
                                      m.mediaPath.value_or(QString()));
    co_await opening;
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    reportChatCardFailure(alive ? this : nullptr, error, u"ReceiptMessageCard.openPdf"_s, u"Could not open the receipt."_s);
}
