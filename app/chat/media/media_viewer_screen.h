#pragma once
// The full-screen, black viewer of a conversation's pictures and videos: one page per item, paged
// sideways (drag, horizontal wheel, left and right keys), pictures zoomed with the wheel, a pinch or a
// double click, videos played in place; Share and Download act on the item shown; Escape, the back
// button or a vertical drag close it.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/chat/media/media_viewer_item.h"
#include "app/chat/media/viewer_image.h"
#include "kit/task.h"

class QLabel;
class QToolButton;
class AppNetworkImage;
class SwipeToDismiss;
class VideoPicture;
class VideoPlaybackControls;
#include "app/common/media/zoom_controller.h"
namespace kit {
class PageView;
class ProgressRing;
class VideoPlayer;
}  // namespace kit

// A video page: loads its player once, plays while it is the page shown and pauses when paged away.
class ViewerVideo : public QWidget {
  Q_OBJECT
 public:
  ViewerVideo(MediaViewerItem item, bool active, QWidget *parent = nullptr);
  ~ViewerVideo() override;
  void setActive(bool active);
  bool isActive() const { return shownNow; }

  bool loading() const { return busy; }
  bool failed() const { return broken; }
  kit::VideoPlayer *player() const { return controller.get(); }
  QString statusText() const;
  // A tap on the picture: pauses a playing video, plays a paused one.
  void tapVideo();
  VideoPlaybackControls *playbackControls() const { return controls; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<void> load();
  void claimFocus();
  void claimAndPlay();
  void refresh();

  MediaViewerItem item;
  bool shownNow;
  std::unique_ptr<kit::VideoPlayer> controller;
  QObject focusToken;
  bool busy = true, broken = false;
  QWidget *stage = nullptr;  // the thumbnail, the video or the unavailable note
  AppNetworkImage *thumbnail = nullptr;
  kit::ProgressRing *spinner = nullptr;
  QLabel *status = nullptr;
  QLabel *playMark = nullptr;
  VideoPicture *picture = nullptr;
  VideoPlaybackControls *controls = nullptr;
  QPointF pressAt;
  bool pressed = false;
};

class MediaViewerScreen : public QWidget {
  Q_OBJECT
 public:
  // A pushed page asks more than this of a zoom before paging stops.
  static constexpr qreal pagingLockScale = 1.02;

  MediaViewerScreen(QList<MediaViewerItem> items, int initialIndex, QWidget *parent = nullptr);

  const QList<MediaViewerItem> &items() const { return all; }
  int index() const { return current; }
  bool zoomed() const { return isZoomed; }
  bool downloading() const { return downloadBusy; }
  bool sharing() const { return shareBusy; }
  QString title() const;
  QString caption() const;
  ZoomController *zoomController() const { return zoom; }
  SwipeToDismiss *swipe() const { return swiper; }
  kit::PageView *pager() const { return pages; }
  QToolButton *shareButton() const { return shareAction; }
  QToolButton *downloadButton() const { return downloadAction; }
  // The page widget of an item once it is built; none while it is away from the screen.
  ViewerImage *imagePage(int index) const;
  ViewerVideo *videoPage(int index) const;

  void goToPage(int index);
  kit::Task<void> download();
  kit::Task<void> share();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void onPageChanged(int index);
  void onZoomChanged();
  void buildNear(int index);
  void refresh();
  void closeViewer();

  QList<MediaViewerItem> all;
  int current;
  bool isZoomed = false;
  bool downloadBusy = false;
  bool shareBusy = false;
  ZoomController *zoom = nullptr;
  QList<QWidget *> holders;  // one holder per item; its page is built when near the one shown
  QList<QWidget *> built;    // the page inside each holder, or none
  kit::PageView *pages = nullptr;
  SwipeToDismiss *swiper = nullptr;
  QLabel *titleLabel = nullptr;
  QLabel *captionLabel = nullptr;
  QToolButton *shareAction = nullptr;
  QToolButton *downloadAction = nullptr;
  kit::ProgressRing *shareRing = nullptr;
  kit::ProgressRing *downloadRing = nullptr;
};
