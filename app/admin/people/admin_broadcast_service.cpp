/*
 * Wraps the three broadcast-account calls around one private send, which checks the sign-in, makes
 * the request and has the reply decoded. The public methods choose the verb, path, body and
 * fallback message, then reduce the decoded map to what the caller needs.
 */
#include "app/admin/people/admin_broadcast_service.h"

#include <chrono>

#include "app/admin/admin_service.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

kit::Task<kit::Map> AdminBroadcastService::send(QByteArray method, QString path, kit::Value body, QString fallback) {
  cloud::ApiClient *api = client ? client : AppCloud::api();
  // Checked before any request: without a current uid or a client there is nothing to send as, or
  // with.
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(30);
  cloud::ApiReply reply;
  try {
    auto sending = api->call(method, path, body, options);
    reply = co_await sending;
  } catch (const cloud::ApiError &e) {
    // Gives a session the server rejects the same message as the check above; other API errors
    // pass through unchanged.
    if (e.code() == "unauthenticated"_L1) throw kit::UserError(u"Sign in again."_s);
    throw;
  }
  co_return AdminService::decodeAdmin(reply.status, reply.raw, fallback);
}

kit::Task<BroadcastOverview> AdminBroadcastService::load() {
  auto loading = send("GET", u"/admin/broadcast-accounts"_s, {}, u"Could not load the broadcast list."_s);
  const kit::Map reply = co_await loading;
  co_return BroadcastOverview::fromMap(reply);
}

kit::Task<int> AdminBroadcastService::add(QString identifier, bool includeBusinesses) {
  const kit::Map body{{"identifier", identifier.trimmed()}, {"includeBusinesses", includeBusinesses}};
  auto adding = send("POST", u"/admin/broadcast-accounts"_s, kit::Value(body), u"Could not add that account."_s);
  const kit::Map reply = co_await adding;
  // A missing or null "added" counts as 0, and any other value that is not a list is an error. A
  // list of three gives 3.
  const kit::Value &added = reply.value(u"added"_s);
  if (added.isNull()) co_return 0;
  if (!added.isList()) throw kit::FormatError(u"added is not a list"_s);
  co_return int(added.toList().size());
}

kit::Task<void> AdminBroadcastService::remove(QString id) {
  // The path is built from segments, so the id is handed over as one part rather than pasted into
  // a string.
  auto removing = send("DELETE", cloud::ApiClient::path({u"admin"_s, u"broadcast-accounts"_s, id}), {},
                       u"Could not remove that account."_s);
  co_await removing;
}
