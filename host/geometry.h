#pragma once
// The window's initial placement and size limits, from the primary screen's work area and scale.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace host {

// A rectangle as edges; right and bottom are exclusive.
struct WorkArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct InitialGeometry {
  int x = 0, y = 0, width = 0, height = 0;  // logical pixels
  bool operator==(const InitialGeometry &) const = default;
};

// DPI / 96; 1.0 when the DPI is not positive.
double ScaleForDpi(double dpi);

// At most 1280 by 820 logical pixels, leaving 40 free in each direction, centred on the work area's size
// but counted from the screen's corner.
InitialGeometry ComputeInitialGeometry(const WorkArea &workAreaPhysical, double scale);

// Logical origin and size to physical pixels, each truncated.
QRect ScaleToPhysical(QPoint origin, QSize size, double scale);

// The smallest window in physical pixels: 380 by 600 logical pixels scaled, truncated.
QSize MinimumTrackingSize(double dpi);

}  // namespace host
