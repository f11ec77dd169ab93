/*
 * Reads and writes the entries of one cash book in Firestore and adds them up. Each query or write
 * reaches the collection through one helper, which insists on a signed-in person and picks the
 * book, and stored documents become entries through one tolerant converter. The month window
 * decides which entries a watch covers and which month the newest entry belongs to. Amounts are
 * whole kobo throughout.
 */
#include "app/business/cashbook/kesu_bookkeeping_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

const QString cashbookSignedOut = u"Sign in again to use your cashbook."_s;

// The book's entries, or the sentence that asks the person to sign in.
cloud::CollectionReference cashbookEntries(const std::optional<QString> &businessId) {
  // An empty id counts as no id: both lead to the book under the person's own uid. A given id
  // still needs somebody signed in.
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) throw kit::UserError(cashbookSignedOut);
  const QString book = businessId && !businessId->isEmpty() ? *businessId : uid;
  return db->collection(u"aiBusinessBooks/%1/entries"_s.arg(book));
}

// Takes a timestamp or ISO text; a missing or unreadable date becomes the present moment instead
// of an error.
QDateTime cashbookTimeOf(const kit::Value &v) {
  if (v.isTimestamp()) return v.toTimestamp().toDateTime();
  if (!v.isNull()) {
    const std::optional<QDateTime> parsed = kit::parseIso(v.asString());
    if (parsed && parsed->isValid()) return parsed->toLocalTime();
  }
  return kit::Clock::now();
}

}  // namespace

QString kesuCashEntryTypeName(KesuCashEntryType type) {
  return type == KesuCashEntryType::expense ? u"expense"_s : u"income"_s;
}

KesuCashEntry KesuCashEntry::fromDoc(const QString &id, const kit::Map &data) {
  KesuCashEntry e;
  e.id = id;
  const kit::Value &type = data.value(u"type"_s);
  // Only the exact text "expense" makes an expense; a missing or unknown type is read as income.
  e.type = type.isString() && type.toString() == u"expense"_s ? KesuCashEntryType::expense : KesuCashEntryType::income;
  const kit::Value &amount = data.value(u"amountKobo"_s);
  // A fractional amount loses its fraction, 1250.9 becoming 1250, and a value that is no number
  // counts as 0.
  e.amountKobo = amount.isInt() ? amount.toInt() : amount.isDouble() ? qint64(amount.toDouble()) : 0;
  e.category = data.value(u"category"_s).asString();
  e.note = data.value(u"note"_s).asString();
  e.occurredAt = cashbookTimeOf(data.value(u"occurredAt"_s));
  return e;
}

// Goes to day 1 before adding a month, so the year turns by itself: 17 December 2025 gives 1
// December 2025 up to, but not including, 1 January 2026.
std::pair<QDateTime, QDateTime> KesuBookkeepingService::monthWindow(const QDateTime &anyDayInMonth) {
  const QDate day = anyDayInMonth.toLocalTime().date();
  const QDate first(day.year(), day.month(), 1);
  return {QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))};
}

kit::Stream<QList<KesuCashEntry>> KesuBookkeepingService::watchEntries(const QDateTime &anyDayInMonth) const {
  const auto [start, end] = monthWindow(anyDayInMonth);
  return cashbookEntries(businessId)
      .whereGreaterThanOrEqualTo(u"occurredAt"_s, kit::Timestamp::fromDateTime(start))
      .whereLessThan(u"occurredAt"_s, kit::Timestamp::fromDateTime(end))
      .orderBy(u"occurredAt"_s, true)
      .limit(monthLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<KesuCashEntry> entries;
        for (const auto &doc : snap.docs()) entries << KesuCashEntry::fromDoc(doc.id(), doc.data());
        return entries;
      });
}

kit::Task<void> KesuBookkeepingService::addEntry(KesuCashEntryType type, qint64 amountKobo, QString category,
                                                 QString note, QDateTime occurredAt) const {
  if (amountKobo <= 0) throw kit::UserError(u"Enter an amount greater than zero."_s);
  const cloud::CollectionReference entries = cashbookEntries(businessId);
  // The month an entry falls in follows from occurredAt, which the caller chose; createdAt is set
  // by the server's clock, not the device's.
  kit::Map entry{{u"type"_s, kesuCashEntryTypeName(type)},
                 {u"amountKobo"_s, amountKobo},
                 {u"category"_s, category.trimmed()},
                 {u"note"_s, note.trimmed()},
                 {u"occurredAt"_s, kit::Timestamp::fromDateTime(occurredAt)},
                 {u"createdBy"_s, AppCloud::currentUid()},
                 {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}};
  auto adding = entries.add(entry);
  co_await adding;
}

kit::Task<void> KesuBookkeepingService::deleteEntry(const QString &entryId) const {
  return cashbookEntries(businessId).doc(entryId).remove();
}

kit::Task<std::optional<QDateTime>> KesuBookkeepingService::mostRecentEntryMonth() const {
  const cloud::CollectionReference entries = cashbookEntries(businessId);
  auto reading = entries.orderBy(u"occurredAt"_s, true).limit(1).get();
  const cloud::QuerySnapshot newest = co_await reading;
  if (newest.docs().empty()) co_return std::nullopt;
  const QDateTime at = KesuCashEntry::fromDoc(newest.docs().front().id(), newest.docs().front().data()).occurredAt;
  co_return monthWindow(at).first;
}

KesuProfitLossSummary KesuBookkeepingService::summarize(const QList<KesuCashEntry> &entries) {
  KesuProfitLossSummary s;
  // The conditional yields the field itself, so each amount lands on its own side: 50000 in and
  // 20000 out leave a result of 30000 kobo.
  for (const KesuCashEntry &e : entries) (e.type == KesuCashEntryType::income ? s.moneyInKobo : s.moneyOutKobo) += e.amountKobo;
  return s;
}
