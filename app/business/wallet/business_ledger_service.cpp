/*
 * Reads a business's ledger as a live stream, shapes the entries for display and posts hand-made
 * entries to the server. The stream turns each database snapshot into a whole new list, which
 * callers can pass to group() and summarize(); both work only on the list they are given and hold
 * no state. Posting takes a separate path through the account API, and nothing here adds the new
 * entry to a list.
 */
#include "app/business/wallet/business_ledger_service.h"

#include "app/accounts/account_api.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;

kit::Stream<QList<BusinessLedgerEntry>> BusinessLedgerService::watch(const QString &businessId, int limit,
                                                                     std::optional<std::chrono::seconds> within) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  cloud::Query q = db->collection(u"businessTransactions"_s).where(u"businessId"_s, u"=="_s, businessId);
  if (within) {
    // The bound is ISO text in UTC, which sorts in time order. It is worked out once per call, so
    // the start of the window stays put while the stream runs. The limit argument has no effect in
    // this branch.
    const QString since = kit::isoUtc(kit::Clock::nowUtc().addSecs(-within->count()));
    q = q.where(u"createdAt"_s, u">="_s, since).orderBy(u"createdAt"_s, true).limit(5000);
  } else {
    q = q.orderBy(u"createdAt"_s, true).limit(limit);
  }
  return q.snapshots().map([](const cloud::QuerySnapshot &snap) {
    QList<BusinessLedgerEntry> entries;
    for (const auto &doc : snap.docs()) entries << BusinessLedgerEntry::fromMap(doc.id(), doc.data());
    return entries;
  });
}

QList<LedgerDayGroup> BusinessLedgerService::group(const QList<BusinessLedgerEntry> &entries, const QDateTime &now) {
  const QDate today = now.toLocalTime().date();
  LedgerDayGroup groups[4] = {{u"Today"_s, {}}, {u"Yesterday"_s, {}}, {u"This week"_s, {}}, {u"Older"_s, {}}};
  for (const BusinessLedgerEntry &e : entries) {
    // Counts calendar days, not spans of 24 hours: 23:50 last night is Yesterday at 00:10. Days 2
    // to 6 back are This week whatever the weekday, day 7 is Older, and a date ahead of today
    // falls under Today. Entries keep their incoming order within a group.
    const qint64 days = e.createdAt.toLocalTime().date().daysTo(today);
    const int index = days <= 0 ? 0 : days == 1 ? 1 : days <= 6 ? 2 : 3;
    groups[index].entries << e;
  }
  QList<LedgerDayGroup> out;
  for (const LedgerDayGroup &g : groups)
    if (!g.entries.isEmpty()) out << g;
  return out;
}

QList<LedgerDayGroup> BusinessLedgerService::group(const QList<BusinessLedgerEntry> &entries) {
  return group(entries, kit::Clock::now());
}

LedgerSummary BusinessLedgerService::summarize(const QList<BusinessLedgerEntry> &entries, const QDateTime &now) {
  const QDate today = now.toLocalTime().date();
  // The sums cover only the entries passed in, so the list must reach back to this moment for a
  // full month. On 15 March it is 1 March 00:00 local time, and an entry of 28 February is
  // skipped.
  const QDateTime start(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::LocalTime);
  LedgerSummary s;
  for (const BusinessLedgerEntry &e : entries) {
    if (e.createdAt < start) continue;
    (e.isInflow ? s.inKobo : s.outKobo) += e.amountKobo;
  }
  return s;
}

LedgerSummary BusinessLedgerService::summarize(const QList<BusinessLedgerEntry> &entries) {
  return summarize(entries, kit::Clock::now());
}

kit::Map BusinessLedgerService::manualEntryBody(const QString &counterparty, const QString &description, bool isInflow,
                                                const QString &paidBy, double amount,
                                                std::optional<OutflowPurpose> purpose) {
  kit::Map body{{"amount", amount},
                {"direction", isInflow ? u"credit"_s : u"debit"_s},
                {"description", description},
                {"counterparty", counterparty}};
  // Optional fields are left out of the body when unset, not sent empty.
  if (purpose) body.insert(u"purpose"_s, outflowPurposeCode(*purpose));
  if (!paidBy.isEmpty()) body.insert(u"paidBy"_s, paidBy);
  return body;
}

// Text parameters are taken by value because the coroutine outlives the call, and references to a
// caller's temporaries would dangle after the first co_await.
kit::Task<std::optional<QString>> BusinessLedgerService::recordManualEntry(QString businessId, QString counterparty,
                                                                           QString description, bool isInflow,
                                                                           QString paidBy, double amount,
                                                                           std::optional<OutflowPurpose> purpose) const {
  try {
    auto tokening = AccountApi::idToken();
    const QString token = co_await tokening;
    if (token.isEmpty()) co_return std::nullopt;
    cloud::ApiCallOptions options;
    options.timeout = std::chrono::seconds(20);
    const kit::Map body = manualEntryBody(counterparty, description, isInflow, paidBy, amount, purpose);
    auto posting = AccountApi::api().post(u"/wallet/business/"_s + businessId + u"/ledger-entry"_s, body, options);
    const cloud::ApiReply reply = co_await posting;
    if (reply.status != 200) co_return std::nullopt;
    const QByteArray raw = reply.raw.trimmed();
    if (!raw.startsWith('{')) co_return std::nullopt;
    const kit::Map answer = kit::json::decode(raw).asMap();
    const kit::Value &status = answer.value(u"status"_s);
    // A 200 reply alone is not success: status must be a real boolean true, so the text "true" or
    // the number 1 is refused.
    if (!status.isBool() || !status.toBool()) co_return std::nullopt;
    const kit::Value &reference = answer.value(u"reference"_s);
    // An entry recorded without a reference gives an empty string, so callers must test whether
    // there is a value, not whether the text is empty.
    co_return reference.isNull() ? QString() : reference.asString();
  } catch (...) {
    co_return std::nullopt;
  }
}
