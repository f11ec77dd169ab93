#pragma once
// Whether the wallet shows money amounts: masked when the user chose to hide them, and always while the
// application is not in the foreground, so a balance does not stay readable on a screen left behind.

#include <QObject>

#include "kit/notifier.h"
#include "kit/task.h"

class BalancePrivacy : public QObject {
  Q_OBJECT
 public:
  static BalancePrivacy &instance();

  // True while amounts are masked; true until the stored choice is known.
  kit::ValueNotifier<bool> hidden{true};

  // The first call follows the application's state and loads the stored choice; later calls do nothing.
  kit::Task<void> ensureStarted();
  // Flips the user's choice (the user is acting, so the application is in the foreground) and stores it.
  kit::Task<void> toggle();
  void didChangeAppLifecycleState(Qt::ApplicationState state);

  static inline const QString preferenceKey = QStringLiteral("wallet_balance_hidden");

  // A fresh instance, as at the start of a run (tests); with `followApplication` off only
  // didChangeAppLifecycleState moves the background flag.
  static void resetForTests(bool followApplication = false);

 private:
  BalancePrivacy() = default;
  void publish();

  bool hideAmounts = true;
  bool background = false;
  bool started = false;
  bool userChose = false;
  bool followApplication = true;
};
