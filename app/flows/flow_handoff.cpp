#include "app/flows/flow_handoff.h"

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
  // Nobody shows it while it waits; its picture must not die with the card it came from.
  if (QWidget *view = player->view()) {
    view->hide();
    view->setParent(nullptr);
  }
  p.player = std::move(player);  // disposes a different one parked before
  p.videoId = videoId;
  p.expiry->start(std::chrono::milliseconds(expiryMs));
}

std::unique_ptr<kit::VideoPlayer> FlowHandoff::take(const QString &videoId) {
  Parked &p = parked();
  if (!p.player || p.videoId != videoId) return nullptr;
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

std::unique_ptr<kit::PageRoute> FlowHandoff::route(std::function<QWidget *()> screen) {
  auto page = std::make_unique<kit::PageRoute>(std::move(screen), QStringLiteral("flow"));
  page->setTransition(kit::PageTransition::FadeUp);
  return page;
}
