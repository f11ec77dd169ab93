#pragma once
// The client of the business ledger (businessTransactions): the live query, the history's day groups,
// the month so far, and entries recorded by hand through the server.

#include <chrono>
#include <optional>

#include "app/business/wallet/business_wallet_records.h"
#include "kit/stream.h"
#include "kit/task.h"

class BusinessLedgerService {
 public:
  // The newest entries first, live. With a window: the entries of that span back from now, up to 5000.
  kit::Stream<QList<BusinessLedgerEntry>> watch(const QString &businessId, int limit = 200,
                                                std::optional<std::chrono::seconds> within = std::nullopt) const;
  // The history's sections by the local calendar day, as of `now`.
  static QList<LedgerDayGroup> group(const QList<BusinessLedgerEntry> &entries, const QDateTime &now);
  static QList<LedgerDayGroup> group(const QList<BusinessLedgerEntry> &entries);
  // Money in and out since local midnight of the month's first day, as of `now`.
  static LedgerSummary summarize(const QList<BusinessLedgerEntry> &entries, const QDateTime &now);
  static LedgerSummary summarize(const QList<BusinessLedgerEntry> &entries);
  // The server's reference of the recorded entry; none when it was not recorded. Never throws.
  kit::Task<std::optional<QString>> recordManualEntry(QString businessId, QString counterparty, QString description,
                                                      bool isInflow, QString paidBy, double amount,
                                                      std::optional<OutflowPurpose> purpose) const;
  // The request body of a manual entry, in the order the server reads it.
  static kit::Map manualEntryBody(const QString &counterparty, const QString &description, bool isInflow,
                                  const QString &paidBy, double amount, std::optional<OutflowPurpose> purpose);
};
