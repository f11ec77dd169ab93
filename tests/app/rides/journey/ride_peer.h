#pragma once
// A person at the app in a process of their own, for the rides' journey and bench: a rider, a driver or
// a staff member. The device position comes from the recorded NMEA log that TALVIK_NMEA_REPLAY names,
// through the desktop's own position source, or else stands still at TALVIK_TEST_POSITION ("lat,lng").
//
// Steps that time something answer with CLOCK_MONOTONIC nanoseconds, one time line for every process on
// the machine.

#include <QString>

namespace ride_journey {

int ridePersonMain();

// A drive recorded as the device's NMEA log, a fix a second at 6 m/s: from 500 m north of the point
// (toLat, toLng) south to it, under a minute and a half, then east for ten minutes more. The path
// written, or empty when it could not be.
QString writeRecordedDrive(const QString &path, double toLat, double toLng);

// Now on CLOCK_MONOTONIC, in nanoseconds.
qint64 monotonicNs();

}  // namespace ride_journey
