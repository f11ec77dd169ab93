#pragma once
// The receipt of one wallet payment, built from a receipt map (amountKobo, paidAt, recipientName,
// paymentType, reference, rechargeToken).

#include <QWidget>

#include "kit/value.h"

class WalletPaymentReceiptScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WalletPaymentReceiptScreen(kit::Map receipt, QWidget *parent = nullptr);
  const kit::Map &receipt() const { return data; }

 private:
  kit::Map data;
};
