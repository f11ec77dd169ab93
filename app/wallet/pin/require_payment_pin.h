#pragma once
// The gate every money-moving action passes: true only once the user has just proved the payment PIN
// (by device unlock or by typing it) or has just set a first one; the server then holds out the
// single-use token that the next payment request carries.

#include <QWidget>

#include "kit/task.h"

class PaymentPinService;
class QLabel;
class QLineEdit;
class QPushButton;

// Fails when the server cannot say whether a PIN exists.
kit::Task<bool> requirePaymentPin(QWidget *context);

// The PIN dialog: `setup` creates a first PIN, `verify` asks for the PIN. Closes with true (verified or
// set) or false (cancelled, or the reset link).
class PaymentPinDialog : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { setup, verify };
  PaymentPinDialog(PaymentPinService *service, Mode mode, QWidget *parent = nullptr);

  bool isBusy() const { return busy; }
  int wrongPins() const { return wrong; }

 private:
  kit::Task<void> submit();
  kit::Task<void> offerDeviceUnlock(QString pin);
  void forgotPin();
  void close(bool value);
  void render();

  PaymentPinService *pins;
  Mode mode;
  bool busy = false;
  int wrong = 0;
  QLineEdit *pinField;
  QLineEdit *confirmField = nullptr;
  QPushButton *forgot = nullptr;
  QPushButton *cancel;
  QPushButton *main;
  QWidget *ring;
};
