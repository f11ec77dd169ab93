#pragma once
// The full-screen view of a location message: where it is on the map, a live location followed while
// the screen is open, Directions and Google Maps links, and the sender's own "Stop sharing my location".

#include <QString>
#include <QWidget>

#include <optional>

#include "app/rides/shared_location.h"
#include "app/rides/location_map_view.h"
#include "kit/stream.h"
#include "kit/task.h"

class PageHeader;
class QLabel;
class QPushButton;
class QStackedWidget;
namespace kit {
class Timer;
}
namespace cloud {
class DocumentSnapshot;
}

class LocationViewScreen : public QWidget {
  Q_OBJECT
 public:
  // `senderName`: the sender's display name trimmed, or "Shared" when blank.
  LocationViewScreen(QString chatId, QString messageId, SharedLocation location, bool mine, QString senderName,
                     QWidget *parent = nullptr);
  ~LocationViewScreen() override;

  static constexpr double viewZoom = 16;
  // The view of a message's location; `senderName` is trimmed and falls back to "Shared" here.
  static void open(QWidget *context, const QString &chatId, const QString &messageId, const SharedLocation &location,
                   bool mine, const QString &senderName);

  // What the screen shows, for tests and the accessibility tree.
  const SharedLocation &location() const { return shown; }
  QString titleText() const;
  QString headline() const;
  QString detailLine() const;
  QString statusLine() const;  // empty unless live
  QString mapState() const;    // "pending", "none" or "map"
  QString noMapText() const;
  bool stopShown() const;
  bool stopEnabled() const;
  LocationMapView *map() const { return mapView; }
  QPushButton *directionsButton() const { return directions; }
  QPushButton *mapsButton() const { return maps; }
  QPushButton *stopButton() const { return stopSharing; }

 private:
  kit::Task<void> checkMap();
  void onMessage(const cloud::DocumentSnapshot &snapshot);
  void openLink(const QUrl &link);
  kit::Task<void> stop();
  void rebuild();
  QString who() const;

  QString chat;
  QString message;
  SharedLocation shown;
  bool mine;
  QString sender;
  std::optional<bool> mapAvailable;
  bool stopping = false;
  kit::Subscription messageSubscription;
  kit::Timer *refreshTimer = nullptr;

  PageHeader *header = nullptr;
  QStackedWidget *mapArea = nullptr;
  QLabel *noMapLabel = nullptr;
  LocationMapView *mapView = nullptr;
  QLabel *headlineLabel = nullptr;
  QLabel *detailLabel = nullptr;
  QLabel *statusLabel = nullptr;
  QPushButton *directions = nullptr;
  QPushButton *maps = nullptr;
  QPushButton *stopSharing = nullptr;
};
