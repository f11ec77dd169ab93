#pragma once
// The sign-in state of the app. Views rebuild on changed(); `user()` always answers with the auth
// client's current user, never a copy.

#include <optional>

#include "cloud/auth/auth.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

class AuthService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  explicit AuthService(QObject *parent = nullptr);
  ~AuthService() override;

  std::optional<cloud::User> user() const;
  // True from construction until the first auth event is handled, or 3 s passed without one.
  bool isLoading() const { return loading; }

  // Signs in with an e-mail address and a password (trimmed).
  kit::Task<void> signIn(QString identifier, QString password);
  kit::Task<void> signUp(QString identifier, QString password);
  kit::Task<void> signOut();

  static constexpr int quietAuthStateMs = 3000;

 private:
  void handleAuthStateChange(const std::optional<cloud::User> &user);
  kit::Subscription authEvents;
  QString notifiedUid;  // the user the notification listener was started for
  bool loading = true;
};
