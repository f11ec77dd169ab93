#pragma once
// The app module's start: error hooks, the cloud clients, the release check, the saved theme mode,
// then the root view in the engine's view (or the fixed fallback when any of it fails).

#include <QString>
#include <QWidget>

#include <functional>

#include "kit/task.h"

namespace engine {
class BinaryMessenger;
}

struct StartupSteps {
  QString apiBase;  // the configured HTTPS API base; one naming "localhost" is refused
  std::function<kit::Task<void>()> initializeCloud;
  std::function<kit::Task<void>()> captureReferral;
};

class AppMain {
 public:
  AppMain() = delete;
  static StartupSteps defaultSteps();
  // Puts TalvikApp, or ErrorApp, into `view` (filling it) and returns it.
  static kit::Task<QWidget *> run(QWidget *view, StartupSteps steps);
  // The build's API base: empty means the embedded cloud's loopback address.
  static QString configuredApiBase();

  static constexpr int referralWaitMs = 2000;
  static constexpr int themeWaitMs = 2000;
};
