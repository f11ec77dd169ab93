// Message search: on the device over one chat's newest messages, and the backend's search over every
// chat of the user.

#include <chrono>

#include "app/accounts/account_api.h"
#include "app/chat/chats_helpers.h"
#include "app/chat/chat_service.h"
#include "cloud/api_client.h"

using namespace std::chrono_literals;

namespace {

// Upper limit on the documents one local search reads. A match older than the chat's newest 250
// messages is not found on the device.
constexpr int localSearchDepth = 250;

// Joins the text, the quoted reply and the poll options into one lower-case string, so a search
// can match any of them. The needle must be lower-cased as well, as searchMessages does.
QString searchableMessageText(const MessageModel &message) {
  QStringList parts{message.text, message.replyToText.value_or(QString())};
  parts += message.pollOptions;
  return parts.join(u' ').toLower();
}

}  // namespace

// Filters on the device, since the query itself only orders and limits. Hits keep the query's
// order, newest first.
kit::Task<QList<MessageModel>> ChatService::searchMessages(QString chatId, QString query) const {
  const QString needle = query.trimmed().toLower();
  // Blank or one-character input returns an empty list before anything is read.
  if (needle.size() < 2) co_return QList<MessageModel>{};
  auto reading = chat_internal::chatRef(chatId)
                     .collection(QStringLiteral("messages"))
                     .orderBy(QStringLiteral("serverTime"), true)
                     .limit(localSearchDepth)
                     .get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<MessageModel> found;
  for (const auto &doc : snap.docs()) {
    std::optional<MessageModel> message;
    // Each document is parsed in its own try, so a malformed one is recorded and skipped while the
    // rest of the search goes on.
    try {
      message = MessageModel::fromMap(doc.id(), doc.data());
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), {},
                                QStringLiteral("ChatService.searchMessages: malformed message ") + doc.id());
      continue;
    }
    // Recalled and expired messages are gone for the reader, whatever text the document still holds.
    if (message->isRecalled() || message->isExpired()) continue;
    if (searchableMessageText(*message).contains(needle)) found << *message;
  }
  co_return found;
}

// Uses the same two-character minimum as the local search, but sends the trimmed query with its
// case unchanged and leaves the matching to the backend.
kit::Task<ChatMessageSearch> ChatService::searchAllMessages(QString query) const {
  const QString trimmed = query.trimmed();
  if (trimmed.size() < 2) co_return ChatMessageSearch{};
  auto gettingToken = AccountApi::idToken();
  const QString token = co_await gettingToken;
  if (token.isEmpty()) chats::refuse(QStringLiteral("Sign in again to search your messages."));

  const QString fallback = QStringLiteral("Could not search your messages.");
  cloud::ApiCallOptions options;
  options.timeout = 20s;
  options.query = {{QStringLiteral("q"), trimmed}};
  cloud::ApiReply reply;
  try {
    auto asking = AccountApi::api().get(QStringLiteral("/chats/search"), options);
    reply = co_await asking;
  } catch (const cloud::ApiError &) {
    chats::refuse(fallback);
  }
  const kit::Map body = AccountApi::objectOrEmpty(reply.raw);
  // Tested before the general failure below, so too many requests get this sentence and not the
  // backend's message.
  if (reply.status == 429) chats::refuse(QStringLiteral("Too many searches at once. Give it a minute."));
  // Success needs both HTTP 200 and a true "status" in the body. A missing status compares unequal
  // to true, so an empty body is refused as well.
  if (reply.status != 200 || body["status"].optBool() != true) {
    const QString message = body["message"].asString();
    chats::refuse(message.isEmpty() ? fallback : message);
  }
  ChatMessageSearch result;
  // Entries that are not objects are skipped, and a missing "truncated" counts as false.
  for (const kit::Value &element : body["results"].asList())
    if (element.isMap()) result.hits << ChatMessageHit::fromMap(element.toMap());
  result.truncated = body["truncated"].optBool() == true;
  co_return result;
}
