#pragma once
// What the backend's call routes and triggers ask of the media server: rooms named by a call's
// `channelId`, join tokens for them, and moderation. JanusMediaRooms is the real one; tests of the
// routes give the cloud a recording stand-in.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "kit/media_room_grant.h"
#include "kit/task.h"

namespace cloud::local {

class JanusServer;

enum class ModerationAction { mute, unmute, remove };

class MediaRooms {
 public:
  virtual ~MediaRooms() = default;
  // The address the apps join rooms at (starts the server when needed). Throws std::runtime_error.
  virtual kit::Task<QString> serverUrl() = 0;
  // Creates the room unless it exists. Throws std::runtime_error.
  virtual kit::Task<void> ensureRoom(QString room) = 0;
  // Lets these people's join tokens into the room. Throws std::runtime_error.
  virtual kit::Task<void> allow(QString room, QStringList identities) {
    Q_UNUSED(room) Q_UNUSED(identities) co_return;
  }
  // Takes these people's join tokens off the room's list: a token issued earlier no longer gets in.
  // Throws std::runtime_error.
  virtual kit::Task<void> disallow(QString room, QStringList identities) {
    Q_UNUSED(room) Q_UNUSED(identities) co_return;
  }
  // Removes the room and everyone in it; a missing room is fine.
  virtual kit::Task<void> destroyRoom(QString room) = 0;
  // Acts on the participant whose identity is `identity`; false when nobody of that identity is in the
  // room. Throws std::runtime_error when the server refuses.
  virtual kit::Task<bool> moderate(QString room, QString identity, ModerationAction action) = 0;
  // The people a moderator muted in that room, all of them (an empty list: nobody). The server forgets
  // a mute when its member rejoins or the server restarts; whoever of them publishes again is muted
  // again, for as long as the list holds them.
  virtual void keepMuted(QString room, QStringList identities) { Q_UNUSED(room) Q_UNUSED(identities) }
  // A token that lets its holder join that room as that person, for `seconds`.
  virtual QString joinToken(const QString &room, const QString &identity, const QString &name, qint64 seconds) = 0;
};

using MediaJoinGrant = kit::MediaRoomGrant;

class JanusMediaRooms : public QObject, public MediaRooms {
  Q_OBJECT
 public:
  explicit JanusMediaRooms(std::shared_ptr<JanusServer> server, QObject *parent = nullptr);
  ~JanusMediaRooms() override;

  kit::Task<QString> serverUrl() override;
  kit::Task<void> ensureRoom(QString room) override;
  kit::Task<void> allow(QString room, QStringList identities) override;
  kit::Task<void> disallow(QString room, QStringList identities) override;
  kit::Task<void> destroyRoom(QString room) override;
  kit::Task<bool> moderate(QString room, QString identity, ModerationAction action) override;
  QString joinToken(const QString &room, const QString &identity, const QString &name, qint64 seconds) override;
  void keepMuted(QString room, QStringList identities) override;

  // From any thread: destroys the room from this object's thread.
  void destroyRoomLater(const QString &room);

  JanusServer &server() { return *janus; }

 private:
  std::shared_ptr<JanusServer> janus;
  struct MuteWatch {
    QStringList identities;
    QStringList held;  // muted on the server and seen publishing since
    bool running = false;
  };
  QHash<QString, MuteWatch> muteWatches;  // by room
  kit::Task<void> holdMutes(QString room);
  // Adds ("add") or takes off ("remove") these people's tokens on the room's list.
  kit::Task<void> changeAllowed(QString room, QStringList identities, QString action);
  // One request to the VideoRoom plug-in over a short-lived session; the plug-in's answer data.
  kit::Task<QJsonObject> roomRequest(QJsonObject body);
};

}  // namespace cloud::local
