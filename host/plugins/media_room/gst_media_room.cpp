/*
 * Joins a Janus video room with one handle for publishing and one for each remote feed it
 * receives, and shows the result as a kit::MediaRoom. connect runs join, which opens the link and
 * records who is there; addPublisher then starts a subscription for a feed, while the own side
 * publishes when the microphone or camera is first needed. Server messages enter through
 * onServerEvent, change the list of remotes and leave as events through report. Rooms made by one
 * facility share device choices and moderator mutes. Feeds can vanish during a wait, so the
 * coroutines look them up again by id afterwards.
 */
#include "host/plugins/media_room/gst_media_room.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QWidget>


#include <sodium.h>

#include <chrono>
#include <optional>
#include <vector>

#include "host/plugins/media_room/janus_link.h"
#include "host/plugins/media_room/webrtc_peer.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media_room_grant.h"

using namespace std::chrono_literals;

namespace host::media {

namespace {

// A participant counts as speaking above this level of its audio.
constexpr double speakingLevel = 0.05;

// Fields a caller leaves out stay neutral: an empty identity, an unknown reason and an unknown
// quality.
kit::MediaRoomEvent eventOf(kit::MediaRoomEventKind kind, QString identity = {},
                            kit::MediaDisconnectReason reason = kit::MediaDisconnectReason::unknown,
                            kit::MediaConnectionQuality quality = kit::MediaConnectionQuality::unknown) {
  kit::MediaRoomEvent e;
  e.kind = kind;
  e.identity = std::move(identity);
  e.reason = reason;
  e.quality = quality;
  return e;
}

// Ids may come as JSON strings or numbers, and both end up as text so that they compare equal:
// 1234 and "1234" give the same feed. Numbers pass through a double, which is exact up to 2 to the
// power of 53.
QString feedOf(const QJsonValue &v) { return v.isString() ? v.toString() : QString::number(qint64(v.toDouble())); }

// Held by shared pointer by the facility and by its rooms, so what one room learns is there for
// the next one, and it lasts as long as either side needs it.
struct FacilityState {
  MediaRoomSettings settings;
  // Device id by device kind. A room falls back on it for a kind it has no choice of its own for.
  QHash<int, QString> selected;
  // Room and identity of those a moderator holds muted, as the server last said: a room that joins
  // again starts muted, so that its page does not count a rejoin as being allowed to speak.
  QSet<QString> heldMuted;
};

// One other participant. Somebody who is in the room without publishing has an entry too, with no
// handle and no peer; both are filled in by subscribe and taken away again by unpublished.
struct RemoteFeed {
  QString feed;
  kit::MediaParticipant participant;
  // Zero stands for no handle, and the code that detaches tests for it. It is set back to zero
  // after a detach so that the same handle is not detached twice.
  qint64 handle = 0;
  std::unique_ptr<WebrtcPeer> peer;
  bool subscribing = false;  // a subscription, or the pause before its next try, is under way
  int failedSubscribes = 0;  // in a row
  int publication = 0;       // counts the feed's unpublishing: a subscription to an older one is dropped
  // The server's last word on whether this feed is talking. It is kept apart from
  // participant.speaking because the measured audio level can also make a participant count as
  // speaking.
  bool janusTalking = false;
};

// The coroutines here may resume after the room has been destroyed or left. Those that go on to
// use members after a wait hold a kit::Alive and test it first; a new wait needs the same test,
// followed by a fresh look at link, publisher or the feed.
class GstMediaRoom : public QObject, public kit::MediaRoom {
 public:
  GstMediaRoom(std::shared_ptr<FacilityState> s, kit::MediaRoomOptions o) : facility(std::move(s)), options(std::move(o)) {
    QObject::connect(&levelTick, &kit::Timer::timeout, this, [this] { flushLevels(); });
    QObject::connect(&qualityTick, &kit::Timer::timeout, this, [this] { recoverQuality(); });
  }
  ~GstMediaRoom() override { teardown(); }

  void prepareConnection(const QString &, const QString &) override { warmUpMediaEngine(); }

  // An unusable media engine or token throws before the state changes. A failure while joining
  // goes through teardown and back to disconnected, so the caller may try again on the same room;
  // whatever was thrown reaches the caller as a MediaRoomError.
  kit::Task<void> connect(QString url, QString token) override {
    if (roomState == kit::MediaConnectionState::connected || roomState == kit::MediaConnectionState::connecting)
      throw kit::MediaRoomError("the room is already connected");
    QString why;
    if (!mediaEngineReady(&why)) throw kit::MediaRoomError(("media unavailable: " + why).toStdString());
    grant = kit::MediaRoomGrant::decode(token);
    if (!grant.isValid()) throw kit::MediaRoomError("token refused: the join token cannot be read");
    serverUrl = QUrl(url);
    const QString host = serverUrl.host();
    // QUrl gives an IPv6 host without its brackets, hence "::1". Just these two literals count; a
    // name such as localhost does not. The flag reaches the peers through peerSettings.
    loopbackOnly = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
    // Set before the first wait, so that a second connect made while this one is still joining is
    // refused by the check at the top.
    roomState = kit::MediaConnectionState::connecting;
    kit::Alive alive(this);
    try {
      auto joining = join();
      co_await joining;
    } catch (const std::exception &e) {
      // The room may have been destroyed while join was waiting. Its members must not be touched
      // then, but the error is still passed on.
      if (alive) {
        teardown();
        roomState = kit::MediaConnectionState::disconnected;
      }
      throw kit::MediaRoomError(e.what());
    }
    if (!alive) co_return;
    roomState = kit::MediaConnectionState::connected;
    // Audio levels are gathered between ticks, so listeners get at most one audioLevels event per
    // 200 ms tick however often the peers measure.
    levelTick.start(200ms, true);
    // Read before the connected event goes out, so that a listener asking for localParticipant in
    // answer to it already sees a held microphone as not allowed.
    canPublish = !facility->heldMuted.contains(heldKey());
    report(eventOf(kit::MediaRoomEventKind::connected));
    // A microphone held muted is published silent: the server has a track to keep muted, and to
    // allow again, which is how this side learns that it may speak.
    if (!canPublish && !publisher) {
      // A failure is swallowed here: the room has been joined and the others can be heard without
      // a track of one's own.
      try {
        auto publishing = publish();
        co_await publishing;
      } catch (const std::exception &) {
      }
    }
  }

  kit::Task<void> disconnect() override {
    if (roomState == kit::MediaConnectionState::disconnected) co_return;
    // Said without waiting: the room is left as the session ends.
    if (link && publisherHandle) link->notify(publisherHandle, QJsonObject{{QStringLiteral("request"), QStringLiteral("leave")}});
    // The reason travels with the disconnected event, which lets listeners tell leaving on purpose
    // from being removed or losing the connection.
    drop(kit::MediaDisconnectReason::clientInitiated);
    co_return;
  }

  kit::MediaConnectionState state() const override { return roomState; }
  QString serverRegion() const override { return {}; }

  // The first enabling publishes, and publish throws unless the room is connected. Disabling keeps
  // the publisher and just silences it, so turning the microphone on again needs no new
  // negotiation. mic has to be set before applyMute and announceTracks, since both read it.
  kit::Task<void> setMicrophoneEnabled(bool enabled) override {
    if (enabled && !canPublish) throw kit::MediaRoomError("permission: a moderator does not allow this microphone");
    if (enabled && !publisher) {
      auto publishing = publish();
      co_await publishing;
    }
    mic = enabled;
    applyMute();
    announceTracks();
    report(eventOf(kit::MediaRoomEventKind::participantChanged, grant.identity));
  }

  // Turning on the camera first publishes as well. The microphone is still off at that point, so
  // the audio track goes out muted beside the video.
  kit::Task<void> setCameraEnabled(bool enabled, kit::CameraCaptureOptions o) override {
    if (enabled) {
      if (!publisher) {
        auto publishing = publish();
        co_await publishing;
      }
      QString why;
      // The publisher is tested again because the room may have been left while publish was
      // waiting.
      if (!publisher || !publisher->enableCamera(o, &why)) throw kit::MediaRoomError(("camera: " + why).toStdString());
      // Set once the capture has started, so a camera that fails to open is not announced to the
      // others as on.
      camera = true;
    } else {
      camera = false;
      if (publisher) publisher->disableCamera();
    }
    announceTracks();
    report(eventOf(kit::MediaRoomEventKind::participantChanged, grant.identity));
  }

  bool microphoneEnabled() const override { return mic; }
  bool cameraEnabled() const override { return camera; }

  // Put together afresh on each call from the room's own fields, so there is no second copy to
  // keep in step. Audio counts as muted when either the user or a moderator has silenced it. Video
  // follows the camera flag and not the publisher, because the published connection describes a
  // video track even while the camera is off.
  kit::MediaParticipant localParticipant() const override {
    kit::MediaParticipant p;
    p.identity = grant.identity;
    p.name = grant.name;
    p.local = true;
    p.audioPublished = publisher != nullptr;
    p.audioMuted = !mic || !canPublish;
    p.videoPublished = camera;
    p.videoMuted = !camera;
    // A muted microphone reports no level, whatever was last measured: with localLevel 0.3 and mic
    // false the level is 0 and speaking is false. Unmuted, 0.3 is above the threshold and counts
    // as speaking.
    p.audioLevel = p.audioMuted ? 0 : localLevel;
    p.speaking = !p.audioMuted && localLevel > speakingLevel;
    p.canPublish = canPublish;
    p.quality = localQuality;
    return p;
  }

  QList<kit::MediaParticipant> remoteParticipants() const override {
    QList<kit::MediaParticipant> out;
    for (const auto &r : remotes) out.append(r->participant);
    return out;
  }

  kit::Stream<kit::MediaRoomEvent> events() override { return controller.stream(); }

  // Samples the publisher first and then the subscriptions one after another. If the room is
  // destroyed during a wait, what has been gathered so far is returned. A feed that has no peer,
  // or loses it while being sampled, is left out of the result.
  kit::Task<kit::MediaRoomStats> statistics() override {
    kit::MediaRoomStats stats;
    kit::Alive alive(this);
    if (publisher) {
      auto sampling = publisher->statistics();
      stats.audioSenderReports = co_await sampling;
      if (!alive) co_return stats;
      kit::MediaSenderStats sender;
      for (const auto &r : stats.audioSenderReports) {
        if (!isAudio(r, stats.audioSenderReports)) continue;
        if (r.type == QLatin1String("outbound-rtp")) sender.packetsSent = r.values.value(QStringLiteral("packetsSent")).asInt();
        // The far end's view of our audio comes in this report. Values are copied when present, so
        // a figure that has not been reported yet stays at its default and is not read as a
        // measured zero.
        if (r.type == QLatin1String("remote-inbound-rtp")) {
          if (r.values.contains(QStringLiteral("roundTripTime"))) sender.roundTripTime = r.values.value(QStringLiteral("roundTripTime")).asDouble();
          if (r.values.contains(QStringLiteral("jitter"))) sender.jitter = r.values.value(QStringLiteral("jitter")).asDouble();
          if (r.values.contains(QStringLiteral("packetsLost"))) sender.packetsLost = r.values.value(QStringLiteral("packetsLost")).asInt();
        }
      }
      stats.audioSender = sender;
    }
    // The ids are copied because remotes can change during the waits below, which would invalidate
    // an iterator or pointer into it.
    const std::vector<QString> feeds = feedIds();
    for (const QString &feed : feeds) {
      RemoteFeed *r = remoteOf(feed);
      if (!r || !r->peer) continue;
      auto sampling = r->peer->statistics();
      const QList<kit::MediaStatsReport> reports = co_await sampling;
      if (!alive) co_return stats;
      // The pointer from before the wait may point to a feed that has been removed, so it is
      // fetched again by id.
      r = remoteOf(feed);
      if (!r || !r->peer) continue;
      kit::MediaRemoteStats remote;
      remote.identity = r->participant.identity;
      kit::MediaReceiverStats audio, video;
      for (const auto &rep : reports) {
        if (rep.type != QLatin1String("inbound-rtp")) continue;
        // Whatever isAudio does not recognise is counted as video, including a stream without a
        // matching codec entry.
        kit::MediaReceiverStats &into = isAudio(rep, reports) ? audio : video;
        if (rep.values.contains(QStringLiteral("jitter"))) into.jitter = rep.values.value(QStringLiteral("jitter")).asDouble();
        if (rep.values.contains(QStringLiteral("packetsLost"))) into.packetsLost = rep.values.value(QStringLiteral("packetsLost")).asInt();
      }
      // Packet counts come from the peer's own counters; jitter and loss are taken from the
      // reports.
      audio.packetsReceived = r->peer->audioPacketsReceived();
      if (r->participant.audioPublished) remote.audio = audio;
      // Packets already received keep the video figures in the result after the camera has been
      // turned off.
      if (r->participant.videoPublished || r->peer->videoPacketsReceived() > 0) {
        video.packetsReceived = r->peer->videoPacketsReceived();
        video.framesDecoded = r->peer->videoFramesDecoded();
        remote.video = video;
      }
      stats.remotes.append(remote);
    }
    co_return stats;
  }

  // The view and the peer meet in the frame store for this identity. framesOf makes the store on
  // demand, so a view can be created before the participant has sent any video, or before they
  // have joined.
  QWidget *createVideoView(const QString &identity, QWidget *parent) override { return new RoomVideoView(framesOf(identity), parent); }

  qint64 videoFramesReceived(const QString &identity) const override {
    for (const auto &r : remotes)
      if (r->participant.identity == identity && r->peer) return r->peer->videoFramesDecoded();
    return 0;
  }

  QString selectedDevice(kit::MediaDeviceKind kind) const override { return devices.value(int(kind)); }

  kit::Task<void> switchDevice(kit::MediaDeviceKind kind, QString deviceId) override {
    // A new connection opens the chosen device; one in use keeps the device it opened.
    devices.insert(int(kind), deviceId);
    // Stored for the facility as well, so that rooms made later start with this device.
    facility->selected.insert(int(kind), deviceId);
    co_return;
  }

 private:
  std::shared_ptr<FacilityState> facility;
  kit::MediaRoomOptions options;
  kit::MediaRoomGrant grant;
  QUrl serverUrl;
  bool loopbackOnly = false;
  kit::MediaConnectionState roomState = kit::MediaConnectionState::disconnected;
  std::unique_ptr<JanusLink> link;
  // Zero before joining and after teardown. onServerEvent compares against it to tell the room's
  // own messages from those of a subscription.
  qint64 publisherHandle = 0;
  QString ownFeed;
  // Taken from the answer to the join and sent along with each subscription. It is kept as a JSON
  // value so that it goes back in the type it came in.
  QJsonValue privateId;
  std::unique_ptr<WebrtcPeer> publisher;
  // Completed by the publisher's local description and awaited in publish. The callback holds its
  // own reference, so it does not depend on this field.
  std::shared_ptr<kit::Completer<QString>> offerReady;
  bool offerSent = false;
  // Line index and text of the candidates found before the offer was sent; publish passes them on
  // right after it.
  QList<QPair<int, QString>> heldCandidates;
  bool gatheringDone = false;
  std::vector<std::unique_ptr<RemoteFeed>> remotes;
  // Entries outlast a feed's peer, so a view that is already open goes on with the new peer when a
  // subscription is made again.
  QHash<QString, std::shared_ptr<VideoFrames>> frames;  // by identity
  QHash<int, QString> devices;
  bool mic = false;
  bool camera = false;
  bool canPublish = true;
  double localLevel = 0;
  // The speaking state listeners were last told about. flushLevels compares with it so that just
  // the changes are reported.
  bool localSpeaking = false;
  bool levelsChanged = false;
  kit::MediaConnectionQuality localQuality = kit::MediaConnectionQuality::unknown;
  kit::Timer levelTick;
  kit::Timer qualityTick;
  kit::StreamController<kit::MediaRoomEvent> controller;

  void report(kit::MediaRoomEvent e) { controller.add(std::move(e)); }
  // The room is part of the key, so a mute held in one room does not follow the same identity into
  // another.
  QString heldKey() const { return grant.room + QLatin1Char('\n') + grant.identity; }

  PeerSettings peerSettings() const {
    PeerSettings s;
    s.testSources = facility->settings.testSources;
    s.testMicrophone = facility->settings.testMicrophone;
    s.loopbackOnly = loopbackOnly;
    // The room's own choice comes first, then the facility's. The fallback applies when the key is
    // missing, so an empty id chosen in this room still wins over the facility's device. The same
    // holds for the two kinds below.
    s.audioInputDevice = devices.value(int(kit::MediaDeviceKind::audioInput), facility->selected.value(int(kit::MediaDeviceKind::audioInput)));
    s.audioOutputDevice = devices.value(int(kit::MediaDeviceKind::audioOutput), facility->selected.value(int(kit::MediaDeviceKind::audioOutput)));
    s.cameraDevice = devices.value(int(kit::MediaDeviceKind::camera), facility->selected.value(int(kit::MediaDeviceKind::camera)));
    s.audio = options.audio;
    return s;
  }

  // Does not return null: a missing store is made and kept, so views and peers asking for the same
  // identity share one.
  std::shared_ptr<VideoFrames> framesOf(const QString &identity) {
    auto &f = frames[identity];
    if (!f) f = std::make_shared<VideoFrames>();
    return f;
  }

  // 1.22 gives every bundled stream the last codec and kind; the codec entries name their SSRC.
  static bool isAudio(const kit::MediaStatsReport &r, const QList<kit::MediaStatsReport> &all) {
    // Opus uses an RTP clock of 48000 and video one of 90000, so the clock rate of the codec entry
    // with the same SSRC tells the two apart. The first such entry decides, and without one the
    // answer is false.
    const qint64 ssrc = r.values.value(QStringLiteral("ssrc")).asInt();
    for (const auto &c : all)
      if (c.type == QLatin1String("codec") && c.values.value(QStringLiteral("ssrc")).asInt() == ssrc)
        return c.values.value(QStringLiteral("clockRate")).asInt() == 48000;
    return false;
  }

  std::vector<QString> feedIds() const {
    std::vector<QString> out;
    for (const auto &r : remotes) out.push_back(r->feed);
    return out;
  }

  // The pointer belongs to remotes. It is good until the next wait or removal and must not be kept
  // beyond that; keep the feed id instead.
  RemoteFeed *remoteOf(const QString &feed) const {
    for (const auto &r : remotes)
      if (r->feed == feed) return r.get();
    return nullptr;
  }

  RemoteFeed *remoteByHandle(qint64 handle) const {
    for (const auto &r : remotes)
      if (r->handle == handle) return r.get();
    return nullptr;
  }

  // The callbacks are set before the link opens, so that nothing the server sends is missed.
  // Errors are left to connect, which undoes a half-finished join.
  kit::Task<void> join() {
    link = std::make_unique<JanusLink>();
    link->onEvent = [this](qint64 handle, const QJsonObject &m) { onServerEvent(handle, m); };
    link->onLost = [this] { lost(); };
    auto opening = link->open(serverUrl, grant.serverToken);
    co_await opening;
    auto attaching = link->attach();
    publisherHandle = co_await attaching;
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("join")},
                     {QStringLiteral("ptype"), QStringLiteral("publisher")},
                     {QStringLiteral("room"), grant.room},
                     {QStringLiteral("display"), kit::mediaDisplayOf({grant.identity, grant.name, grant.claim})},
                     {QStringLiteral("token"), grant.roomToken}};
    // Janus picks an id itself when none is sent. Either way ownFeed is taken from the answer
    // below.
    if (!grant.publisherId.isEmpty()) body.insert(QStringLiteral("id"), grant.publisherId);
    auto asking = link->request(publisherHandle, body);
    const QJsonObject joined = co_await asking;
    // Must be known before the lists are walked, because addAttendee and addPublisher use it to
    // leave out the room's own entry.
    ownFeed = feedOf(joined.value(QStringLiteral("id")));
    privateId = joined.value(QStringLiteral("private_id"));
    for (const auto &a : joined.value(QStringLiteral("attendees")).toArray()) addAttendee(a.toObject());
    // Subscriptions started here run detached, so joining does not wait for anyone's media. The
    // participants are reported while the room is still connecting, ahead of the connected event.
    for (const auto &p : joined.value(QStringLiteral("publishers")).toArray()) addPublisher(p.toObject());
  }

  // Starts the peer, waits for its offer, sends that with the publish request and hands the
  // server's answer back to the peer. Candidates are found meanwhile and follow separately. The
  // callers come here when there is no publisher yet.
  kit::Task<void> publish() {
    if (!link || roomState != kit::MediaConnectionState::connected) throw kit::MediaRoomError("the room is not connected");
    publisher = std::make_unique<WebrtcPeer>(WebrtcPeer::Role::publisher, peerSettings(), framesOf(grant.identity));
    // A new completer and cleared flags for each attempt, so that an offer or candidates of an
    // earlier one cannot be mixed into this one.
    offerReady = std::make_shared<kit::Completer<QString>>();
    offerSent = false;
    gatheringDone = false;
    heldCandidates.clear();
    publisher->onLocalDescription = [ready = offerReady](const QString &sdp) { ready->complete(sdp); };
    publisher->onCandidate = [this](int mline, const QString &c) {
      // A candidate belongs to an offer, so it waits here until the server has been sent that
      // offer.
      if (!offerSent) {
        heldCandidates.append({mline, c});
        return;
      }
      link->trickle(publisherHandle, QJsonObject{{QStringLiteral("candidate"), c}, {QStringLiteral("sdpMLineIndex"), mline}});
    };
    publisher->onGatheringDone = [this] {
      // The end of gathering may come before the offer is out. It is then only noted, and
      // announced after the held candidates.
      gatheringDone = true;
      if (offerSent) link->trickle(publisherHandle, QJsonObject{{QStringLiteral("completed"), true}});
    };
    publisher->onAudioLevel = [this](double level) {
      localLevel = level;
      levelsChanged = true;
    };
    publisher->onFailure = [this](const QString &) { connectionTrouble(); };
    // Applied between creating and starting the peer: applyMute does nothing without a publisher,
    // and a microphone that is off or held must be silent from the first sample.
    applyMute();
    QString why;
    if (!publisher->start(&why)) {
      // Cleared because the callers take an existing publisher to mean that publishing has been
      // done; the next attempt then starts afresh.
      publisher.reset();
      throw kit::MediaRoomError(("microphone: " + why).toStdString());
    }
    kit::Alive alive(this);
    auto offering = offerReady->future();
    auto limited = kit::withTimeout(std::move(offering), 10s);
    QString offer;
    try {
      offer = co_await limited;
    } catch (const kit::TimeoutError &) {
      throw kit::MediaRoomError("microphone: the media connection could not be set up");
    }
    // While the offer was being made the room may have been destroyed, or left, which takes the
    // publisher away.
    if (!alive || !publisher) throw kit::MediaRoomError("the room was closed");
    QJsonObject body{{QStringLiteral("request"), QStringLiteral("publish")},
                     {QStringLiteral("audiocodec"), QStringLiteral("opus")},
                     {QStringLiteral("videocodec"), QStringLiteral("vp8")}};
    // The first request already says whether microphone and camera are on, so the others need no
    // later message to show them correctly.
    body.insert(QStringLiteral("descriptions"), trackDescriptions());
    auto publishing = link->request(publisherHandle, body, QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")}, {QStringLiteral("sdp"), offer}});
    // From here on onCandidate sends directly. The held candidates are flushed before the answer
    // is awaited, since the connection can be built up meanwhile, and the end marker goes last.
    offerSent = true;
    for (const auto &c : std::exchange(heldCandidates, {}))
      link->trickle(publisherHandle, QJsonObject{{QStringLiteral("candidate"), c.second}, {QStringLiteral("sdpMLineIndex"), c.first}});
    if (gatheringDone) link->trickle(publisherHandle, QJsonObject{{QStringLiteral("completed"), true}});
    const QJsonObject answer = co_await publishing;
    if (!alive || !publisher) throw kit::MediaRoomError("the room was closed");
    publisher->acceptAnswer(answer.value(QStringLiteral("jsep")).toObject().value(QStringLiteral("sdp")).toString());
  }

  // How the others learn of mute and camera: the server does not tell them otherwise.
  QJsonArray trackDescriptions() const {
    // addPublisher on the receiving side reads these texts, so both places must change together. A
    // microphone held by a moderator is described as off even if mic is set.
    return QJsonArray{QJsonObject{{QStringLiteral("mid"), QStringLiteral("audio0")},
                                  {QStringLiteral("description"), mic && canPublish ? QStringLiteral("mic-on") : QStringLiteral("mic-off")}},
                      QJsonObject{{QStringLiteral("mid"), QStringLiteral("video1")},
                                  {QStringLiteral("description"), camera ? QStringLiteral("camera-on") : QStringLiteral("camera-off")}}};
  }

  void announceTracks() {
    // Before the offer has gone out there is nothing to configure, and the publish request carries
    // the same descriptions itself.
    if (!link || !link->isOpen() || !publisher || !offerSent) return;
    auto configuring = link->request(publisherHandle, QJsonObject{{QStringLiteral("request"), QStringLiteral("configure")},
                                                                  {QStringLiteral("descriptions"), trackDescriptions()}});
    // Not awaited: switching a microphone or camera takes effect locally without waiting for the
    // server to confirm it.
    kit::detach(std::move(configuring), QStringLiteral("MediaRoom.configure"));
  }

  void applyMute() {
    if (!publisher) return;
    // Two switches with different reasons. The user's own mute silences the track but leaves it
    // being sent; a moderator's mute also stops the sending. With mic false and canPublish true
    // the result is muted and sending.
    publisher->setAudioMuted(!mic || !canPublish);
    publisher->setAudioSending(canPublish);
  }

  // Who a participant is, as the backend vouched for it: the claim must be the backend's signature of
  // this room, the id the server gives this participant, and the identity and name it shows. Anything
  // else is not believed and the participant is left out.
  std::optional<kit::MediaDisplay> believed(const QString &feed, const QString &display) const {
    const kit::MediaDisplay d = kit::mediaDisplayFrom(display);
    if (d.identity.isEmpty() || d.claim.isEmpty()) return std::nullopt;
    const QByteArray key = QByteArray::fromBase64(grant.verifyKey.toLatin1());
    const QByteArray signature = QByteArray::fromBase64(d.claim.toLatin1());
    // The lengths have to be right before the check below, because libsodium reads a fixed number
    // of bytes from both pointers and is told neither length.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return std::nullopt;
    // The signed text is rebuilt from what the server shows for this feed. A claim copied from
    // another participant, or shown beside a changed name, gives a different text and does not
    // verify.
    const QByteArray text = kit::mediaIdentityClaimText(grant.room, feed, d.identity, d.name);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(text.constData()), quint64(text.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) != 0)
      return std::nullopt;
    return d;
  }

  void addAttendee(const QJsonObject &a) {
    const QString feed = feedOf(a.value(QStringLiteral("id")));
    // A feed that is already listed is left as it is, so an announcement that arrives twice yields
    // one entry and one event. No subscription is started, as an attendee has nothing published
    // yet.
    if (feed.isEmpty() || feed == ownFeed || remoteOf(feed)) return;
    const auto who = believed(feed, a.value(QStringLiteral("display")).toString());
    if (!who) return;
    auto r = std::make_unique<RemoteFeed>();
    r->feed = feed;
    r->participant.identity = who->identity;
    r->participant.name = who->name;
    remotes.push_back(std::move(r));
    report(eventOf(kit::MediaRoomEventKind::participantConnected, who->identity));
  }

  // Serves for a new publisher and for a changed one alike. The claim is checked each time, and
  // the published and muted flags are worked out anew from the streams listed; a known feed yields
  // participantChanged and an unknown one participantConnected.
  void addPublisher(const QJsonObject &p) {
    const QString feed = feedOf(p.value(QStringLiteral("id")));
    if (feed.isEmpty() || feed == ownFeed) return;
    const auto who = believed(feed, p.value(QStringLiteral("display")).toString());
    if (!who) return;
    RemoteFeed *r = remoteOf(feed);
    const bool fresh = !r;
    if (fresh) {
      auto made = std::make_unique<RemoteFeed>();
      made->feed = feed;
      // The pointer stays good after the move, since the list holds owning pointers and the object
      // itself does not change place.
      r = made.get();
      remotes.push_back(std::move(made));
    }
    const QString identity = who->identity;
    r->participant.identity = identity;
    r->participant.name = who->name;
    // The two kinds differ when the description is missing or unknown: a microphone counts as on
    // unless told "mic-off", a camera counts as off unless told "camera-on". Streams "mic-off" and
    // "camera-off" give audio published but muted, and no video published.
    bool audio = false, video = false, micOn = true, cameraOn = false;
    for (const auto &s : p.value(QStringLiteral("streams")).toArray()) {
      const QJsonObject stream = s.toObject();
      if (stream.value(QStringLiteral("disabled")).toBool()) continue;
      const QString type = stream.value(QStringLiteral("type")).toString();
      const QString description = stream.value(QStringLiteral("description")).toString();
      if (type == QLatin1String("audio")) {
        audio = true;
        // A stream the server marks as moderated is muted whatever its sender says about it.
        micOn = description != QLatin1String("mic-off") && !stream.value(QStringLiteral("moderated")).toBool();
      } else if (type == QLatin1String("video")) {
        video = true;
        cameraOn = description == QLatin1String("camera-on");
      }
    }
    r->participant.audioPublished = audio;
    r->participant.audioMuted = !audio || !micOn;
    r->participant.videoPublished = video && cameraOn;
    r->participant.videoMuted = !cameraOn;
    // Empties the store so that a view does not go on showing the last picture of a camera that is
    // now off.
    if (!cameraOn) framesOf(identity)->clear();
    if (fresh) report(eventOf(kit::MediaRoomEventKind::participantConnected, identity));
    else report(eventOf(kit::MediaRoomEventKind::participantChanged, identity));
    // subscribing also covers the pause before a retry, so a change announced during it does not
    // start a second subscription beside the first.
    if (!r->peer && !r->subscribing) kit::detach(subscribe(feed), QStringLiteral("MediaRoom.subscribe"));
  }

  // Attaches a handle, joins as a subscriber and gives the offer from the answer to a new peer.
  // The peer's local description then leads on to startReceiving, which finishes the job. feed is
  // taken by value because the coroutine outlives the caller's string.
  kit::Task<void> subscribe(QString feed) {
    RemoteFeed *r = remoteOf(feed);
    if (!r || !link) co_return;
    r->subscribing = true;
    // If this is 2 and the feed is unpublished during a wait, the feed's count becomes 3 and
    // current returns null, even when the participant has published again by then.
    const int publication = r->publication;
    kit::Alive alive(this);
    // The feed as it was when this subscription began, or none once it left or was unpublished.
    const auto current = [&]() -> RemoteFeed * {
      if (!alive || !link) return nullptr;
      RemoteFeed *f = remoteOf(feed);
      return f && f->publication == publication ? f : nullptr;
    };
    QJsonObject attached;
    try {
      auto attaching = link->attach();
      const qint64 handle = co_await attaching;
      if (!(r = current())) {
        // The handle came too late to be stored with the feed, so nothing else would let go of it
        // on the server.
        if (alive && link) link->detach(handle);
        co_return;
      }
      // Stored before the next wait, so that removeFeed and unpublished can detach it if the feed
      // goes away meanwhile.
      r->handle = handle;
      const QJsonObject body{{QStringLiteral("request"), QStringLiteral("join")},
                             {QStringLiteral("ptype"), QStringLiteral("subscriber")},
                             {QStringLiteral("room"), grant.room},
                             {QStringLiteral("streams"), QJsonArray{QJsonObject{{QStringLiteral("feed"), feed}}}},
                             {QStringLiteral("private_id"), privateId},
                             {QStringLiteral("token"), grant.roomToken}};
      auto asking = link->request(handle, body);
      attached = co_await asking;
    } catch (const std::exception &) {
      // Just a subscription that is still wanted is tried again; one for a feed that left or was
      // unpublished ends quietly.
      if ((r = current())) subscribeFailed(feed);
      co_return;
    }
    if (!(r = current())) co_return;
    // The callbacks below capture the handle and the feed id by value. The RemoteFeed may be gone
    // when they run, so they must not hold the pointer.
    const qint64 handle = r->handle;
    auto peer = std::make_unique<WebrtcPeer>(WebrtcPeer::Role::subscriber, peerSettings(), framesOf(r->participant.identity));
    WebrtcPeer *raw = peer.get();
    peer->onLocalDescription = [this, feed, handle, publication](const QString &sdp) {
      kit::detach(startReceiving(feed, handle, publication, sdp), QStringLiteral("MediaRoom.startReceiving"));
    };
    peer->onCandidate = [this, handle](int mline, const QString &c) {
      if (link) link->trickle(handle, QJsonObject{{QStringLiteral("candidate"), c}, {QStringLiteral("sdpMLineIndex"), mline}});
    };
    peer->onGatheringDone = [this, handle] {
      if (link) link->trickle(handle, QJsonObject{{QStringLiteral("completed"), true}});
    };
    peer->onAudioLevel = [this, feed](double level) {
      if (RemoteFeed *f = remoteOf(feed)) {
        f->participant.audioLevel = f->participant.audioMuted ? 0 : level;
        levelsChanged = true;
        // Either source is enough: the server's talking notice, or a level above the threshold
        // with the microphone on. An event goes out when the result changes, while the level
        // itself waits for flushLevels.
        const bool speaking = f->janusTalking || (!f->participant.audioMuted && level > speakingLevel);
        if (speaking != f->participant.speaking) {
          f->participant.speaking = speaking;
          report(eventOf(kit::MediaRoomEventKind::participantChanged, f->participant.identity));
        }
      }
    };
    peer->onVideoFrame = [this, feed] {
      if (RemoteFeed *f = remoteOf(feed)) report(eventOf(kit::MediaRoomEventKind::participantChanged, f->participant.identity));
    };
    peer->onFailure = [this](const QString &) { connectionTrouble(); };
    QString why;
    if (!peer->start(&why)) {
      subscribeFailed(feed);
      co_return;
    }
    // The feed takes ownership before the offer is accepted, so that server candidates for this
    // handle can find the peer. raw stays usable because r->peer now holds the same object.
    r->peer = std::move(peer);
    raw->acceptOffer(attached.value(QStringLiteral("jsep")).toObject().value(QStringLiteral("sdp")).toString());
  }

  // Sends our answer to the server's offer. A subscription counts as made once this request
  // succeeds, and until then subscribing stays true.
  kit::Task<void> startReceiving(QString feed, qint64 handle, int publication, QString sdp) {
    if (!link) co_return;
    kit::Alive alive(this);
    auto starting = link->request(handle, QJsonObject{{QStringLiteral("request"), QStringLiteral("start")}},
                                  QJsonObject{{QStringLiteral("type"), QStringLiteral("answer")}, {QStringLiteral("sdp"), sdp}});
    bool started = true;
    try {
      co_await starting;
    } catch (const std::exception &) {
      started = false;
    }
    if (!alive) co_return;
    RemoteFeed *r = remoteOf(feed);
    // The handle is compared as well as the publication: a retry within the same publication gets
    // a new handle, and a late result for the old one must not touch it.
    if (!r || r->publication != publication || r->handle != handle) co_return;
    if (!started) {
      subscribeFailed(feed);
      co_return;
    }
    r->subscribing = false;
    // The count is of failures in a row, so after a success the next failure starts again with the
    // shortest pause.
    r->failedSubscribes = 0;
  }

  // A subscription that failed is let go and tried again after a pause that doubles from a tenth of a
  // second up to eight, for as long as the participant stays and publishes. The first pause is short:
  // the server announces a publisher a moment before it lets anyone subscribe to it ("No such feed").
  void subscribeFailed(const QString &feed) {
    RemoteFeed *r = remoteOf(feed);
    if (!r) return;
    if (link && r->handle) link->detach(r->handle);
    // With the handle at zero, late messages for the old one no longer lead to this feed.
    r->handle = 0;
    r->peer.reset();
    // No failures so far gives 100 ms, three give 800 ms, six give 6400 ms. From seven on the
    // shift would give 12800 ms and is capped at 8000; limiting the shift to 7 also keeps it from
    // overflowing however long the retries go on.
    const auto pause = std::min(std::chrono::milliseconds(100 << std::min(r->failedSubscribes, 7)), std::chrono::milliseconds(8000));
    ++r->failedSubscribes;
    // Stays true through the pause, which keeps addPublisher from subscribing on its own in the
    // meantime.
    r->subscribing = true;
    kit::detach(subscribeAgain(feed, r->publication, pause), QStringLiteral("MediaRoom.subscribeAgain"));
  }

  kit::Task<void> subscribeAgain(QString feed, int publication, std::chrono::milliseconds pause) {
    kit::Alive alive(this);
    auto waiting = kit::delay(pause);
    co_await waiting;
    if (!alive || !link) co_return;
    RemoteFeed *r = remoteOf(feed);
    // The retry is dropped if the participant left, if the feed was unpublished during the pause,
    // or if a peer is there already.
    if (!r || r->publication != publication || r->peer) co_return;
    auto again = subscribe(feed);
    co_await again;
  }

  void removeFeed(const QString &feed) {
    for (auto it = remotes.begin(); it != remotes.end(); ++it) {
      if ((*it)->feed != feed) continue;
      // Taken out of the list before the event is sent, so that a listener reading
      // remoteParticipants no longer finds it, while the identity is still at hand for the event.
      // The erase invalidates the iterator, which is why the loop is left straight afterwards.
      std::unique_ptr<RemoteFeed> gone = std::move(*it);
      remotes.erase(it);
      if (link && gone->handle) link->detach(gone->handle);
      gone->peer.reset();
      report(eventOf(kit::MediaRoomEventKind::participantDisconnected, gone->participant.identity));
      return;
    }
  }

  // The participant is still in the room, so the entry stays and just its media is taken away.
  // Publishing again comes in through addPublisher, which finds the entry and subscribes anew.
  void unpublished(const QString &feed) {
    RemoteFeed *r = remoteOf(feed);
    if (!r) return;
    if (link && r->handle) link->detach(r->handle);
    r->handle = 0;
    r->peer.reset();
    // Makes a subscription or retry still under way recognise itself as outdated. With subscribing
    // cleared as well, a new one can start at once without waiting for the old one to end.
    ++r->publication;
    r->subscribing = false;
    r->failedSubscribes = 0;
    r->participant.audioPublished = false;
    r->participant.videoPublished = false;
    r->participant.audioMuted = true;
    r->participant.videoMuted = true;
    r->participant.audioLevel = 0;
    framesOf(r->participant.identity)->clear();
    report(eventOf(kit::MediaRoomEventKind::participantChanged, r->participant.identity));
  }

  void onServerEvent(qint64 handle, const QJsonObject &m) {
    const QString kind = m.value(QStringLiteral("janus")).toString();
    if (kind == QLatin1String("trickle")) {
      const QJsonObject c = m.value(QStringLiteral("candidate")).toObject();
      // The handle decides whose connection the candidate belongs to: the publisher's, or that of
      // the feed which holds it.
      WebrtcPeer *peer = handle == publisherHandle ? publisher.get() : nullptr;
      if (!peer)
        if (RemoteFeed *r = remoteByHandle(handle)) peer = r->peer.get();
      // The marker for the end of the candidates carries none itself, so it is not passed to the
      // peer.
      if (peer && !c.value(QStringLiteral("completed")).toBool())
        peer->addRemoteCandidate(c.value(QStringLiteral("sdpMLineIndex")).toInt(), c.value(QStringLiteral("candidate")).toString());
      return;
    }
    if (kind == QLatin1String("webrtcup")) {
      if (handle == publisherHandle) {
        setLocalQuality(kit::MediaConnectionQuality::excellent);
        // What changed before the connection was up (the camera turned on at once) may not have been
        // passed on to the others.
        announceTracks();
      }
      return;
    }
    if (kind == QLatin1String("slowlink")) {
      if (handle == publisherHandle) {
        setLocalQuality(kit::MediaConnectionQuality::poor);
        // Poor quality is not meant to stick: ten seconds later recoverQuality raises it to good
        // if the room is still connected.
        qualityTick.start(10s);
      }
      return;
    }
    if (kind != QLatin1String("event")) return;
    const QJsonObject data = m.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
    const QString what = data.value(QStringLiteral("videoroom")).toString();
    if (handle != publisherHandle) return;  // a receiving handle's answers come through its requests
    if (what == QLatin1String("destroyed")) {
      drop(kit::MediaDisconnectReason::roomDeleted);
      return;
    }
    if (what == QLatin1String("talking") || what == QLatin1String("stopped-talking")) {
      const QString feed = feedOf(data.value(QStringLiteral("id")));
      if (RemoteFeed *r = remoteOf(feed)) {
        r->janusTalking = what == QLatin1String("talking");
        const bool speaking = r->janusTalking && !r->participant.audioMuted;
        // The server's notice and the peer's level callback both write this flag, so each reports
        // a change and stays silent when the other got there first.
        if (speaking != r->participant.speaking) {
          r->participant.speaking = speaking;
          report(eventOf(kit::MediaRoomEventKind::participantChanged, r->participant.identity));
        }
      }
      return;
    }
    if (what != QLatin1String("event")) return;
    if (data.contains(QStringLiteral("moderation"))) {
      moderated(feedOf(data.value(QStringLiteral("id"))), data.value(QStringLiteral("mid")).toString(),
                data.value(QStringLiteral("moderation")).toString() == QLatin1String("muted"));
      return;
    }
    // One event may carry several of these keys, so they are tested one after another and not as
    // alternatives.
    for (const auto &a : data.value(QStringLiteral("attendees")).toArray()) addAttendee(a.toObject());
    if (data.contains(QStringLiteral("joining"))) addAttendee(data.value(QStringLiteral("joining")).toObject());
    for (const auto &p : data.value(QStringLiteral("publishers")).toArray()) addPublisher(p.toObject());
    if (data.contains(QStringLiteral("unpublished"))) {
      const QString feed = feedOf(data.value(QStringLiteral("unpublished")));
      // "ok" in place of an id is the answer to our own unpublishing, not news about another feed.
      if (feed != QLatin1String("ok")) unpublished(feed);
    }
    if (data.contains(QStringLiteral("leaving"))) {
      const QString feed = feedOf(data.value(QStringLiteral("leaving")));
      // Here "ok" means that this side has left. The reason tells being kicked from other causes,
      // and nothing more of the message is looked at once the room is dropped.
      if (feed == QLatin1String("ok")) {
        drop(data.value(QStringLiteral("reason")).toString() == QLatin1String("kicked") ? kit::MediaDisconnectReason::participantRemoved
                                                                                         : kit::MediaDisconnectReason::unknown);
        return;
      }
      removeFeed(feed);
    }
    if (data.contains(QStringLiteral("kicked"))) removeFeed(feedOf(data.value(QStringLiteral("kicked"))));
  }

  // A moderator muted or allowed a microphone; the server drops a muted one's audio, and a muted
  // member's own side stops sending it too.
  void moderated(const QString &feed, const QString &mid, bool muted) {
    // Moderation of other tracks, such as video, is not followed here.
    if (!mid.startsWith(QLatin1String("audio"))) return;
    if (feed == ownFeed) {
      // Recorded even when canPublish already agrees, so that the shared note matches the server's
      // last word for a later join.
      if (muted) facility->heldMuted.insert(heldKey());
      else facility->heldMuted.remove(heldKey());
      if (canPublish == !muted) return;
      canPublish = !muted;
      // The microphone is switched off for good, not paused: being allowed again restores
      // canPublish, but the user has to turn the microphone on themselves.
      if (muted) mic = false;
      applyMute();
      report(eventOf(kit::MediaRoomEventKind::participantChanged, grant.identity));
      return;
    }
    if (RemoteFeed *r = remoteOf(feed)) {
      if (r->participant.canPublish == !muted) return;
      // Allowing a remote participant changes just this flag. Whether their microphone is on again
      // is learnt from the next stream list, in addPublisher.
      r->participant.canPublish = !muted;
      if (muted) {
        r->participant.audioMuted = true;
        r->participant.audioLevel = 0;
        r->participant.speaking = false;
      }
      report(eventOf(kit::MediaRoomEventKind::participantChanged, r->participant.identity));
    }
  }

  void setLocalQuality(kit::MediaConnectionQuality q) {
    // Repeated notices of the same quality produce no further events.
    if (q == localQuality) return;
    localQuality = q;
    report(eventOf(kit::MediaRoomEventKind::connectionQualityChanged, grant.identity, kit::MediaDisconnectReason::unknown, q));
  }

  void recoverQuality() {
    if (roomState == kit::MediaConnectionState::connected) setLocalQuality(kit::MediaConnectionQuality::good);
  }

  void connectionTrouble() {
    // A failing media connection lowers the quality shown but does not end the room; leaving is
    // decided by the signalling side or by the user.
    if (roomState != kit::MediaConnectionState::connected) return;
    setLocalQuality(kit::MediaConnectionQuality::lost);
  }

  void flushLevels() {
    // Taken from localParticipant so that mute and threshold are applied in one place; muting
    // while talking is therefore reported as having stopped. Remote speaking changes are reported
    // by their own callbacks.
    const bool speaking = localParticipant().speaking;
    if (speaking != localSpeaking) {
      localSpeaking = speaking;
      report(eventOf(kit::MediaRoomEventKind::participantChanged, grant.identity));
    }
    if (!levelsChanged) return;
    levelsChanged = false;
    report(eventOf(kit::MediaRoomEventKind::audioLevels));
  }

  // The signalling socket dropped: the session may be taken back on a new one.
  void lost() {
    // Also keeps a further loss during reclaim from starting a second round of attempts beside the
    // first.
    if (roomState != kit::MediaConnectionState::connected) return;
    roomState = kit::MediaConnectionState::reconnecting;
    report(eventOf(kit::MediaRoomEventKind::reconnecting));
    kit::detach(reclaim(), QStringLiteral("MediaRoom.reclaim"));
  }

  // Makes up to three attempts, with half a second after each failed one, and then drops the room
  // with signalClose. The publisher and the remote peers are left alone meanwhile, so a session
  // that is taken back goes on with them.
  kit::Task<void> reclaim() {
    kit::Alive alive(this);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!alive || !link || roomState != kit::MediaConnectionState::reconnecting) co_return;
      auto claiming = link->reclaim();
      const bool back = co_await claiming;
      // The room may have been left during the wait; a late success must not turn a disconnected
      // room back into a connected one.
      if (!alive || roomState != kit::MediaConnectionState::reconnecting) co_return;
      if (back) {
        roomState = kit::MediaConnectionState::connected;
        report(eventOf(kit::MediaRoomEventKind::reconnected));
        co_return;
      }
      auto pause = kit::delay(500ms);
      co_await pause;
    }
    if (alive && roomState == kit::MediaConnectionState::reconnecting) drop(kit::MediaDisconnectReason::signalClose);
  }

  // Lets go of peers and link but neither sets the state nor reports anything; that is up to the
  // destructor, connect and drop. The peers go first because their callbacks use the link. Running
  // it a second time finds nothing left to close.
  void teardown() {
    levelTick.stop();
    qualityTick.stop();
    remotes.clear();
    publisher.reset();
    if (link) {
      // Cleared before closing, so that the closing itself cannot come back as a lost connection
      // and start a reclaim.
      link->onEvent = nullptr;
      link->onLost = nullptr;
      link->close();
      // The room may be left from inside one of its socket's signals (the server said the room is gone).
      link.release()->deleteLater();
    }
    publisherHandle = 0;
    ownFeed.clear();
  }

  // Several paths end here: leaving, a deleted room, being kicked, failed attempts to reconnect.
  // The first one does the work and reports; later ones find the room disconnected and return. The
  // state is set before the event so that listeners see it already changed.
  void drop(kit::MediaDisconnectReason reason) {
    if (roomState == kit::MediaConnectionState::disconnected) return;
    teardown();
    roomState = kit::MediaConnectionState::disconnected;
    mic = false;
    camera = false;
    report(eventOf(kit::MediaRoomEventKind::disconnected, {}, reason));
  }
};

// Hands its state to each room it creates, so a device selected here also reaches rooms that
// already exist, for connections they open later and for kinds they have no own choice of.
class GstMediaRoomFacility : public kit::MediaRoomFacility {
 public:
  explicit GstMediaRoomFacility(MediaRoomSettings settings) : state(std::make_shared<FacilityState>()) { state->settings = settings; }

  std::unique_ptr<kit::MediaRoom> createRoom(const kit::MediaRoomOptions &options) override {
    return std::make_unique<GstMediaRoom>(state, options);
  }

  QList<kit::MediaDevice> devices(kit::MediaDeviceKind kind) override {
    QList<kit::MediaDevice> out;
    // With test sources a fixed list stands in for the machine's devices, which are then not
    // looked up at all. Without a test microphone the list of audio inputs is empty, as on a
    // machine that has none.
    if (state->settings.testSources) {
      switch (kind) {
        case kit::MediaDeviceKind::audioInput:
          if (state->settings.testMicrophone) out.append({QStringLiteral("test"), QStringLiteral("Test tone"), kind});
          break;
        case kit::MediaDeviceKind::audioOutput: out.append({QStringLiteral("test"), QStringLiteral("No sound output"), kind}); break;
        case kit::MediaDeviceKind::camera: out.append({QStringLiteral("test"), QStringLiteral("Test pattern"), kind}); break;
      }
      return out;
    }
    return listMediaDevices(kind);
  }

  QString selectedDevice(kit::MediaDeviceKind kind) const override { return state->selected.value(int(kind)); }
  void selectDevice(kit::MediaDeviceKind kind, const QString &deviceId) override { state->selected.insert(int(kind), deviceId); }
  void warmUp() override { warmUpMediaEngine(); }

 private:
  std::shared_ptr<FacilityState> state;
};

}  // namespace

MediaRoomSettings MediaRoomSettings::fromEnvironment() {
  MediaRoomSettings s;
  // Just the exact value "test" switches the test sources on; an unset variable or any other text
  // leaves them off.
  s.testSources = qgetenv("TALVIK_CALL_MEDIA") == "test";
  return s;
}

std::shared_ptr<kit::MediaRoomFacility> makeMediaRoomFacility(MediaRoomSettings settings) {
  return std::make_shared<GstMediaRoomFacility>(settings);
}

}  // namespace host::media
