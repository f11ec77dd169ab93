/*
 * Manages the VideoRoom rooms of calls through the HTTP API of JanusServer. The room operations go
 * through roomRequest(), which opens a session for one message and closes it again; a refusal by
 * the plug-in comes back as an `error_code` in the returned data, and each caller decides which
 * codes it accepts. Mutes are kept up by one holdMutes() loop per room, which shares `muteWatches`
 * with keepMuted(): that method changes the wanted list and the loop picks it up in its next
 * round. joinToken() needs no request, since everything in it is derived or signed locally.
 */
#include "cloud/local/media/media_rooms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <stdexcept>

#include "cloud/local/media/janus_server.h"

namespace cloud::local {

namespace janus_rooms {

// The server's error codes that mean the wanted state holds already.
constexpr int noSuchRoom = 426;
constexpr int roomExists = 427;

// How often a room with muted members is looked at, and for how long a room that is gone (or a server
// that does not answer) is waited for before the watch ends.
constexpr auto muteRound = std::chrono::milliseconds(1000);
constexpr int roundsWithoutRoom = 120;

// Mutes or allows a publisher's microphone track (the apps publish it as "audio0").
QJsonObject microphoneRequest(const QString &room, const QString &secret, const QString &publisherId, bool mute) {
  return QJsonObject{{QStringLiteral("request"), QStringLiteral("moderate")},
                     {QStringLiteral("room"), room},
                     {QStringLiteral("secret"), secret},
                     {QStringLiteral("id"), publisherId},
                     {QStringLiteral("mid"), QStringLiteral("audio0")},
                     {QStringLiteral("mute"), mute}};
}

// Never returns. It is for refusals by the server's core, which come as an `error` object; the
// plug-in's own refusals arrive inside a successful answer and do not pass here.
[[noreturn]] void refused(const QJsonObject &answer) {
  const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
  QString reason = error.value(QStringLiteral("reason")).toString();
  if (reason.isEmpty()) reason = QStringLiteral("the media server refused the request");
  throw std::runtime_error(reason.toStdString());
}

qint64 idOf(const QJsonObject &answer) {
  // Both creating a session and attaching to a plug-in answer in this form, so one reader serves
  // the two.
  if (answer.value(QStringLiteral("janus")).toString() != QLatin1String("success")) refused(answer);
  return qint64(answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toDouble());
}

}  // namespace janus_rooms

JanusMediaRooms::JanusMediaRooms(std::shared_ptr<JanusServer> server, QObject *parent) : QObject(parent), janus(std::move(server)) {}
JanusMediaRooms::~JanusMediaRooms() = default;

kit::Task<QString> JanusMediaRooms::serverUrl() {
  // May start the server, so the first call can take seconds and can throw.
  auto finding = janus->endpoint();
  const MediaServerEndpoint e = co_await finding;
  co_return e.clientUrl();
}

// Sends one message to the plug-in in four requests: create a session, attach, send the message,
// destroy the session. Throws when the server is silent or its core refuses. An `error_code` from
// the plug-in is not an exception but part of the returned data.
kit::Task<QJsonObject> JanusMediaRooms::roomRequest(QJsonObject body) {
  auto creating = janus->post(QString(), QJsonObject{{QStringLiteral("janus"), QStringLiteral("create")}});
  const QJsonObject created = co_await creating;
  const QString session = QLatin1Char('/') + QString::number(janus_rooms::idOf(created));
  // The failure is stored and thrown again at the end, because C++ allows no co_await inside a
  // catch block and the session still has to be closed.
  std::exception_ptr failure;
  QJsonObject data;
  try {
    auto attaching = janus->post(session, QJsonObject{{QStringLiteral("janus"), QStringLiteral("attach")},
                                                      {QStringLiteral("plugin"), QStringLiteral("janus.plugin.videoroom")}});
    const QJsonObject attached = co_await attaching;
    const QString handle = session + QLatin1Char('/') + QString::number(janus_rooms::idOf(attached));
    auto asking = janus->post(handle, QJsonObject{{QStringLiteral("janus"), QStringLiteral("message")}, {QStringLiteral("body"), body}});
    const QJsonObject answer = co_await asking;
    // Only requests the plug-in answers at once fit here. For one it handles asynchronously Janus
    // replies "ack", which would count as refused.
    if (answer.value(QStringLiteral("janus")).toString() != QLatin1String("success")) janus_rooms::refused(answer);
    data = answer.value(QStringLiteral("plugindata")).toObject().value(QStringLiteral("data")).toObject();
  } catch (...) {
    failure = std::current_exception();
  }
  // Done after a failure as well; otherwise the session would stay until the server's 60-second
  // session timeout. An error while closing is dropped, as it changes nothing about the result.
  auto closing = janus->post(session, QJsonObject{{QStringLiteral("janus"), QStringLiteral("destroy")}});
  try {
    co_await closing;
  } catch (const std::exception &) {
  }
  if (failure) std::rethrow_exception(failure);
  co_return data;
}

kit::Task<void> JanusMediaRooms::ensureRoom(QString room) {
  auto asking = roomRequest(QJsonObject{{QStringLiteral("request"), QStringLiteral("exists")}, {QStringLiteral("room"), room}});
  const QJsonObject exists = co_await asking;
  // A room that exists is left as it is, with its settings and its list of allowed tokens.
  if (exists.value(QStringLiteral("exists")).toBool()) co_return;
  // `admin_key` has to equal the one JanusServer writes into the plug-in's configuration. `secret`
  // is derived from the room's name, so later requests, from this process or another on the same
  // folder, can compute it again without storing it.
  const QJsonObject create{
      {QStringLiteral("request"), QStringLiteral("create")},
      {QStringLiteral("room"), room},
      {QStringLiteral("admin_key"), janus->secrets().roomAdminKey},
      {QStringLiteral("secret"), janus->roomSecret(room)},
      {QStringLiteral("description"), room},
      {QStringLiteral("is_private"), true},
      {QStringLiteral("allowed"), QJsonArray{janus->roomToken(room, QString())}},
      {QStringLiteral("require_pvtid"), true},
      {QStringLiteral("publishers"), 16},
      {QStringLiteral("bitrate"), 512000},
      {QStringLiteral("fir_freq"), 10},
      {QStringLiteral("audiocodec"), QStringLiteral("opus")},
      {QStringLiteral("videocodec"), QStringLiteral("vp8")},
      {QStringLiteral("audiolevel_ext"), true},
      {QStringLiteral("audiolevel_event"), true},
      {QStringLiteral("audio_active_packets"), 25},
      {QStringLiteral("audio_level_average"), 40},
      {QStringLiteral("notify_joining"), true},
  };
  auto creating = roomRequest(create);
  const QJsonObject created = co_await creating;
  const int code = created.value(QStringLiteral("error_code")).toInt();
  // A missing code reads as 0, which is success. Another process may create the room between the
  // question above and this request; that gives roomExists, and the wanted state holds all the
  // same.
  if (code != 0 && code != janus_rooms::roomExists)
    throw std::runtime_error(created.value(QStringLiteral("error")).toString().toStdString());
}

kit::Task<void> JanusMediaRooms::changeAllowed(QString room, QStringList identities, QString action) {
  QJsonArray tokens;
  // Empty names are left out because the token of the empty identity is the one the room was
  // opened with, and it must be neither added nor removed for a person.
  for (const QString &identity : identities)
    if (!identity.isEmpty()) tokens.append(janus->roomToken(room, identity));
  // With nothing to change, the four requests are saved.
  if (tokens.isEmpty()) co_return;
  auto changing = roomRequest(QJsonObject{{QStringLiteral("request"), QStringLiteral("allowed")},
                                          {QStringLiteral("room"), room},
                                          {QStringLiteral("secret"), janus->roomSecret(room)},
                                          {QStringLiteral("action"), action},
                                          {QStringLiteral("allowed"), tokens}});
  const QJsonObject answer = co_await changing;
  const int code = answer.value(QStringLiteral("error_code")).toInt();
  // Nobody to take off a room that is gone.
  if (code != 0 && !(action == QLatin1String("remove") && code == janus_rooms::noSuchRoom))
    throw std::runtime_error(answer.value(QStringLiteral("error")).toString().toStdString());
}

kit::Task<void> JanusMediaRooms::allow(QString room, QStringList identities) {
  auto adding = changeAllowed(room, identities, QStringLiteral("add"));
  co_await adding;
}

kit::Task<void> JanusMediaRooms::disallow(QString room, QStringList identities) {
  auto removing = changeAllowed(room, identities, QStringLiteral("remove"));
  co_await removing;
}

kit::Task<void> JanusMediaRooms::destroyRoom(QString room) {
  // First, so that the mute watch does not go on asking for a room that is about to disappear.
  keepMuted(room, {});
  auto asking = roomRequest(QJsonObject{{QStringLiteral("request"), QStringLiteral("destroy")},
                                        {QStringLiteral("room"), room},
                                        {QStringLiteral("secret"), janus->roomSecret(room)}});
  // A room that is already gone counts as destroyed, so calling this twice does no harm.
  const QJsonObject answer = co_await asking;
  const int code = answer.value(QStringLiteral("error_code")).toInt();
  if (code != 0 && code != janus_rooms::noSuchRoom)
    throw std::runtime_error(answer.value(QStringLiteral("error")).toString().toStdString());
}

void JanusMediaRooms::destroyRoomLater(const QString &room) {
  // Returns at once and gives the caller no result. The request starts from this object's event
  // loop, and not at all if the object has gone by then.
  QMetaObject::invokeMethod(this, [self = QPointer<JanusMediaRooms>(this), room] {
    if (!self) return;
    kit::detach(self->destroyRoom(room), QStringLiteral("JanusMediaRooms.destroyRoom"));
  }, Qt::QueuedConnection);
}

// False means that the list could not be had from the room or that the person is not in it. A
// refusal of the action itself throws, so callers can tell "not there" from "did not work".
kit::Task<bool> JanusMediaRooms::moderate(QString room, QString identity, ModerationAction action) {
  auto listing = roomRequest(QJsonObject{{QStringLiteral("request"), QStringLiteral("listparticipants")}, {QStringLiteral("room"), room}});
  const QJsonObject list = co_await listing;
  if (list.value(QStringLiteral("error_code")).toInt() != 0) co_return false;
  // The room knows each person by the id the backend gave them, whatever name they show.
  const QString wanted = janus->publisherId(room, identity);
  QList<QString> ids;
  for (const auto &p : list.value(QStringLiteral("participants")).toArray())
    if (p.toObject().value(QStringLiteral("id")).toString() == wanted) ids.append(wanted);
  if (ids.isEmpty()) co_return false;
  for (const QString &id : ids) {
    const QJsonObject body = action == ModerationAction::remove
        ? QJsonObject{{QStringLiteral("request"), QStringLiteral("kick")},
                      {QStringLiteral("room"), room},
                      {QStringLiteral("secret"), janus->roomSecret(room)},
                      {QStringLiteral("id"), id}}
        : janus_rooms::microphoneRequest(room, janus->roomSecret(room), id, action == ModerationAction::mute);
    auto acting = roomRequest(body);
    const QJsonObject answer = co_await acting;
    if (const int code = answer.value(QStringLiteral("error_code")).toInt(); code != 0)
      throw std::runtime_error(answer.value(QStringLiteral("error")).toString().toStdString());
  }
  co_return true;
}

// Replaces the room's list and does not add to it: after {a, b}, a call with {b} ends the watch
// over a. That does not open a's microphone, because the watch only ever sends mutes; moderate()
// has to do that.
void JanusMediaRooms::keepMuted(QString room, QStringList identities) {
  identities.removeAll(QString());
  identities.removeDuplicates();
  auto found = muteWatches.find(room);
  if (identities.isEmpty()) {
    // A running watch ends at its next round.
    if (found != muteWatches.end()) {
      if (found->running) found->identities.clear();
      else muteWatches.erase(found);
    }
    return;
  }
  MuteWatch &watch = muteWatches[room];
  watch.identities = identities;
  // A running loop reads the new list in its next round. A second loop for the same room would
  // send the same mutes twice.
  if (watch.running) return;
  // Set before the loop starts, so that another call for this room finds it running.
  watch.running = true;
  kit::detach(holdMutes(room), QStringLiteral("JanusMediaRooms.holdMutes"));
}

// One round lists the room, mutes those wanted who publish and are not in `held` yet, stores the
// new `held` and pauses. Other calls can change `muteWatches` during any wait, so the entry is
// looked up by room each time and no reference to it is kept across a co_await.
kit::Task<void> JanusMediaRooms::holdMutes(QString room) {
  kit::Alive alive(this);
  int withoutRoom = 0;
  for (;;) {
    if (!muteWatches.contains(room)) co_return;
    // The loop removes its own entry, so a later keepMuted() finds none and starts a fresh watch.
    if (muteWatches[room].identities.isEmpty() || withoutRoom > janus_rooms::roundsWithoutRoom) {
      muteWatches.remove(room);
      co_return;
    }
    // The room knows each person by the id the backend gave them.
    QHash<QString, QString> wanted;  // publisher id -> identity
    // Turned round for the lookup below: the room's list gives publisher ids, while `held` and the
    // wanted list use identities.
    for (const QString &identity : muteWatches[room].identities) wanted.insert(janus->publisherId(room, identity), identity);
    QStringList publishing;
    bool listed = false;
    try {
      auto listing = roomRequest(QJsonObject{{QStringLiteral("request"), QStringLiteral("listparticipants")}, {QStringLiteral("room"), room}});
      const QJsonObject list = co_await listing;
      if (list.value(QStringLiteral("error_code")).toInt() == 0) {
        listed = true;
        for (const auto &p : list.value(QStringLiteral("participants")).toArray()) {
          const QJsonObject who = p.toObject();
          const QString identity = wanted.value(who.value(QStringLiteral("id")).toString());
          // An id that is not wanted looks up as an empty string and drops out here. So do people
          // who only listen, as they have no track to mute.
          if (!identity.isEmpty() && who.value(QStringLiteral("publisher")).toBool()) publishing.append(identity);
        }
      }
    } catch (const std::exception &) {
      // The server is restarting: its rooms come back, and so do their members.
    }
    // After a wait this object may be gone; the test has to come before the next use of its
    // members.
    if (!alive) co_return;
    // One good listing sets the count back. Without any, it grows by one per round and the loop
    // ends once it passes 120, after 121 rounds or at least two minutes.
    withoutRoom = listed ? 0 : withoutRoom + 1;
    // Someone who stopped publishing since the last round left or is rejoining: their next
    // publication is a new one, which the server has not muted.
    QStringList held;
    for (const QString &identity : publishing) {
      if (!muteWatches.contains(room)) co_return;
      // Muted in an earlier round and publishing without a break since, so no new request is
      // needed.
      if (muteWatches[room].held.contains(identity)) {
        held.append(identity);
        continue;
      }
      try {
        auto muting = roomRequest(
            janus_rooms::microphoneRequest(room, janus->roomSecret(room), janus->publisherId(room, identity), true));
        const QJsonObject answer = co_await muting;
        // A mute that failed or was refused is not noted, so the next round tries again.
        if (answer.value(QStringLiteral("error_code")).toInt() == 0) held.append(identity);
      } catch (const std::exception &) {
      }
      if (!alive) co_return;
    }
    if (!muteWatches.contains(room)) co_return;
    // Only those seen publishing in this round stay. Say a is muted in round 1 and held; in round
    // 2 a is absent and drops out; in round 3 a publishes again and gets a new mute. A round
    // without a listing empties `held` too, so after a restart of the server everyone is muted
    // afresh.
    muteWatches[room].held = held;
    auto pause = kit::delay(janus_rooms::muteRound);
    co_await pause;
    if (!alive) co_return;
  }
}

// Collects what one person needs to enter one room. `seconds` limits the core's token only; the
// room token and the claim carry no end of their own here.
QString JanusMediaRooms::joinToken(const QString &room, const QString &identity, const QString &name, qint64 seconds) {
  MediaJoinGrant g;
  g.room = room;
  g.identity = identity;
  g.name = name;
  g.serverToken = janus->coreToken(seconds);
  g.roomToken = janus->roomToken(room, identity);
  g.publisherId = janus->publisherId(room, identity);
  // Signed over the publisher id as well, so the id must be set before this line. The claim ties
  // the name and identity to the id the room shows, and verifyKey is the key to check it with.
  g.claim = janus->sign(kit::mediaIdentityClaimText(room, g.publisherId, identity, name));
  g.verifyKey = janus->verifyKey();
  return MediaJoinGrant::encode(g);
}

}  // namespace cloud::local
