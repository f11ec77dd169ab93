#pragma once
// A business's cash book (aiBusinessBooks/{businessId}/entries), kept by its owner and active members:
// money in and money out written by hand, one month read at a time. It moves no money; entries are only
// added and deleted.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

enum class KesuCashEntryType { income, expense };

QString kesuCashEntryTypeName(KesuCashEntryType type);

struct KesuCashEntry {
  QString id;
  KesuCashEntryType type = KesuCashEntryType::income;
  qint64 amountKobo = 0;
  QString category;
  QString note;
  QDateTime occurredAt;  // local

  // A stored entry as the cash book and the administration console read it; nothing in it fails.
  static KesuCashEntry fromDoc(const QString &id, const kit::Map &data);
};

struct KesuProfitLossSummary {
  qint64 moneyInKobo = 0;
  qint64 moneyOutKobo = 0;
  qint64 resultKobo() const { return moneyInKobo - moneyOutKobo; }
};

class KesuBookkeepingService {
 public:
  static constexpr int monthLimit = 200;

  // `businessId`: the business whose book it is; none for the signed-in person's own business.
  explicit KesuBookkeepingService(std::optional<QString> businessId = std::nullopt) : businessId(std::move(businessId)) {}

  // The entries of the calendar month holding `anyDayInMonth`, newest first, at most 200; the whole
  // list again on every change. Throws at once with nobody signed in.
  kit::Stream<QList<KesuCashEntry>> watchEntries(const QDateTime &anyDayInMonth) const;
  kit::Task<void> addEntry(KesuCashEntryType type, qint64 amountKobo, QString category, QString note,
                           QDateTime occurredAt) const;
  // Throws at once with nobody signed in.
  kit::Task<void> deleteEntry(const QString &entryId) const;
  // The first day (00:00 local) of the month of the newest entry; none for an empty cash book.
  kit::Task<std::optional<QDateTime>> mostRecentEntryMonth() const;

  static KesuProfitLossSummary summarize(const QList<KesuCashEntry> &entries);
  // The window [start, end) of the month holding `anyDayInMonth`, in local time.
  static std::pair<QDateTime, QDateTime> monthWindow(const QDateTime &anyDayInMonth);

 private:
  std::optional<QString> businessId;
};
