#pragma once
// Build readiness: how the running build is configured, read only. Everything shown is worked out
// from the build's own settings each time the page is drawn; nothing is fetched or stored.

#include <QString>
#include <QStringList>

#include <optional>

#include "app/admin/console/admin_console_page.h"

struct OperationalReadinessSnapshot {
  int enabledFlags = 0;
  int totalFlags = 6;
  int readyChecks = 0;
  int totalChecks = 4;
  int notLive = 1;
  QString apiBase;
  QStringList warnings;

  // From the API base address the app talks to; the rollout flags and the compiled-in runtime items
  // are this build's.
  static OperationalReadinessSnapshot of(const QString &apiBase);
  static OperationalReadinessSnapshot current();
  // What an operator does about a warning.
  static QString remedyFor(const QString &warning);
};

class AdminOperationalSettingsScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  // `apiBase` for tests; the app's own address otherwise.
  explicit AdminOperationalSettingsScreen(std::optional<QString> apiBase = std::nullopt, QWidget *parent = nullptr);
  // Every text of the page in order, for reading it as a person would.
  QStringList texts() const;
};
