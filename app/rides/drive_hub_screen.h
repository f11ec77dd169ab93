#pragma once
// The ride page of one business: its operator application, its drivers and their share for the owner
// and managers, and the way into driver mode for someone who drives for it. Everything it shows is the
// server's operator view; every change goes through DriveService and reloads the view.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/rides/drive_records.h"
#include "kit/task.h"

class PageHeader;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class DriveHubScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DriveHubScreen(QString businessId, QWidget *parent = nullptr);
  QString businessId() const { return business; }
  // The view on screen (none before the first answer).
  const std::optional<DriveOperatorView> &view() const { return shownView; }
  // Asks for the operator view again; the last answer stays until the new one arrives.
  void reload();

  // "You were listed. Accept to start.", ...
  static QString driverStatusLine(const DriveDriver &row);
  // The row's status as the operator reads it: "Invited - waiting for them to accept", ...
  static QString rowStatusLine(const QString &status);
  // The actions a row's menu offers, as {label, action}.
  static QList<std::pair<QString, QString>> rowActions(const QString &status);
  // The cities an answer to "Cities you will run in" names.
  static QStringList citiesOf(const QString &answer);
  // How far the list must be pulled down from its top to reload, in pixels.
  static constexpr int pullToReload = 72;
  int loadsAsked() const { return latestTicket; }

 protected:
  // The list pulled down from its top reloads.
  bool eventFilter(QObject *watched, QEvent *event) override;

 signals:
  void viewShown();

 private:
  kit::Task<void> load(int ticket);
  void showView(const DriveOperatorView &v);
  void showError(std::exception_ptr error);
  QWidget *operatorSection(const DriveOperatorView &v, QWidget *parent);
  QWidget *driverCard(const DriveDriver &row, QWidget *parent);

  // A dialog with one text field: its trimmed text on "OK", none when cancelled.
  kit::Task<std::optional<QString>> ask(QString title, QString label, QString hint = {});
  // Runs a change, then a success notice and a reload, or a failure notice.
  kit::Task<void> run(kit::Task<kit::Map> action, QString success);
  kit::Task<void> driverAction(DriveDriver row, QString action);
  kit::Task<void> setShare(double current);
  kit::Task<void> apply();
  kit::Task<void> addDriver();
  void openDriverMode();

  QString business;
  PageHeader *header;
  QStackedWidget *pages;
  QScrollArea *scroll;
  QWidget *errorPage = nullptr;
  std::optional<DriveOperatorView> shownView;
  int latestTicket = 0;
  std::optional<QPointF> pullFrom;  // where a press began while the list stood at its top
};
