/*
 * Writes growth events to the cloud, guarded by a flag in local preferences. The three public
 * methods go through logOnce(), which checks and sets the flag before logAnalyticsEvent() adds the
 * document.
 */
#include "app/shell/growth_events.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/preferences.h"

namespace {

// Analytics events are kept by the cloud in its own collection, one document per event.
kit::Task<void> logAnalyticsEvent(QString uid, QString name, kit::Map parameters) {
  // Without a database the event is dropped quietly.
  auto *db = AppCloud::firestore();
  if (!db) co_return;
  auto add = db->collection(QStringLiteral("analyticsEvents"))
                 .add({{QStringLiteral("name"), name},
                       {QStringLiteral("parameters"), parameters},
                       {QStringLiteral("uid"), uid},
                       {QStringLiteral("createdAt"), kit::isoUtc(kit::Clock::nowUtc())}});
  co_await add;
}

kit::Task<void> logOnce(QString event, kit::Map parameters) {
  try {
    const QString uid = AppCloud::currentUid();
    if (uid.isEmpty()) co_return;
    // The uid is part of the key, so a second user on the device gets flags of their own. A first
    // transfer by user u1 gives "growth_first_transfer_u1".
    const QString key = QStringLiteral("growth_%1_%2").arg(event, uid);
    auto &prefs = kit::Preferences::instance();
    if (prefs.getBool(key)) co_return;
    // The flag goes first: a failed log is not tried again rather than logged twice.
    auto flag = prefs.setBool(key, true);
    co_await flag;
    auto log = logAnalyticsEvent(uid, event, parameters);
    co_await log;
  } catch (...) {
  }
}

}  // namespace

kit::Task<void> GrowthEvents::accountNumberIssued() {
  auto once = logOnce(QStringLiteral("account_number_issued"), {});
  co_await once;
}

// The amount stored is that of the first transfer logged; later calls stop at the flag.
kit::Task<void> GrowthEvents::transferSent(double amountNaira) {
  auto once = logOnce(QStringLiteral("first_transfer"),
                      {{QStringLiteral("value"), amountNaira}, {QStringLiteral("currency"), QStringLiteral("NGN")}});
  co_await once;
}

void GrowthEvents::moneyIn(qint64 balanceKobo) {
  // Returning before logOnce() keeps an empty wallet from using up the flag.
  if (balanceKobo <= 0) return;
  kit::detach(logOnce(QStringLiteral("first_money_in"), {}), QStringLiteral("GrowthEvents.moneyIn"));
}
