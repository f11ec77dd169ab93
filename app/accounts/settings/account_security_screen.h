#pragma once
// The account's security settings on one page: e-mail verification, password reset, two-step sign-in,
// app lock and device unlock for the app lock. The switches follow users/{uid} live and write it
// through AuthService; both PIN-based switches need a payment PIN to turn on, and the PIN itself
// (checked by the server) to turn off, so that someone holding an unlocked session cannot simply
// switch the protection away.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "cloud/auth/auth.h"
#include "kit/task.h"

class AppEmptyState;
class AuthService;
class BiometricAuthService;
class LiveUserDocument;
class PageHeader;
class PaymentPinService;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;

class AccountSecurityScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AccountSecurityScreen(QWidget *parent = nullptr);
  ~AccountSecurityScreen() override;

  QString title() const;
  // "+" and the digits of a phone-number account's synthetic sign-in address; empty for any other text.
  static QString phoneFromSyntheticEmail(const QString &email);

  std::optional<bool> deviceUnlockSupported() const { return deviceSupported; }

 private:
  std::optional<cloud::User> account() const;
  void follow();
  void rebuild();
  void rebuildSwitchTiles();

  kit::Task<void> loadBiometricSupport();
  kit::Task<void> loadTalvikVerification();
  kit::Task<void> sendVerificationEmail();
  kit::Task<void> reloadUser();
  kit::Task<void> sendPasswordReset(QString identifier);
  kit::Task<void> setTwoStepPinEnabled(bool on);
  kit::Task<void> setAppLockEnabled(bool on);
  kit::Task<void> setBiometricUnlockEnabled(bool on);
  // Switching a PIN protection off: the payment PIN, checked by the server. False when the prompt was
  // cancelled or the PIN was wrong (already said); throws when the check itself failed.
  kit::Task<bool> confirmPinToTurnOff(QString what);
  kit::Task<bool> pinAllowsChange(bool on, QString missingPin, QString what);

  std::unique_ptr<BiometricAuthService> biometrics;
  std::unique_ptr<PaymentPinService> pins;
  QPointer<AuthService> auth;
  LiveUserDocument *document;

  bool sendingVerification = false;
  bool checkingVerification = false;
  bool sendingReset = false;
  bool changingAppLock = false;
  bool changingDeviceUnlock = false;
  bool changingTwoStep = false;
  std::optional<bool> deviceSupported;
  bool deviceCheckFailed = false;
  bool emailVerifiedOnDocument = false;

  PageHeader *header;
  QStackedLayout *pages;
  AppEmptyState *signedOut;
  QWidget *content;

  QWidget *emailSection;
  QLabel *emailAvatar;
  QLabel *emailSubtitle;
  QWidget *emailTile;
  QPushButton *sendVerificationButton;
  QWidget *sendVerificationRing;
  QPushButton *checkStatusButton;
  QWidget *checkStatusRing;

  QWidget *resetTile;
  QLabel *resetSubtitle;
  QPushButton *resetButton;
  QWidget *resetRing;

  QStackedLayout *twoStepPages;
  QCheckBox *twoStepSwitch;
  QStackedLayout *appLockPages;
  QCheckBox *appLockSwitch;
  QCheckBox *deviceUnlockSwitch;
  QWidget *deviceUnlockRow;
  QLabel *deviceUnlockIcon;
  QLabel *deviceUnlockSubtitle;
  QPushButton *retryDeviceCheck;
};
