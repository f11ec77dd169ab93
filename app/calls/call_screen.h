#pragma once
// The page of one running call. It joins the call's media room through CallSessionManager, follows
// calls/{callId} and closes on a final status, reconnects on a bounded schedule, rings back to a caller
// whose call still rings, counts the duration, writes the call's telemetry and heartbeat, and ends a
// one-to-one call or leaves a group call with the reason that fits. While it is open, openCallId() holds
// its call id. Its views (call_screen_view.h) read the state below; its controls call the actions.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

#include "kit/clock.h"
#include "kit/media_room.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/value.h"

class CallScreenView;
class CallTelemetry;
namespace kit {
class AudioPlayer;
}  // namespace kit

// Name and pictures of one person of the call, from users/{uid}.
struct CallParticipantProfile {
  QString name;  // never empty
  QString photoUrl;
  QString photoPreviewBase64;
  static CallParticipantProfile fromMap(const kit::Map &user);
};

// Profiles in the order the call's participants were first loaded.
using CallProfiles = QList<std::pair<QString, CallParticipantProfile>>;

class CallScreen : public QWidget {
  Q_OBJECT
 public:
  // `outgoing`: this side started the call (false when answering or joining).
  CallScreen(QString callId, QString chatId, QString title, bool isVideo, bool isGroup,
             std::optional<kit::Map> pendingKeySetup, bool outgoing, QWidget *parent = nullptr);
  ~CallScreen() override;

  static constexpr int maxReconnects = 24;
  // The wait before reconnect attempt `attempt` (1 to 24): 2, 4, 6, 8, then 10 seconds.
  static std::chrono::seconds reconnectDelay(int attempt);
  static QString formatDuration(std::chrono::milliseconds elapsed);
  // The sentence a failed join shows, from the error's text.
  static QString friendlyJoinError(const QString &errorText);

  // Cameras: the capture of a camera start and of a switch, and which camera a start prefers.
  static kit::CameraCaptureOptions preferredCaptureOptions(const QString &deviceId = {});
  static kit::CameraCaptureOptions switchedCaptureOptions(const QString &deviceId);
  static int cameraPreferenceScore(const kit::MediaDevice &camera);  // 0 front, 1 unknown, 2 rear
  static bool isRearCamera(const kit::MediaDevice &camera);
  static std::optional<kit::MediaDevice> preferredCameraDevice(const QList<kit::MediaDevice> &cameras);
  static kit::MediaDevice nextCameraDevice(const QList<kit::MediaDevice> &cameras, const QString &currentId);

  // Telemetry texts: a statistics sample's metrics, and the audio device inventory's detail.
  static kit::Map statsMetrics(const kit::MediaRoomStats &stats);
  static QString audioDevicesDetail(const QList<kit::MediaDevice> &inputs, const QList<kit::MediaDevice> &outputs,
                                    const QString &selectedInput, const QString &selectedOutput);

  // The call id of the call page open now; none while none is.
  static std::optional<QString> openCallId();

  const QString &callId() const { return call; }
  const QString &chatId() const { return chat; }
  const QString &title() const { return heading; }
  bool isVideo() const { return video; }
  bool isGroup() const { return group; }
  bool isOutgoing() const { return outgoing; }
  const std::optional<kit::Map> &pendingKeySetup() const { return keySetup; }

  // What the page shows and decides, for its views and tests.
  struct State {
    bool videoMode = false;
    bool groupCall = false;
    bool connecting = false;
    bool slowConnect = false;
    bool connected = false;
    int reconnectAttempts = 0;
    std::optional<QString> problemText;
    QString callStatus = QStringLiteral("started");
    QString callerId;
    QSet<QString> participants;
    QSet<QString> departed;
    QSet<QString> seenJoined;
    std::optional<QDateTime> callStartedAt;
    bool remoteMissing = false;
    bool micMuted = false;
    bool cameraOff = false;
    bool speakerOn = false;
    bool mutedByAdmin = false;
    bool noMicrophone = false;  // the computer has none: the call goes on without sending sound
    bool canModerate = false;
    bool moderationBusy = false;
    bool inviting = false;
    bool switchingCamera = false;
    QString cameraDeviceId;
    bool cameraAwaitingAnswer = false;
    std::optional<bool> endToEnd;
    bool controlsVisible = true;
    bool ended = false;
  };
  const State &state() const { return s; }
  const CallProfiles &profiles() const { return people; }
  CallProfiles visibleProfiles() const;
  kit::MediaRoom *room() const { return mediaRoom; }
  const QString &myUid() const { return me; }
  bool ringing() const;
  bool remotePresent() const;
  bool connectedView() const;
  QString statusText() const;   // the top bar's line
  QString bodyMessage() const;  // the body's line
  // The worst connection quality the room reports; none without a room or any measured quality.
  std::optional<kit::MediaConnectionQuality> worstConnectionQuality() const;
  std::chrono::milliseconds elapsed() const { return elapsedTime.value(); }
  kit::ValueNotifier<std::chrono::milliseconds> &elapsedNotifier() { return elapsedTime; }
  bool ringbackPlaying() const;
  CallScreenView *view() const { return layout; }

  // The controls.
  kit::Task<void> toggleAudio();
  kit::Task<void> showAudioDevices();
  kit::Task<void> toggleVideo();
  kit::Task<void> switchCamera();
  kit::Task<void> confirmLeaveCall();
  kit::Task<void> showModerationSheet();
  kit::Task<void> inviteParticipants();
  void openChatWhileCalling();
  void handleBodyTap();
  // Ends the page's call once: a one-to-one call with `reason`, a group call by leaving it.
  void endCall(const QString &reason = QStringLiteral("hangup"));
  // The platform's call controls hung up.
  void systemHangUp();
  // The application came back to the foreground.
  void applicationResumed();

 signals:
  void changed();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // Media.
  kit::Task<bool> connectRoom(bool reconnecting);
  void markConnected();
  void onRoomEvent(const kit::MediaRoomEvent &event);
  void onPermissionsMaybeChanged();
  void scheduleReconnect(bool immediate = false);
  kit::Task<void> reconnect();
  void resetRoomForReconnect();
  void disconnectRoom();
  void remoteJoined();
  void leaveForOtherDevice();
  kit::Task<void> enableCameraNow();
  kit::Task<kit::CameraCaptureOptions> preferredCameraOptions();
  void setSpeakerEnabled(bool enabled);
  void showControlsAndScheduleHide();
  void setControlsVisible(bool visible);
  CallTelemetry &telemetry();
  void record(const QString &type, const QString &reason = {}, std::optional<int> attempt = {}, const QString &quality = {});
  // Statistics.
  void startStatsSampling();
  kit::Task<void> sampleStats();
  kit::Task<void> recordConnectionPath();
  void recordAudioDevices(const QString &type);
  // The call document.
  void onCallDocument(const std::optional<kit::Map> &data);
  void syncDeparted(const kit::Map &data);
  void syncCallDuration(const std::optional<kit::Map> &data);
  void updateCallDuration();
  void armRemoteWatchdog(const QString &status);
  kit::Task<void> syncRingback(kit::Map data);
  void stopRingback();
  kit::Task<void> loadParticipantProfiles(QSet<QString> uids);
  kit::Task<void> loadModerationRole();
  void announceParticipantChange(const QString &identity, bool joined);
  kit::Task<void> pickAudioDevice(kit::MediaRoom *openedWith, kit::MediaDevice device, QPointer<QWidget> sheet);
  kit::Task<void> moderate(QString action, QString identity, QPointer<QWidget> sheet);
  QString profileName(const QString &uid) const;
  void rebuild();

  QString call;
  QString chat;
  QString heading;
  bool video;
  bool group;
  bool outgoing;
  std::optional<kit::Map> keySetup;
  QString me;
  State s;
  std::optional<kit::Map> callData;
  CallProfiles people;
  QHash<QString, QString> roomNames;  // names the room gave people, for the notice when they leave
  std::optional<QByteArray> roomKey;
  kit::ValueNotifier<std::chrono::milliseconds> elapsedTime{std::chrono::milliseconds(0)};
  kit::MediaRoom *mediaRoom = nullptr;
  kit::Subscription roomEvents;
  kit::Subscription callWatch;
  std::unique_ptr<kit::AudioPlayer> ringback;
  std::unique_ptr<CallTelemetry> trail;
  kit::Timer durationTimer;
  kit::Timer reconnectTimer;
  std::unique_ptr<kit::Timer> remoteWatchdog;
  kit::Timer slowConnectTimer;
  kit::Timer controlsTimer;
  std::unique_ptr<kit::Timer> statsTimer;
  bool connectedReported = false;
  CallScreenView *layout = nullptr;
};
