#include "host/geometry.h"

namespace host {

double ScaleForDpi(double dpi) { return dpi > 0 ? dpi / 96.0 : 1.0; }

InitialGeometry ComputeInitialGeometry(const WorkArea &area, double scale) {
  if (!(scale > 0)) scale = 1.0;
  const int W = int((area.right - area.left) / scale);
  const int H = int((area.bottom - area.top) / scale);
  InitialGeometry g;
  g.width = (W > 0 && W - 40 < 1280) ? W - 40 : 1280;
  g.height = (H > 0 && H - 40 < 820) ? H - 40 : 820;
  g.x = W > g.width ? (W - g.width) / 2 : 10;
  g.y = H > g.height ? (H - g.height) / 2 : 10;
  return g;
}

QRect ScaleToPhysical(QPoint origin, QSize size, double scale) {
  return QRect(int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale),
               int(size.height() * scale));
}

QSize MinimumTrackingSize(double dpi) {
  const double scale = dpi > 0 ? dpi / 96.0 : 1.0;
  return QSize(int(380 * scale), int(600 * scale));
}

}  // namespace host
