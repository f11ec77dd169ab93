#pragma once
// The counter's one door to the server: it starts transfer sales, cash-outs and card sales, records
// cash and credit sales, settles and cancels, asks the server to look for a transfer, reports card
// results, registers a card terminal, and reads a sale, today's sales and the open customer book live.
// The server owns every sale and its status; the counter asks and watches.

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "app/business/counter/counter_records.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud {
class Firestore;
}

struct CardRetry {
  qint64 attempt = 1;
  QString rrn;
  QString stan;
  QString terminalId;
};

class CounterService {
 public:
  // `db`: the app's document database; none: the one AppCloud holds.
  explicit CounterService(cloud::Firestore *db = nullptr);
  ~CounterService();

  // Sent as `appVersion` with each terminal heartbeat.
  static inline const QString buildId = QStringLiteral("c0a39e");

  kit::Task<CounterSale> startSale(QString businessId, QList<CounterLine> lines) const;
  kit::Task<CounterSale> startCashOut(QString businessId, qint64 cashKobo, qint64 feeKobo) const;
  kit::Task<CounterSale> startCardSale(QString businessId, QList<CounterLine> lines, QString terminalSerial) const;
  // Throws QueueRefused for a 4xx answer; any other failure is a plain error (the sale waits on).
  kit::Task<CounterSale> recordSale(kit::Map request) const;
  kit::Task<CounterSale> settle(QString saleId, QString paidBy) const;
  // Fails unless the server answers that the sale is cancelled.
  kit::Task<void> cancel(QString saleId) const;
  // Asks the server to look for the sale's transfer now; never fails.
  kit::Task<void> nudge(QString saleId) const;
  // Never fails.
  kit::Task<void> reportCardResult(QString saleId, QString statusCode, QString message, QString payload) const;
  kit::Task<CardRetry> retryCardSale(QString saleId) const;
  // The server's status for the terminal ("approved", "pending", ...).
  kit::Task<QString> registerTerminal(QString businessId, QString merchantAddress, QString merchantId, QString serial,
                                      QString terminalId) const;
  // Never fails.
  kit::Task<void> heartbeat(QString businessId, QString serial, QString terminalId) const;

  // The sale after each change; none while the document does not exist.
  kit::Stream<std::optional<CounterSale>> watchSale(const QString &saleId) const;
  // Today's sales (West Africa Time), newest first, at most 200; the day moves on at midnight there
  // while the stream is listened to.
  kit::Stream<QList<CounterSale>> watchToday(const QString &businessId, bool mineOnly) const;
  // Open entries of the customer book, newest first.
  kit::Stream<QList<BookEntry>> watchOpenBook(const QString &businessId) const;

  // 23:00 UTC of the day before the West Africa date of `nowUtc`: where that business day begins.
  static QDateTime dayStartUtc(const QDateTime &nowUtc);
  // The ISO text compared with stored `createdAt` ("2026-12-17T23:00:00.000Z").
  static QString dayStartText(const QDateTime &nowUtc);
  // The business's calendar date and wall clock: West Africa Time (UTC+1 all year), whatever zone this
  // device is set to.
  static QDate businessDate(const QDateTime &at);
  static QDateTime businessTime(const QDateTime &at);

 private:
  cloud::Firestore &firestore() const;
  kit::Task<kit::Map> send(QByteArray method, QString path, kit::Value body, int timeoutSeconds,
                           QString fallback) const;
  kit::Task<CounterSale> start(kit::Map body, QString path = QStringLiteral("/counter/sales")) const;
  cloud::Firestore *db;
  // The live feeds this service opened; they end with it.
  std::shared_ptr<std::vector<std::shared_ptr<void>>> feeds;
};
