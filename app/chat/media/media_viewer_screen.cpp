/*
 * Runs the viewer as an outer screen, which owns the page index, one shared zoom and the top bar,
 * and as video pages that each own a player. A page change goes through onPageChanged, which
 * resets the zoom, builds the pages around the new index, deletes those further off, and gives
 * zoom or playback to the page now shown. Share and download copy the current item before they
 * wait, so paging meanwhile does not change what they act on. The widget can be deleted while a
 * coroutine is suspended, so members are touched after a wait only once a kit::Alive has been
 * checked. Both classes keep their state in flags, and refresh() derives the widgets from them.
 */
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

#include "app/common/media/playable_media.h"
#include "app/common/text/scaled_font.h"
#include "app/chat/media/stored_media.h"
#include "app/common/app_cloud.h"
#include "app/chat/media/media_downloader.h"
#include "app/common/errors/error_handler.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_controls.h"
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

// Largest movement on either axis, exclusive, that still counts as a tap: a release 5 across and 7
// down from the press is a tap, one 8 down is a drag.
constexpr qreal viewerTapSlop = 8;

// The button shows only an icon, so the tooltip text doubles as its accessible name.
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
// Video page

ViewerVideo::ViewerVideo(MediaViewerItem viewed, bool active, QWidget *parent)
    : QWidget(parent), item(std::move(viewed)), shownNow(active) {
  setObjectName(u"viewerVideo"_s);
  // The token is a member that also has a parent. Members are destroyed before the QWidget base
  // deletes its children, so the token has left the child list by then and is not deleted twice.
  focusToken.setParent(this);  // the viewer's own claim, not paused by the push that opens it
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(12);
  stage = new QWidget(this);
  // Everything on the stage shares grid cell (0, 0) and lies stacked; refresh() decides which
  // layers are visible.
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

  // The picture and the controls start without a player, because load() creates it later and hands
  // it to both.
  picture = new VideoPicture(nullptr, stage);
  picture->setObjectName(u"viewerVideoPicture"_s);
  grid->addWidget(picture, 0, 0);
  // The picture was added after the mark and would cover it without this raise.
  playMark->raise();

  controls = new VideoPlaybackControls(nullptr, false, this);
  controls->setObjectName(u"viewerVideoControls"_s);
  controls->setContentsMargins(16, 0, 16, 0);
  // Play in the controls does not pass through claimAndPlay(), so the focus claim is hooked in
  // here.
  controls->setBeforePlay([this] { claimFocus(); });
  column->addWidget(controls);

  // A click on the picture plays or pauses, while a drag from it still pages or closes the viewer: the
  // press is only watched, never taken.
  qApp->installEventFilter(this);
  // busy is still true, so this first pass shows the spinner and hides the picture and controls
  // until load() finishes.
  refresh();
  kit::detach(load(), u"ViewerVideo.load"_s);
}

// The picture and controls were given a raw pointer to the player and, as child widgets, outlive
// the members. They are therefore detached before the player is destroyed. The focus claim goes
// first, since its callback captures this object.
ViewerVideo::~ViewerVideo() {
  qApp->removeEventFilter(this);
  VideoPlaybackFocus::release(&focusToken);
  picture->setPlayer(nullptr);
  controls->setController(nullptr);
  controller.reset();
}

// Gets an address, prepares a player for it and shows it. Each failure on the way is thrown into
// the one catch below, which turns the page into the unavailable note.
kit::Task<void> ViewerVideo::load() {
  kit::Alive alive(this);
  try {
    QString url = item.url.trimmed();
    // A direct address wins; the storage path is resolved only when there is none.
    if (url.isEmpty() && !item.storagePath.trimmed().isEmpty()) {
      auto resolving = storedMediaUrl(item.storagePath.trimmed());
      url = co_await resolving;
      url = url.trimmed();
    }
    if (!alive) co_return;
    kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
    // A missing address and a platform without video playback end in the same way, through the
    // catch.
    if (url.isEmpty() || !facility) throw std::runtime_error("No video to play.");
    // The player stays in this local until it is initialized. A failure or a closed page then
    // destroys it with the coroutine, and controller never holds a half-prepared player.
    std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
    kit::VideoPlayer *raw = made.get();
    auto copying = PlayableMedia::url(url);
    const QUrl playable = co_await copying;
    if (!alive) co_return;
    auto init = raw->initialize(playable);
    co_await init;
    if (!alive) co_return;  // `made` goes with this frame
    controller = std::move(made);
    connect(&controller->changes(), &kit::ChangeNotifier::changed, this, &ViewerVideo::refresh);
    picture->setPlayer(controller.get());
    controls->setController(controller.get());
    busy = false;
    // Read now and not when loading began: a page that was left in the meantime stays paused, and
    // one that was reached in the meantime starts.
    if (shownNow) claimAndPlay();
    refresh();
  } catch (...) {
    // The error may arrive after the page was deleted, so the flags must not be written before
    // this check.
    if (!alive) co_return;
    busy = false;
    broken = true;
    refresh();
  }
}

void ViewerVideo::claimFocus() {
  // The callback looks up controller when it runs, so it does nothing while there is no player.
  VideoPlaybackFocus::claim(&focusToken, [this] {
    if (controller) controller->pause();
  });
}

void ViewerVideo::claimAndPlay() {
  if (!controller || !controller->isInitialized()) return;
  claimFocus();
  controller->play();
}

// Before the player is ready only the flag changes, and load() acts on it later. An unchanged
// value returns at once, so a repeated call for the shown page does not restart a video the user
// has paused.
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

// Loading takes precedence; a playable video gives an empty string, and otherwise the text comes
// from the unavailable note.
QString ViewerVideo::statusText() const {
  if (busy) return u"Loading video"_s;
  return controller && controller->isInitialized() && !broken ? QString() : status->text();
}

// Derives each layer from busy, broken and the player. Loading shows the thumbnail and spinner,
// ready shows the picture and controls, and what remains shows the note. It also runs on every
// change the player reports, which keeps the play mark in step with playback.
void ViewerVideo::refresh() {
  const bool ready = !busy && !broken && controller && controller->isInitialized();
  if (thumbnail) thumbnail->setVisible(busy);
  spinner->setVisible(busy);
  // The label's parent is the whole unavailable panel, which has no member of its own.
  status->parentWidget()->setVisible(!busy && !ready);
  picture->setVisible(ready);
  const bool playing = ready && controller->playing();
  playMark->setVisible(ready && !playing);
  controls->setVisible(ready);
}

// Installed on the application, so it sees the mouse events of all widgets and has to pick out
// those of its own stage. It returns false on every path, which lets paging, closing and the other
// widgets still receive them.
bool ViewerVideo::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  auto *mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  if (type == QEvent::MouseButtonPress) {
    // Mouse events also pass through here for window objects that are no widgets; the cast gives
    // null for them and they do not count as a press on the stage.
    auto *widget = qobject_cast<QWidget *>(watched);
    pressed = widget && stage->isVisible() && (widget == stage || stage->isAncestorOf(widget));
    // Global coordinates, because the page can move along with a drag and local ones would then
    // hide the movement.
    pressAt = mouse->globalPosition();
    return false;
  }
  if (pressed) {
    // One release can pass this filter several times, for the window and then for widgets.
    // Clearing the flag at the first pass keeps one press from toggling playback twice.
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
  // The start index has been clamped above: index 7 with three items becomes 2. With no items the
  // inner max keeps the upper bound at 0, since std::clamp must not get an upper bound below its
  // lower one.
  setObjectName(u"mediaViewerScreen"_s);
  setFocusPolicy(Qt::StrongFocus);
  // One controller serves all pictures; onPageChanged attaches it to the page shown and detaches
  // it from the others.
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
  titleFont = scaledFont(titleFont, 1.15);
  titleFont.setWeight(QFont::DemiBold);
  titleLabel->setFont(titleFont);
  row->addWidget(titleLabel, 1);
  shareAction = viewerBarButton(u"share"_s, u"Share"_s, u"mediaViewerShare"_s, bar);
  downloadAction = viewerBarButton(u"download"_s, u"Download"_s, u"mediaViewerDownload"_s, bar);
  // The pairs hold the addresses of the ring members, so the loop fills the members themselves.
  // Each ring is centred by hand in its fixed-size button: (44 - 18) / 2 puts it at 13, 13.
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

  // The caption belongs to the body that the swiper wraps, while the bar stays outside it.
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  pages = new kit::PageView(Qt::Horizontal, body);
  pages->setObjectName(u"mediaViewerPages"_s);
  // Every item gets an empty holder at once, so page numbers match item indexes from the start.
  // holders and built must stay as long as the item list.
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
    // The explicit call builds the first pages whether or not the jump reports a change; a second
    // run for the same index builds nothing new. Both need at least one item, as onPageChanged
    // reads the current one.
    pages->jumpToPage(current);
    onPageChanged(current);
  }
  refresh();
}

QString MediaViewerScreen::title() const {
  // A lone item gets no counter; index 0 of three items reads "1 of 3".
  if (all.size() < 2) return {};
  return u"%1 of %2"_s.arg(current + 1).arg(all.size());
}

QString MediaViewerScreen::caption() const {
  return all.isEmpty() ? QString() : all[current].caption.trimmed();
}

ViewerImage *MediaViewerScreen::imagePage(int index) const {
  // Null for an index out of range, a page not built and a page of the other kind alike, so
  // callers can loop over all indexes and just test the result.
  return index >= 0 && index < built.size() ? qobject_cast<ViewerImage *>(built[index]) : nullptr;
}

ViewerVideo *MediaViewerScreen::videoPage(int index) const {
  return index >= 0 && index < built.size() ? qobject_cast<ViewerVideo *>(built[index]) : nullptr;
}

void MediaViewerScreen::buildNear(int index) {
  // The page shown and its neighbours exist; pages further off go, and their players with them.
  for (int i = 0; i < all.size(); ++i) {
    // With six items and index 3, pages 2, 3 and 4 are kept or built, and 0, 1 and 5 are deleted.
    const bool near = std::abs(i - index) <= 1;
    if (near && !built[i]) {
      const MediaViewerItem &item = all[i];
      // Compares with current, so onPageChanged has to set that before it calls here.
      QWidget *page = item.isVideo ? static_cast<QWidget *>(new ViewerVideo(item, i == current, holders[i]))
                                   : new ViewerImage(item, nullptr, holders[i]);
      holders[i]->layout()->addWidget(page);
      built[i] = page;
    } else if (!near && built[i]) {
      // Only the page goes; its holder stays, so the remaining pages keep their numbers. The slot
      // must be nulled, because imagePage and videoPage cast whatever pointer it holds.
      delete built[i];
      built[i] = nullptr;
    }
  }
}

void MediaViewerScreen::goToPage(int index) {
  // A zoomed picture blocks the arrow keys too, matching the lock on the pager. The clamp below
  // makes a step past either end stay on the last page there.
  if (all.isEmpty() || isZoomed) return;
  pages->animateToPage(std::clamp(index, 0, int(all.size()) - 1));
}

void MediaViewerScreen::onPageChanged(int index) {
  // Reset before anything else, so the next picture does not start with the scale of the previous
  // one.
  zoom->reset();
  current = index;
  buildNear(index);
  for (int i = 0; i < built.size(); ++i) {
    if (ViewerImage *image = imagePage(i)) image->setZoomController(i == current ? zoom : nullptr);
    if (ViewerVideo *video = videoPage(i)) video->setActive(i == current);
  }
  // A video page has no zoom, so the swiper gets none to consider.
  swiper->setZoomController(all[current].isVideo ? nullptr : zoom);
  refresh();
}

void MediaViewerScreen::onZoomChanged() {
  // Strictly above the limit of 1.02: a scale of 1.01 still pages, 1.5 does not. The pager is
  // touched only when the limit is crossed, not on every step of a pinch.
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
  // A busy button loses its icon so that the ring alone fills its place.
  shareAction->setIcon(shareBusy ? QIcon() : kit::Icons::icon(u"share"_s, Qt::white, 24));
  downloadAction->setIcon(downloadBusy ? QIcon() : kit::Icons::icon(u"download"_s, Qt::white, 24));
  shareRing->setVisible(shareBusy);
  downloadRing->setVisible(downloadBusy);
}

void MediaViewerScreen::closeViewer() {
  // Does nothing when the viewer is not inside a navigator.
  if (kit::Navigator *nav = kit::Navigator::of(this)) kit::detach(nav->maybePop(), u"MediaViewerScreen.back"_s);
}

void MediaViewerScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Takes the keyboard focus, so the arrow keys and Escape work without a click first.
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
      // Returns before accept(), leaving other keys to the base class.
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

kit::Task<void> MediaViewerScreen::download() {
  // The flag turns a second call during a running download into a no-op. It is separate from the
  // one for sharing, so both can run at once.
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
    // The error is recorded even if the viewer has closed; only the message needs a living widget.
    ErrorHandler::recordError(std::current_exception(), {}, u"MediaViewerScreen.download"_s);
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not download this file."_s});
  }
  if (!alive) co_return;
  downloadBusy = false;
  refresh();
}

kit::Task<void> MediaViewerScreen::share() {
  // Follows the same steps as download(), but reports only failures to the user.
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
