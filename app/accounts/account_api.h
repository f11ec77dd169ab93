#pragma once
// The shared mechanics of the account services' HTTPS calls: the signed-in user's ID token, reply
// bodies read as JSON objects, and the fire-and-forget reports whose outcome nobody waits for.

#include <QByteArray>
#include <QString>

#include <chrono>

#include "cloud/api_client.h"
#include "kit/task.h"
#include "kit/value.h"

class AccountApi {
 public:
  AccountApi() = delete;

  // The signed-in user's ID token; empty when nobody is signed in or none can be had.
  static kit::Task<QString> idToken();
  // A POST with the bearer token whose reply and failures are ignored; nothing is sent without a token.
  static kit::Task<void> postSignedQuietly(QString path, kit::Value body, std::chrono::milliseconds timeout);
  // The body as a JSON object; throws kit::FormatError when it is not one. `emptyIsObject`: an empty or
  // blank body reads as an empty object.
  static kit::Map objectOf(const QByteArray &raw, bool emptyIsObject = false);
  // The body as a JSON object, anything else reading as an empty one.
  static kit::Map objectOrEmpty(const QByteArray &raw);
  // The API client; throws cloud::ApiError "network" when there is none.
  static cloud::ApiClient &api();
};
