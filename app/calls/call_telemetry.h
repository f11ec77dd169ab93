#pragma once
// A call's trail under its own document: connection events in calls/{callId}/events and this user's
// heartbeat in the call document, which the busy rule reads to tell a live call from an abandoned one.
// Nothing here ever disturbs a call: every write swallows its errors.

#include <QObject>
#include <QString>

#include <optional>

#include "kit/clock.h"
#include "kit/task.h"
#include "kit/value.h"

class CallTelemetry : public QObject {
  Q_OBJECT
 public:
  static constexpr int heartbeatSeconds = 30;
  // The build identifier written with every event.
  static inline const QString appVersion = QStringLiteral("talvik-desktop-1.0.0");

  explicit CallTelemetry(QString callId, QObject *parent = nullptr);

  // Adds one event; never fails. Empty texts and an empty map are left out.
  kit::Task<void> record(QString type, QString reason = {}, std::optional<int> attempt = {}, QString quality = {},
                         QString detail = {}, kit::Map metrics = {});
  // Beats at once and then every 30 seconds, until stopHeartbeat, which is final.
  void startHeartbeat();
  void stopHeartbeat();
  bool heartbeatRunning() const { return beats.isActive(); }

  // The device's network kind: "wifi", "mobile", "ethernet", "none", "unknown" or another kind's name.
  static QString networkLabel();

 private:
  QString callId;
  kit::Timer beats;
  bool stopped = false;
  void beat();
};
