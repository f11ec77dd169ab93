#pragma once
// An order Kesu prepared at a business: its lines, its total and "Pay ... with Talvik Wallet". The user
// pays with the payment PIN; the business is paid at once with the order's reference. Whether the order
// is paid is the server's record (orders/{orderId}), so a paid order never offers "Pay" again.

#include <QFrame>

#include "app/assistant/kesu_document.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPushButton;

class KesuOrderCard : public QFrame {
  Q_OBJECT
 public:
  explicit KesuOrderCard(const KesuOrder &order, QWidget *parent = nullptr);

  // "Pay ₦ 12,500.00 with Talvik Wallet": the total with its first "NGN" written as "₦".
  static QString payLabel(const QString &total);
  static QString noteText();

  const KesuOrder &order() const { return record; }
  bool busy() const { return paying; }
  bool paid() const { return isPaid; }
  QPushButton *payButton() const { return pay; }
  QStringList lineTexts() const;

  // The pay button's action; does nothing while busy or once paid.
  kit::Task<void> payOrder();

 private:
  void refresh();
  void watchStatus();

  KesuOrder record;
  bool paying = false;
  bool isPaid = false;
  QPushButton *pay;
  kit::Subscription status;
};
