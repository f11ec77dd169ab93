/*
 * Tracks whether the device is online and whether it is on Wi-Fi or Ethernet, together with the
 * stored data-saver mode, and notifies listeners when one of them changes. The constructor starts
 * a direct status read, hooks into the platform's change events and loads the saved mode. Both
 * status paths end in updateStatus. Without a platform facility the connection status keeps its
 * initial values.
 */
#include "app/shell/connectivity_service.h"

#include <QPointer>

#include "app/common/app_cloud.h"
#include "kit/platform.h"
#include "kit/preferences.h"

ConnectivityService::ConnectivityService(kit::AsyncPreferences *store, QObject *parent)
    : kit::ChangeNotifier(parent), facility(AppCloud::platform().connectivity), given(store) {
  kit::detach(checkConnection(), "ConnectivityService.checkConnection");
  if (facility) {
    // The facility holds the handler, so a guarded pointer turns a call after this object's end
    // into a no-op.
    QPointer<ConnectivityService> self(this);
    facility->setChangeHandler([self](bool) {
      if (self) self->connectionsChanged();
    });
  }
  kit::detach(loadDataSaverMode(), "ConnectivityService._loadDataSaverMode");
}

ConnectivityService::~ConnectivityService() { dispose(); }

kit::AsyncPreferences &ConnectivityService::store() const {
  return given ? *given : kit::AsyncPreferences::instance();
}

QString ConnectivityService::dataSaverModeName(DataSaverMode mode) {
  switch (mode) {
    case DataSaverMode::always: return QStringLiteral("always");
    case DataSaverMode::never: return QStringLiteral("never");
    case DataSaverMode::wifiOnly: break;
  }
  return QStringLiteral("wifiOnly");
}

// Reads back the names dataSaverModeName writes; missing or unknown text becomes wifiOnly.
DataSaverMode ConnectivityService::parseDataSaverMode(const QString &stored) {
  if (stored == QLatin1String("always")) return DataSaverMode::always;
  if (stored == QLatin1String("never")) return DataSaverMode::never;
  return DataSaverMode::wifiOnly;
}

kit::Task<void> ConnectivityService::checkConnection() {
  if (!facility || disposed) co_return;
  updateStatus(facility->connectionKinds());
}

// A change event passes on only when the list of kinds differs from the one the last event gave.
void ConnectivityService::connectionsChanged() {
  if (!facility || disposed) return;
  const QStringList kinds = facility->connectionKinds();
  // heardKinds lets the first event through whatever lastKinds holds before it.
  if (heardKinds && kinds == lastKinds) return;
  heardKinds = true;
  lastKinds = kinds;
  updateStatus(kinds);
}

// An empty list or just "none" means offline; "mobile" alone is online without Wi-Fi; "mobile"
// with "wifi" sets both.
void ConnectivityService::updateStatus(const QStringList &kinds) {
  bool anyOnline = false;
  bool anyWifi = false;
  for (const QString &kind : kinds) {
    if (kind != QLatin1String("none")) anyOnline = true;
    if (kind == QLatin1String("wifi") || kind == QLatin1String("ethernet")) anyWifi = true;
  }
  // A move from Wi-Fi to Ethernet changes the list but neither flag, so listeners hear nothing.
  if (anyOnline == online && anyWifi == onWifi) return;
  online = anyOnline;
  onWifi = anyWifi;
  notifyListeners();
}

kit::Task<void> ConnectivityService::loadDataSaverMode() {
  QPointer<ConnectivityService> self(this);
  try {
    auto read = store().getString(dataSaverKey);
    const std::optional<QString> stored = co_await read;
    // The object may be destroyed while the read is pending, so no member is touched before this
    // test.
    if (!self) co_return;
    const DataSaverMode mode = parseDataSaverMode(stored.value_or(QString()));
    if (mode != saver) {
      saver = mode;
      notifyListeners();
    }
  } catch (...) {
    // The mode in memory is what applies.
  }
}

kit::Task<void> ConnectivityService::setDataSaverMode(DataSaverMode mode) {
  if (mode == saver) co_return;
  // Memory and listeners come first, so a failed write still leaves the chosen mode in force for
  // this run.
  saver = mode;
  notifyListeners();
  kit::AsyncPreferences &prefs = store();
  try {
    auto write = prefs.setString(dataSaverKey, dataSaverModeName(mode));
    co_await write;
  } catch (...) {
  }
}

void ConnectivityService::dispose() {
  // The destructor calls this too, so a second call has to do nothing.
  if (disposed) return;
  disposed = true;
  if (facility) facility->setChangeHandler({});
}
