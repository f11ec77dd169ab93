#pragma once
// The decision on a withdrawal flagged for review or a bill payment held for review: the dialog in
// which staff choose the outcome and say why, and the call that sends it. The server carries it out.

#include <QWidget>

#include <functional>
#include <memory>

#include "app/admin/money/admin_wallet_records.h"
#include "kit/task.h"

class AdminService;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class WalletCardList;

// "Resolve withdrawal": two outcomes, the refund disabled while Flutterwave still reports the transfer
// as anything but FAILED; a reason; "Confirm" once both are given.
class ResolveWithdrawalDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ResolveWithdrawalDialog(const AdminWalletWithdrawalRecord &record, QWidget *parent = nullptr);
  // The provider reports the transfer as submitted, so a refund could pay twice.
  static bool refundHeldByProvider(const AdminWalletWithdrawalRecord &record);
  static QString providerName(const AdminWalletWithdrawalRecord &record);  // "the payout provider" when empty
  QString outcome() const;
  QString reason() const;
  QRadioButton *refundChoice() const { return refund; }
  QRadioButton *paidChoice() const { return paid; }
  QPushButton *confirmButton() const { return confirm; }
  QPlainTextEdit *reasonEdit() const { return note; }
  QString explanation() const;  // the provider-held box's text; empty when not shown

 private:
  void update();
  QRadioButton *refund, *paid;
  QPlainTextEdit *note;
  QPushButton *confirm;
  QLabel *heldBox = nullptr;
};

// "Resolve NGN ...?": the bill, what the provider said, a reason; Cancel, "Confirm paid", "Refund".
class ResolveBillDialog : public QWidget {
  Q_OBJECT
 public:
  explicit ResolveBillDialog(const AdminBillReview &bill, QWidget *parent = nullptr);
  QString texts() const;  // every line it shows
  QPushButton *refundButton() const { return refund; }
  QPushButton *paidButton() const { return paid; }
  QPlainTextEdit *reasonEdit() const { return note; }

 private:
  QPlainTextEdit *note;
  QPushButton *paid, *refund;
  QStringList lines;
};

namespace wallet_resolution {

// Asks, sends and reports; `list` shows the card busy meanwhile. `after` runs once a bill's call ended
// (the held bills' reload), whatever its outcome.
kit::Task<void> resolveWithdrawal(QWidget *context, std::shared_ptr<AdminService> service, WalletCardList *list,
                                  AdminWalletWithdrawalRecord record);
kit::Task<void> resolveBill(QWidget *context, std::shared_ptr<AdminService> service, WalletCardList *list,
                            AdminBillReview bill, std::function<void()> after);

}  // namespace wallet_resolution
