/*
 * Turns a request for a business chat into a chat id or a thrown failure. openChat checks the
 * sign-in, posts the ids and hands the status and raw body to chatIdOf, which works on those two
 * alone and needs no network.
 */
#include "app/business/business_inbox_service.h"

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString inboxCannotOpen = u"Could not open this chat."_s;
}  // namespace

QString BusinessInboxService::chatIdOf(int status, const QByteArray &raw) {
  kit::Map answer;
  const QByteArray text = raw.trimmed();
  // Text that does not open with a brace, such as an HTML error page, is never decoded; it leaves
  // the map empty and so ends in the general sentence below.
  if (text.startsWith('{')) {
    try {
      answer = kit::json::decode(text).asMap();
    } catch (...) {
      answer = {};
    }
  }
  const kit::Value &ok = answer.value(u"status"_s);
  // A 200 whose `status` is false, missing or not a bool falls through to the server's message.
  if (status == 200 && ok.isBool() && ok.asBool()) {
    const kit::Value &id = answer.value(u"chatId"_s);
    const QString chatId = id.isNull() ? QString() : id.asString();
    if (chatId.isEmpty()) throw kit::UserError(inboxCannotOpen);
    return chatId;
  }
  const kit::Value &message = answer.value(u"message"_s);
  const QString words = message.isNull() ? QString() : message.asString();
  throw kit::UserError(words.isEmpty() ? inboxCannotOpen : words);
}

kit::Task<QString> BusinessInboxService::openChat(QString businessId, QString customerId) const {
  cloud::Auth *auth = AppCloud::auth();
  cloud::ApiClient *api = AppCloud::api();
  if (!auth || !auth->currentUser()) throw kit::UserError(u"Sign in again to continue."_s);
  // The token is fetched only to learn that the session still yields one before anything is
  // posted.
  auto taking = auth->getIdToken();
  const QString token = co_await taking;
  if (token.isEmpty()) throw kit::UserError(u"Sign in again to continue."_s);
  if (!api) throw kit::UserError(inboxCannotOpen);
  kit::Map body{{u"businessId"_s, businessId}};
  if (!customerId.isEmpty()) body.insert(u"customerId"_s, customerId);
  cloud::ApiCallOptions options;
  options.timeout = 20s;
  auto posting = api->post(u"/business/chats/open"_s, kit::Value(body), options);
  const cloud::ApiReply reply = co_await posting;
  co_return chatIdOf(reply.status, reply.raw);
}
