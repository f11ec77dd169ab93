#pragma once
// The media server of a cloud folder: one Janus process (VideoRoom plug-in) per folder, shared by every
// process that opens the folder. The first process that needs it takes the folder's lock, writes the
// configuration into <cloud>/media, starts Janus as its child on free loopback ports and restarts it
// when it dies; the others find it through <cloud>/media/state.json and take over (on the same ports)
// when the owner has gone. The child dies with its owner.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/task.h"

class QNetworkAccessManager;

namespace cloud::local {

// Generated once per cloud folder and kept in <cloud>/media/secrets.json (mode 0600).
struct MediaServerSecrets {
  QString adminSecret;   // the server's own administration secret
  QString tokenSecret;   // signs the access tokens the server checks
  QString roomAdminKey;  // only the backend creates rooms
  QString roomSecretKey; // derives each room's own secret
  static MediaServerSecrets loadOrCreate(const QString &mediaFolder);
};

struct MediaServerEndpoint {
  quint16 clientPort = 0;  // WebSocket signalling of the apps
  quint16 apiPort = 0;     // HTTP API of the backend
  QString clientUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(clientPort); }
  QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/janus").arg(apiPort); }
};

class JanusServer : public QObject {
  Q_OBJECT
 public:
  // `cloudFolder` is the cloud's data folder; the server's files go into its "media" subfolder.
  explicit JanusServer(const QString &cloudFolder, QObject *parent = nullptr);
  ~JanusServer() override;

  // The running server, started (or taken over) when needed. Throws std::runtime_error when it cannot
  // be started.
  kit::Task<MediaServerEndpoint> endpoint();

  const MediaServerSecrets &secrets() const { return keys; }
  QString mediaFolder() const { return folder; }
  bool isOwner() const { return lockFd >= 0; }
  qint64 processId() const;  // of the child, 0 when this process does not run it

  // Called after this process (re)started the server: rooms must be created again.
  std::function<void()> onStarted;

  // A signed access token of the server's core for the VideoRoom plug-in, valid for `seconds`.
  QString coreToken(qint64 seconds) const;
  // One person's access token for one room: the room's allowed list holds those of its call's
  // participants (the room lives as long as its call, so the token needs no end of its own). The token
  // of no one (an empty identity) opens the list when the room is made and is never handed out.
  QString roomToken(const QString &room, const QString &identity) const;
  // The id the room knows that person by.
  QString publisherId(const QString &room, const QString &identity) const;
  // The backend's signature of `text`, and the public key that checks it (both base64).
  QString sign(const QByteArray &text) const;
  QString verifyKey() const;
  // The secret of one room, derived from the folder's key.
  QString roomSecret(const QString &room) const;

  // One request to the server's HTTP API; the server's answer (its "janus" field tells success).
  // Throws std::runtime_error when the server does not answer.
  kit::Task<QJsonObject> post(QString path, QJsonObject body);

  // The Janus program and the library that lets it offer loopback candidates; empty when missing.
  static QString programPath();
  static QString loopbackPreloadPath();

 signals:
  void started();

 private:
  QString folder;
  MediaServerSecrets keys;
  QByteArray signingKey;  // Ed25519, kept in <cloud>/media/identity.key (mode 0600)
  QByteArray publicKey;
  int lockFd = -1;
  std::unique_ptr<QProcess> child;
  std::optional<MediaServerEndpoint> running;
  std::shared_ptr<kit::Completer<MediaServerEndpoint>> starting;
  QNetworkAccessManager *network = nullptr;
  kit::Timer ownerWatch;  // a process that used a server another one runs takes over when it goes
  bool stopping = false;
  int quickDeaths = 0;
  qint64 lastStartMs = 0;

  bool tryLock();
  std::optional<MediaServerEndpoint> readState() const;
  void writeState(const MediaServerEndpoint &e) const;
  void writeConfig(const MediaServerEndpoint &e) const;
  kit::Task<bool> answers(MediaServerEndpoint e);
  kit::Task<MediaServerEndpoint> startOwned();
  kit::Task<MediaServerEndpoint> findOrStart();
  void launch(const MediaServerEndpoint &e);
  void childEnded();
  void watchOwner();
};

}  // namespace cloud::local
