#pragma once
// Staff's page of the ride service: the pilot measures and counts of the last 24 hours, the service
// areas, the drivers who applied on their own and the operator businesses, with the decisions on each.
// Everything comes from the ride client; the server decides and records each decision.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include "app/admin/console/admin_console_page.h"
#include "app/rides/drive_service.h"
#include "kit/task.h"
#include "kit/value.h"

class AdminDriveAreasSection;
class QLabel;
class QProgressBar;
class QFrame;
class QToolButton;
class QVBoxLayout;

namespace admin_drive {

// A figure as a tile shows it, and whether it is drawn in amber.
struct Figure {
  QString value;
  bool warn = false;
};
Figure pickupFigure(const kit::Map &measures);
Figure noDriverFigure(const kit::Map &measures);
Figure tripsFigure(const kit::Map &measures);
// "Drivers online in the zone today: ..." under the measures.
QString onlineCaption(const kit::Map &measures);
// The lines under a driver's or an operator's name.
QString driverLines(const kit::Map &driver);
QString operatorLines(const kit::Map &op);
// The menu of a card: label and action, by the card's status.
QList<std::pair<QString, QString>> driverMenu(const QString &status);
QList<std::pair<QString, QString>> operatorMenu(const QString &status);

}  // namespace admin_drive

class AdminDriveScreen : public AdminConsolePage {
  Q_OBJECT
 public:
  explicit AdminDriveScreen(QWidget *parent = nullptr);

  void reload();
  // The tiles' label -> value text, and the labels of the amber ones.
  QStringList tileTexts() const;
  QStringList amberTiles() const;
  QString captionText() const;
  // Each card's title and lines ("title | lines"), drivers then operators.
  QStringList driverCards() const;
  QStringList operatorCards() const;
  QString driversNote() const;    // the line of the drivers section when it shows no cards
  QString operatorsNote() const;  // "No business has applied yet." when none
  // The menu button of the card of `id` (a driver's uid or an operator's id).
  QToolButton *menuOf(const QString &id) const;
  AdminDriveAreasSection *areasSection() const;
  QToolButton *refreshButton() const { return refresh; }

 private:
  kit::Task<void> loadOverview(int generation);
  kit::Task<void> loadDrivers(int generation);
  kit::Task<void> decide(QString id, QString name, QString action, bool driver);
  QFrame *decisionCard(const QString &objectName, const QString &id, const QString &name, const QString &lines,
                       const QList<std::pair<QString, QString>> &decisions, bool driver);
  void showOverview(const kit::Map &overview);
  void showDrivers();
  void buildContent();

  DriveService drive;
  int overviewGeneration = 0;
  int driversGeneration = 0;
  std::optional<kit::Map> overview;
  std::optional<kit::List> drivers;
  std::exception_ptr driversError;
  bool driversPending = true;

  QToolButton *refresh = nullptr;
  QVBoxLayout *column = nullptr;
  QWidget *figures = nullptr;
  QLabel *caption = nullptr;
  QPointer<AdminDriveAreasSection> areas;
  QVBoxLayout *driverRows = nullptr;
  QProgressBar *driversBar = nullptr;
  QLabel *driversLine = nullptr;
  QVBoxLayout *operatorRows = nullptr;
  QLabel *operatorsLine = nullptr;
  QWidget *areasSlot = nullptr;
};
