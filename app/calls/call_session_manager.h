#pragma once
// The one owner of a call's media room in this process: it joins the room of one call at a time
// through recorded stages (token, permission, room, microphone), with one retry, cancellation and a
// short teardown of the previous call's room; it fetches tokens ahead for incoming calls and keeps a
// warm room for them, and lets a reconnect within 40 minutes reuse the last token.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/calls/livekit_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/media_room.h"
#include "kit/task.h"

class CallPermissionDeniedException : public std::runtime_error {
 public:
  explicit CallPermissionDeniedException(bool permanently)
      : std::runtime_error(permanently ? "Camera/microphone permission permanently denied" : "Camera/microphone permission denied"),
        permanentlyDenied(permanently) {}
  bool permanentlyDenied;
};

// Asks for the microphone; throws CallPermissionDeniedException unless granted.
kit::Task<void> ensureCallMediaReady();

class CallSessionManager : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 reuseSeconds = 2400;
  static constexpr int warmRoomSeconds = 90;

  static CallSessionManager &instance();

  // The connected room of the call, or nullptr; never throws (failures are recorded).
  kit::Task<kit::MediaRoom *> connect(QString callId, std::optional<QByteArray> initialRoomKey = std::nullopt);
  kit::Task<void> disconnect(QString callId, bool cancelPending = true);
  kit::Task<void> prefetchToken(QString callId);
  kit::MediaRoom *roomFor(const QString &callId) const;
  bool isConnectedFor(const QString &callId) const;
  bool hasRoomOrConnect() const { return connected != nullptr || pending != nullptr; }
  std::optional<QByteArray> roomKey() const { return connectedKey; }
  std::optional<bool> endToEnd() const { return connectedEndToEnd; }

  static kit::MediaRoomOptions roomOptions();
  static inline const QString stageKey = QStringLiteral("callConnectStage");
  static inline const QString stageAtKey = QStringLiteral("callConnectStageAt");
  static inline const QString lifecycleKey = QStringLiteral("callConnectLifecycle");

  // Drops every room and remembered token (tests start each case from here).
  void resetForTests();

 private:
  CallSessionManager() = default;
  LiveKitService tokens;
  std::unique_ptr<kit::MediaRoom> connected;
  QString connectedCallId;
  std::optional<QByteArray> connectedKey;
  std::optional<bool> connectedEndToEnd;
  // One join of one call; closing its page cancels this join, not the call's later joins.
  struct Join {
    QString callId;
    bool cancelled = false;
    kit::Completer<kit::MediaRoom *> done{kit::ResumeFrom::eventLoop};
  };
  std::shared_ptr<Join> pending;
  struct LastJoin {
    QString callId;
    LiveKitJoinConfig config;
    QDateTime at;
  };
  std::optional<LastJoin> lastJoin;
  std::unique_ptr<kit::MediaRoom> warmRoom;
  QString warmCallId;
  kit::Timer warmTimer;
  QString prefetchCallId;
  std::optional<LiveKitJoinConfig> prefetched;
  QDateTime prefetchedAt;
  std::shared_ptr<kit::Completer<void>> prefetchInFlight;

  kit::Task<kit::MediaRoom *> run(std::shared_ptr<Join> join, std::optional<QByteArray> roomKey);
  kit::Task<std::optional<LiveKitJoinConfig>> takePrefetched(QString callId);
  kit::Task<void> confirmAnswer(QString callId);
  void prepareWarmRoom(const QString &callId, const LiveKitJoinConfig &config);
  void discardWarmRoom();
  void stage(const QString &name);
  void abandon(std::unique_ptr<kit::MediaRoom> room);
  kit::MediaRoomFacility *facility() const;
};
