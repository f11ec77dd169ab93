/*
 * Compares the installed build number with the published release and puts the outcome into one
 * optional state. start reads the installed build, runs a first check and listens for sign-ins,
 * each of which forces another check. A build of 0 makes check return at once, so start has to run
 * before it can do anything. dismiss and open act on the state held when they are called.
 */
#include "app/shell/app_update_service.h"

#include <QUrl>

#include "app/common/app_cloud.h"
#include "app/common/errors/app_build.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/preferences.h"
#include "kit/stream.h"

namespace {

struct Fields {
  qint64 installed = 0;
  std::optional<qint64> lastCheck;
  kit::Subscription signIns;
  bool subscribed = false;
};

Fields &fields() {
  // Allocated once and not freed, so the subscription inside is not torn down by static
  // destruction at exit.
  static Fields *f = new Fields;
  return *f;
}

// A whole number, 0 when absent; a value of another kind fails the read.
qint64 buildNumberOf(const kit::Value &v) {
  if (v.isNull()) return 0;
  if (v.isInt()) return v.toInt();
  // The cast drops the fraction: 41.9 reads as 41.
  if (v.isDouble()) return qint64(v.toDouble());
  throw kit::FormatError(QStringLiteral("A build number is not a number."));
}

}  // namespace

kit::ValueNotifier<std::optional<AppUpdateState>> &AppUpdateService::state() {
  static auto *notifier = new kit::ValueNotifier<std::optional<AppUpdateState>>(std::nullopt);
  return *notifier;
}

qint64 AppUpdateService::installedBuild() { return fields().installed; }

std::optional<qint64> AppUpdateService::lastCheck() { return fields().lastCheck; }

kit::Task<void> AppUpdateService::start() {
  try {
    if (AppBuild::buildNumber().isEmpty()) {
      auto load = AppBuild::load();
      co_await std::move(load);
    }
    bool ok = false;
    const qint64 build = AppBuild::buildNumber().trimmed().toLongLong(&ok);
    // Text that is not a positive whole number counts as unknown: "12a" and "-3" both give 0.
    fields().installed = ok && build > 0 ? build : 0;
  } catch (...) {
    fields().installed = 0;
  }
  if (fields().installed == 0) co_return;

  auto first = check(true);
  kit::detach(std::move(first), QStringLiteral("AppUpdateService.check"));

  Fields &f = fields();
  // A second start checks again but adds no second listener.
  if (f.subscribed) co_return;
  cloud::Auth *auth = AppCloud::auth();
  // The flag is still false here, so a later start can subscribe once auth is there.
  if (!auth) co_return;
  f.subscribed = true;
  f.signIns = auth->authStateChanges().listen(
      nullptr,
      [](const std::optional<cloud::User> &user) {
        // Signing out is reported here too, with no user.
        if (!user) return;
        auto again = check(true);
        kit::detach(std::move(again), QStringLiteral("AppUpdateService.check"));
      },
      [](std::exception_ptr) {});
}

kit::Task<void> AppUpdateService::check(bool force) {
  Fields &f = fields();
  if (f.installed == 0) co_return;
  const qint64 now = kit::Clock::nowMs();
  const qint64 interval = std::chrono::duration_cast<std::chrono::milliseconds>(recheckInterval).count();
  // After a check at 10:00, an unforced call at 15:59 stops here and one at 16:00 goes on.
  if (!force && f.lastCheck && now - *f.lastCheck < interval) co_return;
  f.lastCheck = now;  // a failed read counts as a check too

  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) co_return;
    // Bypasses the local cache. Offline the read fails, and the state stays as it was.
    auto read = db->doc(QStringLiteral("platformConfig/appRelease")).get(cloud::Source::server);
    const cloud::DocumentSnapshot snap = co_await std::move(read);
    if (!snap.exists()) co_return;
    const kit::Value windows = snap.get(QStringLiteral("windows"));
    if (!windows.isMap()) co_return;
    const kit::Map w = windows.toMap();
    const qint64 latest = buildNumberOf(w.value(QStringLiteral("latestBuild")));
    const qint64 minimum = buildNumberOf(w.value(QStringLiteral("minBuild")));
    const QString url = w.value(QStringLiteral("url")).asString().trimmed();
    const QString message = snap.get(QStringLiteral("message")).asString().trimmed();

    const qint64 installed = fields().installed;
    // Without an address the update button would have nothing to open, so no notice appears, even
    // below the minimum. The minimum is tested before the latest build because a build can be
    // below both: with minimum 12 and latest 15, build 10 gets the cover and build 13 the offer.
    if (url.isEmpty()) {
      state().setValue(std::nullopt);
    } else if (installed < minimum) {
      state().setValue(AppUpdateState{AppUpdateKind::required, latest, url, message});
    } else if (installed < latest) {
      const qint64 dismissed = kit::Preferences::instance().getInt(dismissedBuildKey, 0);
      // Dismissing build 15 stores 15, so 15 stays hidden and 16 is offered.
      if (dismissed < latest)
        state().setValue(AppUpdateState{AppUpdateKind::available, latest, url, message});
      else
        state().setValue(std::nullopt);
    } else {
      state().setValue(std::nullopt);
    }
  } catch (...) {
    // Silent: whatever was showing stays.
  }
}

kit::Task<void> AppUpdateService::dismiss() {
  const std::optional<AppUpdateState> held = state().value();
  // The copy above keeps the build number that is stored below. Clearing the state first closes
  // the notice without waiting for the write.
  state().setValue(std::nullopt);
  if (!held) co_return;
  auto write = kit::Preferences::instance().setInt(dismissedBuildKey, held->latestBuild);
  co_await std::move(write);
}

kit::Task<void> AppUpdateService::open() {
  const std::optional<AppUpdateState> held = state().value();
  if (!held) co_return;
  const QUrl url(held->url, QUrl::StrictMode);
  // A bare host name parses as a valid relative address, so the scheme is tested separately.
  if (!url.isValid() || url.scheme().isEmpty()) co_return;
  try {
    if (auto launcher = AppCloud::platform().urlLauncher) launcher->openUrl(url);
  } catch (...) {
  }
}

void AppUpdateService::reset() {
  Fields &f = fields();
  // Cancelled before the flag is cleared, so the next start does not listen alongside the old
  // subscription.
  f.signIns.cancel();
  f.subscribed = false;
  f.installed = 0;
  f.lastCheck.reset();
  state().setValue(std::nullopt);
}

kit::ValueNotifier<bool> &WebUpdateCheck::updateAvailable() {
  static auto *flag = new kit::ValueNotifier<bool>(false);
  return *flag;
}

void WebUpdateCheck::reload() {}
