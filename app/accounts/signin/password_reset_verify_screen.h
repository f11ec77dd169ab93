#pragma once
// Finishes a password reset whose code was already sent: six digits and the new password twice. Closes
// its page with true after a successful reset; the caller shows its own confirmation.

#include <QWidget>

#include <functional>
#include <optional>

#include "app/accounts/signin/password_reset_service.h"
#include "kit/task.h"

class BusyButton;
class CodeBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ResendCooldown;

class PasswordResetVerifyScreen : public QWidget {
  Q_OBJECT
 public:
  using SendResult = PasswordResetSendResult;
  // The reset service's two calls; each throws an error whose text is the sentence for the user.
  struct Backend {
    std::function<kit::Task<SendResult>(QString identifier, std::optional<QString> channel)> sendCode;
    std::function<kit::Task<void>(QString code, QString identifier, QString newPassword)> verifyAndReset;
  };
  static Backend standardBackend();

  PasswordResetVerifyScreen(QString identifier, SendResult sendResult, Backend backend = standardBackend(),
                            QWidget *parent = nullptr);

  bool canSubmit() const;
  QString description() const;

 private:
  void submit();
  void resend();
  void refresh();

  QString identifier;
  SendResult result;
  Backend backend;
  bool resending = false;
  bool submitting = false;
  bool obscured = true;
  ResendCooldown *cooldown = nullptr;
  CodeBoxes *boxes = nullptr;
  QLabel *descriptionLabel = nullptr;
  QLabel *warning = nullptr;
  QPushButton *resendButton = nullptr;
  QLineEdit *newPassword = nullptr;
  QLineEdit *confirmation = nullptr;
  QToolButton *eye = nullptr;
  BusyButton *submitButton = nullptr;
};
