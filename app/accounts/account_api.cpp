/*
 * Fetches the signed-in user's ID token, sends background POSTs that need one, and reads reply
 * bodies as JSON objects, keeping no state between calls.
 */
#include "app/accounts/account_api.h"

#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "kit/errors.h"
#include "kit/json.h"

kit::Task<QString> AccountApi::idToken() {
  auto *auth = AppCloud::auth();
  if (!auth || !auth->currentUser()) co_return QString();
  try {
    auto getting = auth->getIdToken();
    QString token = co_await getting;
    co_return token;
  } catch (...) {
    co_return QString();
  }
}

kit::Task<void> AccountApi::postSignedQuietly(QString path, kit::Value body, std::chrono::milliseconds timeout) {
  try {
    auto getting = idToken();
    const QString token = co_await getting;
    auto *client = AppCloud::api();
    // The token is not handed to the client here; an empty one only stops a report that could not
    // be signed.
    if (token.isEmpty() || !client) co_return;
    cloud::ApiCallOptions options;
    options.timeout = timeout;
    auto sending = client->post(path, body, options);
    co_await sending;
  } catch (...) {
    // Best effort: the backend catches up on its own.
  }
}

kit::Map AccountApi::objectOf(const QByteArray &raw, bool emptyIsObject) {
  if (emptyIsObject && raw.trimmed().isEmpty()) return {};
  const kit::Value decoded = kit::json::decode(raw);
  // Valid JSON of another kind, such as [1], is refused too, so callers can look up keys straight
  // away; objectOrEmpty turns the same refusal into an empty map.
  if (!decoded.isMap()) throw kit::FormatError(QStringLiteral("The reply is not a JSON object"));
  return decoded.toMap();
}

kit::Map AccountApi::objectOrEmpty(const QByteArray &raw) {
  try {
    return objectOf(raw);
  } catch (...) {
    return {};
  }
}

cloud::ApiClient &AccountApi::api() {
  auto *client = AppCloud::api();
  if (!client) throw cloud::ApiError(QStringLiteral("network"), QStringLiteral("No connection to the server"));
  return *client;
}
