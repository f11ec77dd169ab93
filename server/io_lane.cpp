#include "server/io_lane.h"
#include "server/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include "cloud/local/api/router.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/urgent.h"
#include "server/server_log.h"

namespace cloud::server {

namespace {

using namespace Qt::StringLiterals;

// A live connection as the hub on the main thread reaches it, through its lane's outbox.
class LaneWire : public LiveWire {
 public:
  LaneWire(LaneOutbox *outbox, quint64 id) : outbox(outbox), id(id) {}
  ~LaneWire() override {
    if (outbox) outbox->own(id, std::nullopt);
  }
  void send(kit::Map message) override {
    if (outbox) outbox->add({id, std::move(message), false, std::nullopt});
  }
  void sendChange(qint64 listen, qint64 seq, std::vector<Document> docs, kit::List removed) override {
    if (outbox) outbox->add({id, {}, false, IoLane::Outgoing::Change{listen, seq, std::move(docs), std::move(removed)}});
  }
  void close() override {
    if (outbox) outbox->add({id, {}, true, std::nullopt});
  }
  void belongsTo(const QString &uid) override {
    if (outbox) outbox->own(id, uid);
  }

 private:
  QPointer<LaneOutbox> outbox;  // read on the main thread only, and destroyed there
  quint64 id;
};

// Runs on the main thread: the request's answer, handed back to the lane that waits for it.
kit::Task<void> answerAndReturn(local::HttpServer::Handler handler, local::Request request,
                                std::shared_ptr<kit::Completer<local::Response>> done, QPointer<IoLane> back) {
  std::optional<local::Response> response;
  try {
    auto handling = handler(std::move(request));
    response = co_await handling;
  } catch (...) {
    response = local::Response::error(500, u"Internal error"_s);
  }
  // Without its lane (the server is stopping) the waiter is abandoned and ends alone.
  IoLane *lane = back.data();
  if (!lane) co_return;
  kit::postUrgent(lane, [done = std::move(done), response = std::move(*response)]() mutable { done->complete(std::move(response)); });
}

}  // namespace

bool IoLane::event(QEvent *e) { return kit::runUrgent(e) || QObject::event(e); }

IoLane::IoLane(Setup s, LaneOutbox *outbox) : setup(std::move(s)), outbox(outbox) { outbox->attach(this); }

IoLane::~IoLane() = default;

void IoLane::start() {
  // A write to a peer that has gone raises SIGPIPE in the writing thread; the socket's error says the
  // same, and the process may not ignore the signal (a test harness catches it), so this thread blocks it.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
  http = std::make_unique<local::HttpServer>([this](local::Request r) { return answerOnMain(std::move(r)); }, setup.http);
  upgrades = std::make_unique<QWebSocketServer>(u"talvik-cloud"_s, QWebSocketServer::NonSecureMode);
  upgrades->setHandshakeTimeout(setup.handshakeTimeoutMs);
  connect(upgrades.get(), &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket *ws = upgrades->nextPendingConnection()) adoptLive(ws);
  });
}

void IoLane::stop() {
  for (const auto &[id, ws] : std::exchange(wires, {})) {
    ws->disconnect(this);
    delete ws;
  }
  http.reset();
  upgrades.reset();
  qDeleteAll(findChildren<QObject *>(Qt::FindDirectChildrenOnly));  // connections still being sniffed
  moveToThread(setup.main->thread());
}

void IoLane::take(qintptr descriptor) {
  QTcpSocket *s = nullptr;
  if (setup.tls) {
    auto *ssl = new QSslSocket(this);
    if (ssl->setSocketDescriptor(descriptor)) {
      ssl->setSslConfiguration(*setup.tls);
      ssl->startServerEncryption();
    }
    s = ssl;
  } else {
    s = new QTcpSocket(this);
    s->setSocketDescriptor(descriptor);
  }
  if (s->state() != QAbstractSocket::ConnectedState) {
    if (s->socketDescriptor() < 0) ::close(int(descriptor));
    delete s;
    return;
  }
  QPointer<QTcpSocket> socket(s);
  // Until its first bytes say which it is, a connection is neither HTTP nor WebSocket; one that says
  // nothing (or never ends its TLS handshake) goes after the handshake time-out.
  auto *timer = new QTimer(s);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, s, [this, socket] {
    if (!socket) return;
    setup.log->refused(u"silent-connection"_s, socket->peerAddress().toString(), u"-"_s);
    socket->abort();
    socket->deleteLater();
  });
  timer->start(setup.handshakeTimeoutMs);
  connect(s, &QTcpSocket::readyRead, timer, [this, socket] { sniff(socket); });
  connect(s, &QTcpSocket::disconnected, timer, [socket] {
    if (socket) socket->deleteLater();
  });
  if (s->bytesAvailable()) sniff(socket);
}

void IoLane::sniff(QPointer<QTcpSocket> socket) {
  if (!socket) return;
  static const QByteArray upgrade = "GET /v1/listen";
  const QByteArray head = socket->peek(upgrade.size() + 1);
  const bool listenPath = head.size() > upgrade.size() && head.startsWith(upgrade) &&
                          (head.back() == ' ' || head.back() == '?');
  if (head.size() <= upgrade.size() && upgrade.startsWith(head)) return;  // too early to tell
  if (listenPath) {
    // The upgrade goes to the WebSocket server whole: until then the handshake time-out here holds, so
    // one that never ends (or ends a byte at a time) is cut off.
    constexpr qint64 maxUpgradeBytes = 16 * 1024;
    const QByteArray asked = socket->peek(maxUpgradeBytes + 1);
    if (!asked.contains("\r\n\r\n")) {
      if (asked.size() <= maxUpgradeBytes) return;
      setup.log->refused(u"too-large"_s, socket->peerAddress().toString(), u"/v1/listen"_s);
      socket->abort();
      socket->deleteLater();
      return;
    }
  }
  // The sniffing timer and its connections go; the socket's new owner takes over.
  for (QTimer *t : socket->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) delete t;
  if (listenPath) {
    upgrades->handleConnection(socket);
    if (socket->bytesAvailable()) emit socket->readyRead();
  } else {
    http->adopt(socket);
  }
}

void IoLane::adoptLive(QWebSocket *ws) {
  static std::atomic<quint64> lastId = 0;
  const quint64 id = ++lastId;
  ws->setParent(this);
  ws->setMaxAllowedIncomingMessageSize(quint64(setup.limits.maxMessageBytes));
  ws->setMaxAllowedIncomingFrameSize(quint64(setup.limits.maxMessageBytes));
  wires[id] = ws;
  ListenHub *hub = setup.hub;
  auto tell = [hub, id](kit::Value message, QString fault) {
    QMetaObject::invokeMethod(hub, [hub, id, message = std::move(message), fault = std::move(fault)] {
      hub->received(id, message, fault);
    }, Qt::QueuedConnection);
  };
  connect(ws, &QWebSocket::textMessageReceived, this, [tell](const QString &text) {
    kit::Value message;
    try {
      message = kit::json::decode(text);
    } catch (const kit::FormatError &) {
      tell({}, u"Malformed message"_s);
      return;
    }
    tell(std::move(message), {});
  });
  connect(ws, &QWebSocket::binaryMessageReceived, this, [tell] { tell({}, u"Send text messages"_s); });
  connect(ws, &QWebSocket::disconnected, this, [this, id] { forget(id); });
  std::shared_ptr<LiveWire> wire = std::make_shared<LaneWire>(outbox, id);
  QMetaObject::invokeMethod(hub, [hub, id, wire, peer = ws->peerAddress().toString()] {
    hub->open(id, wire, peer);
  }, Qt::QueuedConnection);
}

void IoLane::forget(quint64 id) {
  auto node = wires.extract(id);
  if (node.empty()) return;
  QWebSocket *ws = node.mapped();
  ws->disconnect(this);
  ws->deleteLater();
  ListenHub *hub = setup.hub;
  QMetaObject::invokeMethod(hub, [hub, id] { hub->closed(id); }, Qt::QueuedConnection);
}

bool IoLane::push(quint64 id, const kit::Map &message) {
  auto it = wires.find(id);
  if (it == wires.end()) return false;
  QWebSocket *ws = it->second;
  if (ws->bytesToWrite() > setup.limits.maxBacklog) {
    // A client that does not read is cut off rather than buffered without end; it resumes later.
    setup.log->refused(u"slow-listener"_s, ws->peerAddress().toString(), u"/v1/listen"_s);
    forget(id);
    ws->abort();
    return false;
  }
  ws->sendTextMessage(kit::json::encodeToString(message));
  return true;
}

void IoLane::deliver(std::vector<Outgoing> batch, quint64 number) {
  std::vector<quint64> sent;
  for (Outgoing &out : batch) {
    if (out.change) {
      Outgoing::Change &c = *out.change;
      out.message = LiveWire::changeMessage(c.listen, c.seq, c.docs, std::move(c.removed));
      out.change.reset();
    }
    if (out.close) {
      if (auto it = wires.find(out.id); it != wires.end()) it->second->close(QWebSocketProtocol::CloseCodePolicyViolated);
    } else if (push(out.id, out.message) && (sent.empty() || sent.back() != out.id)) {
      sent.push_back(out.id);
    }
  }
  // Written now rather than on the socket's next turn: that would take the lane through its poll again.
  std::sort(sent.begin(), sent.end());
  sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
  for (quint64 id : sent)
    if (auto it = wires.find(id); it != wires.end()) it->second->flush();
  LaneOutbox *box = outbox;
  QMetaObject::invokeMethod(box, [box, number] { box->wrote(number); }, Qt::QueuedConnection);
}

kit::Task<local::Response> IoLane::answerOnMain(local::Request request) {
  // The body is parsed here, off the main thread; one that does not parse is left for the router to
  // refuse in its turn.
  local::Router::parseJsonBody(request);
  auto done = std::make_shared<kit::Completer<local::Response>>();
  auto answered = done->future();
  kit::postUrgent(setup.answering, [handler = setup.answer, request = std::move(request), done, back = QPointer<IoLane>(this)]() mutable {
    kit::detach(answerAndReturn(std::move(handler), std::move(request), std::move(done), back), u"CloudServer.answer"_s);
  });
  local::Response response = co_await answered;
  co_return response;
}

void LaneOutbox::add(IoLane::Outgoing outgoing) {
  // Flushed on the loop's next pass, once the answers of this one have all been given.
  if (pending.empty()) QMetaObject::invokeMethod(this, &LaneOutbox::flush, Qt::QueuedConnection);
  // It goes in the next batch handed to the lane.
  lastFor[owners.value(outgoing.id)] = posted + 1;
  pending.push_back(std::move(outgoing));
}

void LaneOutbox::own(quint64 wire, std::optional<QString> uid) {
  if (uid && !uid->isEmpty()) owners.insert(wire, *uid);
  else owners.remove(wire);
}

// A signed-in caller's answer waits for the pushes to that person's connections and to those nobody
// has signed in to (which may be that person's too); anybody else's answer, for everything.
quint64 LaneOutbox::batchFor(const QString &caller) {
  if (caller.isEmpty()) return pending.empty() ? posted : posted + 1;
  quint64 last = 0;
  for (const QString &key : {caller, QString()}) {
    const auto it = lastFor.find(key);
    if (it == lastFor.end()) continue;
    if (*it <= done) lastFor.erase(it);
    else last = std::max(last, *it);
  }
  return last;
}

void LaneOutbox::flush() {
  IoLane *l = lane;
  if (!l || pending.empty()) {
    pending.clear();
    return;
  }
  const quint64 number = ++posted;
  QMetaObject::invokeMethod(l, [l, batch = std::exchange(pending, {}), number]() mutable { l->deliver(std::move(batch), number); },
                            Qt::QueuedConnection);
}

kit::Task<void> LaneOutbox::written(QString caller) {
  quint64 batch = batchFor(caller);
  if (done >= batch) co_return;
  flush();
  batch = std::min(batch, posted);  // none past what the lane was given: without a lane it gets nothing
  if (done >= batch) co_return;
  auto settled = std::make_shared<kit::Completer<void>>(kit::ResumeFrom::eventLoop);
  waiting.emplace(batch, settled);
  auto wait = settled->future();
  co_await wait;
}

void LaneOutbox::wrote(quint64 batch) {
  done = std::max(done, batch);
  // Kept for the people whose pushes are still on their way, and pruned now and then.
  constexpr qsizetype keptAtMost = 4096;
  if (lastFor.size() > keptAtMost) lastFor.removeIf([this](const auto &entry) { return entry.value() <= done; });
  while (!waiting.empty() && waiting.begin()->first <= done) {
    auto node = waiting.extract(waiting.begin());
    node.mapped()->complete();
  }
}

// A client holds its own writes shown until their pushes come: a push given out to the caller's
// connections before a commit's answer must reach its socket before that answer reaches its own, though
// the two go through different lanes. Other people's pushes do not hold it up (see batchFor()).
// The answer then also waits a turn of the main loop through its sockets (a timer's, not a posted
// event's), as a single-threaded server's would: a client in this process reads the push first.
kit::Task<local::Response> IoLanes::answerInOrder(std::vector<QPointer<LaneOutbox>> outboxes, local::HttpServer::Handler answer,
                                                  local::Request request) {
  auto answering = answer(std::move(request));
  local::Response response = co_await answering;
  QPointer<LaneOutbox> waited;
  for (const QPointer<LaneOutbox> &box : outboxes) {
    if (!box || !box->unwrittenFor(response.caller)) continue;  // gone: the server is going
    waited = box;
    auto pushed = box->written(response.caller);
    co_await pushed;
  }
  if (waited) {
    auto turned = std::make_shared<kit::Completer<void>>();
    QTimer::singleShot(0, waited.data(), [turned] { turned->complete(); });
    auto turn = turned->future();
    co_await turn;
  }
  co_return response;
}

IoLanes::IoLanes(int count, const IoLane::Setup &given) {
  const int n = std::max(1, count);
  std::vector<QPointer<LaneOutbox>> boxes;
  for (int i = 0; i < n; ++i) {
    outboxes.push_back(std::make_unique<LaneOutbox>());
    boxes.emplace_back(outboxes.back().get());
  }
  answering = std::make_unique<kit::UrgentRunner>();
  IoLane::Setup setup = given;
  setup.answering = answering.get();
  setup.answer = [boxes, answer = given.answer](local::Request r) { return answerInOrder(boxes, answer, std::move(r)); };
  for (int i = 0; i < n; ++i) {
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(u"talvik-io-%1"_s.arg(i));
    thread->setEventDispatcher(new EpollDispatcher);
    auto lane = std::make_unique<IoLane>(setup, outboxes[size_t(i)].get());
    lane->moveToThread(thread.get());
    thread->start();
    QMetaObject::invokeMethod(lane.get(), &IoLane::start, Qt::BlockingQueuedConnection);
    threads.push_back(std::move(thread));
    lanes.push_back(std::move(lane));
  }
}

IoLanes::~IoLanes() { stop(); }

void IoLanes::take(qintptr descriptor) {
  IoLane *lane = lanes[next++ % lanes.size()].get();
  QMetaObject::invokeMethod(lane, [lane, descriptor] { lane->take(descriptor); }, Qt::QueuedConnection);
}

void IoLanes::stop() {
  for (size_t i = 0; i < threads.size(); ++i) {
    if (!threads[i]->isRunning()) continue;
    QMetaObject::invokeMethod(lanes[i].get(), &IoLane::stop, Qt::BlockingQueuedConnection);
    threads[i]->quit();
    threads[i]->wait();
  }
}

}  // namespace cloud::server
