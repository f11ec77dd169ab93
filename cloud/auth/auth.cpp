#include "cloud/auth/auth.h"

#include "cloud/api_client.h"
#include "cloud/backend/accounts_backend.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/secure_store.h"

namespace cloud {

struct Auth::State {
  AccountsBackend *accounts = nullptr;
  kit::SecureStore *secure = nullptr;
  struct Session {
    User user;
    QString idToken;
    QString refreshToken;
    qint64 expiresAt = 0;  // seconds since the epoch
    qint64 authTime = 0;
  };
  std::optional<Session> session;
  kit::StreamController<std::optional<User>> changes{kit::StreamOptions{true, true}};
  bool restored = false;
  quint64 generation = 0;  // bumped by every sign-in and sign-out
  bool refreshingAhead = false;  // a refresh started for a uid check is on its way

  std::optional<User> current() const {
    return session ? std::optional<User>(session->user) : std::nullopt;
  }
  void announce() {
    restored = true;
    changes.add(current());
  }
};

namespace {

using Session = Auth::State::Session;

qint64 nowSecs() { return kit::Clock::nowUtc().toSecsSinceEpoch(); }

User toUser(const AccountRecord &r) {
  return User{r.uid, r.email, r.emailVerified, r.displayName, r.photoUrl, r.phoneNumber, r.providerIds,
              r.createdAt, r.lastSignInAt};
}

// Calls into the accounts; a failure of the cloud file itself is what a client sees as no network.
template <typename F>
auto accountsCall(F &&fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const AuthError &) {
    throw;
  } catch (const std::exception &e) {
    throw AuthError(QStringLiteral("network-request-failed"),
                    QStringLiteral("The accounts cannot be reached: %1").arg(QString::fromUtf8(e.what())));
  }
}

// The same for the calls that answer later.
template <typename T>
kit::Task<T> accountsTask(kit::Task<T> call) {
  try {
    T value = co_await call;
    co_return value;
  } catch (const AuthError &) {
    throw;
  } catch (const std::exception &e) {
    throw AuthError(QStringLiteral("network-request-failed"),
                    QStringLiteral("The accounts cannot be reached: %1").arg(QString::fromUtf8(e.what())));
  }
}

kit::Task<void> accountsTask(kit::Task<void> call) {
  try {
    co_await call;
  } catch (const AuthError &) {
    throw;
  } catch (const std::exception &e) {
    throw AuthError(QStringLiteral("network-request-failed"),
                    QStringLiteral("The accounts cannot be reached: %1").arg(QString::fromUtf8(e.what())));
  }
}

Session sessionOf(AccountsBackend &accounts, const SignInReply &r) {
  const auto claims = accountsCall([&] { return accounts.verifyIdToken(r.idToken); });
  return Session{toUser(r.user), r.idToken, r.refreshToken, claims.expiresAt, claims.authTime};
}

// Codes after which the saved sign-in can never work again.
bool sessionIsDead(const QString &code) {
  return code == QLatin1String("user-disabled") || code == QLatin1String("user-not-found") ||
         code == QLatin1String("invalid-user-token") || code == QLatin1String("user-token-expired");
}

kit::Task<void> persist(std::shared_ptr<Auth::State> d) {
  try {
    if (d->session) {
      const kit::Map saved{{"uid", d->session->user.uid}, {"refreshToken", d->session->refreshToken}};
      const QString text = kit::json::encodeToString(kit::Value(saved));
      auto writing = d->secure->write(Auth::sessionKey, text);
      co_await writing;
    } else {
      auto removing = d->secure->remove(Auth::sessionKey);
      co_await removing;
    }
  } catch (const std::exception &e) {
    // The sign-in itself stands; only its survival across a restart is lost.
    kit::SecureStore::recordError(QStringLiteral("Auth.persist"), QString::fromUtf8(e.what()));
  }
}

kit::Task<void> restore(std::shared_ptr<Auth::State> d) {
  const quint64 gen = d->generation;
  std::optional<QString> saved;
  try {
    auto reading = d->secure->read(Auth::sessionKey);
    saved = co_await reading;
  } catch (const std::exception &e) {
    kit::SecureStore::recordError(QStringLiteral("Auth.restore"), QString::fromUtf8(e.what()));
  }
  if (d->generation != gen) co_return;  // signed in or out meanwhile: that state stands
  bool forget = false;
  if (saved) {
    try {
      const kit::Map m = kit::json::decode(*saved).asMap();
      const QString uid = m.value(QStringLiteral("uid")).asString();
      auto refreshing = accountsTask(d->accounts->refreshLater(m.value(QStringLiteral("refreshToken")).asString()));
      const SignInReply r = co_await refreshing;
      if (d->generation != gen) co_return;
      if (r.user.uid == uid)
        d->session = sessionOf(*d->accounts, r);
      else
        forget = true;
    } catch (const AuthError &e) {
      forget = sessionIsDead(e.code());
    } catch (const kit::FormatError &) {
      forget = true;
    }
  }
  d->announce();
  if (forget) {
    auto saving = persist(d);
    co_await saving;
  }
}

// Ends a refresh token's life on the backend; the local sign-in or sign-out does not wait on its success.
kit::Task<void> revoke(std::shared_ptr<Auth::State> d, QString token) {
  try {
    auto revoking = d->accounts->revokeRefreshToken(token);
    co_await revoking;
  } catch (const std::exception &) {
  }
}

kit::Task<void> begin(std::shared_ptr<Auth::State> d, Session s) {
  std::optional<QString> old;
  if (d->session && d->session->refreshToken != s.refreshToken) old = d->session->refreshToken;
  ++d->generation;
  d->session = std::move(s);
  d->announce();
  if (old) {
    auto revoking = revoke(d, *old);
    co_await revoking;
  }
  auto saving = persist(d);
  co_await saving;
}

kit::Task<void> end(std::shared_ptr<Auth::State> d) {
  std::optional<QString> token;
  if (d->session) token = d->session->refreshToken;
  ++d->generation;
  d->session.reset();
  d->announce();
  if (token) {
    auto revoking = revoke(d, *token);
    co_await revoking;
  }
  auto saving = persist(d);
  co_await saving;
}

Session &requireSession(Auth::State &d) {
  if (!d.session) throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in."));
  return *d.session;
}

// Trades the refresh token for a new ID token, keeping the sign-in time.
void refreshSession(Auth::State &d) {
  Session &s = requireSession(d);
  const auto r = accountsCall([&] { return d.accounts->refresh(s.refreshToken); });
  Session next = sessionOf(*d.accounts, r);
  s.idToken = next.idToken;
  s.expiresAt = next.expiresAt;
  s.user = next.user;
}

// The same as a task, for accounts that refresh only over the network. A sign-in or sign-out meanwhile
// stands.
kit::Task<void> refreshSessionLater(std::shared_ptr<Auth::State> d) {
  const Session &current = requireSession(*d);
  const QString refreshToken = current.refreshToken;
  const quint64 gen = d->generation;
  auto refreshing = accountsTask(d->accounts->refreshLater(refreshToken));
  const SignInReply r = co_await refreshing;
  if (!d->session || d->generation != gen) co_return;
  Session next = sessionOf(*d->accounts, r);
  d->session->idToken = next.idToken;
  d->session->expiresAt = next.expiresAt;
  d->session->user = next.user;
}

kit::Task<void> orSignOutAfter(std::shared_ptr<Auth::State> d, kit::Task<void> work);

QString verifiedUidOf(const std::shared_ptr<Auth::State> &state) {
  Auth::State &d = *state;
  if (!d.session) return {};
  try {
    return d.accounts->verifyIdToken(d.session->idToken).uid;
  } catch (const AuthError &e) {
    if (e.code() != QLatin1String("user-token-expired")) return {};
  } catch (const std::exception &) {
    return {};
  }
  if (!d.accounts->refreshesAtOnce()) {
    // The server decides with the token it is sent, which the token provider refreshes; this user
    // stays the caller meanwhile, and a refresh that finds the account gone signs them out.
    if (!d.refreshingAhead) {
      d.refreshingAhead = true;
      kit::detach([](std::shared_ptr<Auth::State> d) -> kit::Task<void> {
        try {
          auto refreshing = orSignOutAfter(d, refreshSessionLater(d));
          co_await refreshing;
        } catch (...) {
        }
        d->refreshingAhead = false;
      }(state), QStringLiteral("Auth.refresh"));
    }
    return d.session->user.uid;
  }
  try {
    refreshSession(d);
    return d.session->user.uid;
  } catch (const std::exception &) {
    return {};
  }
}

// A refresh or check that says the account is gone or disabled also ends the local sign-in.
kit::Task<void> orSignOutAfter(std::shared_ptr<Auth::State> d, kit::Task<void> work) {
  std::optional<AuthError> failure;
  try {
    co_await work;
  } catch (const AuthError &e) {
    if (!sessionIsDead(e.code())) throw;
    failure.emplace(e);
  }
  if (failure) {
    auto ending = end(d);
    co_await ending;
    throw *failure;
  }
}

template <typename F>
kit::Task<void> orSignOut(std::shared_ptr<Auth::State> d, F fn) {
  auto work = [](F f) -> kit::Task<void> {
    f();
    co_return;
  }(std::move(fn));
  auto checked = orSignOutAfter(std::move(d), std::move(work));
  co_await checked;
}

kit::Task<void> applyProfile(std::shared_ptr<Auth::State> d, std::optional<QString> displayName,
                             std::optional<QString> photoUrl) {
  auto updating = accountsTask(d->accounts->updateProfile(d->session->user.uid, displayName, photoUrl));
  const AccountRecord rec = co_await updating;
  if (d->session) d->session->user = toUser(rec);
}

kit::Task<void> reloadUser(std::shared_ptr<Auth::State> d) {
  auto reading = accountsTask(d->accounts->getUser(d->session->user.uid));
  const std::optional<AccountRecord> rec = co_await reading;
  if (!rec) throw AuthError(QStringLiteral("user-not-found"), QStringLiteral("This account no longer exists."));
  if (rec->disabled) throw AuthError(QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled."));
  if (d->session) d->session->user = toUser(*rec);
}

kit::Task<QString> tokenFor(std::weak_ptr<Auth::State> weak) {
  auto d = weak.lock();
  if (!d || !d->session) throw ApiError(QStringLiteral("unauthenticated"), QStringLiteral("Nobody is signed in."));
  const qint64 left = d->session->expiresAt - nowSecs();
  if (left < Auth::refreshMarginSecs) {
    try {
      auto refreshing = orSignOutAfter(d, refreshSessionLater(d));
      co_await refreshing;
    } catch (const AuthError &e) {
      throw ApiError(QStringLiteral("unauthenticated"), QString::fromUtf8(e.what()));
    }
  }
  QString token = d->session->idToken;  // a copy: QCoro's co_return moves from an lvalue
  co_return token;
}

}  // namespace

Auth::Auth(AccountsBackend &accounts, kit::SecureStore &secureStore) : d(std::make_shared<State>()) {
  d->accounts = &accounts;
  d->secure = &secureStore;
  kit::detach(restore(d), QStringLiteral("Auth.restore"));
}

Auth::~Auth() = default;

kit::Task<void> Auth::ready() const {
  auto d = this->d;
  if (d->restored) co_return;
  auto restored = d->changes.stream().first();
  co_await restored;
}

kit::Stream<std::optional<User>> Auth::authStateChanges() const { return d->changes.stream(); }

std::optional<User> Auth::currentUser() const { return d->current(); }

kit::Task<UserCredential> Auth::signInWithEmailAndPassword(QString email, QString password) {
  auto d = this->d;
  auto signingIn = accountsTask(d->accounts->signIn(email, password));
  const SignInReply r = co_await signingIn;
  auto starting = begin(d, sessionOf(*d->accounts, r));
  co_await starting;
  co_return UserCredential{toUser(r.user), AdditionalUserInfo{false}};
}

kit::Task<UserCredential> Auth::createUserWithEmailAndPassword(QString email, QString password) {
  auto d = this->d;
  auto signingUp = accountsTask(d->accounts->signUp(email, password));
  const SignInReply r = co_await signingUp;
  auto starting = begin(d, sessionOf(*d->accounts, r));
  co_await starting;
  co_return UserCredential{toUser(r.user), AdditionalUserInfo{true}};
}

kit::Task<UserCredential> Auth::signInWithCustomToken(QString token) {
  auto d = this->d;
  auto signingIn = accountsTask(d->accounts->signInWithCustomToken(token));
  const SignInReply r = co_await signingIn;
  auto starting = begin(d, sessionOf(*d->accounts, r));
  co_await starting;
  co_return UserCredential{toUser(r.user), AdditionalUserInfo{r.isNewUser}};
}

kit::Task<void> Auth::updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl) {
  auto d = this->d;
  requireSession(*d);
  auto checked = orSignOut(d, [&] { accountsCall([&] { d->accounts->verifyIdToken(d->session->idToken); }); });
  co_await checked;
  auto updating = orSignOutAfter(d, applyProfile(d, displayName, photoUrl));
  co_await updating;
}

kit::Task<void> Auth::updatePassword(QString newPassword) {
  auto d = this->d;
  requireSession(*d);
  auto checked = orSignOut(d, [&] {
    accountsCall([&] { d->accounts->verifyIdToken(d->session->idToken); });
    if (nowSecs() - d->session->authTime > recentLoginSecs)
      throw AuthError(QStringLiteral("requires-recent-login"),
                      QStringLiteral("This operation needs a recent sign-in. Sign in again first."));
  });
  co_await checked;
  const Session &s = requireSession(*d);
  auto changing = orSignOutAfter(d, accountsTask(d->accounts->updatePassword(s.user.uid, newPassword, s.refreshToken)));
  co_await changing;
}

kit::Task<UserCredential> Auth::reauthenticateWithCredential(QString email, QString password) {
  auto d = this->d;
  const QString uid = requireSession(*d).user.uid;
  auto signingIn = accountsTask(d->accounts->signIn(email, password));
  const SignInReply r = co_await signingIn;
  // The check ran off the UI thread: whoever signed out or in meanwhile, that state stands.
  const bool stillSignedIn = d->session && d->session->user.uid == uid;
  if (!stillSignedIn || r.user.uid != uid) {
    auto revoking = revoke(d, r.refreshToken);
    co_await revoking;
    if (!stillSignedIn) throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in."));
    throw AuthError(QStringLiteral("user-mismatch"), QStringLiteral("These credentials belong to another user."));
  }
  // The same user, signed in afresh: no auth-state event.
  const QString old = d->session->refreshToken;
  d->session = sessionOf(*d->accounts, r);
  auto revoking = accountsTask(d->accounts->revokeRefreshToken(old));
  co_await revoking;
  auto saving = persist(d);
  co_await saving;
  co_return UserCredential{toUser(r.user), AdditionalUserInfo{false}};
}

kit::Task<void> Auth::reload() {
  auto d = this->d;
  requireSession(*d);
  auto reading = orSignOutAfter(d, reloadUser(d));
  co_await reading;
}

kit::Task<QString> Auth::getIdToken(bool forceRefresh) {
  auto d = this->d;
  requireSession(*d);
  if (forceRefresh || d->session->expiresAt - nowSecs() < refreshMarginSecs) {
    auto refreshing = orSignOutAfter(d, refreshSessionLater(d));
    co_await refreshing;
  }
  QString token = d->session->idToken;  // a copy: QCoro's co_return moves from an lvalue
  co_return token;
}

kit::Task<void> Auth::signOut() {
  auto ending = end(d);
  co_await ending;
}

QString Auth::verifiedUid() const { return verifiedUidOf(d); }

std::function<QString()> Auth::uidProvider() const {
  return [weak = std::weak_ptr<State>(d)]() -> QString {
    auto d = weak.lock();
    return d ? verifiedUidOf(d) : QString();
  };
}

std::function<kit::Task<QString>()> Auth::idTokenProvider() const {
  return [weak = std::weak_ptr<State>(d)] { return tokenFor(weak); };
}

}  // namespace cloud
