#include "app/rides/ride_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/common/page_header.h"

RideScreen::RideScreen(Form form, QWidget *parent) : QWidget(parent), shownAs(form) {
  setObjectName(QStringLiteral("RideScreen"));
  auto *header = new PageHeader(QStringLiteral("Ride"), this);
  header->setBackVisible(shownAs == Form::standalone);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool rideScreenDestination = Destinations::add(
    destination::ride, [] { return new RideScreen(RideScreen::Form::standalone); });
}  // namespace
