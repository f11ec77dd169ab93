#pragma once
// The app module's start: error hooks, the cloud clients, the release check, the saved theme mode,
// then the root view in the engine's view (or the fixed fallback when any of it fails).

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "kit/task.h"

namespace engine {
class BinaryMessenger;
}

struct StartupSteps {
  QString apiBase;        // the configured HTTPS API base; one naming "localhost" is refused
  QStringList arguments;  // the host's command-line arguments; a link among them is the launch address
  std::function<kit::Task<void>()> initializeCloud;
  std::function<void()> startReleaseCheck;  // started, not awaited
  std::function<kit::Task<void>()> captureReferral;
};

class AppMain {
 public:
  AppMain() = delete;
  static StartupSteps defaultSteps(const QStringList &arguments = {});
  // Puts TalvikApp, or ErrorApp, into `view` (filling it) and returns it.
  static kit::Task<QWidget *> run(QWidget *view, StartupSteps steps);
  // The build's API base: empty means the embedded cloud's loopback address.
  static QString configuredApiBase();

  static constexpr int referralWaitMs = 2000;
  static constexpr int themeWaitMs = 2000;
};
