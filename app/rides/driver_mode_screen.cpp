#include "app/rides/driver_mode_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/notifications_off_banner.h"
#include "app/common/page_header.h"

DriverModeScreen::DriverModeScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DriverModeScreen"));
  header = new PageHeader(QStringLiteral("Driver mode"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  auto *notificationsOff = new NotificationsOffBanner(QStringLiteral("You will miss ride offers and messages from riders."), this);
  layout->addWidget(notificationsOff);
  layout->addStretch(1);
}

QString DriverModeScreen::title() const { return header->title(); }

namespace {
[[maybe_unused]] const bool driverModeScreenDestination = Destinations::add(
    destination::driverMode, [] { return new DriverModeScreen(); });
}  // namespace
