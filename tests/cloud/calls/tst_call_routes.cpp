#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/media/media_rooms.h"
#include "cloud/local/triggers/triggers.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;

namespace {

// Records what the backend asked of the media server.
class RecordingRooms : public cloud::local::MediaRooms {
 public:
  QStringList ensured, destroyed;
  QList<QPair<QString, QStringList>> allowed, disallowed;  // in order
  QList<std::tuple<QString, QString, cloud::local::ModerationAction>> moderated;
  // Set by a test to say who is connected. Moderating someone who is not listed here fails.
  QStringList inRoom;  // identities the server reports in every room
  QList<QPair<QString, QStringList>> kept;  // keepMuted, in order

  kit::Task<QString> serverUrl() override { co_return u"ws://127.0.0.1:9"_s; }
  // The co_return makes the body a coroutine, which a function returning kit::Task without
  // building one itself has to be.
  kit::Task<void> ensureRoom(QString room) override {
    ensured.append(room);
    co_return;
  }
  kit::Task<void> allow(QString room, QStringList identities) override {
    allowed.append({room, identities});
    co_return;
  }
  kit::Task<void> disallow(QString room, QStringList identities) override {
    disallowed.append({room, identities});
    co_return;
  }
  kit::Task<void> destroyRoom(QString room) override {
    destroyed.append(room);
    co_return;
  }
  // Returns false and records nothing for someone outside the room, which the endpoint reports as
  // 404. So `moderated` holds only actions that took effect.
  kit::Task<bool> moderate(QString room, QString identity, cloud::local::ModerationAction action) override {
    if (!inRoom.contains(identity)) co_return false;
    moderated.append({room, identity, action});
    co_return true;
  }
  // Receives the full list of people who stay muted, not a change to it; an empty list means that
  // nobody does.
  void keepMuted(QString room, QStringList identities) override { kept.append({room, identities}); }
  // The token is simply the encoded grant, so a test can decode it and read the room and identity
  // it was made for. The last argument is ignored.
  QString joinToken(const QString &room, const QString &identity, const QString &name, qint64) override {
    return cloud::local::MediaJoinGrant::encode({room, identity, name, u"core"_s, u"room"_s, {}, {}, {}});
  }
};

}  // namespace

class CallRoutesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<CloudTestbed> bed;
  // Shared with the backend, so that tests can look at what it recorded and change who is in the
  // room while calls run.
  std::shared_ptr<RecordingRooms> rooms;
  QString ada, bola, cara;

  // Writes a one-to-one call in which Ada is ringing Bola: only Ada has joined, and the ringing
  // ends a minute from now. The room expected in later checks is the channel id, "talvik_" and the
  // call's id. Entries in `fields` replace the defaults of the same name.
  void writeCall(const QString &id, kit::Map fields) {
    kit::Map call{{"callId", id}, {"channelId", "talvik_" + id}, {"callerId", ada}, {"receiverId", bola},
                  {"participants", kit::List{kit::Value(ada), kit::Value(bola)}}, {"joinedParticipants", kit::List{kit::Value(ada)}},
                  {"status", "started"}, {"createdAt", kit::isoLocal(kit::Clock::now())},
                  {"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(60))}};
    for (const auto &e : fields) call.insert(e.key, e.value);
    // Written with admin rights, so a test can set up states that no client could write.
    kit::test::await(bed->admin().doc("calls/" + id).set(call));
  }

  // Signs in as the caller and leaves them signed in, so a later write through bed->firestore() is
  // made as whoever posted last. Tests that write as someone sign in again first.
  cloud::ApiReply post(const QString &who, const QString &path, kit::Map body) {
    bed->signInAs(who);
    return kit::test::await(bed->api().post(path, kit::Value(std::move(body))));
  }

 private slots:
  void init() {
    bed = std::make_unique<CloudTestbed>();
    rooms = std::make_shared<RecordingRooms>();
    // Must come before the first request, or the backend would not be talking to the recorder.
    bed->cloud().setMediaRooms(rooms);
    ada = bed->ensureAccount(u"ada"_s);
    bola = bed->ensureAccount(u"bola"_s);
    cara = bed->ensureAccount(u"cara"_s);
  }
  void cleanup() {
    // The backend goes first, while the recorder it uses is still there.
    bed.reset();
    rooms.reset();
  }

  void tokenGoesOnlyToParticipantsOfActiveCalls() {
    writeCall(u"c1"_s, {});
    const auto granted = post(u"bola"_s, u"/calls/token"_s, {{"callId", "c1"}, {"prefetch", true}});
    QCOMPARE(granted.status, 200);
    QCOMPARE(granted.body["status"].asBool(), true);
    QCOMPARE(granted.body["url"].asString(), u"ws://127.0.0.1:9"_s);
    QCOMPARE(granted.body["room"].asString(), u"talvik_c1"_s);
    // The grant has to name the person signed in and the call's own room; nothing in the request
    // body says who asks.
    const auto grant = cloud::local::MediaJoinGrant::decode(granted.body["token"].asString());
    QCOMPARE(grant.room, u"talvik_c1"_s);
    QCOMPARE(grant.identity, bola);
    QCOMPARE(rooms->ensured, QStringList{u"talvik_c1"_s});

    // The dedicated path answers the same.
    bed->signInAs(u"ada"_s);
    // The last four characters of the usual base address make way for the dedicated path.
    cloud::ApiClient dedicated(bed->cloud().apiBaseUrl().chopped(4) + u"/callsToken"_s);
    // A client built by hand has no sign-in of its own, so it borrows the bed's to act as Ada.
    dedicated.setTokenProvider(bed->auth().idTokenProvider());
    const auto direct = kit::test::await(dedicated.post(u"/calls/token"_s, kit::Map{{"callId", "c1"}}));
    QCOMPARE(direct.status, 200);
    QCOMPARE(cloud::local::MediaJoinGrant::decode(direct.body["token"].asString()).identity, ada);

    const auto stranger = post(u"cara"_s, u"/calls/token"_s, {{"callId", "c1"}});
    QCOMPARE(stranger.status, 403);
    QCOMPARE(stranger.body["message"].asString(), u"You are not a participant in this call."_s);
    // An unknown call gets the same status as someone else's call, while an id that is really a
    // path is refused as malformed with 400.
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "nope"}}).status, 403);
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "../c1"}}).status, 400);

    // Bola does belong to this call, so it is the ended status that refuses him.
    writeCall(u"c2"_s, {{"status", "ended"}, {"endedAt", "2026-01-01T10:00:00.000"}});
    const auto ended = post(u"bola"_s, u"/calls/token"_s, {{"callId", "c2"}});
    QCOMPARE(ended.status, 409);
    QCOMPARE(ended.body["message"].asString(), u"This call is no longer active."_s);
    // One for Bola and one for Ada. The four refusals above must be decided before a room is
    // prepared.
    QCOMPARE(rooms->ensured.size(), 2);  // no room for the refused ones

    bed->signOut();
    cloud::ApiCallOptions noToken;
    // Sends the request with no identity at all, which is answered 401 and never reaches the
    // question of who takes part.
    noToken.withToken = false;
    QCOMPARE(kit::test::await(bed->api().post(u"/calls/token"_s, kit::Map{{"callId", "c1"}}, noToken)).status, 401);
  }

  void joiningRefusesSomeoneBusyInAnotherCall() {
    writeCall(u"ring"_s, {});
    // Bola is in an answered call with live heartbeats.
    writeCall(u"live"_s, {{"callerId", cara}, {"receiverId", bola}, {"status", "answered"},
                          {"participants", kit::List{kit::Value(cara), kit::Value(bola)}},
                          {"heartbeat", kit::Map{{cara, kit::Clock::nowTimestamp()}}}});
    // With prefetch false this is a real join, so the answered call stands in the way.
    const auto busy = post(u"bola"_s, u"/calls/token"_s, {{"callId", "ring"}, {"prefetch", false}});
    QCOMPARE(busy.status, 409);
    QCOMPARE(busy.body["message"].asString(), u"End your current call before answering another call."_s);
    // A prefetch while ringing is not a join.
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "ring"}, {"prefetch", true}}).status, 200);

    // Ada and Bola are in it by default. The request below leaves prefetch out and is treated as a
    // join, and the wording differs for a group.
    writeCall(u"group"_s, {{"isGroup", true}, {"receiverId", ""}});
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "group"}}).body["message"].asString(),
             u"End your current call before joining this group call."_s);

    // A call whose heartbeats stopped three minutes ago keeps nobody busy; nor does a group call not joined.
    kit::test::await(bed->admin().doc(u"calls/live"_s).update(
        kit::Map{{"heartbeat", kit::Map{{cara, kit::Timestamp{kit::Clock::nowTimestamp().seconds - 181, 0}}}}}));
    // Bola is among the participants but has not joined, so this running group call does not hold
    // him.
    writeCall(u"other-group"_s, {{"isGroup", true}, {"callerId", cara}, {"joinedParticipants", kit::List{kit::Value(cara)}},
                                 {"participants", kit::List{kit::Value(cara), kit::Value(bola)}}});
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "ring"}}).status, 200);
  }

  // Being rung is not being on a call, on the server as in the apps: someone whose phone rings answers
  // another call and gets into its room; the one placing the ringing call is on it.
  void beingRungKeepsNobodyBusy() {
    writeCall(u"ringing"_s, {});  // Ada rings Bola
    // Cara calls Bola while Ada's call is still ringing him; both calls list him as a participant
    // and neither as joined.
    writeCall(u"second"_s, {{"callerId", cara}, {"participants", kit::List{kit::Value(cara), kit::Value(bola)}},
                            {"joinedParticipants", kit::List{kit::Value(cara)}}});
    const auto answered = post(u"bola"_s, u"/calls/token"_s, {{"callId", "second"}, {"prefetch", false}});
    QCOMPARE(answered.status, 200);
    QCOMPARE(cloud::local::MediaJoinGrant::decode(answered.body["token"].asString()).identity, bola);

    // Ada has placed the first call and is on it while it rings, so the same request that worked
    // for Bola is refused for her.
    writeCall(u"third"_s, {{"callerId", cara}, {"receiverId", ada}, {"participants", kit::List{kit::Value(cara), kit::Value(ada)}},
                           {"joinedParticipants", kit::List{kit::Value(cara)}}});
    const auto caller = post(u"ada"_s, u"/calls/token"_s, {{"callId", "third"}, {"prefetch", false}});
    QCOMPARE(caller.status, 409);
    QCOMPARE(caller.body["message"].asString(), u"End your current call before answering another call."_s);
  }

  // Someone an admin removes from a call, or who leaves its group, gets no token for it again, and the
  // room stops taking the token they hold; people invited from outside the group stay in.
  void removedPeopleGetNoToken() {
    // Dayo is put in the call but not in the group's chat: the guest from outside.
    const QString dayo = bed->ensureAccount(u"dayo"_s);
    kit::test::await(bed->admin().doc(u"chats/g3"_s).set(kit::Map{
        {"isGroup", true}, {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}},
        {"admins", kit::List{kit::Value(ada)}}}));
    writeCall(u"gr"_s, {{"isGroup", true}, {"chatId", "g3"}, {"receiverId", ""},
                        {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara), kit::Value(dayo)}}});
    const auto token = [&](const QString &who) { return post(who, u"/calls/token"_s, {{"callId", "gr"}, {"prefetch", true}}); };
    rooms->inRoom = {bola, cara, dayo};

    QCOMPARE(post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gr"}, {"targetUid", bola}, {"action", "remove"}}).status, 200);
    // Sending someone out is not enough, as their token would let them back in, so the room is
    // also told to stop accepting them.
    QCOMPARE(rooms->disallowed, (QList<QPair<QString, QStringList>>{{u"talvik_gr"_s, {bola}}}));
    QVERIFY(rooms->moderated.last() == std::make_tuple(u"talvik_gr"_s, bola, cloud::local::ModerationAction::remove));
    const auto refused = token(u"bola"_s);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.body["message"].asString(), u"You were removed from this call."_s);
    // Nobody written into the call's record by its people themselves.
    bed->signInAs(u"bola"_s);
    // If Bola could empty this list himself, the next token request would let him in again.
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(bed->firestore().doc(u"calls/gr"_s).update(
                                                        kit::Map{{"removedParticipants", kit::List{}}})));

    // A removal that finds nobody in the room leaves the person free to join.
    rooms->inRoom = {dayo};
    QCOMPARE(post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gr"}, {"targetUid", cara}, {"action", "remove"}}).status, 404);
    // Nothing was removed, so the room is told to accept Cara again; otherwise a failed removal
    // would shut her out.
    QCOMPARE(rooms->allowed.last(), (QPair<QString, QStringList>{u"talvik_gr"_s, {cara}}));
    QCOMPARE(token(u"cara"_s).status, 200);

    // Cara leaves the group: she is out of its running call too.
    rooms->inRoom = {cara, dayo};
    bed->signInAs(u"cara"_s);
    // Cara changes only the chat, with her own rights. What happens to the call must follow from
    // that write, so the checks below wait for it.
    kit::test::await(bed->firestore().doc(u"chats/g3"_s).update(
        kit::Map{{"participants", cloud::FieldValue::arrayRemove({kit::Value(cara)})}}));
    TRY_COMPARE(token(u"cara"_s).status, 403);
    TRY_VERIFY(rooms->disallowed.contains(QPair<QString, QStringList>{u"talvik_gr"_s, {cara}}));
    // Her failed removal earlier left no entry here, so this one can only come from her leaving
    // the group.
    TRY_VERIFY(rooms->moderated.contains(std::make_tuple(u"talvik_gr"_s, cara, cloud::local::ModerationAction::remove)));
    // Dayo was never in the group, so a check of the call's people against the group must not
    // throw him out.
    QCOMPARE(token(u"dayo"_s).status, 200);
    QCOMPARE(token(u"ada"_s).status, 200);
  }

  void onlyGroupAdminsModerate() {
    kit::test::await(bed->admin().doc(u"chats/g1"_s).set(kit::Map{
        {"isGroup", true}, {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}}, {"admins", kit::List{kit::Value(ada)}}}));
    // Ada is the caller by default and also the chat's admin; the refusals below differ from her
    // request in one thing at a time.
    writeCall(u"gc"_s, {{"isGroup", true}, {"chatId", "g1"}, {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}}});
    rooms->inRoom = {bola, cara};

    const auto muted = post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gc"}, {"targetUid", bola}, {"action", "mute"}});
    QCOMPARE(muted.status, 200);
    QCOMPARE(muted.body["status"].asBool(), true);
    QCOMPARE(rooms->moderated.size(), 1);
    QCOMPARE(std::get<0>(rooms->moderated.at(0)), u"talvik_gc"_s);
    QCOMPARE(std::get<1>(rooms->moderated.at(0)), bola);
    QVERIFY(std::get<2>(rooms->moderated.at(0)) == cloud::local::ModerationAction::mute);

    // Bola is in the room and the action is valid, so Cara's lack of admin rights is the only
    // ground for refusal.
    const auto member = post(u"cara"_s, u"/calls/moderate"_s, {{"callId", "gc"}, {"targetUid", bola}, {"action", "remove"}});
    QCOMPARE(member.status, 403);
    QCOMPARE(member.body["status"].asBool(), false);
    // An unknown action is refused even from an admin whose target is present.
    QCOMPARE(post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gc"}, {"targetUid", bola}, {"action", "ban"}}).body["message"].asString(),
             u"Could not update that participant."_s);
    rooms->inRoom.clear();
    QCOMPARE(post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gc"}, {"targetUid", cara}, {"action", "remove"}}).status, 404);
    // Still only the first mute: the refused and the failed requests reached nobody in the room.
    QCOMPARE(rooms->moderated.size(), 1);

    // A one-to-one call has no admin.
    writeCall(u"dc"_s, {{"chatId", "g1"}});
    rooms->inRoom = {bola};
    QCOMPARE(post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "dc"}, {"targetUid", bola}, {"action", "mute"}}).status, 403);
  }

  void aMuteOutlivesTheMediaServersMemory() {
    kit::test::await(bed->admin().doc(u"chats/g2"_s).set(kit::Map{
        {"isGroup", true}, {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}}, {"admins", kit::List{kit::Value(ada)}}}));
    writeCall(u"gm"_s, {{"isGroup", true}, {"chatId", "g2"}, {"status", "answered"},
                        {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}}});
    rooms->inRoom = {bola, cara};
    // Reads the list from the stored call each time, since the point is that it survives outside
    // the media server.
    const auto mutedByAdmin = [&] {
      return kit::test::await(bed->admin().doc(u"calls/gm"_s).get()).get(u"mutedByAdmin"_s).asStringList();
    };
    const auto moderate = [&](const QString &target, const char *action) {
      return post(u"ada"_s, u"/calls/moderate"_s, {{"callId", "gm"}, {"targetUid", target}, {"action", action}}).status;
    };

    QCOMPARE(moderate(bola, "mute"), 200);
    QCOMPARE(moderate(cara, "mute"), 200);
    QCOMPARE(mutedByAdmin(), (QStringList{bola, cara}));
    // Each mute sends the whole list so far, in the order people were muted, and not just the
    // newest name.
    QCOMPARE(rooms->kept.last(), (QPair<QString, QStringList>{u"talvik_gm"_s, {bola, cara}}));
    // Nobody mutes themselves free, by the document or otherwise.
    bed->signInAs(u"bola"_s);
    QVERIFY_THROWS_EXCEPTION(cloud::FirestoreError, kit::test::await(bed->firestore().doc(u"calls/gm"_s).update(
                                                        kit::Map{{"mutedByAdmin", kit::List{kit::Value(cara)}}})));
    QCOMPARE(mutedByAdmin(), (QStringList{bola, cara}));

    // Whoever joins (again) has the room told who stays muted, also by a backend that never saw the mute.
    rooms->kept.clear();
    QCOMPARE(post(u"bola"_s, u"/calls/token"_s, {{"callId", "gm"}}).status, 200);
    QCOMPARE(rooms->kept, (QList<QPair<QString, QStringList>>{{u"talvik_gm"_s, {bola, cara}}}));

    QCOMPARE(moderate(bola, "unmute"), 200);
    QCOMPARE(mutedByAdmin(), QStringList{cara});
    QCOMPARE(rooms->kept.last(), (QPair<QString, QStringList>{u"talvik_gm"_s, {cara}}));
    // A failed mute leaves the call's record alone.
    rooms->inRoom = {cara};
    // Bola is no longer in the room. Recording a mute that did not happen would silence him on his
    // next join.
    QCOMPARE(moderate(bola, "mute"), 404);
    QCOMPARE(mutedByAdmin(), QStringList{cara});
    QCOMPARE(moderate(cara, "unmute"), 200);
    // Freeing the last person still sends a list, now an empty one; without it the room would go
    // on holding Cara to the old one.
    QCOMPARE(rooms->kept.last(), (QPair<QString, QStringList>{u"talvik_gm"_s, {}}));
  }

  void finalStatusDestroysTheRoomOnce() {
    // Opens call documents to every client on this bed, so that Bola's write below is not stopped
    // by the rules and the test is about the room alone.
    bed->cloud().store().rules().allow(u"calls/{id}"_s, [](const auto &) { return true; });
    writeCall(u"c3"_s, {});
    // Being answered is not an end, so this step must not destroy the room.
    kit::test::await(bed->admin().doc(u"calls/c3"_s).update(kit::Map{{"status", "answered"}}));
    // The people's own write goes through the clients' store on its worker thread.
    bed->signInAs(u"bola"_s);
    kit::test::await(bed->firestore().doc(u"calls/c3"_s).update(kit::Map{{"status", "ended"}}));
    TRY_COMPARE(rooms->destroyed, QStringList{u"talvik_c3"_s});
    // A later write to a call that has already ended. Only the step into a final status counts,
    // not every write made while it is final.
    kit::test::await(bed->admin().doc(u"calls/c3"_s).update(kit::Map{{"endReason", "hangup"}}));
    // Lets the queued work finish first; without it the count could be read before a second
    // destroy had a chance to happen.
    talvik::test::runQueuedWork();
    QCOMPARE(rooms->destroyed.size(), 1);
  }

  // Who is busy on a call is the server's word, kept on their user documents from the call's own: it
  // starts when they are on the call, lasts a few minutes past the last heartbeat, and ends with the call
  // or their leaving it; nobody writes it for themselves.
  void busyOnACallIsKeptByTheServer() {
    for (const QString &uid : {ada, bola, cara})
      kit::test::await(bed->admin().doc(u"users/"_s + uid).set(kit::Map{{"displayName", uid}}));
    // Gives the call someone is busy with, or an empty string when the expiry is absent,
    // unreadable or past. An id left on the document means nothing once its time is over.
    const auto busyWith = [this](const QString &uid) {
      const auto user = kit::test::await(bed->admin().doc(u"users/"_s + uid).get());
      const auto expires = kit::parseIso(user.get(u"activeCallExpiresAt"_s).asString());
      if (!expires || *expires <= kit::Clock::nowUtc()) return QString();
      return user.get(u"activeCallId"_s).asString();
    };
    writeCall(u"c5"_s, {});
    // Ada counts as busy from the moment she rings.
    TRY_COMPARE(busyWith(ada), u"c5"_s);
    QCOMPARE(busyWith(bola), QString());  // being rung
    // Only the status changes; joinedParticipants still lists Ada alone, so it is the answer that
    // puts Bola on the call.
    kit::test::await(bed->admin().doc(u"calls/c5"_s).update(kit::Map{{"status", "answered"}}));
    TRY_COMPARE(busyWith(bola), u"c5"_s);
    const auto user = kit::test::await(bed->admin().doc(u"users/"_s + bola).get());
    const auto expires = kit::parseIso(user.get(u"activeCallExpiresAt"_s).asString());
    // The mark may not reach further ahead than callPresenceMs, so it runs out by itself if
    // nothing renews it.
    QVERIFY(expires && kit::Clock::nowUtc().msecsTo(*expires) <= cloud::local::triggers::callPresenceMs);

    // Nobody writes it for themselves, to be busy or to be free.
    bed->signInAs(u"bola"_s);
    // The first write would make Bola look free during a call, the second busy for a whole day.
    for (const kit::Map &fields : {kit::Map{{"activeCallId", cloud::FieldValue::deleteField()}},
                                   kit::Map{{"activeCallExpiresAt", kit::isoUtc(kit::Clock::nowUtc().addDays(1))}}}) {
      bool refused = false;
      try {
        kit::test::await(bed->firestore().doc(u"users/"_s + bola).update(fields));
      } catch (const cloud::FirestoreError &e) {
        // Only this code counts as a refusal; a write that failed for another reason would fail
        // the test.
        refused = e.code() == u"permission-denied"_s;
      }
      QVERIFY(refused);
    }

    // Bola hangs up: both are free, whatever their apps do next.
    kit::test::await(bed->admin().doc(u"calls/c5"_s).update(kit::Map{{"status", "ended"}, {"endedAt", kit::isoUtc(kit::Clock::nowUtc())}}));
    TRY_COMPARE(busyWith(bola), QString());
    QCOMPARE(busyWith(ada), QString());

    // In a group call, the one who leaves is free and the others stay on it.
    writeCall(u"g5"_s, {{"isGroup", true}, {"receiverId", ""}, {"participants", kit::List{kit::Value(ada), kit::Value(bola), kit::Value(cara)}},
                        {"joinedParticipants", kit::List{kit::Value(ada), kit::Value(cara)}}});
    TRY_COMPARE(busyWith(cara), u"g5"_s);
    QCOMPARE(busyWith(bola), QString());
    // Cara is taken off the joined list but stays a participant, so being free follows from having
    // left and not from losing her place in the call.
    kit::test::await(bed->admin().doc(u"calls/g5"_s).update(kit::Map{{"joinedParticipants", cloud::FieldValue::arrayRemove({kit::Value(cara)})}}));
    TRY_COMPARE(busyWith(cara), QString());
    QCOMPARE(busyWith(ada), u"g5"_s);
  }

  void ringingPastItsEndIsMissed() {
    // One second past its end is enough. The other three calls each have one reason to be left
    // alone: time remaining, an answer, or people already talking in a group.
    writeCall(u"old"_s, {{"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(-1))}});
    writeCall(u"fresh"_s, {});
    writeCall(u"taken"_s, {{"status", "answered"}, {"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(-30))}});
    // A group call stays "started" while its people talk: its ringing ending is no miss.
    writeCall(u"talking"_s, {{"isGroup", true}, {"receiverId", ""}, {"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(-30))},
                             {"joinedParticipants", kit::List{kit::Value(ada), kit::Value(bola)}}});
    // Called directly on the store, so the test need not wait for a timer. The result is the
    // number of calls changed, here just the first.
    QCOMPARE(cloud::local::triggers::markExpiredCallsMissed(bed->cloud().store()), 1);
    const auto old = kit::test::await(bed->admin().doc(u"calls/old"_s).get());
    QCOMPARE(old.get(u"status"_s).asString(), u"missed"_s);
    QVERIFY(!old.get(u"missedAt"_s).asString().isEmpty());
    // Both fields carry the same moment, so the call ends when it is marked missed and not when
    // its ringing ran out.
    QCOMPARE(old.get(u"endedAt"_s).asString(), old.get(u"missedAt"_s).asString());
    QCOMPARE(kit::test::await(bed->admin().doc(u"calls/fresh"_s).get()).get(u"status"_s).asString(), u"started"_s);
    QCOMPARE(kit::test::await(bed->admin().doc(u"calls/taken"_s).get()).get(u"status"_s).asString(), u"answered"_s);
    QCOMPARE(kit::test::await(bed->admin().doc(u"calls/talking"_s).get()).get(u"status"_s).asString(), u"started"_s);
    // The room of the missed call goes too.
    TRY_VERIFY(rooms->destroyed.contains(u"talvik_old"_s));
  }
};

TALVIK_TEST(CallRoutesTest)
#include "tst_call_routes.moc"
