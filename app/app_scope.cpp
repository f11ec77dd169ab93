#include "app/app_scope.h"

#include <QVariant>
#include <QWidget>

#include "app/services/auth_service.h"

namespace {
constexpr const char *scopeProperty = "talvikAppScope";
QPointer<AppScope> latest;
}  // namespace

AppScope::AppScope(QObject *parent) : QObject(parent) {}

AppScope::~AppScope() = default;

AuthService &AppScope::auth() {
  if (!authNotifier) authNotifier = std::make_unique<AuthService>();
  return *authNotifier;
}

void AppScope::attach(QWidget *root) {
  root->setProperty(scopeProperty, QVariant::fromValue(static_cast<QObject *>(this)));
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

AuthService *AppScope::authService(const QWidget *widget) {
  AppScope *scope = of(widget);
  return scope ? &scope->auth() : nullptr;
}
