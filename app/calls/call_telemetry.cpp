/*
 * Writes a call's events and a repeating heartbeat to Firestore for the signed-in user. Both
 * writers do nothing without a user, a call id or a database. An event runs as a task handed to
 * the caller, while beats come from the timer and run detached. Once stopped is set it stays set,
 * so a later start has no effect.
 */
#include "app/calls/call_telemetry.h"

#include "app/common/app_cloud.h"
#include "app/common/errors/app_build.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"

CallTelemetry::CallTelemetry(QString id, QObject *parent) : QObject(parent), callId(std::move(id)) {
  connect(&beats, &kit::Timer::timeout, this, [this] { beat(); });
}

kit::Task<void> CallTelemetry::record(QString type, QString reason, std::optional<int> attempt, QString quality, QString detail,
                                      kit::Map metrics) {
  const QString uid = AppCloud::currentUid();
  auto *db = AppCloud::firestore();
  if (uid.isEmpty() || callId.isEmpty() || !db) co_return;
  kit::Map event{{"uid", uid}, {"type", type}};
  if (!reason.isEmpty()) event.insert(QStringLiteral("reason"), reason);
  if (attempt) event.insert(QStringLiteral("attempt"), *attempt);
  if (!quality.isEmpty()) event.insert(QStringLiteral("quality"), quality);
  if (!detail.isEmpty()) event.insert(QStringLiteral("detail"), detail);
  if (!metrics.isEmpty()) event.insert(QStringLiteral("metrics"), metrics);
  // clientAt is the device's clock, while the server fills in "at" when it applies the write, so a
  // wrong device clock shows up as a gap between them.
  event.insert(QStringLiteral("clientAt"), kit::isoUtc(kit::Clock::nowUtc()));
  event.insert(QStringLiteral("platform"), QStringLiteral("windows"));
  event.insert(QStringLiteral("appVersion"), appVersion);
  if (const QString build = AppBuild::buildNumber(); !build.isEmpty()) event.insert(QStringLiteral("build"), build);
  event.insert(QStringLiteral("at"), cloud::FieldValue::serverTimestamp());
  try {
    auto adding = db->collection(QStringLiteral("calls/%1/events").arg(callId)).add(event);
    co_await adding;
  } catch (const std::exception &) {
  }
}

void CallTelemetry::startHeartbeat() {
  if (stopped) return;
  beats.stop();
  beat();
  beats.start(std::chrono::seconds(heartbeatSeconds), true);
}

void CallTelemetry::stopHeartbeat() {
  stopped = true;
  beats.stop();
}

void CallTelemetry::beat() {
  const QString uid = AppCloud::currentUid();
  auto *db = AppCloud::firestore();
  if (uid.isEmpty() || callId.isEmpty() || stopped || !db) return;
  // Captures nothing on purpose: the coroutine can outlive beat() and this lambda object, but its
  // parameters are copied into its own frame.
  auto write = [](cloud::Firestore *db, QString callId, QString uid) -> kit::Task<void> {
    try {
      // The dotted key addresses one entry inside the heartbeat map, so other users' beats are
      // left as they are.
      auto updating = db->collection(QStringLiteral("calls")).doc(callId).update(kit::Map{{QStringLiteral("heartbeat.") + uid, cloud::FieldValue::serverTimestamp()}});
      co_await updating;
    } catch (const std::exception &) {
      // A call that is gone has nobody to beat for.
    }
  };
  kit::detach(write(db, callId, uid), QStringLiteral("CallTelemetry.heartbeat"));
}

QString CallTelemetry::networkLabel() {
  try {
    const auto &connectivity = AppCloud::platform().connectivity;
    if (!connectivity) return QStringLiteral("unknown");
    const QStringList kinds = connectivity->connectionKinds();
    if (kinds.isEmpty()) return QStringLiteral("unknown");
    // With several kinds the first match in this order wins: {ethernet, wifi} gives "wifi". A list
    // holding only an unlisted kind, say "vpn", gives that name.
    for (const char *kind : {"wifi", "mobile", "ethernet", "none"})
      if (kinds.contains(QString::fromLatin1(kind))) return QString::fromLatin1(kind);
    return kinds.first();
  } catch (const std::exception &) {
    return QStringLiteral("unknown");
  }
}
