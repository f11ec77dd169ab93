#pragma once
// The signalling connection of one media room to the media server: one WebSocket, one session, its
// plug-in handles. Requests are matched to their answers by transaction; everything else the server
// sends is handed to onEvent with the handle it concerns.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <memory>

#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/task.h"

namespace host::media {

class JanusLink : public QObject {
  Q_OBJECT
 public:
  explicit JanusLink(QObject *parent = nullptr);
  ~JanusLink() override;

  // Opens the socket and creates a session; throws kit::MediaRoomError.
  kit::Task<void> open(QUrl url, QString serverToken);
  // After the socket dropped: a new socket that takes the session back. False when the server has
  // forgotten it (or is gone).
  kit::Task<bool> reclaim();
  // A handle on the VideoRoom plug-in.
  kit::Task<qint64> attach();
  void detach(qint64 handle);
  // A request to the plug-in through `handle`: the plug-in's answer data (and its jsep in `jsep`).
  // Throws kit::MediaRoomError with the server's reason.
  kit::Task<QJsonObject> request(qint64 handle, QJsonObject body, QJsonObject jsep = {});
  // A request whose answer nobody waits for.
  void notify(qint64 handle, QJsonObject body);
  void trickle(qint64 handle, QJsonObject candidate);
  void close();  // ends the session and the socket

  bool isOpen() const { return opened && socket.state() == QAbstractSocket::ConnectedState; }

  // handle, message: an event of the plug-in ("plugindata"), or of the core ("webrtcup", "hangup",
  // "slowlink", "media", "trickle", "detached").
  std::function<void(qint64, const QJsonObject &)> onEvent;
  // The socket dropped without close().
  std::function<void()> onLost;

 private:
  QWebSocket socket;
  QUrl address;
  QString token;
  qint64 session = 0;
  bool opened = false;
  bool closing = false;
  kit::Timer keepAlive;
  QHash<QString, std::shared_ptr<kit::Completer<QJsonObject>>> pending;
  std::shared_ptr<kit::Completer<void>> connecting;

  kit::Task<void> openSocket();
  kit::Task<QJsonObject> send(QJsonObject message);  // the first answer that is not an "ack"
  void received(const QString &text);
  void dropped();
  void failPending(const QString &why);
};

}  // namespace host::media
