/*
 * Drives call code through joins, failures, drops and reconnects with no network or hardware
 * behind it. A facility and the rooms it creates share one script, read at the moment of a call,
 * so a test can change an outcome after the room exists. Calls through the MediaRoom interface
 * change the room's own state, and the test's methods change that same state from the other side.
 * Where an event follows, the state is updated first, so a listener that asks the room on an event
 * sees the new values.
 */
#pragma once
// A scripted media room for tests: the script says how joins and device switches end, the test moves the
// other participants in and out and makes them speak, and every room records what it was asked.

#include <QHash>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "kit/completer.h"
#include "kit/media_room.h"

namespace kit::fakes {

class FakeMediaRoom;

// Shared by a facility and every room it made.
struct FakeMediaRoomScript {
  QString localIdentity = QStringLiteral("me");
  QString localName = QStringLiteral("Me");
  QString serverRegion;
  // The outcome of each connect() in turn: empty for a join, else the error text; a connect past the
  // end of the list joins.
  QStringList connectOutcomes;
  bool holdConnects = false;  // connect() waits for FakeMediaRoom::finishConnect
  QString microphoneError;    // thrown by setMicrophoneEnabled(true) when not empty
  QString cameraError;        // thrown by setCameraEnabled(true, ...) when not empty
  QString switchError;        // thrown by switchDevice when not empty
  MediaRoomStats stats;       // what statistics() answers
  QString statsError;         // thrown by statistics() when not empty
  // Counts over all rooms sharing the script, so a second room goes on in connectOutcomes where
  // the first one stopped.
  int connectCalls = 0;
  // Not owned: a room enters itself when built and takes itself out when destroyed.
  std::vector<FakeMediaRoom *> rooms;  // the rooms alive now, oldest first
};

class FakeMediaRoom : public MediaRoom {
 public:
  FakeMediaRoom(std::shared_ptr<FakeMediaRoomScript> script, MediaRoomOptions options)
      : script(std::move(script)), options(std::move(options)) {
    // The parameter of the same name has been moved from by now, so `this->` is needed to reach
    // the member.
    this->script->rooms.push_back(this);
  }
  ~FakeMediaRoom() override {
    auto &rooms = script->rooms;
    // Keeps the order of the remaining rooms, which lastRoom() relies on to find the newest at the
    // back.
    rooms.erase(std::remove(rooms.begin(), rooms.end(), this), rooms.end());
  }

  void prepareConnection(const QString &u, const QString &t) override {
    preparedUrl = u;
    preparedToken = t;
  }

  Task<void> connect(QString u, QString t) override {
    ++connects;
    const int turn = script->connectCalls++;
    url = u;
    token = t;
    roomState = MediaConnectionState::connecting;
    // With outcomes {"", "no route"}, turn 0 joins, turn 1 throws "no route", and turn 2 is past
    // the end and joins.
    QString error = turn < script->connectOutcomes.size() ? script->connectOutcomes.at(turn) : QString();
    // A held connect still uses up its turn, but the text given to finishConnect replaces the
    // scripted outcome. Nothing after the wait may touch `held`: finishConnect has taken that
    // completer out of the queue by then.
    if (script->holdConnects) {
      auto &held = heldConnects.emplace_back(std::make_unique<Completer<QString>>());
      auto outcome = held->future();
      error = co_await outcome;
    }
    if (!error.isEmpty()) {
      // Set before the throw, so the caller handling the error finds the room disconnected; a
      // failed join sends no event.
      roomState = MediaConnectionState::disconnected;
      throw MediaRoomError(error.toStdString());
    }
    roomState = MediaConnectionState::connected;
    report(eventOf(MediaRoomEventKind::connected));
  }

  // Ends the oldest held connect: joined when `error` is empty.
  void finishConnect(const QString &error = {}) {
    if (heldConnects.empty()) return;
    // Taken out of the queue before it completes, so connectHeld() no longer counts this connect
    // if the waiting code runs inside complete(). The local owner keeps the completer alive
    // through that call.
    auto held = std::move(heldConnects.front());
    heldConnects.pop_front();
    held->complete(error);
  }
  bool connectHeld() const { return !heldConnects.empty(); }

  Task<void> disconnect() override {
    ++disconnects;
    // Counted above even when there is nothing to end, but a repeated disconnect sends no second
    // event.
    if (roomState == MediaConnectionState::disconnected) co_return;
    dropConnection(MediaDisconnectReason::clientInitiated);
    co_return;
  }

  MediaConnectionState state() const override { return roomState; }
  QString serverRegion() const override { return script->serverRegion; }

  Task<void> setMicrophoneEnabled(bool enabled) override {
    ++microphoneCalls;
    // Checked before `mic` changes, so a failed switch-on leaves the old state. Switching off does
    // not consult the error.
    if (enabled && !script->microphoneError.isEmpty()) throw MediaRoomError(script->microphoneError.toStdString());
    mic = enabled;
    co_return;
  }
  Task<void> setCameraEnabled(bool enabled, CameraCaptureOptions o) override {
    ++cameraCalls;
    if (enabled && !script->cameraError.isEmpty()) throw MediaRoomError(script->cameraError.toStdString());
    camera = enabled;
    // Kept after the camera goes off, so a test can still read the options of the last successful
    // switch-on.
    if (enabled) lastCameraOptions = o;
    co_return;
  }
  bool microphoneEnabled() const override { return mic; }
  bool cameraEnabled() const override { return camera; }

  MediaParticipant localParticipant() const override {
    MediaParticipant p = local;
    p.identity = script->localIdentity;
    p.name = script->localName;
    p.local = true;
    // Published is true if either the test set it on `local` or the microphone is on, while muted
    // follows the microphone alone. With local.audioPublished set and the microphone off, the
    // result is published and muted. Video works the same way with the camera.
    p.audioPublished = p.audioPublished || mic;
    p.audioMuted = !mic;
    p.videoPublished = p.videoPublished || camera;
    p.videoMuted = !camera;
    return p;
  }
  QList<MediaParticipant> remoteParticipants() const override { return remotes; }

  Stream<MediaRoomEvent> events() override { return controller.stream(); }

  Task<MediaRoomStats> statistics() override {
    ++statisticsCalls;
    if (!script->statsError.isEmpty()) throw MediaRoomError(script->statsError.toStdString());
    MediaRoomStats s = script->stats;
    co_return s;
  }

  QWidget *createVideoView(const QString &identity, QWidget *parent) override {
    auto *view = new QWidget(parent);
    // Lets a test find the view by name: identity "anna" gives "fakeVideoView:anna".
    view->setObjectName(QStringLiteral("fakeVideoView:") + identity);
    return view;
  }
  // An identity without added frames gives 0.
  qint64 videoFramesReceived(const QString &identity) const override { return frames.value(identity); }

  QString selectedDevice(MediaDeviceKind kind) const override { return selected.value(int(kind)); }
  Task<void> switchDevice(MediaDeviceKind kind, QString deviceId) override {
    if (!script->switchError.isEmpty()) throw MediaRoomError(script->switchError.toStdString());
    // This choice belongs to the room and is separate from the facility's own selection.
    selected.insert(int(kind), deviceId);
    co_return;
  }

  // What the test does to the room.
  void addRemote(const QString &identity, const QString &name = {}, bool withAudio = true) {
    // No check for an identity already present: adding it twice lists it twice, and removeRemote
    // then takes out both with one event.
    MediaParticipant p;
    p.identity = identity;
    p.name = name;
    p.audioPublished = withAudio;
    p.audioMuted = !withAudio;
    remotes.append(p);
    report(eventOf(MediaRoomEventKind::participantConnected, identity));
  }
  void removeRemote(const QString &identity) {
    const auto before = remotes.size();
    remotes.erase(std::remove_if(remotes.begin(), remotes.end(), [&](const MediaParticipant &p) { return p.identity == identity; }),
                  remotes.end());
    if (remotes.size() != before) report(eventOf(MediaRoomEventKind::participantDisconnected, identity));
  }
  // Changes one remote participant (or, for the local identity, the local one) and reports it.
  template <class F>
  void changeParticipant(const QString &identity, F change) {
    // The change lands in `local`, but localParticipant() overwrites the identity, name and muted
    // flags when it answers, so changes to those do not show.
    if (identity == script->localIdentity) {
      change(local);
    } else {
      auto it = std::find_if(remotes.begin(), remotes.end(), [&](const MediaParticipant &p) { return p.identity == identity; });
      // An unknown identity changes nothing and sends no event.
      if (it == remotes.end()) return;
      change(*it);
    }
    report(eventOf(MediaRoomEventKind::participantChanged, identity));
  }
  void setSpeaking(const QString &identity, bool speaking) {
    changeParticipant(identity, [&](MediaParticipant &p) {
      p.speaking = speaking;
      p.audioLevel = speaking ? 0.5 : 0;
    });
  }
  void setRemoteVideo(const QString &identity, bool on) {
    changeParticipant(identity, [&](MediaParticipant &p) {
      // Once published, the track stays so: turning it on and then off leaves it published and
      // muted.
      p.videoPublished = p.videoPublished || on;
      p.videoMuted = !on;
    });
  }
  void setCanPublish(const QString &identity, bool canPublish) {
    changeParticipant(identity, [&](MediaParticipant &p) { p.canPublish = canPublish; });
  }
  void setQuality(const QString &identity, MediaConnectionQuality quality) {
    if (identity == script->localIdentity) {
      local.quality = quality;
    } else {
      for (auto &p : remotes)
        if (p.identity == identity) p.quality = quality;
    }
    // Sent even when no remote matches the identity, unlike the reports of changeParticipant.
    report(eventOf(MediaRoomEventKind::connectionQualityChanged, identity, MediaDisconnectReason::unknown, quality));
  }
  void addVideoFrames(const QString &identity, qint64 count) { frames[identity] += count; }
  // Also the last step of disconnect(); a test calls it directly with another reason to play a
  // lost connection.
  void dropConnection(MediaDisconnectReason reason) {
    roomState = MediaConnectionState::disconnected;
    report(eventOf(MediaRoomEventKind::disconnected, {}, reason));
  }
  void startReconnecting() {
    roomState = MediaConnectionState::reconnecting;
    report(eventOf(MediaRoomEventKind::reconnecting));
  }
  void finishReconnecting() {
    roomState = MediaConnectionState::connected;
    report(eventOf(MediaRoomEventKind::reconnected));
  }
  void report(MediaRoomEvent event) { controller.add(std::move(event)); }
  static MediaRoomEvent eventOf(MediaRoomEventKind kind, const QString &identity = {},
                                MediaDisconnectReason reason = MediaDisconnectReason::unknown,
                                MediaConnectionQuality quality = MediaConnectionQuality::unknown) {
    MediaRoomEvent e;
    e.kind = kind;
    e.identity = identity;
    e.reason = reason;
    e.quality = quality;
    return e;
  }
  bool hasListener() const { return controller.hasListener(); }

  std::shared_ptr<FakeMediaRoomScript> script;
  MediaRoomOptions options;
  QString preparedUrl, preparedToken, url, token;
  int connects = 0, disconnects = 0, microphoneCalls = 0, cameraCalls = 0, statisticsCalls = 0;
  std::optional<CameraCaptureOptions> lastCameraOptions;
  MediaParticipant local;  // fields beyond identity, name and the track flags

 private:
  MediaConnectionState roomState = MediaConnectionState::disconnected;
  bool mic = false;
  bool camera = false;
  QList<MediaParticipant> remotes;
  QHash<QString, qint64> frames;
  QHash<int, QString> selected;
  std::deque<std::unique_ptr<Completer<QString>>> heldConnects;
  StreamController<MediaRoomEvent> controller;
};

class FakeMediaRoomFacility : public MediaRoomFacility {
 public:
  // Rooms hold this too, so the script outlives the facility while a room is alive.
  std::shared_ptr<FakeMediaRoomScript> script = std::make_shared<FakeMediaRoomScript>();
  QList<MediaDevice> audioInputs{{QStringLiteral("mic-1"), QStringLiteral("Built-in Microphone"), MediaDeviceKind::audioInput}};
  QList<MediaDevice> audioOutputs{{QStringLiteral("out-1"), QStringLiteral("Built-in Speaker"), MediaDeviceKind::audioOutput}};
  QList<MediaDevice> cameras{{QStringLiteral("cam-1"), QStringLiteral("Integrated Webcam"), MediaDeviceKind::camera}};
  QString devicesError;  // thrown by devices() when not empty
  int roomsCreated = 0;
  int warmUps = 0;

  std::unique_ptr<MediaRoom> createRoom(const MediaRoomOptions &options) override {
    // Only grows, while rooms() shrinks as rooms are destroyed.
    ++roomsCreated;
    return std::make_unique<FakeMediaRoom>(script, options);
  }
  QList<MediaDevice> devices(MediaDeviceKind kind) override {
    // Fails for every kind alike, before any list is looked at.
    if (!devicesError.isEmpty()) throw MediaRoomError(devicesError.toStdString());
    switch (kind) {
      case MediaDeviceKind::audioInput: return audioInputs;
      case MediaDeviceKind::audioOutput: return audioOutputs;
      case MediaDeviceKind::camera: return cameras;
    }
    return {};
  }
  QString selectedDevice(MediaDeviceKind kind) const override { return selected.value(int(kind)); }
  void selectDevice(MediaDeviceKind kind, const QString &deviceId) override { selected.insert(int(kind), deviceId); }
  void warmUp() override { ++warmUps; }

  // The rooms alive now, oldest first; the newest one.
  const std::vector<FakeMediaRoom *> &rooms() const { return script->rooms; }
  // Null when no room is alive. The pointer is good only as long as the room's owner keeps it.
  FakeMediaRoom *lastRoom() const { return script->rooms.empty() ? nullptr : script->rooms.back(); }

 private:
  QHash<int, QString> selected;
};

}  // namespace kit::fakes
