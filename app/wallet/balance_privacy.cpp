/*
 * Combines the stored choice and the application's state into one masked flag on a shared
 * instance. ensureStarted() loads the choice and connects the state signal, toggle() changes and
 * saves the choice, and publish() recomputes the flag after a change to either input.
 */
#include "app/wallet/balance_privacy.h"

#include <QGuiApplication>
#include <QPointer>

#include <memory>

#include "kit/preferences.h"

namespace {
std::unique_ptr<BalancePrivacy> &privacySlot() {
  static std::unique_ptr<BalancePrivacy> slot;
  return slot;
}
}  // namespace

BalancePrivacy &BalancePrivacy::instance() {
  auto &slot = privacySlot();
  if (!slot) slot.reset(new BalancePrivacy);
  return *slot;
}

void BalancePrivacy::resetForTests(bool followApplication) {
  // Destroys the old instance, so references taken from instance() before this call are dead.
  privacySlot().reset(new BalancePrivacy);
  privacySlot()->followApplication = followApplication;
}

void BalancePrivacy::publish() { hidden.setValue(hideAmounts || background); }

kit::Task<void> BalancePrivacy::ensureStarted() {
  if (started) co_return;
  // Set before the first suspension, so a second call made during the load returns at once.
  started = true;
  // The instance may be replaced while the read is pending; self is then null.
  QPointer<BalancePrivacy> self(this);
  auto *app = followApplication ? qobject_cast<QGuiApplication *>(QCoreApplication::instance()) : nullptr;
  if (app)
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
  // A missing value or a failed read leaves amounts masked.
  bool choice = true;
  try {
    auto reading = kit::AsyncPreferences::instance().get(preferenceKey);
    const kit::Value stored = co_await reading;
    choice = stored.optBool().value_or(true);
  } catch (...) {
  }
  // A tap made while the stored choice was loading is newer than it.
  if (!self || userChose) co_return;
  hideAmounts = choice;
  publish();
}

kit::Task<void> BalancePrivacy::toggle() {
  userChose = true;
  hideAmounts = !hideAmounts;
  background = false;
  publish();
  const bool choice = hideAmounts;
  try {
    auto writing = kit::AsyncPreferences::instance().setBool(preferenceKey, choice);
    co_await writing;
  } catch (...) {
  }
}

void BalancePrivacy::didChangeAppLifecycleState(Qt::ApplicationState state) {
  background = state != Qt::ApplicationActive;
  publish();
}
