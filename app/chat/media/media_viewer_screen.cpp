#include "app/chat/media/media_viewer_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "app/chat/media/stored_media.h"
#include "app/common/app_cloud.h"
#include "app/chat/media/media_downloader.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/media/app_network_image.h"
#include "app/common/media/swipe_to_dismiss.h"
#include "app/common/media/zoom_controller.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qreal viewerTapSlop = 8;
constexpr qint64 viewerSkipMs = 10'000;

QColor whiteAt(qreal opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}

// The inline preview bytes as a picture; null when missing or not valid Base64.
QImage viewerPreviewImage(const QString &base64) {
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
    const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), picture);
  }

 private:
  QImage picture;
};

QLabel *viewerIconLabel(const QString &icon, qreal opacity, int size, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  kit::Icons::show(label, icon, whiteAt(opacity), size);
  return label;
}

QToolButton *viewerBarButton(const QString &icon, const QString &tip, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setIcon(kit::Icons::icon(icon, Qt::white, 24));
  b->setIconSize(QSize(24, 24));
  b->setAutoRaise(true);
  b->setFixedSize(44, 44);
  b->setStyleSheet(u"QToolButton { background: transparent; border: none; }"_s);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Picture page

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
  if (alive && !url.trimmed().isEmpty()) showUrl(url.trimmed());
}

ViewerImage::Shown ViewerImage::shown() const {
  if (network && network->state() == AppNetworkImage::State::loaded) return Shown::picture;
  if (network && network->state() == AppNetworkImage::State::loading && previewImage.isNull()) return Shown::loading;
  return previewImage.isNull() ? Shown::brokenIcon : Shown::preview;
}

void ViewerImage::setZoomController(ZoomController *controller) {
  if (controller == zoom) return;
  disconnect(zoomWatch);
  zoom = controller;
  panning = false;
  if (zoom) zoomWatch = connect(zoom, &ZoomController::changed, this, &ViewerImage::applyZoom);
  applyZoom();
}

bool ViewerImage::zoomedIn() const { return zoom && zoom->scale() > 1.01; }

void ViewerImage::applyZoom() {
  const qreal s = zoom ? zoom->scale() : 1;
  const QPointF t = zoom ? zoom->translation() : QPointF();
  canvas->setGeometry(QRectF(t, QSizeF(size()) * s).toRect());
}

void ViewerImage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  applyZoom();
}

void ViewerImage::setZoom(qreal scale, QPointF translation) {
  if (!zoom) return;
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
  setZoom(to, at - (at - zoom->translation()) * (to / from));
}

bool ViewerImage::event(QEvent *event) {
  if (event->type() == QEvent::NativeGesture && zoom) {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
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
  setZoom(zoom->scale(), zoom->translation() + (event->position() - panFrom));
  panFrom = event->position();
  event->accept();
}

void ViewerImage::mouseReleaseEvent(QMouseEvent *event) {
  if (!panning) return QWidget::mouseReleaseEvent(event);
  panning = false;
  event->accept();
}

// ---------------------------------------------------------------------------------------------------
// Video page

ViewerVideo::ViewerVideo(MediaViewerItem viewed, bool active, QWidget *parent)
    : QWidget(parent), item(std::move(viewed)), shownNow(active) {
  setObjectName(u"viewerVideo"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(12);
  stage = new QWidget(this);
  auto *grid = new QGridLayout(stage);
  grid->setContentsMargins(0, 0, 0, 0);
  if (!item.thumbUrl.trimmed().isEmpty()) {
    AppNetworkImageOptions options;
    options.fit = ImageFit::contain;
    thumbnail = new AppNetworkImage(item.thumbUrl.trimmed(), options, stage);
    thumbnail->setObjectName(u"viewerVideoThumbnail"_s);
    grid->addWidget(thumbnail, 0, 0);
  }
  spinner = new kit::ProgressRing(stage);
  spinner->setColor(Qt::white);
  spinner->setDiameter(36);
  grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
  auto *unavailable = new QWidget(stage);
  unavailable->setObjectName(u"viewerVideoUnavailable"_s);
  auto *note = new QVBoxLayout(unavailable);
  note->addStretch();
  note->addWidget(viewerIconLabel(u"videocam_off"_s, 0.54, 64, unavailable));
  status = new QLabel(u"Video unavailable"_s, unavailable);
  status->setAlignment(Qt::AlignCenter);
  status->setStyleSheet(u"color: rgba(255,255,255,0.7);"_s);
  note->addWidget(status);
  note->addStretch();
  grid->addWidget(unavailable, 0, 0);
  playMark = viewerIconLabel(u"play_circle_outline"_s, 0.7, 64, stage);
  playMark->setObjectName(u"viewerPlayMark"_s);
  grid->addWidget(playMark, 0, 0, Qt::AlignCenter);
  column->addWidget(stage, 1);

  controls = new QWidget(this);
  controls->setObjectName(u"viewerVideoControls"_s);
  auto *row = new QHBoxLayout(controls);
  row->setContentsMargins(16, 0, 16, 0);
  auto *back = viewerBarButton(u"replay_10"_s, u"Back 10 seconds"_s, u"viewerVideoBack"_s, controls);
  playButton = viewerBarButton(u"play_arrow"_s, u"Play"_s, u"viewerVideoPlay"_s, controls);
  auto *forward = viewerBarButton(u"forward_10"_s, u"Forward 10 seconds"_s, u"viewerVideoForward"_s, controls);
  timeLabel = new QLabel(controls);
  timeLabel->setStyleSheet(u"color: white;"_s);
  row->addWidget(back);
  row->addWidget(playButton);
  row->addWidget(forward);
  row->addStretch();
  row->addWidget(timeLabel);
  column->addWidget(controls);
  connect(back, &QToolButton::clicked, this, [this] { skip(-viewerSkipMs); });
  connect(forward, &QToolButton::clicked, this, [this] { skip(viewerSkipMs); });
  connect(playButton, &QToolButton::clicked, this, &ViewerVideo::tapVideo);

  // A click on the picture plays or pauses, while a drag from it still pages or closes the viewer: the
  // press is only watched, never taken.
  qApp->installEventFilter(this);
  refresh();
  kit::detach(load(), u"ViewerVideo.load"_s);
}

ViewerVideo::~ViewerVideo() {
  qApp->removeEventFilter(this);
  VideoPlaybackFocus::release(&focusToken);
  controller.reset();
}

kit::Task<void> ViewerVideo::load() {
  kit::Alive alive(this);
  try {
    QString url = item.url.trimmed();
    if (url.isEmpty() && !item.storagePath.trimmed().isEmpty()) {
      auto resolving = storedMediaUrl(item.storagePath.trimmed());
      url = co_await resolving;
      url = url.trimmed();
    }
    if (!alive) co_return;
    kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
    if (url.isEmpty() || !facility) throw std::runtime_error("No video to play.");
    std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer(stage);
    kit::VideoPlayer *raw = made.get();
    auto init = raw->initialize(QUrl(url));
    co_await init;
    if (!alive) co_return;  // `made` goes with this frame
    controller = std::move(made);
    controller->onChanged = [this] { refresh(); };
    QWidget *view = controller->view();
    view->setParent(stage);
    static_cast<QGridLayout *>(stage->layout())->addWidget(view, 0, 0);
    playMark->raise();
    busy = false;
    if (shownNow) claimAndPlay();
    refresh();
  } catch (...) {
    if (!alive) co_return;
    busy = false;
    broken = true;
    refresh();
  }
}

void ViewerVideo::claimAndPlay() {
  if (!controller || !controller->isInitialized()) return;
  VideoPlaybackFocus::suspend();
  VideoPlaybackFocus::claim(&focusToken, [this] {
    if (controller) controller->pause();
  });
  controller->play();
}

void ViewerVideo::setActive(bool active) {
  if (active == shownNow) return;
  shownNow = active;
  if (controller && controller->isInitialized()) {
    if (!active && controller->playing()) controller->pause();
    else if (active) claimAndPlay();
  }
  refresh();
}

void ViewerVideo::tapVideo() {
  if (!controller || !controller->isInitialized()) return;
  if (controller->playing()) controller->pause();
  else claimAndPlay();
  refresh();
}

void ViewerVideo::skip(qint64 byMs) {
  if (!controller || !controller->isInitialized()) return;
  const qint64 length = controller->duration();
  qint64 to = std::max<qint64>(0, controller->position() + byMs);
  if (length > 0) to = std::min(to, length);
  controller->seek(to);
}

QString ViewerVideo::statusText() const {
  if (busy) return u"Loading video"_s;
  return controller && controller->isInitialized() && !broken ? QString() : status->text();
}

void ViewerVideo::refresh() {
  const bool ready = !busy && !broken && controller && controller->isInitialized();
  if (thumbnail) thumbnail->setVisible(busy);
  spinner->setVisible(busy);
  status->parentWidget()->setVisible(!busy && !ready);
  if (controller) controller->view()->setVisible(ready);
  const bool playing = ready && controller->playing();
  playMark->setVisible(ready && !playing);
  controls->setVisible(ready);
  if (ready) {
    playButton->setIcon(kit::Icons::icon(playing ? u"pause"_s : u"play_arrow"_s, Qt::white, 24));
    playButton->setToolTip(playing ? u"Pause"_s : u"Play"_s);
    timeLabel->setText(formatAudioDuration(controller->position()) + u" / "_s + formatAudioDuration(controller->duration()));
  }
}

bool ViewerVideo::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  auto *mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  if (type == QEvent::MouseButtonPress) {
    auto *widget = qobject_cast<QWidget *>(watched);
    pressed = widget && stage->isVisible() && (widget == stage || stage->isAncestorOf(widget));
    pressAt = mouse->globalPosition();
    return false;
  }
  if (pressed) {
    pressed = false;
    const QPointF moved = mouse->globalPosition() - pressAt;
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < viewerTapSlop) tapVideo();
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// The viewer

MediaViewerScreen::MediaViewerScreen(QList<MediaViewerItem> items, int initialIndex, QWidget *parent)
    : QWidget(parent), all(std::move(items)), current(std::clamp(initialIndex, 0, std::max(0, int(all.size()) - 1))) {
  setObjectName(u"mediaViewerScreen"_s);
  setFocusPolicy(Qt::StrongFocus);
  zoom = new ZoomController(this);
  connect(zoom, &ZoomController::changed, this, &MediaViewerScreen::onZoomChanged);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *bar = new QWidget(this);
  bar->setObjectName(u"mediaViewerBar"_s);
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(u"#mediaViewerBar { background: black; } #mediaViewerBar QLabel { color: white; }"_s);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 4, 4);
  QToolButton *back = viewerBarButton(u"arrow_back"_s, u"Back"_s, u"mediaViewerBack"_s, bar);
  connect(back, &QToolButton::clicked, this, &MediaViewerScreen::closeViewer);
  row->addWidget(back);
  titleLabel = new QLabel(bar);
  titleLabel->setObjectName(u"mediaViewerTitle"_s);
  QFont titleFont = titleLabel->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  titleFont.setWeight(QFont::DemiBold);
  titleLabel->setFont(titleFont);
  row->addWidget(titleLabel, 1);
  shareAction = viewerBarButton(u"share"_s, u"Share"_s, u"mediaViewerShare"_s, bar);
  downloadAction = viewerBarButton(u"download"_s, u"Download"_s, u"mediaViewerDownload"_s, bar);
  for (auto [button, ring] : {std::pair{shareAction, &shareRing}, std::pair{downloadAction, &downloadRing}}) {
    *ring = new kit::ProgressRing(button);
    (*ring)->setDiameter(18);
    (*ring)->setStrokeWidth(2);
    (*ring)->setColor(Qt::white);
    (*ring)->move((button->width() - 18) / 2, (button->height() - 18) / 2);
    (*ring)->hide();
    row->addWidget(button);
  }
  connect(shareAction, &QToolButton::clicked, this, [this] { kit::detach(share(), u"MediaViewerScreen.share"_s); });
  connect(downloadAction, &QToolButton::clicked, this, [this] { kit::detach(download(), u"MediaViewerScreen.download"_s); });
  layout->addWidget(bar);

  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  pages = new kit::PageView(Qt::Horizontal, body);
  pages->setObjectName(u"mediaViewerPages"_s);
  for (int i = 0; i < all.size(); ++i) {
    auto *holder = new QWidget;
    auto *inner = new QVBoxLayout(holder);
    inner->setContentsMargins(0, 0, 0, 0);
    holders << holder;
    built << nullptr;
    pages->addPage(holder);
  }
  column->addWidget(pages, 1);
  captionLabel = new QLabel(body);
  captionLabel->setObjectName(u"mediaViewerCaption"_s);
  captionLabel->setAlignment(Qt::AlignCenter);
  captionLabel->setWordWrap(true);
  captionLabel->setContentsMargins(16, 12, 16, 16);
  captionLabel->setStyleSheet(u"color: white;"_s);
  column->addWidget(captionLabel);
  swiper = new SwipeToDismiss(body, nullptr, this);
  layout->addWidget(swiper, 1);

  connect(pages, &kit::PageView::pageChanged, this, &MediaViewerScreen::onPageChanged);
  if (!all.isEmpty()) {
    pages->jumpToPage(current);
    onPageChanged(current);
  }
  refresh();
}

QString MediaViewerScreen::title() const {
  if (all.size() < 2) return {};
  return u"%1 of %2"_s.arg(current + 1).arg(all.size());
}

QString MediaViewerScreen::caption() const {
  return all.isEmpty() ? QString() : all[current].caption.trimmed();
}

ViewerImage *MediaViewerScreen::imagePage(int index) const {
  return index >= 0 && index < built.size() ? qobject_cast<ViewerImage *>(built[index]) : nullptr;
}

ViewerVideo *MediaViewerScreen::videoPage(int index) const {
  return index >= 0 && index < built.size() ? qobject_cast<ViewerVideo *>(built[index]) : nullptr;
}

void MediaViewerScreen::buildNear(int index) {
  // The page shown and its neighbours exist; pages further off go, and their players with them.
  for (int i = 0; i < all.size(); ++i) {
    const bool near = std::abs(i - index) <= 1;
    if (near && !built[i]) {
      const MediaViewerItem &item = all[i];
      QWidget *page = item.isVideo ? static_cast<QWidget *>(new ViewerVideo(item, i == current, holders[i]))
                                   : new ViewerImage(item, nullptr, holders[i]);
      holders[i]->layout()->addWidget(page);
      built[i] = page;
    } else if (!near && built[i]) {
      delete built[i];
      built[i] = nullptr;
    }
  }
}

void MediaViewerScreen::goToPage(int index) {
  if (all.isEmpty() || isZoomed) return;
  pages->animateToPage(std::clamp(index, 0, int(all.size()) - 1));
}

void MediaViewerScreen::onPageChanged(int index) {
  zoom->reset();
  current = index;
  buildNear(index);
  for (int i = 0; i < built.size(); ++i) {
    if (ViewerImage *image = imagePage(i)) image->setZoomController(i == current ? zoom : nullptr);
    if (ViewerVideo *video = videoPage(i)) video->setActive(i == current);
  }
  swiper->setZoomController(all[current].isVideo ? nullptr : zoom);
  refresh();
}

void MediaViewerScreen::onZoomChanged() {
  const bool now = zoom->scale() > pagingLockScale;
  if (now == isZoomed) return;
  isZoomed = now;
  pages->setInteractive(!isZoomed);
}

void MediaViewerScreen::refresh() {
  titleLabel->setText(title());
  const QString text = caption();
  captionLabel->setText(text);
  captionLabel->setVisible(!text.isEmpty());
  shareAction->setEnabled(!shareBusy && !all.isEmpty());
  downloadAction->setEnabled(!downloadBusy && !all.isEmpty());
  shareAction->setIcon(shareBusy ? QIcon() : kit::Icons::icon(u"share"_s, Qt::white, 24));
  downloadAction->setIcon(downloadBusy ? QIcon() : kit::Icons::icon(u"download"_s, Qt::white, 24));
  shareRing->setVisible(shareBusy);
  downloadRing->setVisible(downloadBusy);
}

void MediaViewerScreen::closeViewer() {
  if (kit::Navigator *nav = kit::Navigator::of(this)) kit::detach(nav->maybePop(), u"MediaViewerScreen.back"_s);
}

void MediaViewerScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  setFocus();
}

void MediaViewerScreen::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Left:
      goToPage(current - 1);
      break;
    case Qt::Key_Right:
      goToPage(current + 1);
      break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
      closeViewer();
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

kit::Task<void> MediaViewerScreen::download() {
  if (downloadBusy || all.isEmpty()) co_return;
  downloadBusy = true;
  refresh();
  const MediaViewerItem item = all[current];
  kit::Alive alive(this);
  try {
    auto saving = MediaDownloader::downloadSharedMedia(item.chatId, item.fileName, item.messageId);
    co_await saving;
    if (alive) ErrorHandler::saved(this, item.isVideo ? u"Video saved."_s : u"Photo saved."_s);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"MediaViewerScreen.download"_s);
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not download this file."_s});
  }
  if (!alive) co_return;
  downloadBusy = false;
  refresh();
}

kit::Task<void> MediaViewerScreen::share() {
  if (shareBusy || all.isEmpty()) co_return;
  shareBusy = true;
  refresh();
  const MediaViewerItem item = all[current];
  kit::Alive alive(this);
  try {
    auto sharing = MediaDownloader::shareMediaExternally(item.chatId, item.fileName, item.messageId);
    co_await sharing;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"MediaViewerScreen.share"_s);
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not share this file."_s});
  }
  if (!alive) co_return;
  shareBusy = false;
  refresh();
}
