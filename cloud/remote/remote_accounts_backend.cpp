/*
 * Turns account operations into POST requests on the shared connection and the answers into
 * account types. Sign-ins go through signInCall without a token, while profile, password and
 * lookup requests first get one from tokenOf, which ties them to the signed-in user. All requests
 * end in call, where connection failures become AuthError. verifyIdToken stands apart: it decodes
 * locally and sends nothing.
 */
#include "cloud/remote/remote_accounts_backend.h"

#include "cloud/auth/auth_error.h"
#include "cloud/remote/wire_codec.h"
#include "kit/clock.h"

namespace cloud::remote {

namespace {

SignInReply signInReplyOf(const kit::Value &json) {
  return SignInReply{wire::decodeAccount(json["user"]), json["idToken"].asString(), json["refreshToken"].asString(),
                     json["isNewUser"].asBool()};
}

AuthError unreachableAccounts() {
  return AuthError(QStringLiteral("network-request-failed"), QStringLiteral("The cloud server cannot be reached"));
}

}  // namespace

// Unreachable and WireError both leave as AuthError, which lets getUser tell a missing account
// from other failures by its code. An empty token sends the request without an Authorization
// header.
kit::Task<kit::Value> RemoteAccountsBackend::call(QString route, kit::Map body, QString token) {
  try {
    auto posting = connection->post(route, std::move(body), token);
    kit::Value answer = co_await posting;
    co_return answer;
  } catch (const Unreachable &) {
    throw unreachableAccounts();
  } catch (const WireError &e) {
    // A refused token is the same to the sign-in client as a token that no longer works.
    const QString code = e.code == QLatin1String("unauthenticated") ? QStringLiteral("invalid-user-token") : e.code;
    throw AuthError(code, e.message);
  }
}

// The current token must carry the uid the caller asked for, so a request made for one user does
// not go out under another. uid is a reference read after the suspension: the caller has to keep
// its string alive until this task ends, and the callers here hold it in their own coroutine
// frame.
kit::Task<QString> RemoteAccountsBackend::tokenOf(const QString &uid) {
  auto asking = connection->currentToken();
  QString token = co_await asking;
  if (token.isEmpty() || RemoteConnection::uidOfToken(token) != uid)
    throw AuthError(QStringLiteral("no-current-user"), QStringLiteral("Nobody is signed in."));
  co_return token;
}

kit::Task<SignInReply> RemoteAccountsBackend::signInCall(QString route, kit::Map body) {
  auto calling = call(std::move(route), std::move(body), QString());
  const kit::Value answer = co_await calling;
  co_return signInReplyOf(answer);
}

kit::Task<SignInReply> RemoteAccountsBackend::signUp(QString email, QString password) {
  return signInCall(QStringLiteral("/v1/auth/signUp"), kit::Map{{"email", email}, {"password", password}});
}

kit::Task<SignInReply> RemoteAccountsBackend::signIn(QString email, QString password) {
  return signInCall(QStringLiteral("/v1/auth/signIn"), kit::Map{{"email", email}, {"password", password}});
}

kit::Task<SignInReply> RemoteAccountsBackend::signInWithCustomToken(QString token) {
  return signInCall(QStringLiteral("/v1/auth/signInWithCustomToken"), kit::Map{{"token", token}});
}

SignInReply RemoteAccountsBackend::refresh(const QString &) {
  throw AuthError(QStringLiteral("network-request-failed"), QStringLiteral("A network refresh is a task"));
}

kit::Task<SignInReply> RemoteAccountsBackend::refreshLater(QString refreshToken) {
  return signInCall(QStringLiteral("/v1/auth/refresh"), kit::Map{{"refreshToken", refreshToken}});
}

kit::Task<void> RemoteAccountsBackend::revokeRefreshToken(QString refreshToken) {
  auto calling = call(QStringLiteral("/v1/auth/signOut"), kit::Map{{"refreshToken", refreshToken}}, QString());
  co_await calling;
}

// A malformed token yields an empty claims map, so it fails the uid check just like a token
// without "sub". Times are whole seconds, and a token whose exp equals the current second already
// counts as expired.
TokenClaims RemoteAccountsBackend::verifyIdToken(const QString &idToken) const {
  const kit::Map claims = RemoteConnection::claimsOfToken(idToken);
  const QString uid = claims.value(QStringLiteral("sub")).asString();
  if (uid.isEmpty()) throw AuthError(QStringLiteral("invalid-user-token"), QStringLiteral("The ID token is not good"));
  const qint64 exp = claims.value(QStringLiteral("exp")).asInt();
  if (exp <= kit::Clock::nowUtc().toSecsSinceEpoch())
    throw AuthError(QStringLiteral("user-token-expired"), QStringLiteral("The ID token has expired"));
  return TokenClaims{uid, exp, claims.value(QStringLiteral("auth_time")).asInt()};
}

kit::Task<AccountRecord> RemoteAccountsBackend::updateProfile(QString uid, std::optional<QString> displayName,
                                                              std::optional<QString> photoUrl) {
  auto tokening = tokenOf(uid);
  const QString token = co_await tokening;
  kit::Map body;
  // An absent value leaves its key out of the body, while an empty string is sent as such, which
  // keeps "not given" apart from "set to empty".
  if (displayName) body.insert(QStringLiteral("displayName"), *displayName);
  if (photoUrl) body.insert(QStringLiteral("photoUrl"), *photoUrl);
  auto calling = call(QStringLiteral("/v1/auth/updateProfile"), std::move(body), token);
  const kit::Value answer = co_await calling;
  co_return wire::decodeAccount(answer["user"]);
}

kit::Task<void> RemoteAccountsBackend::updatePassword(QString uid, QString newPassword, QString keepRefreshToken) {
  auto tokening = tokenOf(uid);
  const QString token = co_await tokening;
  auto calling = call(QStringLiteral("/v1/auth/updatePassword"),
                      kit::Map{{"newPassword", newPassword}, {"refreshToken", keepRefreshToken}}, token);
  co_await calling;
}

kit::Task<std::optional<AccountRecord>> RemoteAccountsBackend::getUser(QString uid) {
  auto tokening = tokenOf(uid);
  const QString token = co_await tokening;
  try {
    // The body is empty, so the token alone tells the server whose account to look up.
    auto calling = call(QStringLiteral("/v1/auth/lookup"), kit::Map{}, token);
    const kit::Value answer = co_await calling;
    co_return wire::decodeAccount(answer["user"]);
  } catch (const AuthError &e) {
    // This one code becomes an empty result; a failed connection or a refused token must still
    // reach the caller as an error, or it would look like a missing account.
    if (e.code() != QLatin1String("user-not-found")) throw;
  }
  co_return std::nullopt;
}

}  // namespace cloud::remote
