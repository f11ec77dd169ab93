#pragma once
// A drawn map of our own for the screens that show or choose a place: no tiles and no map service, a
// neutral ground with a Mercator grid that moves as the map pans, markers (tinted pins or pictures that
// may lie flat and turn), lines (solid or dotted), an accuracy circle, the device's own position dot and
// the coordinates of the camera. Drag pans, the wheel zooms, and camera moves (also the animated ones)
// report start, each step and idle as a map view's camera does.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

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
    QString snippet;  // the info window's second line
    QImage icon;  // drawn instead of the tinted pin when set
    bool flat = false;  // an icon centred on the point and turned with `rotation`, rather than standing on it
    double rotation = 0;  // degrees clockwise from north
    int zIndex = 0;  // higher ones are drawn over lower ones
  };
  // A tinted standing pin.
  static Marker pinAt(QString id, MapPoint at, QColor colour, QString title = {}, QString snippet = {});
  struct Line {
    QString id;
    QList<MapPoint> points;
    QColor colour;
    double width = 4;
    bool dotted = false;  // dots with gaps of `gap` pixels and square ends, else a solid round-capped line
    double gap = 10;
  };
  static Line solidLine(QString id, QList<MapPoint> points, QColor colour, double width);
  static Line dottedLine(QString id, QList<MapPoint> points, QColor colour, double width, double gap);
  struct Circle {
    QString id;
    MapPoint centre;
    double radiusMetres = 0;
    QColor fill;
    QColor edge;
  };

  // Whether a map view can be shown here. This desktop answers no: the drawn map has no streets to find
  // a way by, so the screens show their no-map placeholders and words instead. setAvailable(true) puts
  // the drawn map in for the process (the map layer's own tests).
  static kit::Task<bool> isAvailable();
  static void setAvailable(bool available);

  explicit LocationMapView(MapPoint target, double zoom, QWidget *parent = nullptr);

  MapPoint target() const { return centre; }
  double zoom() const { return level; }
  // Jumps, or glides over 300 ms, to the point; the zoom stays when none is given.
  void moveCamera(MapPoint to, std::optional<double> zoom = std::nullopt);
  void animateCamera(MapPoint to, std::optional<double> zoom = std::nullopt);

  // Glides so that every point is in view with `padding` pixels to spare on each side; one point is
  // shown at `singleZoom`.
  void animateToBounds(const QList<MapPoint> &points, int padding, double singleZoom = 16);
  // The zoom and centre at which the points fill the view less the padding.
  std::pair<MapPoint, double> boundsCamera(const QList<MapPoint> &points, int padding) const;

  void setMarker(std::optional<Marker> marker);
  // The markers beside the single one of setMarker.
  void setMarkers(QList<Marker> markers);
  void setLines(QList<Line> lines);
  const QList<Marker> &markers() const { return pins; }
  const QList<Line> &lines() const { return paths; }
  // A default pin's colour for a hue in degrees, as a map view tints its pins.
  static QColor pinColour(double hue);
  void setCircle(std::optional<Circle> circle);
  void setOwnPosition(std::optional<MapPoint> position);
  void setCompassShown(bool shown);
  // The camera target sits in the middle of the area below this inset.
  void setTopInset(int pixels);
  int topInset() const { return inset; }
  // The same below: a panel over the foot of the map.
  void setBottomInset(int pixels);
  int bottomInsetPixels() const { return bottomInset; }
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
  void tappedAt(MapPoint point);  // the same tap, with the point of the map under it
  void pointerDown();  // any press on the map, before it turns into a drag or a tap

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
  int bottomInset = 0;
  bool compass = false;
  std::optional<Marker> pin;
  QList<Marker> pins;
  QList<Line> paths;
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
