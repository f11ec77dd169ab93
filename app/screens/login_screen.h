#pragma once
// Where a signed-out person signs in or signs up, on one form with two modes. It never navigates on
// success: AuthService changes and the gate replaces it.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoginScreen(bool startWithSignUp = false, QWidget *parent = nullptr);

  bool isLogin() const { return login; }

  static bool looksLikePhone(const QString &text);
  static bool isValidPhone(const QString &text);

 private:
  void submit();
  void switchMode();
  void refresh();
  void setBusy(bool on);

  bool login = true;
  bool busy = false;
  QLineEdit *identifier = nullptr;
  QLineEdit *password = nullptr;
  QLabel *identifierLabel = nullptr;
  QLabel *identifierError = nullptr;
  QLabel *passwordError = nullptr;
  QLabel *passwordHint = nullptr;
  QPushButton *primary = nullptr;
  QPushButton *modeSwitch = nullptr;
};
