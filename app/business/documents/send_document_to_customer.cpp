/*
 * Asks for a person, opens or creates the chat with them, sends a text message there, links the
 * document to that message and shows the chat. The steps run strictly in turn because each needs
 * the result of the one before: the chat id for the message, the message id for the link.
 */
#include "app/business/documents/send_document_to_customer.h"

#include <QPointer>

#include <memory>

#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/kesu_business_invoice.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/send_money.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

kit::Task<void> sendDocumentToCustomer(QWidget *context, QString businessId, kit::Map documentRef) {
  // The widget can be destroyed during any co_await; the QPointer then turns null, so it is
  // checked before `context` is used again.
  QPointer<QWidget> alive(context);
  const QString label = businessDocumentKindLabel(businessDocumentKindFrom(documentRef.value(u"kind"_s).asString()));
  const QString lower = label.toLower();
  const QString number = documentRef.value(u"number"_s).asString();
  PersonPickerWords words;
  words.title = u"Send "_s + lower + u" "_s + number;
  words.hint = u"Who is it for? It goes into your chat with them as a card they can open and pay."_s;
  words.notYourself = u"You cannot send this "_s + lower + u" to yourself."_s;
  auto picking = pickPerson(context, words);
  const std::optional<UserModel> person = co_await picking;
  if (!alive) co_return;
  // Cancelling counts as a success, since the document is already saved.
  if (!person) {
    ErrorHandler::success(context, label + u" "_s + number + u" is kept in your invoices."_s);
    co_return;
  }
  try {
    const ChatService chats;
    auto opening = chats.getOrCreateChat(person->uid);
    const QString chatId = co_await opening;
    // The message is plain text; the server puts the document's card on it once it is linked.
    auto sending = chats.sendMessage(chatId, ChatService::businessDocumentText(label, documentRef));
    const MessageModel sent = co_await sending;
    auto linking = BusinessDocumentsService().link(documentRef.value(u"docId"_s).asString(), businessId, chatId, sent.id);
    const BusinessDocumentLink linked = co_await linking;
    Q_UNUSED(linked);
    // Losing the screen here skips only the navigation; the message and the link are already done.
    if (!alive) co_return;
    Destinations::open(context, u"sendDocumentToCustomer.chat"_s, destination::chat,
                       destination::ChatPage{chatId, *person, false, false, std::nullopt}, u"ChatScreen"_s);
  } catch (...) {
    // Catches failures from opening the chat onwards. An error from the picker lies outside the
    // try and goes to the caller.
    if (alive)
      ErrorHandler::show(context, std::current_exception(),
                         {.message = label + u" "_s + number + u" is saved, but it could not be sent. Send it from your chat with them."_s});
  }
}
