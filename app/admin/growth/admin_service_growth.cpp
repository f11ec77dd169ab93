// The growth page's own figures, each counted by the server when asked for.
#include <chrono>

#include "app/admin/admin_service.h"
#include "app/admin/growth/admin_growth_records.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Failures are not caught here: an exception from the call passes through co_await to the screen,
// which shows it in the funnel's slot. The figures sit under their own key in the reply.
kit::Task<AdminSignupFunnel> AdminService::loadSignupFunnel(int days) {
  auto loading = adminCall("GET", u"/admin/insights/funnel"_s, {}, {{u"days"_s, QString::number(days)}}, 30s,
                           u"Could not load the sign-up funnel."_s);
  const kit::Map reply = co_await loading;
  co_return AdminSignupFunnel::fromMap(reply.value(u"funnel"_s).asMap());
}

// Takes no period, so the screen can repeat it unchanged on every poll.
kit::Task<AdminChatPulse> AdminService::loadChatPulse() {
  auto loading = adminCall("GET", u"/admin/insights/chat"_s, {}, {}, 30s, u"Could not load chat operations."_s);
  const kit::Map reply = co_await loading;
  co_return AdminChatPulse::fromMap(reply.value(u"chat"_s).asMap());
}
