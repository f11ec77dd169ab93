// The call page's reactions to calls/{callId}: status, people, who left, the duration, the watchdog of
// a one-to-one call, the ringback, profiles, the moderation role and the join and leave notices.
#include <QUrl>

#include "app/calls/call_screen.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/calls/call_telemetry.h"
#include "app/calls/call_timing.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/app_assets.h"
#include "app/shell/navigation/route_actions.h"
#include "cloud/firestore/firestore.h"
#include "kit/media.h"
#include "kit/platform.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace call_document {

bool flagIsTrue(const kit::Map &m, const QString &key) { return m.value(key).optBool() == std::optional<bool>(true); }

QSet<QString> idSet(const kit::Map &m, const QString &key) {
  const QStringList ids = m.value(key).asStringList();
  return QSet<QString>(ids.begin(), ids.end());
}

bool isTerminal(const QString &status) {
  return status == u"ended"_s || status == u"missed"_s || status == u"declined"_s;
}

}  // namespace call_document

using namespace call_document;

// Comparisons with s need the previous values, so they come before the assignments, and the
// helpers get the new data as arguments. A missing document reads as an empty map: its status is
// empty, which is not terminal, so the page stays open.
void CallScreen::onCallDocument(const std::optional<kit::Map> &snapshot) {
  const kit::Map data = snapshot.value_or(kit::Map{});
  const kit::Value &statusValue = data.value(u"status"_s);
  const QString status = statusValue.isString() ? statusValue.asString() : QString();
  const QString caller = data.value(u"callerId"_s).asString();
  const bool videoFlag = flagIsTrue(data, u"isVideo"_s);
  const QSet<QString> participants = idSet(data, u"participants"_s);
  // More than two people make a group even without the flag: three ids with isGroup false still
  // give true.
  const bool groupNow = flagIsTrue(data, u"isGroup"_s) || participants.size() > 2;
  callData = snapshot;
  syncDeparted(data);
  syncCallDuration(snapshot);
  armRemoteWatchdog(status);
  kit::detach(syncRingback(data), u"CallScreen.syncRingback"_s);
  if (participants != s.participants) kit::detach(loadParticipantProfiles(participants), u"CallScreen.loadParticipantProfiles"_s);
  if (videoFlag && !s.videoMode) s.videoMode = true;  // the other side turned video on
  const bool changedShown = groupNow != s.groupCall || status != s.callStatus || caller != s.callerId ||
                            participants != s.participants;
  s.groupCall = groupNow;
  s.callStatus = status;
  s.callerId = caller;
  s.participants = participants;
  if (changedShown) rebuild();
  // s.ended keeps this to one run. syncCallDuration may have started durationTimer from this same
  // snapshot, as s.ended was still false then, so the timer is stopped here.
  if (!s.ended && isTerminal(status)) {
    // Ended elsewhere: nothing to write; leaving the page releases the media.
    s.ended = true;
    durationTimer.stop();
    telemetry().stopHeartbeat();
    closeRouteOf(this);
    return;
  }
  if (s.cameraAwaitingAnswer && s.callStatus == u"answered"_s) {
    // Cleared before the start, so that later snapshots with the same status do not turn the
    // camera on again.
    s.cameraAwaitingAnswer = false;
    kit::detach(enableCameraNow(), u"CallScreen._enableCameraNow"_s);
  }
}

// Someone has departed when they were once in joinedParticipants and are no longer there. With
// seenJoined {A, B} and a new list {A}, departed becomes {B}; once B is listed again, B is taken
// out.
void CallScreen::syncDeparted(const kit::Map &data) {
  const QSet<QString> joined = idSet(data, u"joinedParticipants"_s);
  const QSet<QString> before = s.departed;
  for (const QString &id : std::as_const(s.seenJoined))
    if (!joined.contains(id)) s.departed.insert(id);
  s.departed -= joined;
  s.seenJoined += joined;
  if (s.departed != before) rebuild();
}

// The kept start moves only for a shift of more than a second: a new value 400 ms away is ignored,
// one 1500 ms away replaces it and refreshes the shown time.
void CallScreen::syncCallDuration(const std::optional<kit::Map> &data) {
  const auto start = callDurationStartFrom(data, kit::Clock::now(), s.callStartedAt);
  if (!start) return;
  if (!s.callStartedAt || std::abs(s.callStartedAt->msecsTo(*start)) > 1000) {
    s.callStartedAt = start;
    updateCallDuration();
    rebuild();
  }
  // Started once; a final status stops it for good.
  if (!durationTimer.isActive() && !s.ended) durationTimer.start(1s, true);
}

void CallScreen::updateCallDuration() {
  if (!s.callStartedAt) return;
  // A start that lies ahead of the local clock shows as zero, not as a negative time.
  elapsedTime.setValue(std::chrono::milliseconds(std::max<qint64>(0, s.callStartedAt->msecsTo(kit::Clock::now()))));
}

// The timer object stays after it fires, so later answered snapshots return early and do not arm
// it again. Presence is checked when the time is up, so a remote who is there by then raises
// nothing.
void CallScreen::armRemoteWatchdog(const QString &status) {
  if (status != u"answered"_s || s.groupCall || remoteWatchdog) return;
  remoteWatchdog = std::make_unique<kit::Timer>();
  connect(remoteWatchdog.get(), &kit::Timer::timeout, this, [this] {
    if (s.ended || remotePresent()) return;
    record(u"no_remote"_s);
    s.remoteMissing = true;
    rebuild();
  });
  remoteWatchdog->start(15s);
}

// Brings the sound in line with each snapshot: it plays for the caller of a one-to-one call still
// in started, and other states stop it. The map is taken by value because the coroutine may
// outlive the caller's copy.
kit::Task<void> CallScreen::syncRingback(kit::Map data) {
  if (flagIsTrue(data, u"isGroup"_s) || data.value(u"callerId"_s).asString() != me ||
      data.value(u"status"_s).asString() != u"started"_s) {
    stopRingback();
    co_return;
  }
  if (ringback && ringback->playing()) co_return;
  auto &facility = AppCloud::platform().audioPlayback;
  if (!facility) co_return;
  QPointer<CallScreen> alive(this);
  try {
    if (!ringback) ringback = facility->createPlayer();
    auto load = ringback->setSource(QUrl::fromLocalFile(AppAssets::path(u"sounds/talvik_ringback.wav"_s)));
    co_await load;
    if (!alive || !ringback) co_return;
    ringback->setLooping(true);
    ringback->setVolume(0.55);
    // The answer may have come while the sound loaded.
    if (ringing()) ringback->play();
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.syncRingback"_s);
  }
}

void CallScreen::stopRingback() {
  // Read before the pause, which would make it false. The delayed call reads s.speakerOn when it
  // fires, so a switch made in between is kept.
  const bool wasPlaying = ringback && ringback->playing();
  if (ringback) ringback->pause();
  if (wasPlaying) {
    setSpeakerEnabled(s.speakerOn);
    kit::Timer::singleShot(1500ms, this, [this] { setSpeakerEnabled(s.speakerOn); });
  }
}

kit::Task<void> CallScreen::loadParticipantProfiles(QSet<QString> uids) {
  QStringList wanted;
  for (const QString &id : uids)
    if (!id.isEmpty() && profileName(id).isEmpty()) wanted << id;
  if (wanted.isEmpty()) co_return;
  wanted.sort();
  auto *db = AppCloud::firestore();
  if (!db) co_return;
  QPointer<CallScreen> alive(this);
  try {
    // All at once: the reads run side by side and are collected in order.
    std::vector<kit::Task<cloud::DocumentSnapshot>> reads;
    for (const QString &id : wanted) reads.push_back(db->collection(u"users"_s).doc(id).get());
    CallProfiles found;
    // One failed read throws and drops the whole batch, since people is changed only after the
    // loop.
    for (size_t i = 0; i < reads.size(); ++i) {
      auto &read = reads[i];
      const cloud::DocumentSnapshot snap = co_await read;
      found << std::pair{wanted.at(int(i)), CallParticipantProfile::fromMap(snap.exists() ? snap.data() : kit::Map{})};
    }
    if (!alive) co_return;
    CallProfiles copy = people;
    // Another load may have finished during the waits, so names are tested again to avoid adding
    // the same person twice.
    for (const auto &entry : found)
      if (profileName(entry.first).isEmpty()) copy << entry;
    people = copy;
    rebuild();
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.loadParticipantProfiles"_s);
  }
}

kit::Task<void> CallScreen::loadModerationRole() {
  if (!group || chat.isEmpty()) co_return;
  auto *db = AppCloud::firestore();
  if (!db) co_return;
  QPointer<CallScreen> alive(this);
  try {
    auto read = db->collection(u"chats"_s).doc(chat).get();
    const cloud::DocumentSnapshot snap = co_await read;
    if (!alive) co_return;
    // Changed only after a successful read; a failure leaves the value as it was.
    s.canModerate = snap.data().value(u"admins"_s).asStringList().contains(me);
    rebuild();
  } catch (...) {
    // No moderation then.
  }
}

void CallScreen::announceParticipantChange(const QString &identity, bool joined) {
  if (!s.groupCall || s.ended) return;
  // Names are tried in turn: the loaded profile, the media room's list, then roomNames, which may
  // still know someone the room no longer lists.
  QString name = profileName(identity);
  if (name.isEmpty() && mediaRoom) {
    for (const auto &p : mediaRoom->remoteParticipants())
      if (p.identity == identity) name = p.name.trimmed();
  }
  if (name.isEmpty()) name = roomNames.value(identity);
  if (name.isEmpty()) name = u"Someone"_s;
  if (auto *bars = kit::SnackBars::of(this))
    bars->show({.text = name + (joined ? u" joined the call"_s : u" left the call"_s), .duration = 2s});
}
