/*
 * Keeps one video player in a process-wide slot while ownership passes between two screens.
 * Parking fills the slot and starts a timer; taking with the matching id empties it and stops the
 * timer, and otherwise the timer empties it. The route built here supplies the matching fade, so
 * the page appears over the card without sliding.
 */
#include "app/flows/flow_handoff.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include "kit/clock.h"
#include "kit/ui/navigator.h"

namespace {

struct Parked {
  QString videoId;
  std::unique_ptr<kit::VideoPlayer> player;
  kit::Timer *expiry = nullptr;
};

// Never destroyed: a player parked at exit is left to the process.
Parked &parked() {
  static auto *p = [] {
    auto *made = new Parked;
    made->expiry = new kit::Timer;
    QObject::connect(made->expiry, &kit::Timer::timeout, [made] {
      made->videoId.clear();
      made->player.reset();
    });
    return made;
  }();
  return *p;
}

}  // namespace

void FlowHandoff::put(const QString &videoId, std::unique_ptr<kit::VideoPlayer> player) {
  Parked &p = parked();
  p.expiry->stop();
  if (!player) return;
  // The same player parked again only restarts the wait.
  if (p.player.get() == player.get()) (void)player.release();
  else p.player = std::move(player);  // disposes a different one parked before
  // The id is replaced even when the player is the same, so a player parked again under another id
  // is found only by the new one.
  p.videoId = videoId;
  p.expiry->start(std::chrono::milliseconds(expiryMs));
}

std::unique_ptr<kit::VideoPlayer> FlowHandoff::take(const QString &videoId) {
  Parked &p = parked();
  if (!p.player || p.videoId != videoId) return nullptr;
  // The wait ends before ownership moves out. The move leaves the slot's pointer null, so a second
  // take for the same id returns nothing.
  p.expiry->stop();
  p.videoId.clear();
  return std::move(p.player);
}

void FlowHandoff::clear() {
  Parked &p = parked();
  p.expiry->stop();
  p.videoId.clear();
  p.player.reset();
}

bool FlowHandoff::holds(const QString &videoId) {
  const Parked &p = parked();
  return p.player && p.videoId == videoId;
}

namespace {

// A page that only fades in, over the card it was opened from.
class FlowFadeRoute : public kit::PageRoute {
 public:
  using kit::PageRoute::PageRoute;

 protected:
  Entrance entrance() override {
    QWidget *v = view();
    if (!v) return {};
    auto *effect = new QGraphicsOpacityEffect(v);
    // Set before the animation starts, so the page can't show a fully opaque frame first.
    effect->setOpacity(0);
    v->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(FlowHandoff::fadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // The page may be gone by the time the cleanup runs. Dropping the effect spares the finished
    // page from being rendered through an offscreen image on each repaint.
    QPointer<QWidget> guard(v);
    return {fade, [guard] {
              if (guard) guard->setGraphicsEffect(nullptr);
            }};
  }
  // Closing fades the page out over what it leaves.
  QAbstractAnimation *exit(QWidget *picture) override {
    auto *effect = new QGraphicsOpacityEffect(picture);
    effect->setOpacity(1);
    picture->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity");
    fade->setDuration(FlowHandoff::fadeOutMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    return fade;
  }
};

}  // namespace

std::unique_ptr<kit::PageRoute> FlowHandoff::route(std::function<QWidget *()> screen) {
  return std::make_unique<FlowFadeRoute>(std::move(screen), QStringLiteral("flow"));
}
