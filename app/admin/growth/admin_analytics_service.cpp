#include "app/admin/growth/admin_analytics_service.h"

#include <chrono>

#include "app/admin/admin_service.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace admin_analytics_service {

// The object under `key` of an accepted reply; `invalid` when there is none.
kit::Map payloadOf(const kit::Map &reply, const QString &key, const QString &invalid) {
  const kit::Value &v = reply.value(key);
  if (!v.isMap()) throw kit::UserError(invalid);
  return v.toMap();
}

}  // namespace admin_analytics_service

kit::Task<AdminAnalyticsOverview> AdminAnalyticsService::loadOverview(int days) {
  auto loading = AdminService::adminCall("GET", u"/admin/analytics/overview"_s, {}, {{u"days"_s, QString::number(days)}}, 20s,
                                         u"Analytics unavailable."_s);
  const kit::Map reply = co_await loading;
  co_return AdminAnalyticsOverview::fromMap(
      admin_analytics_service::payloadOf(reply, u"analytics"_s, u"Analytics returned an invalid response."_s));
}

kit::Task<AdminKesuOperationsOverview> AdminAnalyticsService::loadKesuOperations() {
  auto loading = AdminService::adminCall("GET", u"/admin/kesu/overview"_s, {}, {}, 20s, u"Kesu operations unavailable."_s);
  const kit::Map reply = co_await loading;
  co_return AdminKesuOperationsOverview::fromMap(
      admin_analytics_service::payloadOf(reply, u"kesu"_s, u"Kesu operations returned an invalid response."_s));
}
