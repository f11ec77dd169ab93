#pragma once
// The app-wide notifiers that views read through the view tree: the root view owns one scope and every
// widget below it finds it with AppScope::of(widget). Each notifier is made on first use.

#include <QObject>
#include <QPointer>

#include <memory>

#include "kit/ui/theme.h"

class AuthService;
class ConnectivityService;
class QWidget;
class ScreenContextService;
class ThemeService;

class AppScope : public QObject {
  Q_OBJECT
 public:
  explicit AppScope(kit::ThemeMode mode = kit::ThemeMode::System, QObject *parent = nullptr);
  ~AppScope() override;

  AuthService &auth();
  ConnectivityService &connectivity();
  ThemeService &theme();
  ScreenContextService &screenContext();

  // Makes the scope the one found from `root` and every widget below it.
  void attach(QWidget *root);

  // The scope above `widget`; the most recently attached scope when the widget is outside every
  // attached tree (a top-level dialog); null when there is none.
  static AppScope *of(const QWidget *widget);
  static AuthService *authService(const QWidget *widget);
  // The root AuthService for code that runs outside the view tree; throws "Sign in again to continue."
  // before the root view exists.
  static AuthService &rootAuth();

 private:
  kit::ThemeMode startMode;
  QPointer<QWidget> root;
  std::unique_ptr<AuthService> authNotifier;
  std::unique_ptr<ConnectivityService> connectivityNotifier;
  std::unique_ptr<ThemeService> themeNotifier;
  std::unique_ptr<ScreenContextService> screenContextNotifier;
};
