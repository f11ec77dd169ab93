/*
 * Carries prompts, usage lookups, token purchases and interest-profile changes to the backend and
 * turns the replies into typed results or sentences for the user. Each call first awaits
 * authJsonHeaders, so a person without a usable sign-in is stopped before anything is sent, and
 * then goes through the app's one API client. Where the reply body matters, replyObject decodes it
 * and succeeded judges it before a field is read. Failures part ways after that: ask records and
 * rethrows them, the two lookups fall back to nothing or a default, and the purchase and the
 * profile clearing let them reach the caller.
 */
#include "app/assistant/ai_service.h"
#include "app/assistant/ai_service_reply.h"

#include <QRandomGenerator>

#include <chrono>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/network_retry.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/auth/auth_error.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace ai_service_detail {

// The reply body as an object: empty is the empty object; anything but an object fails.
kit::Map replyObject(const cloud::ApiReply &reply) {
  // Trimming first makes a body of only whitespace count as empty, so it never reaches the
  // decoder.
  const QByteArray body = reply.raw.trimmed();
  if (body.isEmpty()) return {};
  const kit::Value decoded = kit::json::decode(body);
  if (!decoded.isMap()) throw KesuTypeError(u"the reply is not a subtype of Map"_s);
  return decoded.toMap();
}

// Both signs must agree: a 200 whose own status flag reads false is still a refusal.
bool succeeded(const cloud::ApiReply &reply, const kit::Map &body) {
  return reply.status == 200 && kesu_read::flag(body.value(u"status"_s));
}

// The refusal of a call that knows the balance code.
[[noreturn]] void refuse(const kit::Map &body, const QString &fallback) {
  const QString message = kesu_read::text(body.value(u"message"_s), fallback);
  // The code picks only the exception type; both types carry the same message, so callers that
  // treat the balance case apart must catch by type and not by text.
  if (body.value(u"code"_s).optString() == u"AI_INSUFFICIENT_BALANCE"_s) throw KesuInsufficientBalanceException(message);
  throw kit::UserError(message);
}

// Looked up anew for each call rather than kept. A missing client becomes the sign-in sentence
// instead of a null dereference.
cloud::ApiClient &client() {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(AiService::signInAgain);
  return *api;
}

// Sets the timeout alone; a caller that needs more, such as a query, adds it to the returned
// options.
cloud::ApiCallOptions within(std::chrono::milliseconds timeout) {
  cloud::ApiCallOptions options;
  options.timeout = timeout;
  return options;
}

// One try of ask, run again from the top by withNetworkRetry, so each try asks for the ID token
// again and the 170 s limit covers a single post, not the whole series. The body is taken by value
// because the coroutine frame must own it: a reference could dangle once the lambda that started
// the try has returned.
kit::Task<cloud::ApiReply> askAttempt(kit::Map body) {
  const AiService service;
  auto headers = service.authJsonHeaders();
  co_await headers;
  auto posting = client().call("POST", u"/ai/chat"_s, body, within(170s));
  co_return co_await posting;
}

}  // namespace ai_service_detail

using namespace ai_service_detail;

kit::Map TalvikAiLocation::toJson() const {
  kit::Map out;
  const auto put = [&out](const char *key, const QString &value) {
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty()) out.insert(QString::fromLatin1(key), trimmed);
  };
  put("state", state);
  put("lga", lga);
  put("city", city);
  put("address", address);
  // The optional is tested, not the number, so a coordinate of 0 is still sent. Format 'f' rules
  // out exponents: 9.05785 goes out as the text "9.0578500".
  if (latitude) out.insert(u"latitude"_s, QString::number(*latitude, 'f', 7));
  if (longitude) out.insert(u"longitude"_s, QString::number(*longitude, 'f', 7));
  put("mapsUrl", mapsUrl);
  return out;
}

kit::Map TalvikAiDocument::toJson() const {
  return {{"name", name}, {"mimeType", mimeType}, {"base64Data", base64Data}, {"size", size}};
}

TalvikAiResponse TalvikAiResponse::fromJson(const kit::Map &reply) {
  using namespace kesu_read;
  TalvikAiResponse r;
  r.answer = text(reply.value(u"answer"_s));
  r.source = text(reply.value(u"source"_s));
  const kit::Value &usageValue = reply.value(u"usage"_s);
  // A usage that is missing or not an object becomes an empty map, and the six counts below are
  // then read from absent keys.
  const kit::Map usage = usageValue.isMap() ? usageValue.toMap() : kit::Map{};
  r.totalTokens = integerFromText(usage.value(u"totalTokens"_s));
  r.outputTokens = integerFromText(usage.value(u"outputTokens"_s));
  r.freeInputRemaining = integerFromText(usage.value(u"freeInputRemaining"_s));
  r.freeOutputRemaining = integerFromText(usage.value(u"freeOutputRemaining"_s));
  r.freeInputTotal = integerFromText(usage.value(u"freeInputTotal"_s));
  r.freeOutputTotal = integerFromText(usage.value(u"freeOutputTotal"_s));
  r.research = flag(reply.value(u"research"_s));
  r.sources = textsOf(reply.value(u"sources"_s), "sources");
  for (const kit::Map &m : objects(reply.value(u"orders"_s), "orders")) {
    KesuOrder order = KesuOrder::fromJson(m);
    // An order without an id, or with a total of zero or less, is left out while the rest of the
    // answer stands: totalKobo 0 is dropped, 1 is kept.
    if (!order.orderId.isEmpty() && order.totalKobo > 0) r.orders << order;
  }
  r.documents = KesuDocument::listFrom(reply.value(u"documents"_s));
  return r;
}

kit::Map AiService::askBody(const QString &prompt, const TalvikAiAskOptions &options) {
  kit::Map body{{"prompt", prompt}, {"location", options.location.toJson()}};
  // Documents, history and the screen context are left out when empty, whereas location and
  // research go along even as an empty object or false.
  if (!options.documents.isEmpty()) {
    kit::List documents;
    for (const TalvikAiDocument &d : options.documents) documents.push_back(d.toJson());
    body.insert(u"documents"_s, documents);
  }
  if (!options.history.empty()) body.insert(u"history"_s, options.history);
  body.insert(u"research"_s, options.research);
  body.insert(u"clientCaps"_s, kit::List{"images"});
  if (options.screenContextId && !options.screenContextId->isEmpty()) body.insert(u"screenContext"_s, *options.screenContextId);
  return body;
}

// Sixteen random bytes from the system generator become 32 hex characters. Call it once per
// purchase, not per try: a second key would name a second purchase.
QString AiService::newIdempotencyKey() {
  QByteArray raw(16, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

kit::Task<QHash<QString, QString>> AiService::authJsonHeaders() const {
  cloud::Auth *auth = AppCloud::auth();
  if (!auth || !auth->currentUser()) throw kit::UserError(signInAgain);
  QString token;
  // The flag carries the failure out of the handler because C++ forbids co_await inside a catch
  // block, so the forced refresh has to happen after it.
  bool refresh = false;
  try {
    auto getting = auth->getIdToken(false);
    token = co_await getting;
  } catch (const cloud::AuthError &) {
    ErrorHandler::recordError(std::current_exception(), {}, u"AiService._authJsonHeaders"_s);
    refresh = true;
  }
  // Second and last try, after the plain request failed with an AuthError. Another AuthError here
  // means a user is present but could not be confirmed, hence a different sentence from the one
  // for nobody signed in. Errors of other types pass through both handlers.
  if (refresh) {
    try {
      auto forcing = auth->getIdToken(true);
      token = co_await forcing;
    } catch (const cloud::AuthError &) {
      throw kit::UserError(signInUnconfirmed);
    }
  }
  // An empty token can arrive without an exception; going on would build a bare "Bearer " header.
  if (token.isEmpty()) throw kit::UserError(signInAgain);
  co_return QHash<QString, QString>{{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + token}};
}

kit::Task<TalvikAiResponse> AiService::ask(QString prompt, TalvikAiAskOptions options) const {
  const kit::Map body = askBody(prompt, options);
  try {
    auto attempts = withNetworkRetry([body] { return askAttempt(body); });
    const cloud::ApiReply reply = co_await attempts;
    const kit::Map answer = replyObject(reply);
    // A refusal thrown here lands in the catch-all below, which records it and rethrows it
    // unchanged, so KesuInsufficientBalanceException keeps its type for the caller.
    if (!succeeded(reply, answer)) refuse(answer, couldNotAnswer);
    co_return TalvikAiResponse::fromJson(answer);
  } catch (const kit::TimeoutError &) {
    ErrorHandler::recordError(std::current_exception(), {}, u"AiService.ask"_s);
    throw kit::UserError(tookTooLong);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"AiService.ask"_s);
    throw;
  }
}

kit::Task<std::optional<KesuUsage>> AiService::fetchUsage() const {
  // The sign-in check sits inside the try as well, so being signed out also gives no value rather
  // than an exception.
  try {
    auto headers = authJsonHeaders();
    co_await headers;
    auto getting = client().call("GET", u"/ai/usage"_s, {}, within(15s));
    const cloud::ApiReply reply = co_await getting;
    const kit::Map body = replyObject(reply);
    const kit::Value &usage = body.value(u"usage"_s);
    if (!succeeded(reply, body) || !usage.isMap()) co_return std::nullopt;
    co_return KesuUsage::fromJson(usage.toMap());
  } catch (...) {
    co_return std::nullopt;
  }
}

kit::Task<qint64> AiService::purchaseTokens(qint64 tokens, QString idempotencyKey) const {
  // This must come before the PIN entry is taken: a sign-in failure then surfaces while the PIN
  // token is still held.
  auto headers = authJsonHeaders();
  co_await headers;
  // Taking the entry spends the held PIN token: a later retry needs a new one, or the key's replay.
  kit::Map body = PaymentPinService::pinTokenEntry();
  body.insert(u"tokens"_s, tokens);
  body.insert(u"idempotencyKey"_s, idempotencyKey);
  // Posted once, outside withNetworkRetry, because the body holds a PIN token that is already
  // spent. Trying again is the caller's decision, with the same idempotencyKey.
  auto posting = client().call("POST", u"/ai/tokens/purchase"_s, body, within(30s));
  const cloud::ApiReply reply = co_await posting;
  const kit::Map answer = replyObject(reply);
  if (!succeeded(reply, answer)) refuse(answer, couldNotPurchase);
  co_return kesu_read::integerFromText(answer.value(u"purchasedTokensRemaining"_s));
}

kit::Task<KesuInterests> AiService::fetchInterestProfile() const {
  try {
    auto headers = authJsonHeaders();
    co_await headers;
    auto getting = client().call("GET", u"/ai/profile"_s, {}, within(15s));
    const cloud::ApiReply reply = co_await getting;
    const kit::Map body = replyObject(reply);
    if (!succeeded(reply, body)) co_return KesuInterests{};
    const kit::Value &topics = body.value(u"topics"_s);
    // Topics are checked for shape though not kept: if they are present and not a list, the whole
    // reply counts as unreadable and its optOut is ignored too.
    if (!topics.isNull() && !topics.isList()) co_return KesuInterests{};
    co_return KesuInterests{kesu_read::flag(body.value(u"optOut"_s))};
  } catch (...) {
    co_return KesuInterests{};
  }
}

kit::Task<void> AiService::clearInterestProfile(bool learnAgain) const {
  auto headers = authJsonHeaders();
  co_await headers;
  auto posting = client().call("POST", u"/ai/profile/clear"_s, kit::Map{{"learnAgain", learnAgain}}, within(15s));
  const cloud::ApiReply reply = co_await posting;
  // The HTTP status alone decides; the body is not decoded, so the user gets the fixed sentence
  // and not the server's message.
  if (reply.status != 200) throw kit::UserError(couldNotChangeProfile);
}
