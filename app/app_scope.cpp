/*
 * Creates the app's services on first use and lets widgets find them through the scope. attach()
 * stores the scope as a property on the root widget, of() climbs the parents to read it, and the
 * last attached scope serves as the fallback.
 */
#include "app/app_scope.h"

#include <QVariant>
#include <QWidget>

#include "app/accounts/auth_service.h"
#include "app/shell/connectivity_service.h"
#include "app/shell/screen_context_service.h"
#include "app/shell/theme_service.h"
#include "kit/errors.h"

namespace {
constexpr const char *scopeProperty = "talvikAppScope";
// A QPointer, so it turns null when that scope is destroyed instead of dangling.
QPointer<AppScope> latest;
}  // namespace

AppScope::AppScope(kit::ThemeMode mode, QObject *parent) : QObject(parent), startMode(mode) {}

AppScope::~AppScope() {
  // The reverse of the order they are listed in.
  screenContextNotifier.reset();
  themeNotifier.reset();
  connectivityNotifier.reset();
  authNotifier.reset();
}

ConnectivityService &AppScope::connectivity() {
  if (!connectivityNotifier) connectivityNotifier = std::make_unique<ConnectivityService>();
  return *connectivityNotifier;
}

ThemeService &AppScope::theme() {
  if (!themeNotifier) themeNotifier = std::make_unique<ThemeService>(startMode);
  return *themeNotifier;
}

ScreenContextService &AppScope::screenContext() {
  if (!screenContextNotifier) {
    screenContextNotifier = std::make_unique<ScreenContextService>();
    // Together with the same call in attach(), this makes either order work: service first or root
    // first.
    if (root) ScreenContextService::provide(root, screenContextNotifier.get());
  }
  return *screenContextNotifier;
}

AuthService &AppScope::auth() {
  if (!authNotifier) authNotifier = std::make_unique<AuthService>();
  return *authNotifier;
}

void AppScope::attach(QWidget *root) {
  // Stored as QObject* because of() reads back exactly that type before casting.
  root->setProperty(scopeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
  this->root = root;
  if (screenContextNotifier) ScreenContextService::provide(root, screenContextNotifier.get());
  latest = this;
}

AppScope *AppScope::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(scopeProperty);
    if (v.isValid()) {
      if (auto *scope = qobject_cast<AppScope *>(v.value<QObject *>())) return scope;
    }
  }
  return latest;
}

// Unlike authService(), which returns null without a scope, this throws.
AuthService &AppScope::rootAuth() {
  if (!latest) throw kit::UserError(QStringLiteral("Sign in again to continue."));
  return latest->auth();
}

AuthService *AppScope::authService(const QWidget *widget) {
  AppScope *scope = of(widget);
  return scope ? &scope->auth() : nullptr;
}
