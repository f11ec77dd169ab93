#pragma once
// The service areas of the ride service on staff's page ("Where Talvik Ride runs"): each area with its
// state, a switch, a change and a removal; and the editor that adds a circle where the staff member
// puts it on the map, or changes an area (for one that follows an official boundary, its name and
// whether it is on).

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include "app/rides/drive_service.h"
#include "app/rides/location_map_view.h"
#include "app/rides/maps_service.h"
#include "kit/task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace kit {
class Timer;
}

namespace admin_drive {
// "-" for none; whole kilometres without decimals, else one decimal.
QString km(std::optional<double> value);
// "port-harcourt" reads "Port Harcourt".
QString cityName(const QString &city);
// The subtitle of an area's card.
QString areaSubtitle(const DriveArea &area);
}  // namespace admin_drive

class AdminDriveAreasSection : public QWidget {
  Q_OBJECT
 public:
  explicit AdminDriveAreasSection(QWidget *parent = nullptr);

  void reload();
  // Opens the editor for `area` (none: a new one) and reloads when it saved.
  kit::Task<void> edit(std::optional<DriveArea> area);

  // "name | subtitle" of each card; the failure line or the empty text when shown.
  QStringList areaCards() const;
  QString noteText() const;
  bool loading() const;
  QCheckBox *switchOf(const QString &id) const;
  QToolButton *menuOf(const QString &id) const;
  QPushButton *addButton() const { return add; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<void> load(int generation);
  kit::Task<void> toggle(DriveArea area, bool on);
  kit::Task<void> remove(DriveArea area);
  void showAreas();

  DriveService drive;
  int generation = 0;
  std::optional<QList<DriveArea>> areas;
  std::exception_ptr failure;
  QPushButton *add;
  QProgressBar *bar;
  QLabel *note;
  QVBoxLayout *cards;
};

class DriveAreaEditorScreen : public QWidget {
  Q_OBJECT
 public:
  // `view`: where the map looks first for a new area (the area's own centre for an existing one).
  explicit DriveAreaEditorScreen(std::optional<DriveArea> area, MapPoint view, double zoom, QWidget *parent = nullptr);
  ~DriveAreaEditorScreen() override;

  QString title() const { return heading; }
  std::optional<MapPoint> centre() const { return point; }
  double radiusKm() const { return radius; }
  bool isBoundary() const { return boundary; }
  QLineEdit *nameField() const { return name; }
  QLineEdit *cityField() const { return city; }
  QLineEdit *searchField() const { return search; }
  QSlider *radiusSlider() const { return slider; }
  QLabel *radiusText() const { return radiusValue; }
  QCheckBox *openSwitch() const { return enabled; }
  QPushButton *saveButton() const { return save; }
  QPushButton *useCentreButton() const { return useCentre; }
  LocationMapView *map() const { return mapView; }
  QList<FoundPlace> foundPlaces() const { return found; }
  // Puts the centre at `at`, as a tap on the map does.
  void placeCentre(MapPoint at);
  void useFound(const FoundPlace &place);

 private:
  void onSearch(const QString &text);
  kit::Task<void> runSearch(QString text);
  kit::Task<void> saveArea();
  void showFound();
  void drawArea();
  void frame();

  std::optional<DriveArea> area;
  bool boundary = false;
  QString heading;
  DriveService drive;
  MapsService maps;
  std::optional<MapPoint> point;
  double radius = 10;
  bool saving = false;
  QList<FoundPlace> found;

  QLineEdit *name;
  QLineEdit *city = nullptr;
  QLineEdit *search = nullptr;
  QVBoxLayout *foundRows = nullptr;
  LocationMapView *mapView;
  QLabel *where = nullptr;
  QPushButton *useCentre = nullptr;
  QSlider *slider = nullptr;
  QLabel *radiusValue = nullptr;
  QCheckBox *enabled;
  QPushButton *save;
  kit::Timer *searchTimer;
};
