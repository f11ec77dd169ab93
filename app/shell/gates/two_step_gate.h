#pragma once
// Asks for the payment PIN once before the home when the user has switched on two-step sign-in. The
// check is the server's; a verified gate stays verified for its life, whatever later snapshots say.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/shell/gates/account_gate.h"
#include "kit/task.h"

class PaymentPinService;

class TwoStepGate : public AccountGate {
  Q_OBJECT
 public:
  TwoStepGate(QString uid, ChildFactory makeChild, QWidget *parent = nullptr);
  ~TwoStepGate() override;

  void setUid(const QString &uid) override;
  bool isVerified() const { return verified; }
  int wrongAttempts() const { return wrongCount; }

  static inline const QString forgotLabel = QStringLiteral("Forgot your PIN? Reset it");

 protected:
  void decide() override;

 private:
  QWidget *buildVerificationScreen();
  void refreshControls();
  kit::Task<void> verify();
  kit::Task<void> forgotPin();

  std::unique_ptr<PaymentPinService> pins;
  QPointer<QLineEdit> pinField;
  QPointer<QPushButton> continueButton;
  QPointer<QPushButton> forgotButton;
  QPointer<QPushButton> signOutButton;
  bool verified = false;
  bool busy = false;
  int wrongCount = 0;
};
