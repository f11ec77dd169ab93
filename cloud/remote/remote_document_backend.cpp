#include "cloud/remote/remote_document_backend.h"

#include <QUuid>

#include <algorithm>
#include <utility>

#include "cloud/backend/values.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/remote/wire_codec.h"
#include "kit/errors.h"
#include "kit/json.h"

namespace cloud::remote {

namespace {

FirestoreError documentErrorOf(const WireError &e) { return FirestoreError(e.code, e.message); }

FirestoreError unreachableError() {
  return FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud server cannot be reached"));
}

}  // namespace

RemoteDocumentBackend::RemoteDocumentBackend(std::shared_ptr<RemoteConnection> c, std::unique_ptr<RemoteCache> kept)
    : connection(std::move(c)), cache(std::move(kept)) {
  if (!cache) cache = std::make_unique<RemoteCache>(QString());
  connect(&socket, &QWebSocket::connected, this, [this] {
    state = State::authenticating;
    kit::detach(authenticate(QPointer<RemoteDocumentBackend>(this), true), QStringLiteral("RemoteDocumentBackend.auth"));
  });
  // A connection that fails never counts as connected, so its end shows only as the state.
  connect(&socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
    if (s == QAbstractSocket::UnconnectedState && state != State::closed) lost();
  });
  connect(&socket, &QWebSocket::textMessageReceived, this, &RemoteDocumentBackend::received);
  socket.setMaxAllowedIncomingMessageSize(16 * 1024 * 1024);
  connect(&reconnectTimer, &kit::Timer::timeout, this, &RemoteDocumentBackend::open);
  connect(&answerTimer, &kit::Timer::timeout, this, [this] {
    if (state == State::connecting || state == State::authenticating) socket.abort();
  });
  // A socket that answers on the current node means the server is in reach, whatever a request said.
  connect(&socket, &QWebSocket::pong, this, [this] {
    heardSincePing = true;
    if (state == State::open && socketBase == connection->base()) connection->setReachable(true);
  });
  connect(&pingTimer, &kit::Timer::timeout, this, [this] {
    if (state != State::open) return;
    if (!heardSincePing) {
      socket.abort();
      return;
    }
    heardSincePing = false;
    socket.ping();
  });
  connect(&tokenTimer, &kit::Timer::timeout, this, [this] {
    kit::detach(authenticate(QPointer<RemoteDocumentBackend>(this), false), QStringLiteral("RemoteDocumentBackend.auth"));
  });
  QPointer<RemoteDocumentBackend> self(this);
  connection->onReachabilityChanged([self] {
    if (!self) return;
    // Whatever noticed the loss, the socket is what finds the server again.
    if (!self->connection->reachable() && self->state == State::closed && !self->reconnectTimer.isActive())
      self->reconnectTimer.start(std::chrono::milliseconds(self->backoffMs));
    if (self->onReach) self->onReach();
  });
  // A request found the node gone first: the socket follows to the node that serves now.
  connection->onAddressChanged([self] {
    if (self && self->state != State::closed && self->socketBase != self->connection->base()) self->socket.abort();
  });
  // One socket per process, open from the start: it also tells when an absent server is back.
  QMetaObject::invokeMethod(this, [this] { if (state == State::closed) open(); }, Qt::QueuedConnection);
}

RemoteDocumentBackend::~RemoteDocumentBackend() {
  stopping = true;
  socket.disconnect(this);
  socket.abort();
}

kit::Task<QString> RemoteDocumentBackend::tokenFor(const Caller &caller) {
  if (caller.server)
    throw FirestoreError(QStringLiteral("permission-denied"), QStringLiteral("Server rights are not given over the network"));
  if (caller.uid.isEmpty()) co_return QString();
  auto asking = connection->currentToken();
  QString token = co_await asking;
  if (token.isEmpty() || RemoteConnection::uidOfToken(token) != caller.uid)
    throw FirestoreError(QStringLiteral("unauthenticated"), QStringLiteral("The request's user is no longer signed in"));
  co_return token;
}

void RemoteDocumentBackend::remember(const Document &doc) { cache->put(doc); }

// One read over the wire, for the caller, with the wire's failures turned into the client's.
kit::Task<kit::Value> RemoteDocumentBackend::ask(QString route, kit::Map body, Caller caller) {
  if (!connection->reachable()) throw unreachableError();
  auto tokening = tokenFor(caller);
  const QString token = co_await tokening;
  try {
    auto posting = connection->post(route, body, token);
    co_return co_await posting;
  } catch (const Unreachable &) {
    throw unreachableError();
  } catch (const WireError &e) {
    throw documentErrorOf(e);
  }
}

kit::Task<std::optional<Document>> RemoteDocumentBackend::get(QString path, Caller caller) {
  requireDocumentPath(path);
  const quint64 ackedBefore = acks;
  auto asking = ask(QStringLiteral("/v1/documents/get"), kit::Map{{"path", path}}, caller);
  const kit::Value answer = co_await asking;
  const kit::Value &doc = answer["document"];
  if (doc.isNull()) {
    cache->putMissing(path);
    answered(kit::Value(path), ackedBefore, {});
    co_return std::nullopt;
  }
  Document d = wire::decodeDocument(doc);
  remember(d);
  answered(kit::Value(path), ackedBefore, {d});
  co_return d;
}

kit::Task<std::vector<Document>> RemoteDocumentBackend::query(QuerySpec spec, Caller caller) {
  validateQuery(spec);
  const quint64 ackedBefore = acks;
  const kit::Value encoded(wire::encodeQuery(spec));
  auto asking = ask(QStringLiteral("/v1/documents/query"), kit::Map{{"query", encoded}}, caller);
  const kit::Value answer = co_await asking;
  std::vector<Document> out;
  for (const kit::Value &d : answer["documents"].asList()) {
    out.push_back(wire::decodeDocument(d));
    remember(out.back());
  }
  answered(encoded, ackedBefore, out);
  co_return out;
}

kit::Task<qint64> RemoteDocumentBackend::count(QuerySpec spec, Caller caller) {
  validateQuery(spec);
  auto asking = ask(QStringLiteral("/v1/documents/count"), kit::Map{{"query", wire::encodeQuery(spec)}}, caller);
  const kit::Value answer = co_await asking;
  co_return wire::decodeValue(answer["count"]).asInt();
}

// A commit waits while the server is out of reach and is sent again until it gets an answer, so the
// client's queue stays in order behind it.
kit::Task<void> RemoteDocumentBackend::commit(std::vector<Write> writes, Caller caller) {
  if (writes.size() > 500)
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("A commit holds at most 500 writes"));
  kit::List list;
  list.reserve(writes.size());
  for (const Write &w : writes) list.push_back(wire::encodeWrite(w));
  // The same id on every try: a node applies the commit once, whichever node took the first try.
  const QString commitId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const Covered covered = coveredBy(writes);
  for (const auto &[id, paths] : covered) ++listens[id].committing;
  std::optional<kit::Timestamp> at;
  try {
    for (;;) {
      if (!connection->reachable()) {
        auto back = connection->untilReachable();
        co_await back;
      }
      auto tokening = tokenFor(caller);
      const QString token = co_await tokening;
      bool retry = false;
      try {
        auto posting = connection->post(QStringLiteral("/v1/documents/commit"), kit::Map{{"writes", list}, {"commitId", commitId}}, token);
        const kit::Value answer = co_await posting;
        try {
          if (answer["commitTime"].isMap()) at = wire::decodeTimestamp(answer["commitTime"]);
        } catch (const FirestoreError &) {
          // Applied all the same; without its time only a read settles what the listens are owed.
        }
      } catch (const Unreachable &) {
        retry = true;
      } catch (const WireError &e) {
        if (e.code != QLatin1String("unavailable")) throw documentErrorOf(e);
        retry = true;
      }
      if (!retry) break;
      if (connection->reachable()) {
        auto pause = kit::delay(std::chrono::milliseconds(firstBackoffMs));
        co_await pause;
      }
    }
  } catch (...) {
    committed(covered, false, {});
    throw;
  }
  committed(covered, true, at);
}

RemoteDocumentBackend::Covered RemoteDocumentBackend::coveredBy(const std::vector<Write> &writes) const {
  Covered out;
  for (const auto &[id, l] : listens) {
    for (const Write &w : writes) {
      if (w.kind == Write::Kind::Verify) continue;
      if (l.target.isQuery() ? !inScope(*l.target.query, w.path) : w.path != l.target.documentPath) continue;
      out[id].insert(w.path);
    }
  }
  return out;
}

// A write whose push came while the commit was on its way is in the answer already: the answer holds
// the path at the commit's time or later. Any other push that came meanwhile (an earlier write of ours,
// someone else's) is not, so the others are owed their push, or a read that shows the answer held is
// the server's. Without the commit's time only such a read can tell.
void RemoteDocumentBackend::committed(const Covered &covered, bool acknowledged, std::optional<kit::Timestamp> at) {
  if (acknowledged) ++acks;
  for (const auto &[id, paths] : covered) {
    auto it = listens.find(id);
    if (it == listens.end()) continue;
    Listen &l = it->second;
    --l.committing;
    if (!acknowledged) continue;
    for (const QString &path : paths) {
      auto d = l.docs.find(path);
      if (at && d != l.docs.end() && d->second.updateTime >= *at) continue;
      l.owed[path] = Listen::Owed{at, acks};
    }
  }
}

// A read started after an acknowledgement shows the server's versions: where the answer held has them
// too, nothing is owed.
void RemoteDocumentBackend::answered(const kit::Value &target, quint64 ackedBefore, const std::vector<Document> &answer) {
  std::map<QString, kit::Timestamp> versions;
  for (const Document &d : answer) versions.emplace(d.path, d.updateTime);
  for (auto &[id, l] : listens) {
    if (l.owed.empty() || (l.target.isQuery() ? l.encodedQuery != target : kit::Value(l.target.documentPath) != target))
      continue;
    for (auto o = l.owed.begin(); o != l.owed.end();) {
      auto server = versions.find(o->first);
      auto held = l.docs.find(o->first);
      // A version held that is newer than the read's came by push after the read: it holds the write too.
      const bool same = server == versions.end() ? held == l.docs.end()
                                                 : held != l.docs.end() && held->second.updateTime >= server->second;
      o = o->second.acked <= ackedBefore && same ? l.owed.erase(o) : std::next(o);
    }
  }
}

std::optional<std::vector<Document>> RemoteDocumentBackend::heldAnswer(int watchId) const {
  auto it = listens.find(watchId);
  if (it == listens.end() || state != State::open) return std::nullopt;
  const Listen &l = it->second;
  if (!l.sent || !l.synced || l.committing > 0 || !l.owed.empty()) return std::nullopt;
  std::vector<Document> out;
  out.reserve(l.docs.size());
  for (const auto &[path, d] : l.docs) out.push_back(d);
  return out;
}

int RemoteDocumentBackend::watch(WatchTarget target, std::function<void()> changed) {
  const int id = nextId++;
  Listen &l = listens[id];
  l.target = std::move(target);
  l.changed = std::move(changed);
  if (state == State::open) sendListen(id, l);
  return id;
}

void RemoteDocumentBackend::unwatch(int id) {
  auto it = listens.find(id);
  if (it == listens.end()) return;
  if (state == State::open && it->second.sent) send(kit::Map{{"type", "unlisten"}, {"id", id}});
  listens.erase(it);
}

std::optional<std::optional<Document>> RemoteDocumentBackend::cachedDocument(const QString &path) {
  return cache->document(path);
}

std::vector<Document> RemoteDocumentBackend::cachedDocuments(const QuerySpec &spec) { return cache->inScope(spec); }

void RemoteDocumentBackend::credentialsChanged(const QString &uid) {
  if (!uid.isEmpty()) cache->setOwner(uid);
  if (state == State::open || state == State::authenticating)
    kit::detach(authenticate(QPointer<RemoteDocumentBackend>(this), false), QStringLiteral("RemoteDocumentBackend.auth"));
}

qint64 RemoteDocumentBackend::appliedSeq(int watchId) const {
  auto it = listens.find(watchId);
  return it == listens.end() ? -1 : it->second.seq;
}

void RemoteDocumentBackend::dropSocketForTest() { socket.abort(); }

void RemoteDocumentBackend::holdIncomingForTest(bool hold) {
  holdingIncoming = hold;
  if (hold) return;
  const QStringList held = std::exchange(heldIncoming, {});
  for (const QString &text : held) received(text);
}

void RemoteDocumentBackend::open() {
  if (stopping || state != State::closed) return;
  reconnectTimer.stop();
  state = State::connecting;
  socketBase = connection->base();
  answerTimer.start(RemoteConnection::requestTimeout);
  socket.open(connection->listenUrl());
}

void RemoteDocumentBackend::lost() {
  if (stopping) return;
  state = State::closed;
  tokenTimer.stop();
  answerTimer.stop();
  pingTimer.stop();
  ++authRound;
  for (auto &[id, l] : listens) l.sent = l.synced = false;
  if (backoffMs == 0) {
    // Another user's socket: at once, and the server stays in reach.
    QMetaObject::invokeMethod(this, &RemoteDocumentBackend::open, Qt::QueuedConnection);
    backoffMs = firstBackoffMs;
    return;
  }
  connection->setReachable(false);
  if (!connection->failOver(socketBase)) {
    // Another node of the round is still untried: no pause before it.
    QMetaObject::invokeMethod(this, &RemoteDocumentBackend::open, Qt::QueuedConnection);
    return;
  }
  if (!reconnectTimer.isActive()) reconnectTimer.start(std::chrono::milliseconds(backoffMs));
  backoffMs = std::clamp(backoffMs * 2, int(firstBackoffMs), int(maxBackoffMs));
}

void RemoteDocumentBackend::send(const kit::Map &message) { socket.sendTextMessage(kit::json::encodeToString(kit::Value(message))); }

void RemoteDocumentBackend::sendListen(int id, Listen &l) {
  kit::Map target;
  if (l.target.isQuery()) {
    l.encodedQuery = kit::Value(wire::encodeQuery(*l.target.query));
    target.insert(QStringLiteral("query"), l.encodedQuery);
  } else
    target.insert(QStringLiteral("path"), l.target.documentPath);
  kit::Map message{{"type", "listen"}, {"id", id}, {"target", target}};
  if (l.seq > 0 || !l.have.empty()) {
    kit::List have;
    for (const auto &[path, t] : l.have) have.push_back(kit::List{path, wire::encodeTimestamp(t)});
    message.insert(QStringLiteral("resume"), kit::Map{{"seq", l.seq}, {"have", have}});
  }
  l.sent = true;
  l.synced = false;
  send(message);
}

kit::Task<void> RemoteDocumentBackend::authenticate(QPointer<RemoteDocumentBackend> self, bool fresh) {
  if (!self) co_return;
  const quint64 round = ++self->authRound;
  std::shared_ptr<RemoteConnection> connection = self->connection;
  auto asking = connection->currentToken();
  const QString token = co_await asking;
  if (!self || round != self->authRound) co_return;
  if (self->state != State::authenticating && self->state != State::open) co_return;
  const QString uid = RemoteConnection::uidOfToken(token);
  if (!fresh && uid != self->socketUid) {
    // One user per socket: someone else signed in, so their listens start on a socket of their own.
    self->backoffMs = 0;
    self->socket.abort();
    co_return;
  }
  self->socketUid = uid;
  self->send(kit::Map{{"type", "auth"}, {"token", token}});
  self->scheduleTokenRefresh(token);
}

void RemoteDocumentBackend::scheduleTokenRefresh(const QString &token) {
  tokenTimer.stop();
  const qint64 exp = RemoteConnection::claimsOfToken(token).value(QStringLiteral("exp")).asInt();
  if (exp <= 0) return;
  // Ahead of expiry by less than the sign-in client's own margin, so the token asked for is a fresh one.
  const qint64 inMs = (exp - kit::Clock::nowUtc().toSecsSinceEpoch() - 240) * 1000;
  tokenTimer.start(std::chrono::milliseconds(std::max<qint64>(inMs, 1000)));
}

void RemoteDocumentBackend::received(const QString &text) {
  heardSincePing = true;
  if (holdingIncoming) {
    heldIncoming << text;
    return;
  }
  kit::Value message;
  try {
    message = kit::json::decode(text);
  } catch (const kit::FormatError &) {
    return;
  }
  const QString type = message["type"].asString();
  if (type == u"authOk") {
    const bool first = state != State::open;
    state = State::open;
    answerTimer.stop();
    connection->answered();
    backoffMs = firstBackoffMs;
    if (first) {
      heardSincePing = true;
      pingTimer.start(std::chrono::milliseconds(pingIntervalMs), true);
      for (auto &[id, l] : listens) sendListen(id, l);
    }
    connection->setReachable(true);
    return;
  }
  if (type == u"authExpired") {
    kit::detach(authenticate(QPointer<RemoteDocumentBackend>(this), false), QStringLiteral("RemoteDocumentBackend.auth"));
    return;
  }
  const int id = int(message["id"].asInt());
  auto it = listens.find(id);
  if (it == listens.end()) return;
  Listen &l = it->second;
  std::function<void()> changed = l.changed;  // it may unwatch
  if (type == u"change") {
    try {
      for (const kit::Value &d : message["docs"].asList()) {
        Document doc = wire::decodeDocument(d);
        l.have[doc.path] = doc.updateTime;
        remember(doc);
        // Only the push of the commit itself or of a later one settles what a commit is owed.
        if (auto o = l.owed.find(doc.path); o != l.owed.end() && o->second.at && doc.updateTime >= *o->second.at)
          l.owed.erase(o);
        const QString path = doc.path;
        l.docs[path] = std::move(doc);
      }
    } catch (const FirestoreError &) {
      l.synced = false;  // what is held is no longer the server's answer
      return;
    }
    for (const kit::Value &p : message["removed"].asList()) {
      const QString path = p.asString();
      l.have.erase(path);
      l.docs.erase(path);
      if (!l.target.isQuery()) cache->putMissing(path);
    }
    l.seq = message["seq"].asInt();
    if (changed) changed();
  } else if (type == u"synced" || type == u"listenError") {
    // A listen the server ends is read again over HTTP, where the client sees its error.
    if (type == u"listenError") l.sent = false;
    l.synced = type == u"synced";
    if (changed) changed();
  }
}

}  // namespace cloud::remote
