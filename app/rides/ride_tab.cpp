#include "app/rides/ride_tab.h"

#include "app/shell/home/home_tabs.h"
#include "kit/preferences.h"

namespace {
bool once = false;
}

void RideTab::start() {
  if (once) return;
  once = true;
  HomeTabs::lastIsRide().setValue(kit::Preferences::instance().getBool(QStringLiteral("rideTab.near.v1"), false));
}

bool RideTab::started() { return once; }
