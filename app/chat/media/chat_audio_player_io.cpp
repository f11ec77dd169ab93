/*
 * Wraps one platform audio player and passes its reports on as broadcast streams. The constructor
 * takes a player from the given facility or the app's platform and hooks its callbacks. Without a
 * player the object still exists: play, pause and seek throw, while playing answers false and
 * duration answers none. A source is first turned into a playable URL by PlayableMedia and only
 * then loaded.
 */
#include "app/chat/media/chat_audio_player_io.h"

#include <QUrl>

#include <stdexcept>

#include "app/common/app_cloud.h"
#include "app/common/media/playable_media.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/media.h"

using namespace Qt::StringLiterals;

ChatAudioPlayerImpl::ChatAudioPlayerImpl(kit::AudioPlaybackFacility *facility, QObject *parent) : QObject(parent) {
  if (!facility) facility = AppCloud::platform().audioPlayback.get();
  if (facility) player = facility->createPlayer();
  if (!player) return;
  player->onDuration = [this](std::optional<qint64> ms) { durationEvents.add(ms.value_or(0)); };
  player->onPosition = [this](qint64 ms) { positionEvents.add(ms); };
  player->onState = [this](const kit::PlayerState &state) {
    // Without a listener on the playing stream a completed note is not rewound here; its state
    // takes the ordinary path below.
    if (state.processing == kit::PlayerProcessing::Completed && playingEvents.hasListener()) {
      // The end is passed on as "stopped" while the position is still at the end, so a listener can
      // tell a note that finished from one that was paused; then it rewinds, ready to play again.
      if (lastPlaying) {
        // Cleared before pause(), so the state that pause() reports equals lastPlaying and
        // "stopped" is not sent twice.
        lastPlaying = false;
        playingEvents.add(false);
      }
      player->pause();
      player->seek(0);
      return;
    }
    if (state.playing == lastPlaying) return;
    lastPlaying = state.playing;
    playingEvents.add(state.playing);
  };
}

ChatAudioPlayerImpl::~ChatAudioPlayerImpl() { dispose(); }

kit::AudioPlayer *ChatAudioPlayerImpl::ready() {
  if (!player) throw std::runtime_error("No audio output is available.");
  return player.get();
}

kit::Task<void> ChatAudioPlayerImpl::setSource(QString url) {
  if (url.trimmed().isEmpty()) throw kit::UserError(u"Missing audio URL."_s);
  // Checked before the copy too, so a missing player fails without fetching anything.
  ready();
  kit::Alive alive(this);
  auto copying = PlayableMedia::url(url);
  const QUrl playable = co_await copying;
  if (!alive) throw kit::AbandonedError();
  kit::AudioPlayer *p = ready();  // it may have been disposed while the copy came
  auto loading = p->setSource(playable);
  co_await loading;
}

void ChatAudioPlayerImpl::play() { ready()->play(); }
void ChatAudioPlayerImpl::pause() { ready()->pause(); }
void ChatAudioPlayerImpl::seek(qint64 positionMs) { ready()->seek(positionMs); }
bool ChatAudioPlayerImpl::playing() const { return player && player->playing(); }
std::optional<qint64> ChatAudioPlayerImpl::duration() const { return player ? player->duration() : std::nullopt; }

// Unhooks the callbacks before destroying the player, because they capture this. A second call
// returns at once, so an owner may dispose early and the destructor can still call it.
void ChatAudioPlayerImpl::dispose() {
  if (!player) return;
  player->onState = nullptr;
  player->onDuration = nullptr;
  player->onPosition = nullptr;
  player.reset();
}
