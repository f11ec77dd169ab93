/*
 * Carries console requests to the server and turns each reply into a value or an exception with a
 * sentence for the user. adminPost and adminGet differ only in method, payload and timeout; both
 * go through adminCall, which checks sign-in, sends, and leaves the verdict to decodeAdmin. The
 * pool withdrawal and the portfolio call the API directly and read their replies more leniently.
 * The admin flag and the counts come from Firestore instead.
 */
#include "app/admin/admin_service.h"

#include <chrono>

#include "app/business/health/business_portfolio.h"
#include "app/common/app_cloud.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/payment_records.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/json.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

// Decoding comes before the status check, so a 502 with an HTML page ends as a FormatError, not as
// the fallback. An empty body leaves the map empty and fails with the fallback, even at 200.
kit::Map AdminService::decodeAdmin(int status, const QByteArray &raw, const QString &fallback) {
  const QByteArray text = raw.trimmed();
  kit::Map answer;
  if (!text.isEmpty()) {
    const kit::Value decoded = kit::json::decode(text);  // not JSON: the decoder's FormatError
    if (!decoded.isMap()) throw kit::FormatError(u"The server's reply is not a JSON object."_s);
    answer = decoded.toMap();
  }
  const kit::Value &ok = answer.value(u"status"_s);
  // Both must hold: a 200 whose `status` is the text "true" or the number 1 is still a failure.
  if (status == 200 && ok.isBool() && ok.toBool()) return answer;
  const kit::Value &message = answer.value(u"message"_s);
  throw kit::UserError(message.isNull() ? fallback : message.asString());
}

// The arguments are taken by value because the coroutine outlives the caller's expression:
// `fallback` is still needed after the reply arrives.
kit::Task<kit::Map> AdminService::adminCall(QByteArray method, QString path, kit::Value body,
                                            QList<std::pair<QString, QString>> query,
                                            std::chrono::milliseconds timeout, QString fallback) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = timeout;
  options.query = std::move(query);
  cloud::ApiReply reply;
  try {
    auto sending = api->call(method, path, body, options);
    reply = co_await sending;
  } catch (const cloud::ApiError &e) {
    // Only this code is reworded; any other ApiError reaches the caller unchanged.
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  co_return decodeAdmin(reply.status, reply.raw, fallback);
}

kit::Task<kit::Map> AdminService::adminPost(QString path, kit::Map body, QString fallback) {
  auto sending = adminCall("POST", std::move(path), kit::Value(std::move(body)), {}, std::chrono::seconds(60), std::move(fallback));
  co_return co_await sending;
}

kit::Task<kit::Map> AdminService::adminGet(QString path, QList<std::pair<QString, QString>> query, QString fallback) {
  auto sending = adminCall("GET", std::move(path), {}, std::move(query), std::chrono::seconds(30), std::move(fallback));
  co_return co_await sending;
}

// The uid is read once, so the stream stays with the user signed in at the call; after a change of
// account it must be asked for again. A missing or non-boolean `isAdmin` counts as false.
kit::Stream<bool> AdminService::watchIsAdmin() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) return kit::Stream<bool>::value(false);
  return db->doc(u"users/"_s + uid).snapshots().map([](const cloud::DocumentSnapshot &snap) {
    const kit::Value &flag = snap.data().value(u"isAdmin"_s);
    return flag.isBool() && flag.toBool();
  });
}

kit::Task<qint64> AdminService::count(cloud::Query query) {
  auto counting = query.count();
  co_return co_await counting;
}

// A code point sorting after ordinary letters: for the prefix "ab" the range from "ab" to "ab"
// plus this character takes in "abc" but not "ac".
const QString &AdminService::prefixCeiling() {
  static const QString ceiling(QChar(char16_t(0xF8FF)));
  return ceiling;
}

kit::Task<void> AdminService::requestPoolWithdrawal(QString accountId, QString accountNumber, QString bankCode,
                                                    double amount) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  // The same account, bank, number and amount give the same signature, so a retry finds the key of
  // the first attempt; a changed amount counts as a new withdrawal.
  const QString signature =
      QStringList{u"pool-withdraw"_s, accountId, bankCode, accountNumber, PaymentService::amountText(amount)}.join(u'|');
  const kit::Map body{{"accountId", accountId},
                      {"amount", amount},
                      {"accountNumber", accountNumber},
                      {"bankCode", bankCode},
                      {"idempotencyKey", PaymentService::idempotencyKeyFor(signature)}};
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  cloud::ApiReply reply;
  try {
    auto sending = api->call("POST", u"/admin/pool/withdraw/request"_s, kit::Value(body), options);
    reply = co_await sending;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  // A body that is not a map is read as an empty one, so it fails below with the default sentence
  // instead of a FormatError.
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  if (reply.status == 200 && payment_records::flagOf(answer.value(u"status"_s))) {
    // Dropped only after the server accepts, so that a later, intended withdrawal with equal
    // details gets a fresh key. After a timeout or refusal the key is left in place for the retry.
    PaymentService::forgetIdempotencyKey(signature);
    co_return;
  }
  const QString message = payment_records::textOf(answer.value(u"message"_s)).trimmed();
  throw kit::UserError(message.isEmpty() ? u"Could not start this withdrawal."_s : message);
}

kit::Task<BusinessPortfolio> AdminService::loadBusinessPortfolio() {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  options.query = {{u"limit"_s, u"100"_s}};
  cloud::ApiReply reply;
  try {
    auto loading = api->call("GET", u"/admin/businesses/scores"_s, {}, options);
    reply = co_await loading;
  } catch (const cloud::ApiError &e) {
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  // A successful reply without a `portfolio` map is a failure too, so an empty portfolio is never
  // made up from a malformed answer.
  if (reply.status == 200 && payment_records::flagOf(answer.value(u"status"_s)) && answer.value(u"portfolio"_s).isMap())
    co_return BusinessPortfolio::fromMap(answer.value(u"portfolio"_s).toMap());
  const QString message = payment_records::textOf(answer.value(u"message"_s)).trimmed();
  throw kit::UserError(message.isEmpty() ? u"The portfolio could not be loaded."_s : message);
}
