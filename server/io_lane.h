#pragma once
// The server's connections spread over I/O threads, each with its own event loop: a lane sniffs what a
// connection is, reads and parses its HTTP requests and writes the replies, and frames and unframes its
// live-query messages. What needs the cloud stays on the main thread and is reached by queued calls
// only: a request goes there parsed and its reply comes back to be encoded here; a live connection's
// messages go to the hub decoded, and the hub's pushes come back to be encoded and sent here.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cloud/local/api/http_server.h"
#include "kit/completer.h"
#include "server/listen_hub.h"

class QThread;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace cloud::server {

class ServerLog;
class LaneOutbox;

class IoLane : public QObject {
 public:
  // What the hub sends a live connection: a message, or its close.
  // A change's documents travel as they are and take their wire form on the lane.
  struct Outgoing {
    quint64 id = 0;
    kit::Map message;
    bool close = false;
    struct Change {
      qint64 listen = 0, seq = 0;
      std::vector<Document> docs;
      kit::List removed;
    };
    std::optional<Change> change;  // set: the message is this change
  };

  struct Setup {
    QObject *main = nullptr;  // a context on the main thread, where `answer` runs
    // Where a request is handed to the main thread: ahead of the events waiting there, as its answer
    // is handed back to the lane (IoLanes makes it).
    QObject *answering = nullptr;
    local::HttpServer::Handler answer;
    ListenHub *hub = nullptr;  // on the main thread
    ServerLog *log = nullptr;
    local::HttpServer::Options http;
    ListenLimits limits;
    int handshakeTimeoutMs = 10000;
    std::optional<QSslConfiguration> tls;
  };

  IoLane(Setup setup, LaneOutbox *outbox);
  ~IoLane() override;

  // The rest runs on the lane's thread.
  void start();
  // Closes every connection and hands the lane back to the main thread.
  void stop();
  // Serves a connection accepted on the main thread.
  void take(qintptr descriptor);
  // Sends what the hub gave out in one turn of its loop, each socket's share in one write, and tells
  // the outbox that batch `number` is written.
  void deliver(std::vector<Outgoing> batch, quint64 number);

 protected:
  bool event(QEvent *e) override;

 private:
  Setup setup;
  LaneOutbox *outbox;  // on the main thread
  std::unique_ptr<local::HttpServer> http;
  std::unique_ptr<QWebSocketServer> upgrades;
  std::unordered_map<quint64, QWebSocket *> wires;

  void sniff(QPointer<QTcpSocket> socket);
  void adoptLive(QWebSocket *ws);
  void forget(quint64 id);
  bool push(quint64 id, const kit::Map &message);
  kit::Task<local::Response> answerOnMain(local::Request request);
};

// The main thread's side of a lane's live connections: what the hub sends them in one turn of its
// loop goes to the lane in one hand-off, so that the lane wakes once for it rather than per message.
class LaneOutbox : public QObject {
 public:
  void attach(IoLane *to) { lane = to; }
  void add(IoLane::Outgoing outgoing);
  // Connection `wire` serves `uid` (empty or none: nobody signed in, or it has gone).
  void own(quint64 wire, std::optional<QString> uid);
  // Pushes that `caller`'s answer must not overtake are not yet on their sockets (see batchFor()).
  bool unwrittenFor(const QString &caller) { return done < batchFor(caller); }
  // Once they are (resumed from the loop).
  kit::Task<void> written(QString caller);
  // From the lane: the batches up to `batch` are on their sockets.
  void wrote(quint64 batch);

 private:
  QPointer<IoLane> lane;
  std::vector<IoLane::Outgoing> pending;
  quint64 posted = 0, done = 0;  // batches handed to the lane, and written by it
  QHash<quint64, QString> owners;   // the signed-in person of each connection that has one
  QHash<QString, quint64> lastFor;  // the batch with the last push to a person's connections ("": nobody's)
  quint64 batchFor(const QString &caller);
  std::multimap<quint64, std::shared_ptr<kit::Completer<void>>> waiting;
  void flush();
};

// The lanes and their threads; connections are dealt to them in turn.
class IoLanes {
 public:
  IoLanes(int count, const IoLane::Setup &setup);
  ~IoLanes();
  void take(qintptr descriptor);
  // Closes every connection and stops the threads; the lanes stay (on the main thread) so that what
  // is still sent to them is dropped, until they are destroyed.
  void stop();

 private:
  std::vector<std::unique_ptr<QThread>> threads;
  std::vector<std::unique_ptr<IoLane>> lanes;
  std::vector<std::unique_ptr<LaneOutbox>> outboxes;
  std::unique_ptr<QObject> answering;
  size_t next = 0;
  static kit::Task<local::Response> answerInOrder(std::vector<QPointer<LaneOutbox>> outboxes, local::HttpServer::Handler answer,
                                                  local::Request request);
};

}  // namespace cloud::server
