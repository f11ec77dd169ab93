// The wallet monitor's live lists, the held bills and the decisions on held payments, and the deposits.
#include <chrono>

#include "app/admin/admin_service.h"
#include "app/admin/money/admin_wallet_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

namespace admin_wallet_service {

// Throws when there is no Firestore client. newestOf() is an ordinary function, so the watch calls
// below throw at once when called, not later through the stream.
cloud::Firestore &db() {
  cloud::Firestore *firestore = AppCloud::firestore();
  if (!firestore) throw kit::UserError(u"Sign in again."_s);
  return *firestore;
}

// The newest `limit` documents of `collection` by `field`, ordered by the server so the limit keeps them.
template <class R>
kit::Stream<QList<R>> newestOf(const QString &collection, const QString &field, int limit) {
  // The `true` asks for descending order. Firestore leaves documents without the ordering field
  // out of such a query, so a record lacking that field does not appear in the list.
  const cloud::Query query = db().collection(collection).orderBy(field, true).limit(limit);
  return query.snapshots().map([](const cloud::QuerySnapshot &snap) {
    // A snapshot holds the whole current result, so the list is built anew for each one and
    // replaces the last instead of adding to it.
    QList<R> out;
    out.reserve(snap.size());
    for (const cloud::DocumentSnapshot &d : snap.docs()) out << R::fromDoc(d.id(), d.data());
    return out;
  });
}

}  // namespace admin_wallet_service

kit::Stream<QList<AdminWalletFundingRecord>> AdminService::watchWalletFundings() {
  return admin_wallet_service::newestOf<AdminWalletFundingRecord>(u"walletFundings"_s, u"createdAt"_s, 150);
}

kit::Stream<QList<AdminWalletLedgerRecord>> AdminService::watchWalletLedger() {
  return admin_wallet_service::newestOf<AdminWalletLedgerRecord>(u"walletTransactions"_s, u"createdAt"_s, 200);
}

kit::Stream<QList<AdminWalletWithdrawalRecord>> AdminService::watchWalletWithdrawals() {
  return admin_wallet_service::newestOf<AdminWalletWithdrawalRecord>(u"walletWithdrawals"_s, u"createdAt"_s, 150);
}

// Ordered by `lastSeenAt`, unlike the lists above. The field decides which 150 events the limit
// keeps as well as their order.
kit::Stream<QList<AdminPaystackWebhookEventRecord>> AdminService::watchPaystackWebhookEvents() {
  return admin_wallet_service::newestOf<AdminPaystackWebhookEventRecord>(u"paystackWebhookEvents"_s, u"lastSeenAt"_s, 150);
}

kit::Stream<QList<AdminSeerbitWebhookEventRecord>> AdminService::watchSeerbitWebhookEvents() {
  return admin_wallet_service::newestOf<AdminSeerbitWebhookEventRecord>(u"seerbitWebhookEvents"_s, u"receivedAt"_s, 150);
}

kit::Task<AdminBillReviewQueue> AdminService::fetchBillsNeedingReview() {
  auto asking = adminGet(u"/admin/bills/review"_s, {}, u"Could not load bill payments needing review."_s);
  const kit::Map reply = co_await asking;
  co_return AdminBillReviewQueue::fromReply(reply);
}

kit::Task<void> AdminService::resolveBillPayment(QString outcome, QString billPaymentId, QString note) {
  auto sending = adminCall("POST", cloud::ApiClient::path({u"admin"_s, u"bills"_s, billPaymentId, u"resolve"_s}),
                           kit::Map{{"outcome", outcome}, {"note", note}}, {}, std::chrono::seconds(30),
                           u"Could not resolve this bill payment."_s);
  co_await sending;
}

// Calls the API client directly because a refusal's own message has to be read from the raw reply.
// A reply that decodes ends the task; otherwise the task throws the server's sentence, or a
// general one when it sent none.
kit::Task<void> AdminService::resolveWalletWithdrawal(QString outcome, QString withdrawalId, QString note) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  cloud::ApiReply reply;
  try {
    auto sending = api->call("POST", cloud::ApiClient::path({u"admin"_s, u"wallet"_s, u"withdrawals"_s, withdrawalId, u"resolve"_s}),
                             kit::Value(kit::Map{{"outcome", outcome}, {"note", note}}), options);
    reply = co_await sending;
  } catch (const cloud::ApiError &e) {
    // An expired or missing session gets the same sentence as the check above; other API errors
    // pass on unchanged.
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  const QByteArray raw = reply.raw;
  const int status = reply.status;
  try {
    // Called for its verdict alone: the decoded value is not used. A UserError leads on to the
    // message below, while other exceptions leave the task.
    decodeAdmin(status, raw, {});
    co_return;
  } catch (const kit::UserError &) {
    // Read the refusal's own sentence below.
  }
  // An empty body counts as an empty map, so the decoder is not given empty text. A body that is
  // not a map has no message either, and both end in the general sentence.
  const kit::Value decoded = raw.trimmed().isEmpty() ? kit::Value(kit::Map{}) : kit::json::decode(raw.trimmed());
  const QString message = decoded.isMap() ? decoded.toMap().value(u"message"_s).asString().trimmed() : QString();
  if (message.isEmpty()) throw kit::UserError(u"Could not resolve this withdrawal."_s);
  // The server's wording is thrown as its own type, which lets a caller tell it from the fixed
  // sentences.
  throw AdminServerMessage(message);
}

kit::Task<AdminDepositTotals> AdminService::fetchDepositTotals(int days) {
  auto asking = adminGet(u"/admin/funding/deposits"_s, {{u"days"_s, QString::number(days)}}, u"Could not load deposit totals."_s);
  const kit::Map reply = co_await asking;
  co_return AdminDepositTotals::fromMap(reply);
}
