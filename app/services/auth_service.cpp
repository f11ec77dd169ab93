/*
 * Follows the auth client's state and keeps the notification service in step with the signed-in
 * user. Auth events and the quiet timer both end in handleAuthStateChange(), which ends loading
 * and notifies listeners. Signing in and up go to the client, and their errors reach the awaiting
 * caller.
 */
#include "app/services/auth_service.h"

#include <QPointer>

#include "app/services/app_cloud.h"
#include "app/services/notification_service.h"
#include "kit/clock.h"

AuthService::AuthService(QObject *parent) : kit::ChangeNotifier(parent) {
  // Without a client at construction nothing is subscribed, and the timer below is what ends
  // loading.
  if (auto *auth = AppCloud::auth()) {
    authEvents = auth->authStateChanges().listen(
        this, [this](const std::optional<cloud::User> &u) { handleAuthStateChange(u); }, nullptr, nullptr);
  }
  // A quiet auth client must not keep the splash screen up.
  kit::Timer::singleShot(std::chrono::milliseconds(quietAuthStateMs), this, [this] {
    // Does nothing if an event or a sign-out has already ended loading.
    if (loading) handleAuthStateChange(user());
  });
}

AuthService::~AuthService() {
  // The listener must not outlive the clients it was started over.
  if (!notifiedUid.isEmpty()) NotificationService::instance().dispose();
}

std::optional<cloud::User> AuthService::user() const {
  auto *auth = AppCloud::auth();
  return auth ? auth->currentUser() : std::nullopt;
}

void AuthService::handleAuthStateChange(const std::optional<cloud::User> &user) {
  loading = false;
  auto &notifications = NotificationService::instance();
  const QString uid = user ? user->uid : QString();
  // Going from user A to B disposes A's listener before starting B's. A repeated event for A skips
  // the dispose, though initialize() is called again.
  if (uid != notifiedUid) notifications.dispose();
  notifiedUid = uid;
  if (user) notifications.initialize();
  notifyListeners();
}

kit::Task<void> AuthService::signIn(QString identifier, QString password) {
  auto *auth = AppCloud::auth();
  if (!auth) throw cloud::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("Not connected"));
  auto signing = auth->signInWithEmailAndPassword(identifier.trimmed(), password.trimmed());
  co_await signing;
}

kit::Task<void> AuthService::signUp(QString identifier, QString password) {
  auto *auth = AppCloud::auth();
  if (!auth) throw cloud::AuthError(QStringLiteral("network-request-failed"), QStringLiteral("Not connected"));
  auto creating = auth->createUserWithEmailAndPassword(identifier.trimmed(), password.trimmed());
  co_await creating;
}

kit::Task<void> AuthService::signOut() {
  auto *auth = AppCloud::auth();
  if (!auth) co_return;
  auto leaving = auth->signOut();
  co_await leaving;
  // Updates listeners here too, without relying on an auth event.
  loading = false;
  notifyListeners();
}
