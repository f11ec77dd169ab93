// The Flow screen's players: the current page's video plays, its neighbours are kept loaded, and
// everything pauses for pages pushed above, a hidden tab, calls and the app leaving the foreground.
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include "app/app_scope.h"
#include "app/calls/audio_routing_service.h"
#include "app/common/app_cloud.h"
#include "app/common/app_foreground.h"
#include "app/common/media/display_awake_hold.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/playable_media.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/media/video_start_timing.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/flow_timeline.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/shell/connectivity_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"

using namespace Qt::StringLiterals;

namespace {

bool flowCallActive() { return MediaFocusService::callActive().value(); }

// Both arguments are copies, because the coroutine is detached and may still be waiting after the
// timeline has changed or the screen has gone.
kit::Task<void> countFlowView(ExploreService service, ExploreVideoRecord record) {
  try {
    auto counting = service.markViewed(record);
    co_await counting;
  } catch (...) {
    // A view that could not be counted is not worth a word.
  }
}

}  // namespace

// Without an AppScope above the screen this answers false, so the wider loading window is used.
bool ExploreScreen::dataSaving() const {
  AppScope *scope = AppScope::of(this);
  return scope && !scope->connectivity().autoLoadsMedia();
}

// With current page 5, the window is pages 4 to 7, or only 5 and 6 while saving data.
int ExploreScreen::prefetchBehind() const { return dataSaving() ? 0 : 1; }
int ExploreScreen::prefetchAhead() const { return dataSaving() ? 1 : 2; }

kit::VideoPlayer *ExploreScreen::playerOf(const QString &videoId) const {
  const auto it = players.find(videoId);
  return it == players.end() ? nullptr : it->second.player.get();
}

// A copy of the keys, so that callers can dispose players while walking the list without upsetting
// an iterator into the map.
QStringList ExploreScreen::playerIds() const {
  QStringList ids;
  for (const auto &[id, p] : players) ids << id;
  ids.sort();
  return ids;
}

bool ExploreScreen::isCurrentVideo(const QString &videoId) const {
  return current >= 0 && current < timeline->size() && timeline->items()[current].isVideo() && itemId(current) == videoId;
}

kit::VideoPlayer *ExploreScreen::currentPlayer() const {
  if (current < 0 || current >= timeline->size() || !timeline->items()[current].isVideo()) return nullptr;
  return playerOf(itemId(current));
}

// The serial tells a player from a later one made for the same video. If a load began under serial
// 4 and a retry made serial 5, asking with 4 answers false, and the old load must leave the new
// player alone.
bool ExploreScreen::holdsPlayer(const QString &videoId, quint64 serial) const {
  const auto it = players.find(videoId);
  return it != players.end() && it->second.serial == serial;
}

// A screen that sits in no route counts as current.
bool ExploreScreen::routeIsCurrent() const {
  kit::Route *route = kit::Route::of(const_cast<ExploreScreen *>(this));
  return !route || route->isCurrent();
}

// Sets up the window around a page: loads reactions and likes, drops players outside it, then
// makes those missing. For index 5 with the full window the order is 5, 4, 6, 7. Indexes past
// either end of the timeline are skipped in both passes, so the first and last pages need no
// special case.
void ExploreScreen::primeControllersAround(int index) {
  QList<int> order{index};
  for (int i = index - prefetchBehind(); i <= index + prefetchAhead(); ++i)
    if (i != index) order << i;
  QSet<QString> kept;
  for (int i : order) {
    if (i < 0 || i >= timeline->size()) continue;
    const FlowItem &item = timeline->items()[i];
    if (item.isVideo()) {
      kept.insert(item.id());
      ensureReactionLoaded(item.id());
    } else {
      ensurePostLikeLoaded(*item.post());
    }
  }
  // A reaction is known only while its video is in the window.
  for (auto it = reactions.begin(); it != reactions.end();) {
    if (kept.contains(it->first))
      ++it;
    else
      it = reactions.erase(it);
  }
  // During a call the reactions above are still brought up to date, but no player is made or
  // dropped. rebuildPlayersAfterCall runs this again once the call is over.
  if (flowCallActive()) return;
  // Those left behind go before new ones are made, so that no more players than the window holds are
  // ever alive at once.
  for (const QString &id : playerIds()) {
    if (kept.contains(id)) continue;
    disposePlayer(id);
    unplayable.remove(id);
    errored.remove(id);
  }
  // The current page's player is made first, so that it starts loading before its neighbours.
  for (int i : order) {
    if (i < 0 || i >= timeline->size() || !timeline->items()[i].isVideo()) continue;
    ensureController(itemId(i));
  }
}

// Gives a video its player, by taking over a parked one or by making and loading a new one. A
// video in unplayable is passed over until retryBlocked or the end of a call clears it. startAt is
// used only when a new player is loaded.
void ExploreScreen::ensureController(const QString &videoId, std::optional<qint64> startAt) {
  // Closed: a load finishing now must not take back the player parked for the card.
  if (closed || players.count(videoId) || unplayable.contains(videoId)) return;
  const int at = timeline->indexOf(videoId);
  if (at < 0 || !timeline->items()[at].isVideo()) return;
  const QString url = timeline->items()[at].video()->mediaUrl.trimmed();
  if (url.isEmpty()) {
    unplayable.insert(videoId);
    refreshPage(at);
    return;
  }
  // A feed card's warmed player goes on where it was, without loading again.
  if (std::unique_ptr<kit::VideoPlayer> parked = FlowHandoff::take(videoId); parked && parked->isInitialized()) {
    // The raw pointer is read before the move leaves parked empty. A parked player that was not
    // initialized does not get here: it is destroyed with the if statement, and a new one is made
    // below.
    kit::VideoPlayer *player = parked.get();
    Player &entry = players[videoId];
    entry.player = std::move(parked);
    entry.serial = ++playerSerial;
    attachPlayer(videoId, player);
    if (isCurrentVideo(videoId) && !suspended) {
      player->setVolume(muted ? 0 : 1);
      player->play();
    }
    refreshPage(at);
    return;
  }
  kit::VideoPlaybackFacility *facility = AppCloud::platform().videoPlayback.get();
  if (!facility) {
    unplayable.insert(videoId);
    refreshPage(at);
    return;
  }
  std::unique_ptr<kit::VideoPlayer> made = facility->createPlayer();
  kit::VideoPlayer *player = made.get();
  Player &entry = players[videoId];
  entry.timing = VideoStartTiming::begin(player, u"mp4"_s, u"flow"_s, url);
  entry.player = std::move(made);
  // The number must be set before initializePlayer starts, since that load checks it after each
  // wait.
  entry.serial = ++playerSerial;
  attachPlayer(videoId, player);
  kit::detach(initializePlayer(videoId, entry.serial, startAt), u"ExploreScreen._ensureController"_s);
}

// Looping is off so that a video comes to rest at its end, which is what onPlayerChanged looks
// for. The captured pointer serves there to recognise a notification from a player since replaced.
void ExploreScreen::attachPlayer(const QString &videoId, kit::VideoPlayer *player) {
  player->setLooping(false);
  connect(&player->changes(), &kit::ChangeNotifier::changed, this, [this, videoId, player] { onPlayerChanged(videoId, player); });
}

// Loads one player and starts it if its page is still the current one. During either wait the
// screen may close or the player may be disposed, so the raw pointer may be used again only after
// alive and holdsPlayer have both agreed.
kit::Task<void> ExploreScreen::initializePlayer(QString videoId, quint64 serial, std::optional<qint64> startAt) {
  kit::Alive alive(this);
  kit::VideoPlayer *player = playerOf(videoId);
  // A shared copy, so the timing outlives its entry in players.
  const std::shared_ptr<VideoStartTiming> timing = players[videoId].timing;
  const int at = timeline->indexOf(videoId);
  const QUrl url(at >= 0 ? timeline->items()[at].video()->mediaUrl.trimmed() : QString());
  try {
    auto copying = PlayableMedia::url(url.toString());
    const QUrl playable = co_await copying;
    if (!alive || !holdsPlayer(videoId, serial)) co_return;
    auto loading = player->initialize(playable);
    co_await loading;
  } catch (...) {
    // A failure of a player already dropped or replaced says nothing about the one now held, so it
    // must not mark the video unplayable.
    if (!alive || !holdsPlayer(videoId, serial)) co_return;
    disposePlayer(videoId);
    unplayable.insert(videoId);
    refreshPage(timeline->indexOf(videoId));
    co_return;
  }
  // This can come before the check on the screen because timing is a local that touches nothing of
  // the screen's.
  if (timing) timing->initialized();
  if (!alive || !holdsPlayer(videoId, serial)) co_return;
  // The seek comes before play, so a recovered video does not first show its opening.
  if (startAt && *startAt > 0) player->seek(*startAt);
  refreshPage(timeline->indexOf(videoId));
  if (isCurrentVideo(videoId) && !suspended) {
    player->setVolume(muted ? 0 : 1);
    VideoStartTiming::playRequested(player);
    player->play();
  }
}

void ExploreScreen::disposePlayer(const QString &videoId) {
  auto it = players.find(videoId);
  if (it == players.end()) return;
  // The player is moved out of the map first, so that refreshPage finds none for this video, and
  // is destroyed only when this local goes at the end of the method.
  Player gone = std::move(it->second);
  players.erase(it);
  keepDisplayAwake();
  // The page lets go of the player before it goes.
  refreshPage(timeline->indexOf(videoId));
}

// Both the old player and the unplayable mark must be gone before ensureController, which returns
// at once if it finds either.
void ExploreScreen::retryBlocked(const QString &videoId) {
  errored.remove(videoId);
  disposePlayer(videoId);
  unplayable.remove(videoId);
  ensureController(videoId);
  refreshPage(timeline->indexOf(videoId));
}

// Works from the current state on each call, so it is run after any change that may stop or remove
// the current player. Once the screen is closed it lets the display sleep.
void ExploreScreen::keepDisplayAwake() {
  kit::VideoPlayer *p = closed ? nullptr : currentPlayer();
  DisplayAwakeHold::set(this, p && p->playing());
}

void ExploreScreen::onPlayerChanged(const QString &videoId, kit::VideoPlayer *player) {
  keepDisplayAwake();
  auto it = players.find(videoId);
  if (it == players.end() || it->second.player.get() != player) return;
  // An error refreshes the page once; errored keeps further notifications from the same failed
  // player from doing so again.
  if (player->isInitialized() && !player->errorText().isEmpty() && !errored.contains(videoId)) {
    errored.insert(videoId);
    refreshPage(timeline->indexOf(videoId));
  }
  // The automatic advance at the end of the video.
  Player &entry = it->second;
  // A player reports many changes while resting at its end, and advanced lets only the first of
  // them turn the page.
  if (entry.advanced || !player->isInitialized() || player->playing()) return;
  // A duration not yet known is 0, and without the first test a position of 0 would pass for the
  // end.
  if (player->duration() <= 0 || player->position() < player->duration()) return;
  if (suspended || flowCallActive() || !isCurrentVideo(videoId)) return;
  // Set before advancing, because the seek and play in there can notify and come back into this
  // method. If the video was only restarted, the mark is taken off again so that its next end
  // counts, provided the same player is still held.
  entry.advanced = true;
  const quint64 serial = entry.serial;
  if (!advanceToNextVideo() && holdsPlayer(videoId, serial)) players[videoId].advanced = false;
}

// True means a page turn has begun. False means there was nowhere to go, and the current video may
// have been restarted instead.
bool ExploreScreen::advanceToNextVideo() {
  if (timeline->size() == 0 || current < 0 || current >= timeline->size() || pager->count() == 0) return false;
  if (current + 1 < timeline->size()) {
    pager->animateToPage(current + 1, 280, QEasingCurve::OutQuad);
    return true;
  }
  // The last video starts over until more items arrive.
  if (kit::VideoPlayer *p = currentPlayer()) {
    p->seek(0);
    p->play();
  }
  return false;
}

// The view is counted through current, so current must already be the new index when this runs. A
// player still loading is not started here; initializePlayer starts it when it is ready.
void ExploreScreen::playbackOnPageChange(int previous, int index) {
  if (index != previous && previous >= 0 && previous < timeline->size() && timeline->items()[previous].isVideo())
    if (kit::VideoPlayer *p = playerOf(itemId(previous))) p->pause();
  if (index < 0 || index >= timeline->size()) return;
  const FlowItem &item = timeline->items()[index];
  if (!item.isVideo()) return;
  if (kit::VideoPlayer *p = playerOf(item.id())) {
    VideoStartTiming::playRequested(p);
    // A page turned by the user plays, suspended or not.
    if (p->isInitialized()) {
      p->setVolume(muted ? 0 : 1);
      p->play();
    }
  }
  countCurrentView();
}

void ExploreScreen::countCurrentView() {
  if (closed || current < 0 || current >= timeline->size() || !timeline->items()[current].isVideo()) return;
  const QString id = itemId(current);
  // A page change to another page counts again; a page that stayed (a rebuild, a new load) does not.
  if (id == viewCountedOn) return;
  // Going from A to B and back to A asks for a count of A twice, but the service keeps one view
  // record for each person.
  viewCountedOn = id;
  kit::detach(countFlowView(explore, *timeline->items()[current].video()), u"ExploreScreen.markViewed"_s);
}

void ExploreScreen::pauseEveryPlayer() {
  for (auto &[id, p] : players) p.player->pause();
}

void ExploreScreen::pauseActiveVideo() {
  if (kit::VideoPlayer *p = currentPlayer()) p->pause();
}

// This does not look at suspended, so callers clear it first.
void ExploreScreen::resumeActiveVideo() {
  if (flowCallActive()) return;
  if (kit::VideoPlayer *p = currentPlayer(); p && p->isInitialized()) {
    p->setVolume(muted ? 0 : 1);
    p->play();
  }
}

// Replaces the player after the app was away, since the old one may not survive that. The position
// is read before the player is disposed, and the new one seeks to it once loaded.
void ExploreScreen::recoverActiveVideo() {
  if (!isVisible()) return;
  kit::VideoPlayer *p = currentPlayer();
  if (!p || !p->isInitialized()) return;
  const QString id = itemId(current);
  const qint64 at = p->position();
  disposePlayer(id);
  ensureController(id, at);
}

void ExploreScreen::claimPlayback() {
  // Setting suspended matters as much as the pause: a player still loading at this moment would
  // otherwise start when it finishes.
  VideoPlaybackFocus::claim(playbackToken, [this] {
    suspended = true;
    pauseEveryPlayer();
  });
}

void ExploreScreen::didPushNext() {
  suspended = true;
  pauseEveryPlayer();
}

void ExploreScreen::didPopNext() {
  // A hidden tab stays suspended even when the page above closes; showing the tab calls this
  // method again.
  if (opts.tabVisible && !opts.tabVisible->value()) return;
  if (composerOpen) return;  // the composer's own close resumes
  if (awaitingRecovery) {
    rebuildPlayersAfterCall();
    return;
  }
  suspended = false;
  claimPlayback();
  resumeActiveVideo();
  countCurrentView();
}

void ExploreScreen::onTabVisibility() {
  if (opts.tabVisible->value()) {
    // Back on the tab after a while: a list that had run out short gets what was posted meanwhile.
    if (listIsSpent()) kit::detach(startOverWhenNewer(), u"ExploreScreen._startOverWhenNewer"_s);
    if (routeIsCurrent()) didPopNext();
  } else {
    didPushNext();
  }
}

void ExploreScreen::onAppState(Qt::ApplicationState state) {
  if (!AppForeground::in(state)) {
    // Remembered so that only a real return rebuilds the player, not every change between
    // foreground states.
    leftForeground = true;
    pauseActiveVideo();
  } else if (leftForeground) {
    leftForeground = false;
    recoverActiveVideo();
  }
}

void ExploreScreen::onCallFocusChanged() {
  if (flowCallActive()) {
    // Clearing this stops a recovery still waiting from an earlier call.
    awaitingRecovery = false;
    releaseControllersForCall();
  } else {
    awaitingRecovery = true;
    kit::detach(recoverAfterCall(), u"ExploreScreen._recoverAfterCall"_s);
  }
}

void ExploreScreen::releaseControllersForCall() {
  suspended = true;
  for (const QString &id : playerIds()) disposePlayer(id);
  // Forgotten so that each video gets a fresh try after the call.
  unplayable.clear();
  rebuild();
}

// Tries up to four times to get the audio route back, after waits of 600, 1000, 1600 and 2400 ms,
// 5.6 seconds in all besides the tries themselves. If none succeeds the players are rebuilt
// anyway. A new call during a wait ends it.
kit::Task<void> ExploreScreen::recoverAfterCall() {
  kit::Alive alive(this);
  static constexpr int waits[] = {600, 1000, 1600, 2400};
  for (int wait : waits) {
    auto waiting = kit::delay(std::chrono::milliseconds(wait));
    co_await waiting;
    if (!alive || !awaitingRecovery || flowCallActive()) co_return;
    bool restored = false;
    try {
      auto restoring = AudioRoutingService::restoreForPlayback(true);
      restored = co_await restoring;
    } catch (...) {
    }
    if (!alive) co_return;
    if (restored) break;
  }
  if (!alive || !awaitingRecovery || flowCallActive()) co_return;
  // A page above the screen recovers it when it closes.
  if (kit::Route::of(this) && !routeIsCurrent()) co_return;
  // On a hidden tab awaitingRecovery stays set, and didPopNext does the rebuilding when the tab is
  // shown.
  if (!opts.tabVisible || opts.tabVisible->value()) rebuildPlayersAfterCall();
}

void ExploreScreen::rebuildPlayersAfterCall() {
  if (opts.tabVisible && !opts.tabVisible->value()) return;
  awaitingRecovery = false;
  claimPlayback();
  // Cleared before priming, because a player taken over or loaded there starts only while the
  // screen is not suspended.
  suspended = false;
  primeControllersAround(current);
}

// Parks the player for the feed card that opened the screen, but only if the user is still on that
// card's video.
void ExploreScreen::handBack() {
  if (!opts.fromFeed || !opts.initialVideoId || itemId(current) != *opts.initialVideoId) return;
  auto it = players.find(*opts.initialVideoId);
  if (it == players.end()) return;
  std::unique_ptr<kit::VideoPlayer> player = std::move(it->second.player);
  players.erase(it);
  // Disconnected before the pause below, so that the pause does not reach onPlayerChanged.
  disconnect(&player->changes(), nullptr, this, nullptr);
  keepDisplayAwake();
  // A player still loading is of no use to the card and is destroyed here with its pointer.
  if (!player->isInitialized()) return;
  player->pause();
  FlowHandoff::put(*opts.initialVideoId, std::move(player));
}
