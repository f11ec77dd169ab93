#pragma once
// The innermost gate: while app lock is on, a locked screen stands over the home shell and every page
// opened above it, at launch and whenever the application leaves the foreground, until the payment PIN
// (checked by the server) or the device's own unlock opens it. The call screen of the user's own active
// call is never locked away.

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/shell/gates/account_gate.h"
#include "kit/task.h"

class BiometricAuthService;
class PaymentPinService;

class AppLockGate : public AccountGate {
  Q_OBJECT
 public:
  AppLockGate(QString uid, QWidget *child, QWidget *parent = nullptr);
  ~AppLockGate() override;

  void setUid(const QString &uid) override;
  bool isUnlocked() const { return unlocked; }
  // The locked screen wherever it stands (over the navigator or in the child's place); null when open.
  QWidget *lockedScreen() const { return locked; }

  // The application's lifecycle; connected to the application's state changes.
  void handleApplicationState(Qt::ApplicationState state);

  // The trusted message for a failed device prompt, empty when the error speaks for itself.
  static QString biometricReason(const QString &errorText);

 protected:
  void decide() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void showLocked(bool again = false);
  QWidget *buildLockedScreen(bool deviceUnlockOn);
  void placeCover();
  void dropCover();
  void refreshControls();
  kit::Task<void> unlock();
  kit::Task<void> unlockWithBiometric(bool quiet = false);
  kit::Task<void> askDeviceSupport();

  std::unique_ptr<BiometricAuthService> biometrics;
  std::unique_ptr<PaymentPinService> pins;
  QPointer<QWidget> locked;
  QPointer<QWidget> cover;
  QPointer<QLineEdit> pinField;
  QPointer<QPushButton> unlockButton;
  QPointer<QPushButton> deviceButton;
  bool unlocked = false;
  bool busy = false;
  bool lockEnabled = false;
  bool deviceUnlockOn = false;
  bool onOwnCall = false;
  bool autoPromptTried = false;
};
