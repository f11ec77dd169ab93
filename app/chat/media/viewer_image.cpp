/*
 * Shows one zoomable picture page. The constructor picks a source: a direct URL loads at once,
 * while a bare storage path is first turned into a URL by resolve(), with the fallback on show
 * meanwhile. The picture or its fallback lives in a canvas child, and zooming only changes that
 * canvas's geometry. Wheel, pinch, double click and drag end in the shared ZoomController, whose
 * changed signal brings the new scale and offset back through applyZoom(). Events the page does
 * not use go to the base class.
 */
#include "app/chat/media/viewer_image.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "app/chat/media/stored_media.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/app_network_image.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

QColor whiteAt(qreal opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}

// The inline preview bytes as a picture; null when missing or not valid Base64.
QImage viewerPreviewImage(const QString &base64) {
  // A strict decode fails on the first bad character instead of skipping it, so damaged text gives
  // a null image and the page falls back to the broken-picture icon.
  const QString trimmed = base64.trimmed();
  if (trimmed.isEmpty()) return {};
  const auto decoded = QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return QImage::fromData(*decoded);
}

// A picture fitted inside its box, centred.
class ViewerFittedPicture : public QWidget {
 public:
  ViewerFittedPicture(QImage image, QWidget *parent) : QWidget(parent), picture(std::move(image)) {
    setObjectName(u"viewerPreview"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (picture.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400x200 picture in a 1000x800 box is scaled to 1000x500 and drawn 150 pixels from the top.
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), picture);
  }

 private:
  QImage picture;
};

}  // namespace

QLabel *viewerIconLabel(const QString &icon, qreal opacity, int size, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  kit::Icons::show(label, icon, whiteAt(opacity), size);
  return label;
}

// The preview is read from item, not from the moved-from parameter, which works only while item is
// declared before previewImage in the class.
ViewerImage::ViewerImage(MediaViewerItem viewed, ZoomController *zoomController, QWidget *parent)
    : QWidget(parent), item(std::move(viewed)), previewImage(viewerPreviewImage(item.previewBase64)) {
  setObjectName(u"viewerImage"_s);
  canvas = new QWidget(this);
  canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *layout = new QVBoxLayout(canvas);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString url = item.url.trimmed();
  const QString path = item.storagePath.trimmed();
  if (!url.isEmpty()) {
    showUrl(url);
  } else {
    fallback = makeFallback(canvas);
    layout->addWidget(fallback);
    // The fallback is already in the layout when the lookup starts, so the page has something to
    // show however long that takes or if it fails.
    if (!path.isEmpty()) kit::detach(resolve(path), u"ViewerImage.resolve"_s);
  }
  setZoomController(zoomController);
}

QWidget *ViewerImage::makeFallback(QWidget *parent) const {
  if (!previewImage.isNull()) return new ViewerFittedPicture(previewImage, parent);
  QLabel *icon = viewerIconLabel(u"broken_image"_s, 0.54, 96, parent);
  icon->setObjectName(u"viewerBrokenImage"_s);
  return icon;
}

void ViewerImage::showUrl(const QString &url) {
  AppNetworkImageOptions options;
  options.fit = ImageFit::contain;
  options.placeholder = [this](QWidget *parent) { return makeFallback(parent); };
  options.errorBuilder = [this](QWidget *parent) { return makeFallback(parent); };
  network = new AppNetworkImage(url, options, canvas);
  network->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Only a page that started without a URL has a fallback here. It is deleted before the network
  // picture takes its place, so the canvas layout never holds both.
  if (fallback) {
    delete fallback;
    fallback = nullptr;
  }
  canvas->layout()->addWidget(network);
}

kit::Task<void> ViewerImage::resolve(QString storagePath) {
  kit::Alive alive(this);
  QString url;
  try {
    auto asking = storedMediaUrl(storagePath);
    url = co_await asking;
  } catch (...) {
    co_return;  // the fallback stays
  }
  // The page may be destroyed while the URL is being fetched, so alive is checked before any
  // member is touched.
  if (alive && !url.trimmed().isEmpty()) showUrl(url.trimmed());
}

ViewerImage::Shown ViewerImage::shown() const {
  if (network && network->state() == AppNetworkImage::State::loaded) return Shown::picture;
  if (network && network->state() == AppNetworkImage::State::loading && previewImage.isNull()) return Shown::loading;
  return previewImage.isNull() ? Shown::brokenIcon : Shown::preview;
}

void ViewerImage::setZoomController(ZoomController *controller) {
  // With no controller from the start this returns before applyZoom(), and the canvas then gets
  // its size from resizeEvent().
  if (controller == zoom) return;
  disconnect(zoomWatch);
  zoom = controller;
  panning = false;
  if (zoom) zoomWatch = connect(zoom, &ZoomController::changed, this, &ViewerImage::applyZoom);
  applyZoom();
}

// The small margin over 1 keeps rounding left over from zooming out from counting as zoomed in,
// which would take drags away from the pager.
bool ViewerImage::zoomedIn() const { return zoom && zoom->scale() > 1.01; }

void ViewerImage::applyZoom() {
  const qreal s = zoom ? zoom->scale() : 1;
  const QPointF t = zoom ? zoom->translation() : QPointF();
  // A 400x800 page at scale 2 with offset (-100, -200) gets an 800x1600 canvas placed at that
  // offset, and the page clips the rest.
  canvas->setGeometry(QRectF(t, QSizeF(size()) * s).toRect());
}

void ViewerImage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  applyZoom();
}

void ViewerImage::setZoom(qreal scale, QPointF translation) {
  if (!zoom) return;
  // The scale is limited first: at 1 or more, minX and minY cannot rise above 0, as the clamps
  // below require. A 400 wide page at 2.5x may shift between -600 and 0.
  scale = std::clamp(scale, minScale, maxScale);
  // The picture always covers the page: no empty band opens at an edge while panning.
  const qreal minX = width() - scale * width();
  const qreal minY = height() - scale * height();
  translation.setX(std::clamp(translation.x(), minX, 0.0));
  translation.setY(std::clamp(translation.y(), minY, 0.0));
  zoom->setMatrix(scale, scale <= minScale ? QPointF() : translation);
}

void ViewerImage::zoomBy(qreal factor, QPointF at) {
  if (!zoom) return;
  const qreal from = zoom->scale();
  const qreal to = std::clamp(from * factor, minScale, maxScale);
  // The offset is scaled about the given point. From 1x to 2.5x at (200, 100) it becomes (-300,
  // -150), and the canvas point now at 500 still appears at 200. The ratio uses the limited scale,
  // so zooming on at 5x does not move the picture.
  setZoom(to, at - (at - zoom->translation()) * (to / from));
}

bool ViewerImage::event(QEvent *event) {
  if (event->type() == QEvent::NativeGesture && zoom) {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture reports a relative change, so 0.1 enlarges by a factor of 1.1 and -0.1 shrinks
      // to 0.9.
      zoomBy(1 + gesture->value(), gesture->position());
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void ViewerImage::wheelEvent(QWheelEvent *event) {
  const QPoint delta = event->angleDelta();
  if (!zoom || (delta.y() == 0 && !zoomedIn())) return QWidget::wheelEvent(event);  // sideways: the pager's
  // A usual wheel notch of 120 zooms by about 1.19, four notches double the scale, and the same
  // turn backwards undoes it.
  if (delta.y() != 0) zoomBy(std::pow(2.0, delta.y() / 480.0), event->position());
  else setZoom(zoom->scale(), zoom->translation() + QPointF(delta.x() / 2.0, 0));
  event->accept();
}

void ViewerImage::mouseDoubleClickEvent(QMouseEvent *event) {
  if (!zoom || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  if (zoomedIn()) zoom->reset();
  else zoomBy(2.5, event->position());
  event->accept();
}

void ViewerImage::mousePressEvent(QMouseEvent *event) {
  // At 1x the press belongs to the pager and the drag-to-close.
  if (!zoomedIn() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  panning = true;
  panFrom = event->position();
  event->accept();
}

void ViewerImage::mouseMoveEvent(QMouseEvent *event) {
  if (!panning || !zoom) return QWidget::mouseMoveEvent(event);
  // Each move adds just the step since the last one to the limited offset, so after a drag beyond
  // the edge the picture follows at once when the mouse turns back.
  setZoom(zoom->scale(), zoom->translation() + (event->position() - panFrom));
  panFrom = event->position();
  event->accept();
}

void ViewerImage::mouseReleaseEvent(QMouseEvent *event) {
  if (!panning) return QWidget::mouseReleaseEvent(event);
  panning = false;
  event->accept();
}
