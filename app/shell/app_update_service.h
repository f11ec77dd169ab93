#pragma once
// Whether a newer desktop build is published, or the installed one is no longer allowed: compared with
// platformConfig/appRelease at start, at each sign-in and, at most every 6 hours, on returning to the
// foreground.

#include <QString>

#include <chrono>
#include <optional>

#include "kit/notifier.h"
#include "kit/task.h"

enum class AppUpdateKind { available, required };

struct AppUpdateState {
  AppUpdateKind kind = AppUpdateKind::available;
  qint64 latestBuild = 0;
  QString url;
  QString message;  // may be empty
  bool operator==(const AppUpdateState &) const = default;
};

class AppUpdateService {
 public:
  AppUpdateService() = delete;

  static constexpr std::chrono::hours recheckInterval{6};
  static inline const QString dismissedBuildKey = QStringLiteral("appUpdateDismissedBuild");

  // What the notices show; none shows nothing.
  static kit::ValueNotifier<std::optional<AppUpdateState>> &state();
  // The installed build number; 0 (unknown) disables every check.
  static qint64 installedBuild();
  // When the last check began, in milliseconds since the epoch.
  static std::optional<qint64> lastCheck();

  // Reads the installed build, checks once and re-checks on every sign-in. Never fails.
  static kit::Task<void> start();
  // Without `force`, does nothing within 6 hours of the last check. Never fails.
  static kit::Task<void> check(bool force = false);
  // Closes an offered update; only a newer build is offered again.
  static kit::Task<void> dismiss();
  // Opens the download address in the browser; failures are ignored.
  static kit::Task<void> open();

  // Forgets the installed build, the last check, the state and the sign-in listener (tests).
  static void reset();
};

// The web build's notice that a new version was deployed. The desktop build has none: the flag stays
// false and reloading does nothing.
class WebUpdateCheck {
 public:
  WebUpdateCheck() = delete;
  static kit::ValueNotifier<bool> &updateAvailable();
  static void reload();
};
