#pragma once
// A call's media room as the app sees it: join a room on the media server with its address and a join
// token, publish the microphone and optionally the camera, follow the other participants (their tracks,
// speaking state, audio levels, connection quality and publishing right), render their video, read
// WebRTC statistics, and pick devices. The host's plug-in makes it with GStreamer; widget tests use
// kit/media_room_fake.h. No GStreamer header comes in through here.
//
// Everything is called and reported on the UI thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

class QWidget;

namespace kit {

enum class MediaDeviceKind { audioInput, audioOutput, camera };

struct MediaDevice {
  QString id;     // stable while the device is plugged in; what the selection takes
  QString label;  // may be empty
  MediaDeviceKind kind = MediaDeviceKind::audioInput;
  bool operator==(const MediaDevice &) const = default;
};

struct CameraCaptureOptions {
  int width = 640;
  int height = 360;
  int frameRate = 20;
  int maxBitrate = 450'000;  // bit/s
  QString deviceId;          // empty: the selected camera, else the first one
  bool frontFacing = true;
};

struct AudioCaptureOptions {
  bool echoCancellation = true;
  bool noiseSuppression = true;
  bool autoGainControl = true;
  int maxBitrate = 24'000;  // bit/s
  bool dtx = true;
};

// What a room is created with; a room keeps them for every track it publishes.
struct MediaRoomOptions {
  AudioCaptureOptions audio;
  CameraCaptureOptions camera{1280, 720, 30, 1'700'000, {}, true};
  QString videoCodec = QStringLiteral("vp8");
};

enum class MediaConnectionState { disconnected, connecting, connected, reconnecting };

// Ordered worst first; `unknown` is a quality the room has not measured yet.
enum class MediaConnectionQuality { lost, poor, good, excellent, unknown };
QString mediaConnectionQualityName(MediaConnectionQuality quality);  // "lost", "poor", ...

// Why a room left the connected state. The app reads the reason's text (mediaDisconnectReasonText):
// "DisconnectReason." followed by the name, such as "DisconnectReason.participantRemoved".
enum class MediaDisconnectReason {
  unknown,
  clientInitiated,    // disconnect() was called
  participantRemoved, // the server removed this participant (a moderator's kick)
  duplicateIdentity,  // the same identity joined the room from elsewhere
  roomDeleted,        // the server destroyed the room
  serverShutdown,     // the media server went away
  signalClose,        // the signalling connection dropped and could not be resumed
  joinFailure,
};
QString mediaDisconnectReasonText(MediaDisconnectReason reason);

// One participant as the room sees it at one moment. `identity` is the user id of the join token.
struct MediaParticipant {
  QString identity;
  QString name;
  bool local = false;
  bool audioPublished = false;  // a microphone track exists
  bool audioMuted = true;       // the microphone sends silence (or nothing)
  bool videoPublished = false;
  bool videoMuted = true;       // camera off
  bool speaking = false;
  double audioLevel = 0;        // 0..1, the last measured level of its audio
  bool canPublish = true;       // false while a moderator has muted this participant
  MediaConnectionQuality quality = MediaConnectionQuality::unknown;
};

// One entry of a WebRTC statistics report (`type` "candidate-pair", "local-candidate",
// "remote-inbound-rtp", "outbound-rtp", "inbound-rtp", ...), with its standard fields as `values`.
struct MediaStatsReport {
  QString id;
  QString type;
  Map values;
};

struct MediaSenderStats {
  std::optional<double> roundTripTime;  // seconds
  std::optional<double> jitter;         // seconds, as the far end reports it
  std::optional<qint64> packetsLost;
  std::optional<qint64> packetsSent;
};

struct MediaReceiverStats {
  std::optional<double> jitter;  // seconds
  std::optional<qint64> packetsLost;
  std::optional<qint64> packetsReceived;
  std::optional<double> concealedSamples;
  std::optional<double> totalSamplesDuration;  // seconds
  std::optional<qint64> framesDecoded;         // video receivers
};

struct MediaRemoteStats {
  QString identity;
  std::optional<MediaReceiverStats> audio;
  std::optional<MediaReceiverStats> video;
};

// One sample of the room's statistics.
struct MediaRoomStats {
  std::optional<MediaSenderStats> audioSender;  // none without a local audio track
  QList<MediaStatsReport> audioSenderReports;   // the raw report of the sending connection
  QList<MediaRemoteStats> remotes;              // in the room's order of participants
};

enum class MediaRoomEventKind {
  connected,
  reconnecting,
  reconnected,
  disconnected,             // `reason` tells why
  participantConnected,     // `identity`
  participantDisconnected,  // `identity`
  participantChanged,       // tracks, mute, speaking or publishing right of `identity` changed
  connectionQualityChanged, // `identity` (the local one too), `quality`
  audioLevels,              // levels of several participants were measured (read participants())
};

struct MediaRoomEvent {
  MediaRoomEventKind kind = MediaRoomEventKind::connected;
  QString identity;
  MediaDisconnectReason reason = MediaDisconnectReason::unknown;
  MediaConnectionQuality quality = MediaConnectionQuality::unknown;
};

// A failure of a room operation; its text says what went wrong ("token refused", "unreachable", ...).
class MediaRoomError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One media room. Destroying it leaves the room and releases every device and connection.
class MediaRoom {
 public:
  virtual ~MediaRoom() = default;

  // Starts the work a later connect() with the same address and token can reuse; never fails.
  virtual void prepareConnection(const QString &url, const QString &token) = 0;
  // Completes once the room is joined; throws MediaRoomError. The microphone starts only with
  // setMicrophoneEnabled.
  virtual Task<void> connect(QString url, QString token) = 0;
  virtual Task<void> disconnect() = 0;

  virtual MediaConnectionState state() const = 0;
  // The media server's region, empty when it names none.
  virtual QString serverRegion() const = 0;

  virtual Task<void> setMicrophoneEnabled(bool enabled) = 0;
  virtual Task<void> setCameraEnabled(bool enabled, CameraCaptureOptions options) = 0;
  virtual bool microphoneEnabled() const = 0;
  virtual bool cameraEnabled() const = 0;

  virtual MediaParticipant localParticipant() const = 0;
  // The others, in the order they joined.
  virtual QList<MediaParticipant> remoteParticipants() const = 0;

  // A broadcast stream of what happens in the room.
  virtual Stream<MediaRoomEvent> events() = 0;

  virtual Task<MediaRoomStats> statistics() = 0;

  // The picture of a participant's camera (the local identity gives the self view), cropped to cover
  // the widget; it shows nothing while that camera is off. The widget is the caller's.
  virtual QWidget *createVideoView(const QString &identity, QWidget *parent) = 0;
  // Video frames decoded so far for that participant (0 for one that never sent video).
  virtual qint64 videoFramesReceived(const QString &identity) const = 0;

  // The device this room uses for a kind; empty while it uses the system default.
  virtual QString selectedDevice(MediaDeviceKind kind) const = 0;
  // Switches the room's device of that kind at once; throws MediaRoomError.
  virtual Task<void> switchDevice(MediaDeviceKind kind, QString deviceId) = 0;
};

class MediaRoomFacility {
 public:
  virtual ~MediaRoomFacility() = default;
  virtual std::unique_ptr<MediaRoom> createRoom(const MediaRoomOptions &options) = 0;
  // The devices present now.
  virtual QList<MediaDevice> devices(MediaDeviceKind kind) = 0;
  // The device a new room starts with; empty for the system default.
  virtual QString selectedDevice(MediaDeviceKind kind) const = 0;
  virtual void selectDevice(MediaDeviceKind kind, const QString &deviceId) = 0;
  // Does the one-off work of a first call (certificates, codecs) ahead of time; never fails.
  virtual void warmUp() = 0;
};

}  // namespace kit
