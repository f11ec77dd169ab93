/*
 * Talks to the account API about spending from a business wallet: one call reads the day's
 * allowance, the other makes a payment. The two treat failure in opposite ways. fetchAllowance()
 * turns every failure into a default allowance, while spend() throws, so a payment that was not
 * confirmed cannot look like one that was. Replies count as good only with HTTP 200 and a `status`
 * that is the boolean true.
 */
#include "app/business/wallet/business_spend_service.h"

#include <cmath>

#include "app/accounts/account_api.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "cloud/api_client.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

namespace {

// A JSON number cut toward zero, or text holding a whole number; anything else is absent.
std::optional<qint64> spendWholeNumber(const kit::Value &v) {
  // For example 1500.9 gives 1500, " 250 " gives 250 and "12.5" gives nothing. Absent is kept
  // apart from 0 so that each caller can choose its own default.
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Infinity and NaN have no integer value, and converting them to qint64 would be undefined
    // behaviour.
    if (!std::isfinite(d)) return std::nullopt;
    return qint64(std::trunc(d));
  }
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

kit::Map spendReplyObject(const QByteArray &raw) {
  const QByteArray body = raw.trimmed();
  // An empty body or an HTML error page becomes an empty map, which spend() then reports with its
  // fallback words.
  if (!body.startsWith('{')) return {};
  // A body that looks like an object but is not valid JSON fails the call with the decoding error.
  return kit::json::decode(body).asMap();
}

}  // namespace

BusinessSpendAllowance BusinessSpendAllowance::fromData(const kit::Value &data) {
  BusinessSpendAllowance a;
  if (data.isNull()) return a;
  if (!data.isMap()) return a;
  const kit::Map m = data.asMap();
  const kit::Value &role = m.value(u"role"_s);
  a.role = role.isNull() ? QString() : role.asString();
  const kit::Value &can = m.value(u"canSpend"_s);
  // Only a real boolean true grants spending; a 1 or the text "true" does not.
  a.canSpend = can.isBool() && can.toBool();
  a.dailyLimitKobo = spendWholeNumber(m.value(u"dailyLimitKobo"_s));
  a.spentTodayKobo = spendWholeNumber(m.value(u"spentTodayKobo"_s)).value_or(0);
  // Left empty when missing, like the daily limit: an absent value means no daily cap in
  // spendableKobo(), whereas 0 would mean nothing is left today.
  a.remainingTodayKobo = spendWholeNumber(m.value(u"remainingTodayKobo"_s));
  a.balanceKobo = spendWholeNumber(m.value(u"balanceKobo"_s)).value_or(0);
  a.heldKobo = spendWholeNumber(m.value(u"heldKobo"_s)).value_or(0);
  return a;
}

// The smaller of the wallet's available money and what is left of today's allowance. With 800000
// available and 300000 remaining it gives 300000; with no remaining value it gives 800000. A
// negative available amount counts as 0.
qint64 BusinessSpendAllowance::spendableKobo() const {
  qint64 spendable = std::max<qint64>(0, availableKobo());
  if (remainingTodayKobo && *remainingTodayKobo < spendable) spendable = *remainingTodayKobo;
  return spendable;
}

// Does not throw for a failed call, a timeout or unreadable JSON. The caller gets the same default
// allowance as for a good reply whose `data` is null, so the two cannot be told apart from the
// result.
kit::Task<BusinessSpendAllowance> BusinessSpendService::fetchAllowance(QString businessId) const {
  if (businessId.isEmpty()) co_return BusinessSpendAllowance{};
  try {
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::seconds(20);
    auto asking = AccountApi::api().get(u"/business/"_s + businessId + u"/spend-allowance"_s, options);
    const cloud::ApiReply reply = co_await asking;
    if (reply.status != 200) co_return BusinessSpendAllowance{};
    const kit::Value decoded = kit::json::decode(reply.raw.trimmed());
    if (!decoded.isMap()) co_return BusinessSpendAllowance{};
    const kit::Map answer = decoded.asMap();
    const kit::Value &status = answer.value(u"status"_s);
    if (!status.isBool() || !status.toBool()) co_return BusinessSpendAllowance{};
    co_return BusinessSpendAllowance::fromData(answer.value(u"data"_s));
  } catch (...) {
    co_return BusinessSpendAllowance{};
  }
}

kit::Map BusinessSpendService::spendBody(const kit::Map &pinEntry, const QString &businessId, const QString &recipientUid,
                                         const QString &recipientBusinessId, double amount, const QString &purpose,
                                         const QString &narration, const QString &idempotencyKey) {
  // Starts from the PIN entry and adds the payment's fields, so a key present in both ends up with
  // the payment's value.
  kit::Map body = pinEntry;
  body.insert(u"businessId"_s, businessId);
  body.insert(u"recipientUid"_s, recipientUid);
  // Optional fields are left out when empty and not sent as empty text; the narration is trimmed
  // first, so one made of spaces is left out too.
  if (!recipientBusinessId.isEmpty()) body.insert(u"recipientBusinessId"_s, recipientBusinessId);
  body.insert(u"amount"_s, amount);
  if (!purpose.isEmpty()) body.insert(u"purpose"_s, purpose);
  const QString note = narration.trimmed();
  if (!note.isEmpty()) body.insert(u"narration"_s, note);
  body.insert(u"idempotencyKey"_s, idempotencyKey);
  return body;
}

// The idempotency key is passed through as given, never created here, so a caller repeating the
// same payment has to pass the same key again. Errors thrown by the call itself reach the caller
// unchanged.
kit::Task<kit::Map> BusinessSpendService::spend(QString businessId, QString recipientUid, QString recipientBusinessId,
                                                double amount, QString purpose, QString narration,
                                                QString idempotencyKey) const {
  const kit::Map body = spendBody(PaymentPinService::pinTokenEntry(), businessId, recipientUid, recipientBusinessId,
                                  amount, purpose, narration, idempotencyKey);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  auto sending = AccountApi::api().post(u"/business/spend"_s, kit::Value(body), options);
  const cloud::ApiReply reply = co_await sending;
  const kit::Map answer = spendReplyObject(reply.raw);
  const kit::Value &status = answer.value(u"status"_s);
  // Both conditions are needed: a 200 whose `status` is false or missing is still a refusal and
  // falls through to the throw, with the server's message if it has one.
  if (reply.status == 200 && status.isBool() && status.toBool()) co_return answer;
  const kit::Value &message = answer.value(u"message"_s);
  const QString text = message.isNull() ? QString() : message.asString().trimmed();
  throw kit::UserError(text.isEmpty() ? fallback : text);
}
