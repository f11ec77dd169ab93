#pragma once
// The app-wide notifiers that views read through the view tree: the root view owns one scope and every
// widget below it finds it with AppScope::of(widget). Each notifier is made on first use.

#include <QObject>
#include <QPointer>

#include <memory>

class AuthService;
class QWidget;

class AppScope : public QObject {
  Q_OBJECT
 public:
  explicit AppScope(QObject *parent = nullptr);
  ~AppScope() override;

  AuthService &auth();

  // Makes the scope the one found from `root` and every widget below it.
  void attach(QWidget *root);

  // The scope above `widget`; the most recently attached scope when the widget is outside every
  // attached tree (a top-level dialog); null when there is none.
  static AppScope *of(const QWidget *widget);
  static AuthService *authService(const QWidget *widget);

 private:
  std::unique_ptr<AuthService> authNotifier;
};
