#pragma once
// The network connection (online or not, on Wi-Fi or Ethernet or not), from the platform's
// connectivity facility, and the data-saver mode that decides when media load by themselves.

#include <QString>
#include <QStringList>

#include <memory>

#include "kit/notifier.h"
#include "kit/task.h"

namespace kit {
class AsyncPreferences;
class ConnectivityFacility;
}  // namespace kit

// When media are loaded automatically.
enum class DataSaverMode {
  wifiOnly,  // only on Wi-Fi or Ethernet
  always,
  never,
};

class ConnectivityService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static inline const QString dataSaverKey = QStringLiteral("dataSaverMode");

  // Follows AppCloud::platform().connectivity at once (none: stays online); `store` null: the default
  // profile's asynchronous store.
  explicit ConnectivityService(kit::AsyncPreferences *store = nullptr, QObject *parent = nullptr);
  ~ConnectivityService() override;

  bool isOnline() const { return online; }
  bool isOnWifi() const { return onWifi; }
  DataSaverMode dataSaverMode() const { return saver; }
  // Whether media may load by themselves now.
  bool autoLoadsMedia() const {
    return saver == DataSaverMode::always || (saver == DataSaverMode::wifiOnly && onWifi);
  }

  // Asks the platform for the current connection kinds and applies them.
  kit::Task<void> checkConnection();
  // Makes the mode current and stores it; an unchanged mode does nothing, a failed write is ignored.
  kit::Task<void> setDataSaverMode(DataSaverMode mode);
  // Stops following the connection.
  void dispose();

  static QString dataSaverModeName(DataSaverMode mode);  // "wifiOnly", "always", "never"
  static DataSaverMode parseDataSaverMode(const QString &stored);

 private:
  void connectionsChanged();
  void updateStatus(const QStringList &kinds);
  kit::Task<void> loadDataSaverMode();
  kit::AsyncPreferences &store() const;

  std::shared_ptr<kit::ConnectivityFacility> facility;
  kit::AsyncPreferences *given;
  bool online = true;
  bool onWifi = true;
  DataSaverMode saver = DataSaverMode::wifiOnly;
  QStringList lastKinds;
  bool heardKinds = false;
  bool disposed = false;
};
