/*
 * Makes the admin service's three announcement requests as coroutines. Each passes its own failure
 * text to adminCall, suspends until the reply map is in, and turns that map into typed records.
 * Nothing is caught here, so an exception from the awaited call reaches the coroutine that awaits
 * the method.
 */
#include <chrono>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_release_records.h"
#include "cloud/api_client.h"

using namespace Qt::StringLiterals;

kit::Task<QList<AdminRelease>> AdminService::fetchReleases() {
  auto loading = adminCall("GET", u"/admin/releases"_s, {}, {}, std::chrono::seconds(30), u"Could not load announcements."_s);
  const kit::Map reply = co_await loading;
  QList<AdminRelease> out;
  for (const kit::Map &m : admin_records::maps(reply, u"releases"_s)) out << AdminRelease::fromMap(m);
  co_return out;
}

kit::Task<AdminRelease> AdminService::saveRelease(QString audience, QString body, QString title, QString version) {
  const kit::Map request{{"version", version}, {"title", title}, {"body", body}, {"active", true}, {"audience", audience}};
  auto saving = adminCall("POST", u"/admin/releases"_s, kit::Value(request), {}, std::chrono::seconds(30),
                          u"Could not save that announcement."_s);
  const kit::Map reply = co_await saving;
  co_return AdminRelease::fromMap(admin_records::mapOf(reply, u"release"_s));
}

kit::Task<AdminReleasePushResult> AdminService::pushRelease(QString id, bool dryRun) {
  // The count and the real send use the same path, so dryRun alone tells them apart. Both get 300
  // seconds, ten times the limit of the other two calls.
  const kit::Map request{{"dryRun", dryRun}, {"force", false}};
  auto pushing = adminCall("POST", cloud::ApiClient::path({u"admin"_s, u"releases"_s, id, u"push"_s}), kit::Value(request), {},
                           std::chrono::seconds(300), u"Could not send that announcement."_s);
  const kit::Map reply = co_await pushing;
  co_return AdminReleasePushResult::fromMap(reply);
}
