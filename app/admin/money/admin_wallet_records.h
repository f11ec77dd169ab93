#pragma once
// The wallet monitor's records and the deposits reply, read by the console's record conventions: texts
// as stored, absent values as their defaults, a number or list of the wrong kind fails the whole parse.

#include <QList>
#include <QString>
#include <QStringList>

#include "kit/value.h"

struct AdminWalletFundingRecord {
  QString uid, email;
  qint64 amountKobo = 0;
  QString reference;  // the document id when the document has none
  QString status = QStringLiteral("pending");
  QString paystackStatus, createdAt, completedAt, failedAt;
  static AdminWalletFundingRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminWalletLedgerRecord {
  QString uid, type, direction;
  qint64 amountKobo = 0, balanceAfterKobo = 0;
  QString reference;
  QString status = QStringLiteral("pending");
  QString counterpartyUid, withdrawalId, fundingId, createdAt, completedAt, failedAt;
  static AdminWalletLedgerRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminWalletWithdrawalRecord {
  QString id, uid;
  qint64 amountKobo = 0;
  QString accountNumberLast4, bankCode, accountName, reference;
  QString provider = QStringLiteral("paystack");
  QString status = QStringLiteral("pending");
  QString providerStatus, payoutId, paystackStatus, recipientCode, transferCode, otpRequestedAt, otpRequestStatus,
      otpRequestMessage, createdAt, submittedAt, completedAt, failedAt;
  bool needsManualReview = false;
  QString manualReviewReason;
  static AdminWalletWithdrawalRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminPaystackWebhookEventRecord {
  QString eventName, reference, status;
  qint64 httpStatus = 0;
  QString paystackStatus, message;
  qint64 attempts = 0;
  QString firstSeenAt, lastSeenAt;
  qint64 amountKobo = 0;
  QString channel, transferCode;
  static AdminPaystackWebhookEventRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminSeerbitWebhookEventRecord {
  QStringList candidateReferences;
  QString matchedType = QStringLiteral("unmatched");
  QString matchedId, receivedAt;
  kit::Map rawBody;
  static AdminSeerbitWebhookEventRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminBillReview {
  QString id, uid, ownerName, ownerEmail, category, billerName, customerId;
  qint64 amountKobo = 0, totalChargeKobo = 0;
  QString provider, reference, providerReference, providerMessage, providerRawStatus, manualReviewReason, createdAt,
      flaggedAt;
  // The trimmed biller name, else the category.
  QString label() const;
  // The provider has no record of the payment: a refund is safe.
  bool providerNeverReceived() const;
  static AdminBillReview fromMap(const kit::Map &m);
};

struct AdminBillReviewQueue {
  QList<AdminBillReview> items;
  qint64 heldKobo = 0;
  // From the reply's `data` (an empty map when absent).
  static AdminBillReviewQueue fromReply(const kit::Map &reply);
};

struct AdminDepositRow {
  QString period;
  qint64 virtualAccount = 0, card = 0, checkoutOther = 0, unclassified = 0;
  qint64 flutterwave = 0, seerbit = 0, paystack = 0, unknownProcessor = 0;
  qint64 total = 0, count = 0;
  static AdminDepositRow fromMap(const kit::Map &m);
};

struct AdminDepositTotals {
  AdminDepositRow totals;
  QList<AdminDepositRow> daily, weekly, monthly;
  qint64 windowDays = 0, recordsScanned = 0, recordsSkipped = 0;
  static AdminDepositTotals fromMap(const kit::Map &reply);
};
