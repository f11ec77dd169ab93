/*
 * Loads one status video in a coroutine, hands the finished player to the widget, and draws its
 * frames or a waiting or failed sign. A generation number ties each load to the story it was
 * started for, so a load overtaken by a new story drops its player. Playing needs both the page's
 * unpaused flag and the playback focus held under this widget's token. The end of the video and
 * the fallback timer after a failure meet in one notification, which runs once per story.
 */
#include "app/stories/story_video.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "app/common/app_cloud.h"
#include "app/common/files/storage_service.h"
#include "app/common/media/playable_media.h"
#include "app/common/media/video_playback_focus.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/task.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;
using namespace std::chrono;

StoryVideo::StoryVideo(StoryPageContent story, std::function<void()> onCompleted, std::function<void(double)> onProgress,
                       bool paused, QWidget *parent)
    : QWidget(parent), record(std::move(story)), completed(std::move(onCompleted)), progress(std::move(onProgress)),
      pausedFlag(paused), fallback(this), token(new QObject(this)) {
  setObjectName(u"storyVideo"_s);
  connect(&fallback, &kit::Timer::timeout, this, &StoryVideo::notifyCompleted);
  // Claimed before the load starts, because the load asks playingAllowed when the player is ready.
  if (!pausedFlag) claimFocus();
  kit::detach(load(generation), u"StoryVideo.load"_s);
}

StoryVideo::~StoryVideo() {
  VideoPlaybackFocus::release(token);
  fallback.stop();
  dropController();
}

void StoryVideo::claimFocus() {
  // The focus keeps this callback and may run it after the widget is gone, hence the guarded
  // pointer.
  QPointer<StoryVideo> self(this);
  VideoPlaybackFocus::claim(token, [self] {
    if (self && self->controller) self->controller->pause();
  });
}

bool StoryVideo::playingAllowed() const { return !pausedFlag && VideoPlaybackFocus::owner().value() == token; }

// After each wait the widget may be deleted or showing another story, so alive is tested first and
// then the generation, before any member is touched. A story change during load 0 raises the
// generation to 1, and load 0 then returns without a trace. A stored path is turned into a new
// address; without a path the record's own address is used.
kit::Task<void> StoryVideo::load(int mine) {
  QPointer<StoryVideo> alive(this);
  const QString path = record.mediaPath.trimmed();
  QString address = record.mediaUrl.trimmed();
  try {
    if (!path.isEmpty()) {
      StorageService storage(AppCloud::storage());
      auto fresh = storage.downloadUrl(path);
      address = co_await fresh;
    }
    if (!alive || mine != generation) co_return;
    kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
    if (address.isEmpty() || !facility) {
      fail();
      co_return;
    }
    std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
    kit::VideoPlayer *raw = made.get();
    auto copying = PlayableMedia::url(address);
    const QUrl playable = co_await copying;
    if (!alive || mine != generation) co_return;
    auto initializing = raw->initialize(playable);
    co_await initializing;
    if (!alive || mine != generation) co_return;  // the player goes with `made`
    raw->setLooping(false);
    // Until this point controller is null, so setPaused can only record its flag during a load;
    // playingAllowed picks that flag up below.
    controller = std::move(made);
    connect(&raw->changes(), &kit::ChangeNotifier::changed, this, &StoryVideo::onChanged);
    connect(&raw->frames(), &kit::ChangeNotifier::changed, this, qOverload<>(&QWidget::update));
    if (playingAllowed()) raw->play();
    isLoading = false;
    update();
  } catch (...) {
    if (alive && mine == generation) fail();
  }
}

void StoryVideo::fail() {
  isLoading = false;
  hasFailed = true;
  fallback.start(milliseconds(fallbackMs));
  update();
}

void StoryVideo::onChanged() {
  if (!controller || !controller->isInitialized()) return;
  const qint64 length = controller->duration();
  // An unknown or zero length would make the progress division meaningless.
  if (length <= 0) return;
  const qint64 at = controller->position();
  if (progress) progress(double(at) / double(length));
  // Both tests are needed: a pause halfway also stops the player, but only a stop at the full
  // length is the end.
  if (!controller->playing() && at >= length) notifyCompleted();
}

void StoryVideo::notifyCompleted() {
  if (completedNotified) return;
  // Set before the callback runs, so a call back into this widget cannot report twice.
  completedNotified = true;
  if (completed) completed();
}

void StoryVideo::setPaused(bool paused) {
  if (paused == pausedFlag) return;
  pausedFlag = paused;
  // Claimed even while there is no player yet, so a load that ends after the page resumes may
  // start playing.
  if (!paused) claimFocus();
  if (!controller || !controller->isInitialized()) return;
  if (paused) controller->pause();
  else if (playingAllowed()) controller->play();
}

void StoryVideo::setStory(StoryPageContent story) {
  // Compared before the record is replaced. The same id only refreshes the stored data and leaves
  // playback running.
  const bool other = story.id != record.id;
  record = std::move(story);
  if (!other) return;
  if (!pausedFlag) claimFocus();
  dropController();
  fallback.stop();
  isLoading = true;
  hasFailed = false;
  completedNotified = false;
  // Raising the generation first makes any load still running stale.
  kit::detach(load(++generation), u"StoryVideo.load"_s);
  update();
}

void StoryVideo::toggle() {
  if (!controller || !controller->isInitialized()) return;
  if (controller->playing()) {
    controller->pause();
  } else {
    claimFocus();
    controller->play();
  }
}

void StoryVideo::dropController() {
  if (!controller) return;
  controller->changes().disconnect(this);
  controller->frames().disconnect(this);
  controller.reset();
}

void StoryVideo::mouseReleaseEvent(QMouseEvent *event) {
  // A release outside the widget is a press dragged away, not a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
  QWidget::mouseReleaseEvent(event);
}

void StoryVideo::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (controller && !hasFailed && !isLoading) {
    // The video at its own shape, as large as the page allows, centred.
    const QImage picture = controller->frame();
    if (picture.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1920 by 1080 frame in a page of 400 by 800 becomes 400 by 225, drawn from y = 287.5.
    const QSizeF s = QSizeF(picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), picture);
    return;
  }
  if (isLoading) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise: three quarters
    // of a ring from twelve o'clock.
    p.drawArc(ring, 90 * 16, -270 * 16);
    return;
  }
  p.setPen(Qt::white);
  p.setFont(kit::Icons::font(54));
  p.drawText(rect(), Qt::AlignCenter, kit::Icons::glyph(u"videocam_off"_s));
}
