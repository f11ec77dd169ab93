#pragma once
// Where a signed-out person signs in or signs up, on one form with two modes. It never navigates on
// success: AuthService changes and the gate replaces it.

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "app/accounts/signin/password_reset_verify_screen.h"
#include "app/accounts/signin/signup_funnel_hooks.h"
#include "kit/task.h"

class BusyButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  // What the screen reaches besides the widgets. Empty sign-in and sign-up calls go to the AuthService
  // of the view tree.
  struct Backend {
    std::function<kit::Task<void>(QString identifier, QString password)> signIn;
    std::function<kit::Task<void>(QString identifier, QString password)> signUp;
    std::function<kit::Task<void>()> signInWithGoogle;
    std::function<bool(const QString &text)> isPhoneIdentifier;
    std::function<QString(const QString &text)> normalizePhoneIdentifier;  // throws when not international
    // The saved sign-in behind the device unlock.
    std::function<kit::Task<bool>()> vaultAvailable;
    std::function<QString()> vaultLabel;
    std::function<kit::Task<std::optional<QString>>()> savedIdentifier;
    std::function<kit::Task<void>(QString identifier, QString secret)> saveSignIn;
    std::function<kit::Task<std::optional<std::pair<QString, QString>>>()> unlockSignIn;
    std::function<kit::Task<void>()> forgetSignIn;
    // The reset code, and what the reset page it opens uses.
    std::function<kit::Task<PasswordResetVerifyScreen::SendResult>(QString identifier)> sendResetCode;
    PasswordResetVerifyScreen::Backend resetBackend = PasswordResetVerifyScreen::standardBackend();
    SignupFunnelHooks funnel = SignupFunnelHooks::standard();
  };
  static Backend standardBackend();

  explicit LoginScreen(bool startWithSignUp = false, QWidget *parent = nullptr);
  LoginScreen(bool startWithSignUp, Backend backend, QWidget *parent = nullptr);

  bool isLogin() const { return login; }
  bool quickSignInAvailable() const { return quickAvailable; }
  std::optional<QString> savedIdentifier() const { return saved; }

  static bool looksLikePhone(const QString &text);
  static bool isValidPhone(const QString &text);

 private:
  void build();
  void submit();
  void switchMode();
  void refresh();
  kit::Task<void> loadQuickSignIn();
  void quickSignIn();
  void forgetQuickSignIn();
  void signInWithGoogle();
  void sendPasswordReset();
  kit::Task<void> runSignIn(QString identifier, QString password);
  kit::Task<void> runSignUp(QString identifier, QString password);

  Backend backend;
  bool login = true;
  bool busy = false;
  bool googleBusy = false;
  bool resetBusy = false;
  bool quickBusy = false;
  bool quickAvailable = false;
  bool remember = false;
  QString unlockLabel = QStringLiteral("biometrics");
  std::optional<QString> saved;

  QLineEdit *identifier = nullptr;
  QLineEdit *password = nullptr;
  QLabel *identifierLabel = nullptr;
  QLabel *identifierIcon = nullptr;
  QLabel *identifierError = nullptr;
  QLabel *passwordError = nullptr;
  QLabel *passwordHint = nullptr;
  BusyButton *forgot = nullptr;
  QCheckBox *rememberBox = nullptr;
  BusyButton *quickButton = nullptr;
  QPushButton *removeSaved = nullptr;
  BusyButton *primary = nullptr;
  QWidget *googleTop = nullptr;
  QWidget *googleBottom = nullptr;
  QList<BusyButton *> googleButtons;
  QPushButton *modeSwitch = nullptr;
};
