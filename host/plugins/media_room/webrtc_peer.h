#pragma once
// One WebRTC connection of a media room over GStreamer's webrtcbin: the publishing one (microphone,
// optionally camera) or one that receives a participant's feed. No GStreamer header comes through here.
//
// GStreamer calls back on its streaming threads; every report is handed to the UI thread, where the
// callbacks below run.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "host/plugins/media_room/video_frames.h"
#include "kit/media_room.h"
#include "kit/task.h"

namespace host::media {

struct PeerSettings {
  bool testSources = false;     // test tone and pattern in, nothing out
  bool testMicrophone = true;   // with test sources: false for a computer without a microphone (silence in)
  bool loopbackOnly = false;    // gather ICE candidates on 127.0.0.1 only (the server is on this machine)
  QString audioInputDevice;     // device ids of the facility's device list; empty: the default
  QString audioOutputDevice;
  QString cameraDevice;
  kit::AudioCaptureOptions audio;
};

struct PeerCore;

class WebrtcPeer : public QObject {
  Q_OBJECT
 public:
  enum class Role { publisher, subscriber };
  WebrtcPeer(Role role, PeerSettings settings, std::shared_ptr<VideoFrames> video, QObject *parent = nullptr);
  ~WebrtcPeer() override;

  // Builds and starts the pipeline; false (with `error`) when an element is missing. A publisher then
  // makes its offer (onLocalDescription).
  bool start(QString *error);

  // Publisher.
  void setAudioMuted(bool muted);    // silence
  void setAudioSending(bool sending);  // no audio packets at all
  bool enableCamera(const kit::CameraCaptureOptions &options, QString *error);
  void disableCamera();
  bool cameraOn() const { return camera; }
  bool switchAudioInput(const QString &deviceId, QString *error);

  // Subscriber: the server's offer; the answer comes through onLocalDescription.
  void acceptOffer(const QString &sdp);
  // Publisher: the server's answer.
  void acceptAnswer(const QString &sdp);
  void addRemoteCandidate(int mline, const QString &candidate);

  kit::Task<QList<kit::MediaStatsReport>> statistics();

  qint64 audioPacketsReceived() const;
  qint64 videoFramesDecoded() const;
  qint64 videoPacketsReceived() const;

  std::function<void(const QString &sdp)> onLocalDescription;
  std::function<void(int mline, const QString &candidate)> onCandidate;
  std::function<void()> onGatheringDone;
  std::function<void(double level)> onAudioLevel;  // 0..1: the microphone's, or the received audio's
  std::function<void(const QString &why)> onFailure;
  std::function<void()> onVideoFrame;  // the first decoded frame

  // From webrtcbin, on the UI thread: the publisher makes its offer.
  void negotiationNeeded();

 private:
  Role role;
  PeerSettings settings;
  std::shared_ptr<PeerCore> core;
  bool camera = false;
  bool offered = false;
};

// The one-off work of a first call: the DTLS certificate, made on a worker thread.
void warmUpMediaEngine();
// The devices of a kind that GStreamer's device monitor finds now.
QList<kit::MediaDevice> listMediaDevices(kit::MediaDeviceKind kind);
// False with the reason when GStreamer or a needed element is missing.
bool mediaEngineReady(QString *why);

}  // namespace host::media
