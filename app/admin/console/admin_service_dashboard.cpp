// The dashboard's calls: every figure is the server's, counted from the records at the moment asked.
#include <chrono>
#include <memory>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_dashboard_records.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

kit::Task<AdminDashboardMetrics> AdminService::loadDashboardMetrics() {
  auto loading = adminCall("GET", u"/admin/dashboard/metrics"_s, {}, {}, 30s, u"Could not load the dashboard figures."_s);
  const kit::Map reply = co_await loading;
  co_return AdminDashboardMetrics::fromMap(reply.value(u"metrics"_s).asMap());
}

namespace {

using InsightsState = kit::detail::StreamState<AdminDashboardUserInsights>;

// One stream's polling: a refresh at once and one every 30 seconds while it is listened to, never two
// at a time.
struct InsightsPoll {
  std::weak_ptr<InsightsState> out;
  std::unique_ptr<kit::Timer> timer;
  bool busy = false;
  bool stopped = false;
};

kit::Task<void> refreshInsights(std::shared_ptr<InsightsPoll> poll) {
  if (poll->busy || poll->stopped) co_return;
  poll->busy = true;
  std::exception_ptr failure;
  std::optional<AdminDashboardUserInsights> insights;
  try {
    auto loading = AdminService::adminCall("GET", u"/admin/users/signup-insights"_s, {}, {}, 20s,
                                           u"Signup insights unavailable."_s);
    const kit::Map reply = co_await loading;
    const kit::Value &payload = reply.value(u"insights"_s);
    if (!payload.isMap()) throw kit::UserError(u"Signup insights unavailable."_s);
    insights = AdminDashboardUserInsights::fromMap(payload.toMap());
  } catch (...) {
    failure = std::current_exception();
  }
  poll->busy = false;
  auto out = poll->out.lock();
  if (!out || poll->stopped) co_return;  // cancelled meanwhile: dropped
  if (failure) out->emitError(failure);
  else out->emitData(*insights);
}

}  // namespace

kit::Stream<AdminDashboardUserInsights> AdminService::watchDashboardUserInsights() {
  auto out = std::make_shared<InsightsState>();
  out->broadcast = false;
  std::weak_ptr<InsightsState> weak = out;
  out->onListen = [weak] {
    auto o = weak.lock();
    if (!o) return;
    auto poll = std::make_shared<InsightsPoll>();
    poll->out = weak;
    poll->timer = std::make_unique<kit::Timer>();
    QObject::connect(poll->timer.get(), &kit::Timer::timeout, [w = std::weak_ptr<InsightsPoll>(poll)] {
      if (auto p = w.lock()) kit::detach(refreshInsights(p), u"AdminService.watchDashboardUserInsights"_s);
    });
    poll->timer->start(30s, true);
    o->teardown = [poll] {
      poll->stopped = true;
      poll->timer->stop();
    };
    kit::detach(refreshInsights(poll), u"AdminService.watchDashboardUserInsights"_s);
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    if (auto td = std::move(o->teardown)) td();
  };
  return kit::Stream<AdminDashboardUserInsights>(out);
}

kit::Task<AdminActivation> AdminService::loadActivation() {
  auto loading = adminCall("GET", u"/admin/activation"_s, {}, {}, 45s, u"Activation metrics unavailable."_s);
  const kit::Map reply = co_await loading;
  co_return AdminActivation::fromMap(reply);
}

kit::Task<AdminPlatformBreakdown> AdminService::fetchPlatformBreakdown() {
  auto loading = adminCall("GET", u"/admin/users/platforms"_s, {}, {}, 60s, u"Could not load the platform breakdown."_s);
  const kit::Map reply = co_await loading;
  co_return AdminPlatformBreakdown::fromMap(reply);
}

kit::Task<AdminDeviceList> AdminService::fetchDevices(QString platform) {
  QList<std::pair<QString, QString>> query{{u"limit"_s, u"100"_s}};
  if (!platform.isEmpty()) query.append({u"platform"_s, platform});
  auto loading = adminCall("GET", u"/admin/devices"_s, {}, query, 90s, u"Could not load devices."_s);
  const kit::Map reply = co_await loading;
  co_return AdminDeviceList::fromMap(reply);
}

kit::Task<AdminAiConsumption> AdminService::fetchAiConsumption(int days) {
  auto loading = adminCall("GET", u"/admin/ai/consumption"_s, {}, {{u"days"_s, QString::number(days)}}, 30s,
                           u"AI consumption unavailable."_s);
  const kit::Map reply = co_await loading;
  const kit::Value &data = reply.value(u"data"_s);
  co_return AdminAiConsumption::fromMap(data.isMap() ? data.toMap() : kit::Map{});
}
