#pragma once
// Documents of a talvik-cloud server: reads, counts and commits over HTTP; live queries over one
// WebSocket, which authenticates with the signed-in user's ID token (again on each refresh), reconnects
// on its own with backoff and resumes every listen with the last change number and the versions it
// holds, so that no change is missed or applied twice. Error answers keep the server's codes
// (cloud::FirestoreError). While the server is out of reach, reads fail "unavailable" and the document
// client answers from the cache kept here; a commit waits and is sent when the server is back.
// A cloud of several nodes: a socket that drops or gets no answer in time moves to the next node at
// once, backing off only after a full round of them; its listens resume there as after a reconnect.
// Each commit carries an id of its own, the same on every try, so that a node never applies twice a
// commit that an earlier node may have applied before it failed to answer.
// A node that goes silent without closing the socket is noticed by its unanswered pings within seconds.
// Each listen's answer is held as the pushes build it, so that a listener shows a pushed change without
// reading it again; an answer is not given out while one of this backend's own commits within it is in
// flight, nor after one is acknowledged until the push of its write (dated at or after the commit's
// time, which the server answers) or a read that shows the same has come.

#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <map>
#include <memory>
#include <set>

#include "cloud/backend/document_backend.h"
#include "cloud/backend/offline_backend.h"
#include "cloud/backend/pushing_backend.h"
#include "cloud/remote/remote_cache.h"
#include "cloud/remote/remote_connection.h"
#include "kit/clock.h"

namespace cloud::remote {

class RemoteDocumentBackend : public QObject, public DocumentBackend, public OfflineBackend, public PushingBackend {
 public:
  RemoteDocumentBackend(std::shared_ptr<RemoteConnection> connection, std::unique_ptr<RemoteCache> cache);
  ~RemoteDocumentBackend() override;

  kit::Task<std::optional<Document>> get(QString path, Caller caller) override;
  kit::Task<std::vector<Document>> query(QuerySpec spec, Caller caller) override;
  kit::Task<qint64> count(QuerySpec spec, Caller caller) override;
  kit::Task<void> commit(std::vector<Write> writes, Caller caller) override;
  int watch(WatchTarget target, std::function<void()> changed) override;
  void unwatch(int id) override;

  bool reachable() const override { return connection->reachable(); }
  void setReachabilityHandler(std::function<void()> changed) override { onReach = std::move(changed); }
  std::optional<std::optional<Document>> cachedDocument(const QString &path) override;
  std::vector<Document> cachedDocuments(const QuerySpec &spec) override;
  std::optional<std::vector<Document>> heldAnswer(int watchId) const override;

  // The signed-in user or their token changed: the socket authenticates again, or reconnects for
  // another user.
  void credentialsChanged(const QString &uid);
  // For tests: the socket is authenticated, and the last change number applied for a watch.
  bool listening() const { return state == State::open; }
  qint64 appliedSeq(int watchId) const;
  // Drops the socket as a network fault would; it reconnects on its own.
  void dropSocketForTest();
  // Keeps what the socket brings until let go, then takes it in order, as a slow socket would.
  void holdIncomingForTest(bool hold);
  int heldIncomingForTest() const { return int(heldIncoming.size()); }

  static constexpr int firstBackoffMs = 200;
  static constexpr int maxBackoffMs = 5000;
  // An open socket is pinged this often; one that has brought nothing back (no pong, no message) by the
  // next ping is taken for a node gone silent and left, as a dropped one is.
  static constexpr int pingIntervalMs = 2000;

 private:
  struct Listen {
    WatchTarget target;
    std::function<void()> changed;
    qint64 seq = 0;
    std::map<QString, kit::Timestamp> have;
    bool sent = false;
    kit::Value encodedQuery;  // a query target as sent: reads of the same query are recognised by it
    std::map<QString, Document> docs;  // the answer as the pushes left it
    bool synced = false;  // the server's current answer has arrived since the listen was last sent
    int committing = 0;   // own commits in flight that write within the target
    // Paths of acknowledged own commits whose push has not come yet: the commit's time, when the
    // server told it, and the number of the acknowledgement.
    struct Owed {
      std::optional<kit::Timestamp> at;
      quint64 acked = 0;
    };
    std::map<QString, Owed> owed;
  };
  // For each listen a commit writes within, those paths.
  using Covered = std::map<int, std::set<QString>>;
  enum class State { closed, connecting, authenticating, open };

  std::shared_ptr<RemoteConnection> connection;
  std::unique_ptr<RemoteCache> cache;
  std::function<void()> onReach;
  std::map<int, Listen> listens;
  int nextId = 1;
  QWebSocket socket;
  State state = State::closed;
  QString socketUid;
  QUrl socketBase;          // the node the socket was opened to
  kit::Timer answerTimer;   // a node that has not let the socket in by then counts as gone
  quint64 authRound = 0;
  int backoffMs = firstBackoffMs;
  kit::Timer reconnectTimer;
  kit::Timer tokenTimer;  // sends a refreshed token before the current one expires
  kit::Timer pingTimer;
  bool heardSincePing = true;
  bool stopping = false;
  bool holdingIncoming = false;
  QStringList heldIncoming;
  quint64 acks = 0;  // own commits acknowledged

  kit::Task<kit::Value> ask(QString route, kit::Map body, Caller caller);
  kit::Task<QString> tokenFor(const Caller &caller);
  void remember(const Document &doc);
  Covered coveredBy(const std::vector<Write> &writes) const;
  void committed(const Covered &covered, bool acknowledged, std::optional<kit::Timestamp> at);
  void answered(const kit::Value &encodedQuery, quint64 ackedBefore, const std::vector<Document> &answer);
  void open();
  void lost();
  void received(const QString &text);
  void sendListen(int id, Listen &l);
  void send(const kit::Map &message);
  static kit::Task<void> authenticate(QPointer<RemoteDocumentBackend> self, bool fresh);
  void scheduleTokenRefresh(const QString &token);
};

}  // namespace cloud::remote
