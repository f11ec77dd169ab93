#pragma once
// A drawn map of our own for the screens that show or choose a place: no tiles and no map service, a
// neutral ground with a Mercator grid that moves as the map pans, one marker, an accuracy circle, the
// device's own position dot and the coordinates of the camera. Drag pans, the wheel zooms, and camera
// moves (also the animated ones) report start, each step and idle as a map view's camera does.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

#include "kit/task.h"

namespace kit {
class Timer;
}

struct MapPoint {
  double lat = 0;
  double lng = 0;
  bool operator==(const MapPoint &) const = default;
};

class LocationMapView : public QWidget {
  Q_OBJECT
 public:
  struct Marker {
    QString id;
    MapPoint at;
    QColor colour;
    QString title;  // the info window's text
  };
  struct Circle {
    QString id;
    MapPoint centre;
    double radiusMetres = 0;
    QColor fill;
    QColor edge;
  };

  // Whether a map can be shown here; the drawn map always can, unless turned off for the process.
  static kit::Task<bool> isAvailable();
  static void setAvailable(bool available);

  explicit LocationMapView(MapPoint target, double zoom, QWidget *parent = nullptr);

  MapPoint target() const { return centre; }
  double zoom() const { return level; }
  // Jumps, or glides over 300 ms, to the point; the zoom stays when none is given.
  void moveCamera(MapPoint to, std::optional<double> zoom = std::nullopt);
  void animateCamera(MapPoint to, std::optional<double> zoom = std::nullopt);

  void setMarker(std::optional<Marker> marker);
  void setCircle(std::optional<Circle> circle);
  void setOwnPosition(std::optional<MapPoint> position);
  void setCompassShown(bool shown);
  // The camera target sits in the middle of the area below this inset.
  void setTopInset(int pixels);
  int topInset() const { return inset; }
  bool isMoving() const { return dragging || gliding; }

  const std::optional<Marker> &marker() const { return pin; }
  const std::optional<Circle> &circle() const { return ring; }
  const std::optional<MapPoint> &ownPosition() const { return own; }
  QString coordinatesText() const;  // the camera's coordinates as drawn

  // Where a point of the map is drawn, in widget pixels.
  QPointF pixelOf(MapPoint point) const;
  MapPoint pointAt(QPointF pixel) const;
  // Metres per pixel at the camera's latitude.
  double metresPerPixel() const;

 signals:
  void cameraMoveStarted();
  void cameraMoved(MapPoint target);
  void cameraIdle();
  void tapped();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  QPointF centrePixel() const;
  void setCentre(MapPoint to, double zoom);
  void glideStep();

  MapPoint centre;
  double level;
  int inset = 0;
  bool compass = false;
  std::optional<Marker> pin;
  std::optional<Circle> ring;
  std::optional<MapPoint> own;
  // Panning.
  bool pressed = false;
  bool dragging = false;
  QPointF pressAt;
  QPointF lastAt;
  // Gliding.
  bool gliding = false;
  MapPoint glideFrom, glideTo;
  double zoomFrom = 0, zoomTo = 0;
  int glideFrame = 0;
  kit::Timer *glide = nullptr;
  kit::Timer *wheelIdle = nullptr;
};
