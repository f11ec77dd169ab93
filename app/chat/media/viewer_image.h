#pragma once
// A page of the media viewer that shows one picture, zoomable; the feed's picture viewer pages through
// the same pages.

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/chat/media/media_viewer_item.h"
#include "app/common/media/zoom_controller.h"
#include "kit/task.h"

class AppNetworkImage;
class QLabel;

// A picture page: the item's URL, else the download URL of its storage path, else its preview or a
// broken-picture icon (the fallback also shows while loading and on failure), zoomable from 1x to 5x.
class ViewerImage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal minScale = 1;
  static constexpr qreal maxScale = 5;

  ViewerImage(MediaViewerItem item, ZoomController *zoomController, QWidget *parent = nullptr);
  // Only the page shown is driven by the viewer's zoom; the others show the whole picture.
  void setZoomController(ZoomController *controller);
  ZoomController *zoomController() const { return zoom; }

  enum class Shown { loading, picture, preview, brokenIcon };
  Shown shown() const;
  AppNetworkImage *picture() const { return network; }

  // Zooms by `factor` keeping `at` (page coordinates) where it is.
  void zoomBy(qreal factor, QPointF at);

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  kit::Task<void> resolve(QString storagePath);
  void showUrl(const QString &url);
  QWidget *makeFallback(QWidget *parent) const;
  void applyZoom();
  void setZoom(qreal scale, QPointF translation);
  bool zoomedIn() const;

  MediaViewerItem item;
  QImage previewImage;
  QPointer<ZoomController> zoom;
  QMetaObject::Connection zoomWatch;
  QWidget *canvas = nullptr;  // what is shown, laid out by the zoom
  AppNetworkImage *network = nullptr;
  QWidget *fallback = nullptr;
  bool panning = false;
  QPointF panFrom;
};

// A white icon of the viewer's pages, centred, letting the mouse through to the page.
QLabel *viewerIconLabel(const QString &icon, qreal opacity, int size, QWidget *parent);
