#pragma once
// Live queries over WebSockets: one socket per client, any number of listened documents and queries
// on it. The server keeps what it last sent each listen and pushes the differences, numbered per
// listen; a client that reconnects names the last number it applied and the versions it holds, and
// gets exactly what differs. Nothing of this outlives the connection: a restarted server resumes the
// same way. The sockets themselves live on I/O threads (io_lane.h): the hub, on the backend's thread,
// gets each connection's decoded messages and hands back what to send.

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "cloud/backend/accounts_backend.h"
#include "cloud/backend/document_backend.h"
#include "kit/completer.h"

namespace cloud::local {
class ChangeInterest;
class ChangeKeys;
class LocalDocumentBackend;
}

namespace cloud::server {

class ServerLog;

// The socket side of one live connection as the hub reaches it: calls return at once, the work is done
// on the socket's own thread.
class LiveWire {
 public:
  virtual ~LiveWire() = default;
  virtual void send(kit::Map message) = 0;
  // A listen's "change": its documents take their wire form where the message is encoded, off the
  // hub's thread.
  virtual void sendChange(qint64 id, qint64 seq, std::vector<Document> docs, kit::List removed);
  virtual void close() = 0;  // closes with "policy violated"
  // The person the connection serves from now on (empty: nobody signed in).
  virtual void belongsTo(const QString &uid) { Q_UNUSED(uid); }
  // The "change" message, its documents in wire form.
  static kit::Map changeMessage(qint64 id, qint64 seq, const std::vector<Document> &docs, kit::List removed);
};

struct ListenLimits {
  int maxListens = 1000;
  qint64 maxBacklog = 8LL * 1024 * 1024;
  int authTimeoutMs = 10000;
  qint64 maxMessageBytes = 1024 * 1024;
};

class ListenHub : public QObject {
 public:
  ListenHub(std::shared_ptr<DocumentBackend> documents, AccountsBackend &accounts, ServerLog &log, ListenLimits limits);
  ~ListenHub() override;
  // A connection that has completed its WebSocket handshake, under an id its wire chose.
  void open(quint64 id, std::shared_ptr<LiveWire> wire, const QString &peer);
  // A text message of connection `id`, decoded; `fault` (not empty) names what was wrong with it instead.
  void received(quint64 id, const kit::Value &message, const QString &fault);
  // The connection's socket has gone.
  void closed(quint64 id);
  int sessions() const { return int(live.size()); }

 private:
  class Session;
  // The current version of a changed document, read once for every listen that asks in one turn of
  // the loop (`known` false when it could not be read).
  using Peeked = std::function<void(const std::optional<Document> &doc, bool known)>;
  void peek(const QString &path, Peeked then);
  static kit::Task<void> readPeek(QPointer<ListenHub> self, QString path, std::vector<Peeked> waiting);
  // A session whose token is due a recheck waits here: the accounts of every session that asks in one
  // turn of the loop are read at once, rather than one blocking read each.
  kit::Task<void> recheck(Session *session);
  void recheckAccounts();
  std::vector<QPointer<QObject>> rechecking;
  std::unique_ptr<kit::Completer<void>> rechecked;

  // Query listens of one collection that filter on one field's value (every chat list filters on its
  // member): a change is matched to them through the changed document's value, not asked of each.
  struct ListenRef {
    Session *session;
    qint64 id;
    quint64 serial;
    auto operator<=>(const ListenRef &) const = default;
  };
  using Selector = std::tuple<QString, int, QByteArray>;  // field, element or whole value, value's key
  struct Indexed {
    int watchId = 0;
    std::map<std::pair<QString, int>, int> fields;  // with how many listens select on each
    std::map<Selector, std::set<ListenRef>> bySelector;
    std::map<QString, std::set<ListenRef>> holders;  // the listens whose answer holds a path
  };
  static std::optional<Selector> selectorOf(const QuerySpec &query);
  void addIndexed(const QString &collection, const ListenRef &ref, const Selector &selector);
  void removeIndexed(const QString &collection, const ListenRef &ref, const Selector &selector);
  void setHolder(const QString &collection, const QString &path, const ListenRef &ref, bool holds);
  void indexedChanged(const QString &collection, const QStringList &paths, bool everything);
  bool passesOver(const Indexed &ix, const QString &path, const std::set<ListenRef> &told) const;
  std::map<QString, Indexed> indexed;
  quint64 nextSerial = 1;

  std::shared_ptr<DocumentBackend> documents;
  local::LocalDocumentBackend *local = nullptr;  // the embedded store: listens take in changes path by path
  std::shared_ptr<local::ChangeKeys> changeKeys;  // what its log says of the changed documents, when it says
  std::shared_ptr<local::ChangeInterest> interest;  // what the indexed listens follow, for the store to know too
  std::map<QString, std::vector<Peeked>> peeks;
  AccountsBackend &accounts;
  ServerLog &log;
  ListenLimits limits;
  std::unordered_map<quint64, Session *> live;
};

}  // namespace cloud::server
