#pragma once
// Whether the home shell's fifth tab is the rider screen, decided once per run from where the person
// is (or, without a position, from the back end), and the service areas of the process.

#include <QList>
#include <QString>

#include "app/rides/drive_records.h"
#include "kit/task.h"

class RideTab {
 public:
  RideTab() = delete;

  // Once per process: restores the last decision and areas at once, then asks the back end and the
  // device's position. Never fails.
  static kit::Task<void> start();
  static bool started();
  // Reads the areas again: staff may have opened or closed one since the run began. Never fails.
  static kit::Task<void> refreshAreas();
  // Sets the switch from a position the rider screen found, and stores it.
  static kit::Task<void> remember(double lat, double lng);

  static bool near(double lat, double lng);    // within 15 km of an enabled area
  static bool covers(double lat, double lng);  // within 0.5 km of an enabled area
  // "Abuja (AMAC) and Kano metropolis" for the built-in areas.
  static QString areaNames();
  static QList<DriveArea> areas();
  static QList<DriveArea> builtInAreas();

  static void reset();  // tests: a fresh process's state
};
