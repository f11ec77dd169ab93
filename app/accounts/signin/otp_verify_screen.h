#pragma once
// Verifies the signed-in account with a six-digit one-time code sent by text message, WhatsApp or
// e-mail. Pushed as a page; a successful check closes it with true.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/accounts/signin/onboarding_service.h"
#include "kit/task.h"
#include "kit/value.h"

class BusyButton;
class CodeBoxes;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ResendCooldown;

class OtpVerifyScreen : public QWidget {
  Q_OBJECT
 public:
  using SendResult = OtpSendResult;
  using StatusResult = OtpStatusResult;
  // What the screen reaches; the service calls throw errors whose text is the sentence for the user.
  struct Backend {
    std::function<kit::Task<kit::Map>(QString uid)> readUser;  // empty when the document is missing
    std::function<kit::Task<void>(QString uid, QString email)> saveEmail;
    std::function<kit::Task<StatusResult>()> fetchOtpStatus;
    std::function<kit::Task<SendResult>(QString channel)> sendOtp;
    std::function<kit::Task<void>(QString code)> verifyOtp;
    std::function<kit::Task<void>()> signOut;
    // Whether an address is the synthetic e-mail of a phone-number account.
    std::function<bool(const QString &email)> isPhoneAccountEmail;
  };
  static Backend standardBackend();

  OtpVerifyScreen(QString uid, bool sendEvenIfVerified, Backend backend = standardBackend(),
                  QWidget *parent = nullptr);

  static QStringList usableChannels(bool phoneOnFile, bool realEmailOnFile, const QStringList &enabled);
  static std::optional<QString> defaultChannel(const QStringList &usable);

  std::optional<QString> channel() const { return current; }
  QStringList altChannels() const { return alternatives; }
  bool isLoading() const { return loading; }
  bool showsAddEmail() const { return addEmailShown; }
  QString description() const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void goBack();
  kit::Task<void> bootstrap();
  void send(const QString &channel);
  void verify();
  void addEmail();
  void signOut();
  void takeChannel(const QString &channel);
  void refresh();

  QString uid;
  bool sendEvenIfVerified;
  Backend backend;

  std::optional<QString> current;
  std::optional<QString> hint;
  QStringList alternatives;
  bool loading = true;
  bool sending = false;
  bool verifying = false;
  bool addEmailShown = false;
  bool adding = false;
  QString phoneOnFile;
  bool realEmailOnFile = false;
  QStringList enabledChannels{QStringLiteral("email")};

  ResendCooldown *cooldown = nullptr;
  QStackedLayout *pages = nullptr;
  QWidget *loadingPage = nullptr;
  QWidget *emailPage = nullptr;
  QWidget *codePage = nullptr;
  QLineEdit *emailField = nullptr;
  QLabel *emailError = nullptr;
  BusyButton *sendEmailButton = nullptr;
  QLabel *descriptionLabel = nullptr;
  CodeBoxes *boxes = nullptr;
  BusyButton *verifyButton = nullptr;
  QPushButton *resendButton = nullptr;
  QVBoxLayout *altColumn = nullptr;
  QList<QPushButton *> altButtons;
  QList<QPushButton *> backButtons;  // shown when the screen was pushed over another page
};
