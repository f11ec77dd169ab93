/*
 * Serves two signed-in calls: issueToken hands a participant what they need to enter a call's
 * media room, and moderate lets a group admin mute, unmute or remove someone. Both start from the
 * calls/{id} document, which holds the lasting state (who takes part, who was removed, who is
 * muted), and derive the same room name from it through roomOf. The media server is told of that
 * state again as tokens are issued, so the document and the room have to change together. Failures
 * become JSON refusals with a matching HTTP status.
 */
#include <QDateTime>
#include <QPointer>

#include "cloud/local/api/common/account_status.h"
#include "cloud/firestore/field_value.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/media/media_rooms.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

namespace cloud::local {

namespace call_routes {

const QString cannotConnect = QStringLiteral("Talvik could not connect this call. Please try again.");
const QString cannotModerate = QStringLiteral("Could not update that participant.");
const QString removedText = QStringLiteral("You were removed from this call.");
constexpr qint64 tokenSeconds = 2 * 60 * 60;  // a reconnect may reuse a token for 40 minutes
// In microseconds because goneSilent subtracts toMicros values; 180 seconds exactly is not yet
// silent.
constexpr qint64 silentAfterMicros = 180'000'000;

Response refused(int status, const QString &message) {
  return Response::ofJson(kit::Map{{"status", false}, {"message", message}}, status);
}

// Both a ringing call ("started") and an answered one are active; a missing or other status is
// not.
bool isActive(const kit::Map &call) {
  const QString status = call.value(QStringLiteral("status")).asString();
  return status == QLatin1String("started") || status == QLatin1String("answered");
}

// An empty optional compares unequal to true, so a call without a readable isGroup is treated as
// one-to-one.
bool isGroup(const kit::Map &call) { return call.value(QStringLiteral("isGroup")).optBool() == std::optional<bool>(true); }

bool lists(const kit::Map &m, const char *field, const QString &uid) {
  return m.value(QString::fromLatin1(field)).asStringList().contains(uid);
}

// Token issuing and moderation must both name the room through this, or a moderator would act on a
// room nobody is in. A call "c7" with no channelId gets "talvik_c7".
QString roomOf(const QString &callId, const kit::Map &call) {
  const QString channel = call.value(QStringLiteral("channelId")).asString();
  return channel.isEmpty() ? QStringLiteral("talvik_") + callId : channel;
}

// An answered call whose people stopped beating three minutes ago keeps nobody busy.
bool goneSilent(const kit::Map &call) {
  // A call still ringing is never judged silent, whatever its heartbeat holds.
  if (call.value(QStringLiteral("status")).asString() != QLatin1String("answered")) return false;
  // The newest beat over all people decides, so one person still beating keeps the call alive.
  std::optional<qint64> newest;
  for (const auto &beat : call.value(QStringLiteral("heartbeat")).asMap()) {
    if (const auto t = beat.value.asTimestamp()) {
      const qint64 micros = t->toMicros();
      if (!newest || micros > *newest) newest = micros;
    }
  }
  // With no readable beat there is nothing to measure from, and the call goes on counting as busy.
  if (!newest) return false;
  const kit::Timestamp now = kit::Clock::nowTimestamp();
  return now.toMicros() - *newest > silentAfterMicros;
}

// The busy rule as the apps apply it: another live call this person is on. Being rung is not being
// on a call: a call counts once one joined it (its caller from the start), and a one-to-one call
// once it is answered.
std::optional<QString> otherActiveCall(Store &store, const QString &uid, const QString &callId) {
  QuerySpec spec;
  spec.collectionPath = QStringLiteral("calls");
  spec.filters.push_back(Filter::where(QStringLiteral("participants"), FilterOp::ArrayContains, uid));
  spec.filters.push_back(Filter::where(QStringLiteral("status"), FilterOp::In, kit::List{kit::Value("started"), kit::Value("answered")}));
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    // The call being joined must not count against itself, or a reconnect would be refused.
    if (d.id() == callId) continue;
    if (!d.data.value(QStringLiteral("endedAt")).isNull()) continue;
    if (goneSilent(d.data)) continue;
    const bool answered = d.data.value(QStringLiteral("status")).asString() == QLatin1String("answered");
    // Someone listed in joinedParticipants is busy in any call that got this far. Someone not
    // listed is busy only in an answered one-to-one call: a one-to-one call still "started" is
    // skipped for the person being rung, and a group call is skipped whatever its status.
    if (!lists(d.data, "joinedParticipants", uid) && (isGroup(d.data) || !answered)) continue;
    return d.id();
  }
  return std::nullopt;
}

// Who a group admin muted in this call: the media server forgets it when it restarts or its member
// rejoins, so the call keeps it.
QStringList mutedIn(const kit::Map &call) { return call.value(QStringLiteral("mutedByAdmin")).asStringList(); }

// Gives an empty name when the users document is missing; the token is issued all the same.
QString nameOf(Store &store, const QString &uid) {
  const auto user = readDocument(store, QStringLiteral("users/") + uid);
  return user ? user->value(QStringLiteral("displayName")).asString().trimmed() : QString();
}

// Checks run from the request to the call, then to the caller's other calls, and the media server
// is reached only when all have passed. The request is taken by value so that it lives in the
// coroutine's frame across each co_await.
kit::Task<Response> issueToken(Store *store, MediaRooms *rooms, Request r) {
  const QString callId = r.json[QStringLiteral("callId")].asString().trimmed();
  const bool prefetch = r.json[QStringLiteral("prefetch")].asBool();
  // A slash would turn "calls/" + callId into the path of some deeper document, so such an id is
  // refused before it is read.
  if (callId.isEmpty() || callId.contains(u'/')) co_return refused(400, cannotConnect);
  const auto call = readDocument(*store, QStringLiteral("calls/") + callId);
  if (!call || !lists(*call, "participants", r.uid))
    co_return refused(403, QStringLiteral("You are not a participant in this call."));
  // Removing someone adds them to removedParticipants and leaves them in participants, so the
  // check above still lets them through and this one has to stop them.
  if (lists(*call, "removedParticipants", r.uid)) co_return refused(403, removedText);
  if (!isActive(*call) || !call->value(QStringLiteral("endedAt")).isNull())
    co_return refused(409, QStringLiteral("This call is no longer active."));
  // A prefetch only readies the room while the phone rings; the busy rule applies to joining.
  if (!prefetch && otherActiveCall(*store, r.uid, callId)) {
    co_return refused(409, isGroup(*call) ? QStringLiteral("End your current call before joining this group call.")
                                          : QStringLiteral("End your current call before answering another call."));
  }
  // mediaRooms may be null; the caller then gets a 503 before any room work begins.
  if (!rooms) co_return refused(503, cannotConnect);
  const QString room = roomOf(callId, *call);
  QString url;
  try {
    auto reaching = rooms->serverUrl();
    url = co_await reaching;
    auto readying = rooms->ensureRoom(room);
    co_await readying;
    auto allowing = rooms->allow(room, QStringList{r.uid});
    co_await allowing;
    // Sent again with each token, prefetches included, so that a member who rejoins stays muted.
    if (const QStringList muted = mutedIn(*call); !muted.isEmpty()) rooms->keepMuted(room, muted);
  } catch (const std::exception &) {
    co_return refused(503, cannotConnect);
  }
  // Signed last, so a token goes out only for a room that is ready and already admits this person.
  const QString token = rooms->joinToken(room, r.uid, nameOf(*store, r.uid), tokenSeconds);
  co_return Response::ofJson(kit::Map{{"status", true}, {"url", url}, {"token", token}, {"room", room}});
}

// The caller's right comes from the group chat behind the call, not from the call itself. A
// removal is written down before the media server acts; a mute or unmute is written down after it
// succeeded.
kit::Task<Response> moderate(Store *store, MediaRooms *rooms, Request r) {
  const QString callId = r.json[QStringLiteral("callId")].asString().trimmed();
  const QString target = r.json[QStringLiteral("targetUid")].asString().trimmed();
  const QString actionName = r.json[QStringLiteral("action")].asString();
  // Left unset here: each branch below either sets it or returns.
  ModerationAction action;
  if (actionName == QLatin1String("mute")) action = ModerationAction::mute;
  else if (actionName == QLatin1String("unmute")) action = ModerationAction::unmute;
  else if (actionName == QLatin1String("remove")) action = ModerationAction::remove;
  else co_return refused(400, cannotModerate);
  if (callId.isEmpty() || callId.contains(u'/') || target.isEmpty()) co_return refused(400, cannotModerate);
  const auto call = readDocument(*store, QStringLiteral("calls/") + callId);
  if (!call || !isActive(*call)) co_return refused(409, QStringLiteral("This call is no longer active."));
  if (!isGroup(*call)) co_return refused(403, QStringLiteral("Only group calls can be moderated."));
  const QString chatId = call->value(QStringLiteral("chatId")).asString();
  // An empty chatId, or one with a slash, is treated as no chat at all, which ends in the same 403
  // as not being an admin.
  const auto chat = chatId.isEmpty() || chatId.contains(u'/') ? std::nullopt : readDocument(*store, QStringLiteral("chats/") + chatId);
  // Being in admins is not enough: an admin who is no longer among the chat's participants is
  // refused too.
  if (!chat || !lists(*chat, "admins", r.uid) || !lists(*chat, "participants", r.uid))
    co_return refused(403, QStringLiteral("Only group admins can do that."));
  if (target == r.uid || !lists(*call, "participants", target)) co_return refused(400, cannotModerate);
  if (!rooms) co_return refused(503, cannotModerate);
  const QString room = roomOf(callId, *call);
  const QString path = QStringLiteral("calls/") + callId;
  const kit::List who{kit::Value(target)};
  const bool removing = action == ModerationAction::remove;
  // Someone removed is out for good: no new token for this call, and the room stops taking the one they
  // hold. Both come before the kick, so that nothing lets them back in after it.
  const bool removedBefore = lists(*call, "removedParticipants", target);
  // Skipped when an earlier removal already barred the target, so a repeated request goes straight
  // to the kick.
  if (removing && !removedBefore) {
    try {
      store->commit({Write::update(path, kit::Map{{"removedParticipants", FieldValue::arrayUnion(who)}})},
                    Caller::serverRights());
      auto barring = rooms->disallow(room, QStringList{target});
      co_await barring;
    } catch (const std::exception &) {
      co_return refused(502, cannotModerate);
    }
  }
  // Two flags keep two outcomes apart: the media server answered that the person is not there
  // (404), or the request to it threw (502).
  bool found = false;
  bool failed = false;
  try {
    auto acting = rooms->moderate(room, target, action);
    found = co_await acting;
  } catch (const std::exception &) {
    failed = true;
  }
  if (!found) {
    // Undoes only the bar this request set. For someone barred before, a second removal that finds
    // nobody must leave the first one standing.
    if (removing && !removedBefore) {
      // Nobody was removed, so nobody stays barred.
      try {
        store->commit({Write::update(path, kit::Map{{"removedParticipants", FieldValue::arrayRemove(who)}})},
                      Caller::serverRights());
        auto allowing = rooms->allow(room, QStringList{target});
        co_await allowing;
      } catch (const std::exception &) {
      }
    }
    co_return failed ? refused(502, cannotModerate) : refused(404, QStringLiteral("That person is not in this call."));
  }
  // Reached only when the person was found, so muting someone who is not in the room records
  // nothing.
  if (!removing) {
    const kit::Value change = action == ModerationAction::mute ? FieldValue::arrayUnion(who) : FieldValue::arrayRemove(who);
    try {
      store->commit({Write::update(path, kit::Map{{"mutedByAdmin", change}})}, Caller::serverRights());
    } catch (const std::exception &) {
      co_return refused(502, cannotModerate);
    }
    // The copy read at the start predates this change and any made during the awaits, so the list
    // is read afresh before it goes to the media server.
    const auto now = readDocument(*store, path);
    rooms->keepMuted(room, now ? mutedIn(*now) : QStringList());
  }
  co_return Response::ofJson(kit::Map{{"status", true}});
}

}  // namespace call_routes

void registerCallRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  // The handlers read mediaRooms from the context at each request rather than once here, so the
  // context has to outlive the router.
  ApiContext *ctx = &context;
  // The dedicated path first, the general one as the apps' fallback: one handler behind both.
  for (const QString &path : {QStringLiteral("/callsToken/calls/token"), QStringLiteral("/api/calls/token")}) {
    // A restricted caller is answered by the wrapper, and issueToken never starts for them.
    router.add("POST", path, Access::SignedIn,
               admin::unlessRestricted(store, [store, ctx](Request r) { return call_routes::issueToken(store, ctx->mediaRooms, std::move(r)); }));
  }
  router.add("POST", QStringLiteral("/api/calls/moderate"), Access::SignedIn,
             [store, ctx](Request r) { return call_routes::moderate(store, ctx->mediaRooms, std::move(r)); });
}

}  // namespace cloud::local
