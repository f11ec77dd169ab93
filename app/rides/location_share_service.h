#pragma once
// Where the app reads the device's position, and where live-location shares run: after a live location
// message is sent, its position is written into that message as the device moves, until the share's
// end time or until the sender stops it. One instance for the process; the shares outlive a restart
// through a local preference and come back with resume().

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "kit/errors.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class Preferences;
struct GeoFix;
}  // namespace kit

struct DevicePosition {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres
};

// Its message is the sentence the user reads.
class LocationShareException : public kit::UserError {
 public:
  using kit::UserError::UserError;
  const QString &message() const { return sentence(); }
};

class LocationShareService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static LocationShareService &instance();
  // Gives the process another service (a fresh run, for tests); the old one goes once the loop runs.
  static void replaceInstance(LocationShareService *service);
  // A service of its own over `preferences` (the profile's store when none); tests make one per run.
  explicit LocationShareService(kit::Preferences *preferences = nullptr, QObject *parent = nullptr);
  ~LocationShareService() override;

  static constexpr auto preferenceKey = "talvik_live_location_shares";

  // One fix of the device; fails only with a LocationShareException.
  kit::Task<DevicePosition> currentPosition();
  // Registers the live share of that message until `until`; completes once saved.
  kit::Task<void> start(QString chatId, QString messageId, QDateTime until);
  // Ends the share here and marks the message stopped; fails with the database's error of that update.
  kit::Task<void> stop(QString chatId, QString messageId);
  // Brings back the shares of an earlier run, once per process; never fails.
  kit::Task<void> resume();

  // The active shares' keys ("chatId/messageId") in the order they were started.
  QStringList activeShares() const;
  bool isWatching() const { return watching.has_value(); }

 private:
  static QString keyOf(const QString &chatId, const QString &messageId);
  void setShare(const QString &key, const QDateTime &until);
  bool removeShare(const QString &key);
  // A stop made on another device marks the message; this device, the one that writes it, then ends it.
  void watchForStop(const QString &key);
  void stoppedElsewhere(const QString &key);
  kit::Task<void> save();
  void ensureWatching();
  void onPosition(const kit::GeoFix &fix);
  kit::Task<void> writePosition(DevicePosition position);
  void dropEnded();
  void stopWatchingIfIdle();
  kit::Preferences &prefs() const;

  kit::Preferences *store = nullptr;
  std::vector<std::pair<QString, QDateTime>> shares;  // insertion order
  std::optional<kit::Subscription> watching;
  std::map<QString, kit::Subscription> stopWatches;
  std::optional<QDateTime> lastWriteAt;
  std::optional<DevicePosition> lastWritten;
  bool restored = false;
};
