/*
 * Carries JSON messages between the room and the Janus server over a WebSocket. open() connects,
 * creates the session and then marks the link open; attach() yields the handle id that later
 * requests name. Awaited calls go through send(), which parks a waiter in `pending` until
 * received() completes it, its time runs out or failPending() fails it. detach(), notify() and
 * trickle() write to the socket directly and do nothing while the link is not open. After a drop,
 * reclaim() uses the address, token and session id kept from open().
 */
#include "host/plugins/media_room/janus_link.h"

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <chrono>

#include "kit/media_room.h"

using namespace std::chrono_literals;

namespace host::media {

namespace {

// 64 random bits in base 36, at most 13 characters; 35 gives "z" and 36 gives "10".
QString newTransaction() { return QString::number(QRandomGenerator::global()->generate64(), 36); }

QString reasonOf(const QJsonObject &answer) {
  const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
  const QString reason = error.value(QStringLiteral("reason")).toString();
  return reason.isEmpty() ? QStringLiteral("the media server refused the request") : reason;
}

}  // namespace

JanusLink::JanusLink(QObject *parent) : QObject(parent) {
  connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { received(text); });
  connect(&socket, &QWebSocket::disconnected, this, [this] { dropped(); });
  connect(&keepAlive, &kit::Timer::timeout, this, [this] {
    if (!isOpen()) return;
    // Ids travel as JSON doubles, which are exact for integers up to 2^53 (9007199254740992).
    QJsonObject ping{{QStringLiteral("janus"), QStringLiteral("keepalive")}, {QStringLiteral("session_id"), double(session)},
                     {QStringLiteral("transaction"), newTransaction()}, {QStringLiteral("token"), token}};
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(ping).toJson(QJsonDocument::Compact)));
  });
}

// The handlers go first, so nothing below can call back into the owner. The socket's signals are
// cut before abort(), which would otherwise run dropped() on a half-destroyed link. Requests still
// waiting end with an error instead of hanging.
JanusLink::~JanusLink() {
  onEvent = nullptr;
  onLost = nullptr;
  closing = true;
  socket.disconnect(this);
  socket.abort();
  failPending(QStringLiteral("the room was closed"));
}

kit::Task<void> JanusLink::openSocket() {
  connecting = std::make_shared<kit::Completer<void>>();
  // The coroutine and both lambdas share this copy, so the gate outlives the link if that is
  // destroyed during the wait. dropped() reaches the same gate through `connecting`.
  auto gate = connecting;
  QMetaObject::Connection up = connect(&socket, &QWebSocket::connected, this, [gate] { gate->complete(); });
  QMetaObject::Connection down = connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [gate, this](QAbstractSocket::SocketError) {
    gate->completeError(kit::MediaRoomError(("unreachable: " + socket.errorString()).toStdString()));
  });
  QNetworkRequest request(address);
  request.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
  socket.open(request);
  auto waiting = gate->future();
  auto limited = kit::withTimeout(std::move(waiting), 8s);
  kit::Alive alive(this);
  // The failure is kept rather than thrown at once, so that both connections are removed on either
  // outcome; otherwise each reclaim() would leave another pair tied to an old gate.
  std::exception_ptr failure;
  try {
    co_await limited;
  } catch (const kit::TimeoutError &) {
    failure = std::make_exception_ptr(kit::MediaRoomError("unreachable: the media server did not answer"));
  } catch (...) {
    failure = std::current_exception();
  }
  // The link was destroyed during the wait, so no member may be touched. This ends without an
  // error, which is why reclaim() tests its own guard afterwards.
  if (!alive) co_return;
  disconnect(up);
  disconnect(down);
  if (failure) std::rethrow_exception(failure);
}

kit::Task<void> JanusLink::open(QUrl url, QString serverToken) {
  address = url;
  token = serverToken;
  auto opening = openSocket();
  co_await opening;
  // send() tests the socket's state, not isOpen(), so it works here while `opened` is still false.
  // A drop during this step reaches the caller as an exception and does not call onLost.
  auto creating = send(QJsonObject{{QStringLiteral("janus"), QStringLiteral("create")}});
  const QJsonObject created = co_await creating;
  session = qint64(created.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
  opened = true;
  keepAlive.start(25s, true);
}

// Needs a session from an earlier open() and a link that was not closed. Failures while connecting
// or claiming become false; the session id is left as it was, so another attempt can use it.
kit::Task<bool> JanusLink::reclaim() {
  if (closing || session == 0) co_return false;
  kit::Alive alive(this);
  try {
    auto opening = openSocket();
    co_await opening;
    if (!alive) co_return false;
    auto claiming = send(QJsonObject{{QStringLiteral("janus"), QStringLiteral("claim")}, {QStringLiteral("session_id"), double(session)}});
    co_await claiming;
  } catch (const std::exception &) {
    co_return false;
  }
  if (!alive) co_return false;
  opened = true;
  keepAlive.start(25s, true);
  co_return true;
}

kit::Task<qint64> JanusLink::attach() {
  auto attaching = send(QJsonObject{{QStringLiteral("janus"), QStringLiteral("attach")},
                                    {QStringLiteral("session_id"), double(session)},
                                    {QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom")}});
  const QJsonObject attached = co_await attaching;
  co_return qint64(attached.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
}

// Handle 0 stands for none attached. No waiter is registered, so a reply goes to onEvent.
void JanusLink::detach(qint64 handle) {
  if (!isOpen() || handle == 0) return;
  QJsonObject m{{QStringLiteral("janus"), QStringLiteral("detach")}, {QStringLiteral("session_id"), double(session)},
                {QStringLiteral("handle_id"), double(handle)}, {QStringLiteral("transaction"), newTransaction()},
                {QStringLiteral("token"), token}};
  socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

kit::Task<QJsonObject> JanusLink::request(qint64 handle, QJsonObject body, QJsonObject jsep) {
  QJsonObject m{{QStringLiteral("janus"), QStringLiteral("message")}, {QStringLiteral("session_id"), double(session)},
                {QStringLiteral("handle_id"), double(handle)}, {QStringLiteral("body"), body}};
  if (!jsep.isEmpty()) m.insert(QStringLiteral("jsep"), jsep);
  auto sending = send(m);
  const QJsonObject answer = co_await sending;
  // Refusals come at two levels: send() throws for an "error" from the server's core, while the
  // plug-in reports its own inside an otherwise normal answer, tested here.
  QJsonObject data = answer.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
  if (data.contains(QStringLiteral("error_code")) || data.contains(QStringLiteral("error")))
    throw kit::MediaRoomError(data.value(QStringLiteral("error")).toString().toStdString());
  // The jsep sits beside "plugindata", not in it, so it is copied in to give the caller one
  // object.
  if (answer.contains(QStringLiteral("jsep"))) data.insert(QStringLiteral("jsep"), answer.value(QStringLiteral("jsep")));
  co_return data;
}

void JanusLink::notify(qint64 handle, QJsonObject body) {
  if (!isOpen()) return;
  QJsonObject m{{QStringLiteral("janus"), QStringLiteral("message")}, {QStringLiteral("session_id"), double(session)},
                {QStringLiteral("handle_id"), double(handle)}, {QStringLiteral("body"), body},
                {QStringLiteral("transaction"), newTransaction()}, {QStringLiteral("token"), token}};
  socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

void JanusLink::trickle(qint64 handle, QJsonObject candidate) {
  if (!isOpen()) return;
  QJsonObject m{{QStringLiteral("janus"), QStringLiteral("trickle")}, {QStringLiteral("session_id"), double(session)},
                {QStringLiteral("handle_id"), double(handle)}, {QStringLiteral("candidate"), candidate},
                {QStringLiteral("transaction"), newTransaction()}, {QStringLiteral("token"), token}};
  socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
}

// `closing` is set first, so the disconnect that follows is not reported as a loss, and a second
// call does nothing. "destroy" must go out before `opened` is cleared, as isOpen() depends on it;
// flush() pushes it towards the network before the socket closes.
void JanusLink::close() {
  if (closing) return;
  closing = true;
  keepAlive.stop();
  if (isOpen()) {
    QJsonObject m{{QStringLiteral("janus"), QStringLiteral("destroy")}, {QStringLiteral("session_id"), double(session)},
                  {QStringLiteral("transaction"), newTransaction()}, {QStringLiteral("token"), token}};
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    socket.flush();
  }
  opened = false;
  socket.close();
  failPending(QStringLiteral("the room was closed"));
}

kit::Task<QJsonObject> JanusLink::send(QJsonObject message) {
  if (socket.state() != QAbstractSocket::ConnectedState) throw kit::MediaRoomError("signalClose: the media server connection is closed");
  const QString transaction = newTransaction();
  message.insert(QStringLiteral("transaction"), transaction);
  message.insert(QStringLiteral("token"), token);
  auto waiter = std::make_shared<kit::Completer<QJsonObject>>(kit::ResumeFrom::eventLoop);
  pending.insert(transaction, waiter);
  socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  auto answering = waiter->future();
  auto limited = kit::withTimeout(std::move(answering), 15s);
  kit::Alive alive(this);
  QJsonObject answer;
  try {
    answer = co_await limited;
  } catch (const kit::TimeoutError &) {
    // Once the entry is gone, a late answer finds no waiter and is passed to onEvent like any
    // event.
    if (alive) pending.remove(transaction);
    throw kit::MediaRoomError("unreachable: the media server did not answer in time");
  }
  if (answer.value(QStringLiteral("janus")).toString() == QLatin1String("error"))
    throw kit::MediaRoomError(reasonOf(answer).toStdString());
  co_return answer;
}

void JanusLink::received(const QString &text) {
  const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
  const QString kind = m.value(QStringLiteral("janus")).toString();
  // An "ack" leaves the waiter in place: a request with transaction "a1" may first get an ack
  // "a1", then the event "a1" that completes it.
  if (kind == QLatin1String("ack")) return;
  const QString transaction = m.value(QStringLiteral("transaction")).toString();
  if (!transaction.isEmpty()) {
    // take() gives null for an unknown transaction, such as one from notify(), and the message
    // carries on below as an event.
    if (const auto waiter = pending.take(transaction)) {
      waiter->complete(m);
      return;
    }
  }
  if (kind == QLatin1String("timeout")) {
    dropped();
    return;
  }
  // A message without a sender gives handle 0.
  const qint64 handle = qint64(m.value(QStringLiteral("sender")).toDouble());
  // A copy: the owner may drop its handler (and leave the room) while the event is handled.
  if (const auto handler = onEvent) handler(handle, m);
}

void JanusLink::dropped() {
  keepAlive.stop();
  // Read before it is cleared, so onLost runs once per open or reclaimed connection: after a
  // "timeout" message, the socket's own disconnect finds false here.
  const bool wasOpen = opened;
  opened = false;
  failPending(QStringLiteral("signalClose: the media server connection dropped"));
  if (connecting) connecting->completeError(kit::MediaRoomError("unreachable: the media server connection dropped"));
  if (!closing && wasOpen && onLost) {
    // Called through a copy, since the handler may replace onLost or destroy the link; nothing of
    // the link is used after it.
    const auto handler = onLost;
    handler();
  }
}

void JanusLink::failPending(const QString &why) {
  // The table is emptied before any waiter is completed, so code that runs in response can change
  // `pending` without disturbing this loop.
  const auto waiting = std::exchange(pending, {});
  for (const auto &w : waiting) w->completeError(kit::MediaRoomError(why.toStdString()));
}

}  // namespace host::media
