#pragma once
// The page to set a first payment PIN, change it with the current one, or, with the PIN forgotten,
// confirm the account with a one-time code sent by e-mail and then choose a new one. The server keeps
// the PIN; the page asks it whether one exists and sends the new one through PaymentPinService.

#include <QWidget>

#include <memory>
#include <optional>

#include "kit/task.h"

class AppErrorState;
class AppLoadingState;
class PageHeader;
class PaymentPinService;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

class PaymentPinScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentPinScreen(QWidget *parent = nullptr);
  ~PaymentPinScreen() override;
  QString title() const;

  // "loading", "failed", "set" (no PIN yet) or "change".
  QString mode() const;
  bool isSaving() const { return saving; }
  bool identityConfirmed() const { return confirmed; }

  static constexpr int maxCardWidth = 560;

 private:
  kit::Task<void> loadStatus();
  kit::Task<void> save();
  kit::Task<void> startPinReset();
  // True once the server accepted the code typed in the dialog; false on "Cancel".
  kit::Task<bool> promptForResetCode(QString hint);
  void render();

  std::unique_ptr<PaymentPinService> pins;
  std::optional<bool> hasPin;  // none while loading or after a failed load
  bool loadFailed = false;
  bool saving = false;
  bool confirmed = false;

  PageHeader *header;
  QStackedLayout *pages;
  AppLoadingState *loadingPage;
  AppErrorState *errorPage;
  QWidget *formPage;
  QLabel *badge;
  QLabel *heading;
  QLineEdit *currentPin;
  QPushButton *forgotLink;
  QWidget *confirmedNotice;
  QLineEdit *newPin;
  QLineEdit *confirmPin;
  QLabel *currentError;
  QLabel *newError;
  QLabel *confirmError;
  QPushButton *saveButton;
  QWidget *saveRing;
};
