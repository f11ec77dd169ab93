#pragma once
// The app's client of the wallet HTTP API: fees, funding, withdrawals, transfers, payment checks and
// invoice payments. A plain object: screens make as many as they like. Balances never come from here;
// they come from the live wallets/{uid} document.
//
// Requests carry the amount the user typed, in naira, as a JSON number under `amount`; replies carry
// whole kobo in fields ending in `Kobo`. Money-moving requests start with the single-use PIN token entry
// and carry an idempotency key that a retry of the same payment within 180 seconds reuses.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/wallet/payment_records.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class PaymentService {
 public:
  PaymentService() = default;

  // Never fails: any trouble gives the zero schedule.
  kit::Task<WalletFeeSchedule> fetchWalletFees();
  // The permanent bank-transfer account, once per instance; also asks the server to collect transfers.
  kit::Task<WalletVirtualAccount> fetchVirtualAccount();
  // Never fails.
  kit::Task<void> refreshBankTransferCredits();
  // Sorted by name (character codes); kept for 24 hours for the whole process.
  kit::Task<QList<PaymentBank>> fetchWithdrawalBanks();
  kit::Task<PaymentResolvedAccount> resolveWithdrawalAccount(QString accountNumber, QString bankCode);
  kit::Task<WithdrawalQuote> getWithdrawalQuote(QString businessId, double amount);
  // The reply object; the withdraw screen reads its `receipt`.
  kit::Task<kit::Map> requestWalletWithdrawal(QString accountName, bool accountNameManuallyConfirmed,
                                              QString accountNumber, QString bankCode, QString businessId,
                                              double amount, QString narration);
  // A request or split message in a chat that a transfer pays; the server pays each one once.
  struct PaidRequest {
    QString chatId;
    QString messageId;
  };
  // The reply object with `reference` (and `receipt` when paying a business). A time-out is asked about
  // once more under the same idempotency key before it reaches the caller.
  kit::Task<kit::Map> transferWalletFunds(QString recipientUid, double amount, QString businessId = {},
                                          QString narration = {}, QString orderId = {});
  kit::Task<kit::Map> transferWalletFunds(QString recipientUid, double amount, QString businessId, QString narration,
                                          QString orderId, PaidRequest request);
  // `amount` is the total, split evenly by the server.
  kit::Task<kit::Map> transferWalletFundsToMany(QStringList recipientUids, double amount);
  kit::Task<BankTransferFunding> startTransferFunding(QString businessId, double amount);
  // The funding's state ("pending", "completed", "expired", ...); never fails: trouble reads "pending".
  kit::Task<QString> checkTransferFunding(QString reference);
  kit::Task<CardFundingQuote> quoteCardFunding(double amount);
  // The reply object: `provider` and `data` with `authorization_url`, `reference`, `access_code`.
  kit::Task<kit::Map> initializeWalletFunding(QString email, QString returnOrigin, double amount);
  kit::Task<kit::Map> verifyWalletFunding(QString reference);
  kit::Task<kit::Map> verifyPayment(QString reference, QString chatId = {}, QString messageId = {});
  kit::Task<kit::Map> payBusinessInvoice(QString invoiceId, QString merchantUid);

  // Bills. The purchase returns the `billPayments` id to follow; it throws
  // InsufficientWalletBalanceException when the wallet cannot cover it.
  kit::Task<QList<BillBiller>> fetchBillBillers(QString category);
  kit::Task<QList<BillItem>> fetchBillItems(QString billerCode);
  kit::Task<BillCustomerValidation> validateBillCustomer(QString customerId, QString itemCode);
  kit::Task<QString> purchaseBill(QString billerCode, QString billerName, QString businessId, QString category,
                                  QString customerId, double amount, QString itemCode);
  // A purchase of the same bill in the last 30 minutes that did not fail (its data with `id`); never
  // fails: any trouble reads as none.
  kit::Task<std::optional<kit::Map>> findRecentIdenticalBill(QString billerCode, QString customerId, double amount);
  // The record's data, none while it does not exist.
  kit::Stream<std::optional<kit::Map>> watchBillPayment(QString paymentId);
  // The user's 50 newest bill payments, newest first, each with `id`; one empty list when signed out.
  kit::Stream<QList<kit::Map>> watchBillHistory();

  // The trimmed `message` of a JSON object body, else the fallback.
  static QString messageFromErrorBody(const QByteArray &body, const QString &fallback);
  // The key of a payment signature: reused until 180 seconds after it was made, then made anew.
  static QString idempotencyKeyFor(const QString &signature);
  // Drops the key once the server has accepted the request it was made for.
  static void forgetIdempotencyKey(const QString &signature);
  // The amount as it enters texts: shortest round-trip decimal with a digit after the point ("1500.0").
  static QString amountText(double amount);
  // Forgets the process-wide bank list and idempotency keys (tests).
  static void resetSharedStateForTests();

  static inline const QString signInAgain = QStringLiteral("Sign in again to continue.");

 private:
  std::optional<WalletVirtualAccount> virtualAccount;
};
