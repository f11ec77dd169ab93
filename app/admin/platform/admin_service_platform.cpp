// The console's calls for growth partners, operational settings and the platform's money and usage.
#include <chrono>
#include <memory>

#include "app/admin/admin_service.h"
#include "app/admin/platform/admin_partner_records.h"
#include "app/admin/platform/admin_platform_records.h"
#include "cloud/api_client.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Asks for up to 200 partners in one request. There is no paging here, so a longer roster would
// need more calls. The reply goes whole to PartnerRoster::fromMap.
kit::Task<PartnerRoster> AdminService::loadPartners() {
  auto loading = adminCall("GET", u"/admin/partners"_s, {}, {{u"limit"_s, u"200"_s}}, 45s, u"Partners could not be loaded."_s);
  const kit::Map reply = co_await loading;
  co_return PartnerRoster::fromMap(reply);
}

// Fetches just the applications with status "pending" and keeps them in the server's order.
kit::Task<QList<PartnerApplication>> AdminService::loadPartnerApplications() {
  auto loading = adminCall("GET", u"/admin/partners/applications"_s, {}, {{u"status"_s, u"pending"_s}}, 45s,
                           u"Applications could not be loaded."_s);
  const kit::Map reply = co_await loading;
  QList<PartnerApplication> out;
  for (const kit::Map &m : admin_records::maps(reply, u"applications"_s)) out << PartnerApplication::fromMap(m);
  co_return out;
}

// The id is passed as its own path segment instead of being joined into a string. The reason is
// sent as an empty string, and the reply is dropped.
kit::Task<void> AdminService::declinePartnerApplication(QString applicationId) {
  auto declining = adminCall("POST", cloud::ApiClient::path({u"admin"_s, u"partners"_s, u"applications"_s, applicationId, u"decline"_s}),
                             kit::Value(kit::Map{{"reason", ""}}), {}, 30s, u"Could not decline that application."_s);
  co_await declining;
}

// The parameters are all QStrings in alphabetical order, so two swapped arguments would still
// compile. An empty lga, referralCode or applicationId is left out of the body, while name, type,
// state and ownerUid are sent even when empty.
kit::Task<Partner> AdminService::createPartner(QString applicationId, QString lga, QString name, QString ownerUid,
                                               QString referralCode, QString state, QString type) {
  kit::Map body{{"name", name}, {"type", type}, {"state", state}, {"ownerUid", ownerUid}};
  if (!lga.isEmpty()) body.insert(u"lga"_s, lga);
  if (!referralCode.isEmpty()) body.insert(u"referralCode"_s, referralCode);
  if (!applicationId.isEmpty()) body.insert(u"applicationId"_s, applicationId);
  auto creating = adminCall("POST", u"/admin/partners"_s, kit::Value(body), {}, 45s, u"The partner could not be created."_s);
  const kit::Map reply = co_await creating;
  const kit::Value &partner = reply.value(u"partner"_s);
  // This runs after the server has answered the POST, so a FormatError from here does not mean
  // that nothing was created.
  if (!partner.isMap()) throw kit::FormatError(u"partner is not an object"_s);
  co_return Partner::fromMap(partner.toMap());
}

// Returns the "to" text of the reply, so the caller can say where the e-mail went.
kit::Task<QString> AdminService::resendPartnerWelcome(QString partnerId) {
  auto sending = adminCall("POST", cloud::ApiClient::path({u"admin"_s, u"partners"_s, partnerId, u"resend-welcome"_s}),
                           kit::Value(kit::Map{}), {}, 45s, u"The email could not be sent."_s);
  const kit::Map reply = co_await sending;
  co_return admin_records::text(reply, u"to"_s);
}

// Returns the whole reply, not just the settings: callers pick "data", "secretsSet" and the like
// out of it themselves.
kit::Task<kit::Map> AdminService::fetchAdminConfig(QString key) {
  auto reading = adminCall("GET", cloud::ApiClient::path({u"admin"_s, u"config"_s, key}), {}, {}, 30s,
                           u"Could not read that setting."_s);
  co_return co_await reading;
}

kit::Task<kit::Map> AdminService::saveAdminConfig(QString key, kit::Map updates) {
  auto saving = adminCall("POST", cloud::ApiClient::path({u"admin"_s, u"config"_s, key}),
                          kit::Value(kit::Map{{"updates", updates}, {"note", ""}}), {}, 60s, u"Could not save that setting."_s);
  co_return co_await saving;
}

namespace admin_platform_usage {

using State = kit::detail::StreamState<AdminPlatformUsageInsights>;

// The state of one listening. The stream's teardown closure owns it, and a refresh under way
// shares it until that refresh ends.
struct Poll {
  // Weak, because the stream state already owns this poll through its teardown; a strong pointer
  // back would keep both alive for good.
  std::weak_ptr<State> out;
  std::unique_ptr<kit::Timer> timer;
  // The last merged figures: the source of the usage half until a new one arrives, and what is
  // shown again when the money half fails.
  std::optional<AdminPlatformUsageInsights> latest;
  // Keeps rounds from overlapping. The timer ticks every 45 s, but one round may wait 60 s for
  // money and 120 s for usage.
  bool busy = false;
  bool stopped = false;
};

kit::Task<AdminPlatformUsageInsights> half(QString which, std::chrono::milliseconds limit) {
  auto loading = AdminService::adminCall("GET", u"/admin/platform/insights"_s, {}, {{u"half"_s, which}}, limit,
                                         u"Platform figures unavailable."_s);
  const kit::Map reply = co_await loading;
  const kit::Value &payload = reply.value(u"insights"_s);
  if (!payload.isMap()) throw kit::UserError(u"Platform figures unavailable."_s);
  co_return AdminPlatformUsageInsights::fromMap(payload.toMap());
}

// One round: money first, shown at once, then usage merged in. The poll is taken by value, so it
// outlives a cancel that happens during a wait.
kit::Task<void> refresh(std::shared_ptr<Poll> poll) {
  if (poll->busy || poll->stopped) co_return;
  poll->busy = true;
  std::optional<AdminPlatformUsageInsights> money;
  std::exception_ptr failure;
  try {
    auto loading = half(u"money"_s, 60s);
    money = co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  {
    auto out = poll->out.lock();
    if (!out || poll->stopped) {
      poll->busy = false;
      co_return;  // cancelled meanwhile: dropped
    }
    // A failed money half ends the round without asking for usage. The error reaches the listener
    // only while there are no earlier figures to repeat.
    if (failure) {
      if (poll->latest) out->emitData(*poll->latest);
      else out->emitError(failure);
      poll->busy = false;
      co_return;
    }
    // The earlier usage figures are carried over so that calls and tokens do not drop to 0 while
    // the new ones load. In the first round there are none yet, so they show as 0.
    poll->latest = AdminPlatformUsageInsights::merged(*money, poll->latest ? &*poll->latest : nullptr);
    out->emitData(*poll->latest);
  }
  try {
    auto loading = half(u"usage"_s, 120s);
    const AdminPlatformUsageInsights usage = co_await loading;
    // Merges from the fresh money half, not from latest, so capped depends on these two replies
    // alone.
    poll->latest = AdminPlatformUsageInsights::merged(*money, &usage);
    auto out = poll->out.lock();
    if (out && !poll->stopped) out->emitData(*poll->latest);
  } catch (...) {
    // The money figures just shown stand; the next tick tries the usage again.
  }
  poll->busy = false;
}

}  // namespace admin_platform_usage

// Nothing is requested until someone listens. Both callbacks hold the state weakly, because the
// state itself owns them.
kit::Stream<AdminPlatformUsageInsights> AdminService::watchPlatformUsageInsights() {
  using namespace admin_platform_usage;
  auto out = std::make_shared<State>();
  out->broadcast = false;
  std::weak_ptr<State> weak = out;
  out->onListen = [weak] {
    auto o = weak.lock();
    if (!o) return;
    auto poll = std::make_shared<Poll>();
    poll->out = weak;
    poll->timer = std::make_unique<kit::Timer>();
    // The poll owns the timer, so a strong capture here would make the poll keep itself alive.
    QObject::connect(poll->timer.get(), &kit::Timer::timeout, [w = std::weak_ptr<Poll>(poll)] {
      if (auto p = w.lock()) kit::detach(refresh(p), u"AdminService.watchPlatformUsageInsights"_s);
    });
    poll->timer->start(45s, true);
    o->teardown = [poll] {
      poll->stopped = true;
      poll->timer->stop();
    };
    // The first round starts now instead of after the first 45 s tick.
    kit::detach(refresh(poll), u"AdminService.watchPlatformUsageInsights"_s);
  };
  out->onCancel = [weak] {
    auto o = weak.lock();
    if (!o) return;
    // The closure is moved into a local, so its hold on the poll ends with this statement.
    if (auto td = std::move(o->teardown)) td();
  };
  return kit::Stream<AdminPlatformUsageInsights>(out);
}
