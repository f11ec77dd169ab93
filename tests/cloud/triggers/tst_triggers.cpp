/*
 * Runs the cloud's reactions to document writes and checks what they leave in the store: unread
 * counts, search cards, sent marks on notifications and the removal of expired messages. Tests
 * write either through a signed-in client, where access rules can refuse, or straight into the
 * store with server rights. Unread counts are expected inside the message's own commit, while
 * other reactions wait in a queue, so a test calls runQueuedWork() between a write and the check
 * of its effect. Most tests share the accounts and helpers of TriggerBed; the backfill test opens
 * a cloud on a folder instead, because it has to close and reopen it.
 */
#include <QTemporaryDir>
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/local/triggers/triggers.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::runQueuedWork;

namespace trigger_tests {

using cloud::local::Caller;
using cloud::local::Write;

// A cloud with Ada signed in, Bola reachable through a client of her own, and Carl as an account
// whose uid the tests only name.
struct TriggerBed {
  explicit TriggerBed(bool fakeClock = false) : bed(fakeClock) {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    carl = bed.ensureAccount("carl");
    // Signing people in may queue reactions too; they are run here so that they do not mix with
    // those a test is about.
    runQueuedWork();
  }
  cloud::local::Store &store() { return bed.cloud().store(); }
  // Replaces the whole document with server rights. Tests that must keep the other fields commit a
  // Write::update instead.
  void put(const QString &path, const kit::Map &data) { store().commit({Write::set(path, data)}, Caller::serverRights()); }
  // A missing document reads as an empty map, the same as one without fields; exists() tells the
  // two apart.
  kit::Map stored(const QString &path) {
    const auto d = store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  bool exists(const QString &path) { return store().get(path, Caller::serverRights()).has_value(); }
  // Ada's message as the app sends it.
  QString send(const QString &chatId, const QString &text, std::optional<kit::Timestamp> expiresAt = std::nullopt) {
    kit::Map m{{"senderId", ada}, {"senderIdentityType", "user"}, {"senderDisplayName", "Ada"},
               {"senderBusinessId", ""}, {"senderBusinessVerified", false}, {"text", text},
               {"timestamp", "2026-01-15T10:00:00.000"}, {"serverTime", cloud::FieldValue::serverTimestamp()},
               {"type", "text"}, {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
    // The field is left out altogether for a lasting message, not written as null.
    if (expiresAt) m.insert("expiresAt", *expiresAt);
    auto ref = bed.firestore().collection("chats/" + chatId + "/messages").doc();
    // Waits for the write to finish, so the returned id names a stored message. Reactions it
    // queued may still be pending.
    await(ref.set(m));
    return ref.id();
  }
  kit::Map unread(const QString &chatId) { return stored("chats/" + chatId)["unreadCounts"].asMap(); }

  CloudTestbed bed;
  QString ada, bola, carl;
};

}  // namespace trigger_tests

using trigger_tests::TriggerBed;
using cloud::local::Caller;
using cloud::local::Write;

class TriggersTest : public QObject {
  Q_OBJECT
 private slots:
  void unreadCountersRiseOncePerMessageForTheOthers() {
    TriggerBed f;
    // Bola is listed twice on purpose: two messages must give him 2, not 4. Ada is a participant
    // as well, but as the sender she gets no entry.
    f.put("chats/g1", {{"participants", kit::List{f.ada, f.bola, f.carl, f.bola}}, {"isGroup", true}, {"admins", kit::List{f.ada}}});
    const QString first = f.send("g1", "hello");
    f.send("g1", "are you there");
    runQueuedWork();
    QCOMPARE(f.unread("g1"), (kit::Map{{f.bola, 2}, {f.carl, 2}}));

    // Later changes of a message count nothing.
    await(f.bed.firestore().doc("chats/g1/messages/" + first).update({{"text", "hello!"}, {"editedAt", "2026-01-15T10:01:00.000"}}));
    // The dotted path reaches into the map and sets Bola's entry alone, which is why Carl's 2 is
    // still there below.
    await(f.bed.client("bola").firestore().doc("chats/g1").update({{"unreadCounts." + f.bola, 0}}));
    runQueuedWork();
    QCOMPARE(f.unread("g1"), (kit::Map{{f.bola, 0}, {f.carl, 2}}));
  }

  // The counts come in the message's own commit, in the one change of the chat that also takes the
  // summary the sender writes beside it: nobody sees the message without its count.
  void unreadCountsComeWithTheMessage() {
    TriggerBed f;
    f.put("chats/p1", {{"participants", kit::List{f.ada, f.bola}}, {"isGroup", false}});
    // Taken before the message, so the check below can count how many times the chat was changed.
    const qint64 version = f.store().get("chats/p1", Caller::serverRights())->version;
    // Message and summary go in one commit, and no queued work is run before the checks. A count
    // added by a later reaction would still be missing at that point.
    f.store().commit({Write::set("chats/p1/messages/m1", {{"senderId", f.ada}, {"text", "hi"}}),
                      Write::update("chats/p1", {{"lastMessage", "hi"}})},
                     Caller::serverRights());
    const auto chat = f.store().get("chats/p1", Caller::serverRights());
    QCOMPARE(chat->data["unreadCounts"].asMap(), (kit::Map{{f.bola, 1}}));
    QCOMPARE(chat->data["lastMessage"].asString(), QString("hi"));
    // One step, not two: the count is folded into the summary's change of the chat, so a listener
    // never gets a state with only one of them.
    QCOMPARE(chat->version, version + 1);
    // A message whose commit leaves the chat alone still counts; one to a chat that is not there makes none.
    f.put("chats/p1/messages/m2", {{"senderId", f.bola}, {"text", "hey"}});
    // Bola is the sender this time, so Ada's entry appears and his own stays at 1.
    QCOMPARE(f.unread("p1"), (kit::Map{{f.bola, 1}, {f.ada, 1}}));
    f.put("chats/none/messages/m1", {{"senderId", f.ada}, {"text", "hi"}});
    QVERIFY(!f.exists("chats/none"));
  }

  // The commit returns first; a reaction runs from the event loop afterwards.
  void reactionsRunAfterTheCommitReturns() {
    TriggerBed f;
    QStringList ran;
    // Registers a reaction for documents created directly under scratch. It holds ran by
    // reference, so the queue has to be run while that list is alive.
    cloud::local::triggers::react(f.store(), cloud::local::triggers::On::Create, "scratch/{id}", "later",
                                  [&](const cloud::local::TriggerEvent &e) { ran << e.path; });
    f.put("scratch/a", {{"v", 1}});
    QVERIFY(ran.isEmpty());
    runQueuedWork();
    QCOMPARE(ran, QStringList{"scratch/a"});
  }

  void failingReactionDoesNotFailTheWrite() {
    TriggerBed f;
    QStringList recorded;
    // The hook is the only place the failure can be seen, since put() returns before the reaction
    // runs. It stands for the whole process, not for this bed.
    kit::setDetachErrorHook([&](std::exception_ptr, const QString &context) { recorded << context; });
    int ran = 0;
    cloud::local::triggers::react(f.store(), cloud::local::triggers::On::Create, "scratch/{id}", "boom",
                                  [&](const cloud::local::TriggerEvent &) {
                                    ++ran;
                                    throw 42;  // not even an exception class
                                  });
    f.put("scratch/a", {{"v", 1}});
    f.put("scratch/b", {{"v", 2}});
    runQueuedWork();
    // Taken off before the checks, because a failed QCOMPARE leaves the function at once and would
    // leave behind a hook that refers to a list already gone.
    kit::setDetachErrorHook({});
    // Both writes reached the reaction, so the first throw did not stop the queue or drop the
    // registration.
    QCOMPARE(ran, 2);
    // The context is a fixed prefix followed by the name given to react(), once for each failure.
    QCOMPARE(recorded, (QStringList{"LocalCloud.trigger boom", "LocalCloud.trigger boom"}));
    QCOMPARE(f.stored("scratch/b")["v"].asInt(), 2);
  }

  void searchCardsFollowTheProfileAndItsPrivacy() {
    TriggerBed f;
    const QString user = "users/" + f.bola;
    const QString card = "userSearch/" + f.bola;
    // The profile mixes what a card may show with what it must keep back. The phone number belongs
    // to the first kind only because privacyShowPhone is true.
    f.put(user, {{"uid", f.bola}, {"displayName", QString::fromUtf8("Bọ́lá Adébáyọ̀")}, {"username", "bola_a"},
                 {"email", "bola@test.talvik"}, {"phoneNumber", "+2348012345678"}, {"privacyShowPhone", true},
                 {"blockedUserIds", kit::List{f.carl}}, {"lastSeen", "2026-01-14T23:30:00.000Z"}, {"isAdmin", false}});
    runQueuedWork();
    kit::Map c = f.stored(card);
    QCOMPARE(c["displayName"].asString(), QString::fromUtf8("Bọ́lá Adébáyọ̀"));
    QCOMPARE(c["phoneNumber"].asString(), QString("+2348012345678"));
    // Only the day of lastSeen goes on the card; the exact time is among the hidden fields checked
    // below.
    QCOMPARE(c["lastActiveDay"].asString(), QString("2026-01-14"));
    QCOMPARE(c["redacted"].optBool(), std::optional<bool>(false));
    for (const char *hidden : {"email", "blockedUserIds", "isAdmin", "lastSeen"}) QVERIFY2(!c.contains(hidden), hidden);
    // Prefixes are lower case and without tone marks or underdots, and start from each part of the
    // name: "Adébáyọ̀" is found by "ade" as well as "adebayo".
    const QStringList prefixes = c["nameSearchPrefixes"].asStringList();
    for (const char *p : {"b", "bo", "bola", "adebayo", "ade"}) QVERIFY2(prefixes.contains(p), p);
    // The same list is written back to the profile, so the two must be kept alike.
    QCOMPARE(f.stored(user)["nameSearchPrefixes"].asStringList(), prefixes);

    // Others find the card by a query prefix; nobody but the backend writes cards.
    auto &ada = f.bed.firestore();
    const auto found = await(ada.collection("userSearch").whereArrayContains("nameSearchPrefixes", "adebay").get(cloud::Source::server));
    QCOMPARE(found.size(), 1);
    QVERIFY(!found.docs().front().data().contains("email"));
    bool refused = false;
    try {
      await(ada.doc("userSearch/" + f.ada).set({{"displayName", "Ada"}, {"nameSearchPrefixes", kit::List{"queen"}}}));
    } catch (const cloud::FirestoreError &e) {
      // Only a refusal by the access rules counts. A FirestoreError with another code leaves
      // refused false and the test fails.
      refused = e.code() == "permission-denied";
    }
    QVERIFY(refused);

    // Nobody finds a person who turned discovery off, was banned or is gone: no card, not even one that
    // names them only to say so.
    const auto findable = [&] {
      bool listed = false;
      for (const auto &doc : await(ada.collection("userSearch").get(cloud::Source::server)).docs()) listed = listed || doc.id() == f.bola;
      return listed || f.exists(card);
    };
    f.store().commit({Write::update(user, {{"privacyDiscoverable", false}})}, Caller::serverRights());
    runQueuedWork();
    QVERIFY(!findable());
    QCOMPARE(f.stored(user)["nameSearchPrefixes"].asList(), kit::List{});
    // Discovery is turned on again in the same write as the ban, so the ban alone has to keep the
    // card away.
    f.store().commit({Write::update(user, {{"privacyDiscoverable", true}, {"accountStatus", "banned"}})}, Caller::serverRights());
    runQueuedWork();
    QVERIFY(!findable());
    f.store().commit({Write::update(user, {{"accountStatus", "active"}})}, Caller::serverRights());
    runQueuedWork();
    QVERIFY(findable() && f.exists(card));
    // The card exists again at this point, so its absence afterwards is the work of the profile's
    // removal.
    f.store().commit({Write::remove(user)}, Caller::serverRights());
    runQueuedWork();
    QVERIFY(!findable());
  }

  void searchCardsAreBackfilledAtStart() {
    // Declared outside the block because both clouds use the folder. The first is closed at the
    // end of the block, before the second opens the same files.
    QTemporaryDir dir;
    {
      auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), {{}, false});
      cloud->store().commit({Write::set("users/u1", {{"displayName", "Chiamaka Obi"}})}, Caller::serverRights());
      runQueuedWork();
      QVERIFY(cloud->store().get("userSearch/u1", Caller::serverRights()));
      // Cards lost (or written before the cards existed) are made again on the next start; cards that
      // only said a person was not to be found go.
      cloud->store().commit({Write::remove("userSearch/u1"), Write::set("users/u2", {{"displayName", "Hidden"}, {"privacyDiscoverable", false}}),
                             Write::set("userSearch/u2", {{"uid", "u2"}, {"redacted", true}}),
                             Write::set("userSearch/gone", {{"uid", "gone"}, {"redacted", true}})},
                            Caller::serverRights());
    }
    auto cloud = cloud::local::LocalCloud::openFolder(dir.path(), {{}, false});
    runQueuedWork();
    const auto card = cloud->store().get("userSearch/u1", Caller::serverRights());
    QVERIFY(card);
    QVERIFY(card->data["nameSearchPrefixes"].asStringList().contains("chiamaka"));
    // u2 has a profile that turned discovery off, gone has no profile at all; neither may keep a
    // card.
    QVERIFY(!cloud->store().get("userSearch/u2", Caller::serverRights()));
    QVERIFY(!cloud->store().get("userSearch/gone", Caller::serverRights()));
  }

  void deliveredNotificationsAreMarkedSent() {
    TriggerBed f;
    f.put("chats/p1", {{"participants", kit::List{f.ada, f.bola}}, {"isGroup", false}});
    const QString message = f.send("p1", "hello");
    // Written by Ada's client with sent false, as a request to deliver; the change to true has to
    // come from the reaction.
    auto ref = f.bed.firestore().collection("notifications").doc();
    await(ref.set({{"to", f.bola}, {"from", f.ada}, {"chatId", "p1"}, {"messageId", message}, {"title", "Ada"},
                   {"body", "hello"}, {"type", "chat_message"}, {"createdAt", "2026-01-15T10:00:00.000"}, {"sent", false}}));
    runQueuedWork();
    QCOMPARE(f.stored("notifications/" + ref.id())["sent"].optBool(), std::optional<bool>(true));
  }

  void expiredMessagesAreDeletedAndUncounted() {
    TriggerBed f;
    f.put("chats/p1", {{"participants", kit::List{f.ada, f.bola}}, {"isGroup", false}});
    // Read once before the sends, so the expiry times share one starting point: 1 ms in the past
    // for one message, 1.5 seconds ahead for another. The bed runs on the real clock, and the
    // checks up to the one that still finds the brief message have to be done within that time.
    const qint64 now = kit::Clock::nowMs();
    const QString lasting = f.send("p1", "stays");
    const QString brief = f.send("p1", "vanishes", kit::Timestamp::fromMillis(now + 1500));
    const QString gone = f.send("p1", "already gone", kit::Timestamp::fromMillis(now - 1));
    runQueuedWork();
    // Three messages were sent; the lasting and the brief one make 2.
    QCOMPARE(f.unread("p1"), (kit::Map{{f.bola, 2}}));  // the one that had ended is never counted
    QVERIFY(!f.exists("chats/p1/messages/" + gone));
    QVERIFY(f.exists("chats/p1/messages/" + brief));
    // Has to wait for real time to pass the expiry, as the same message was still there one check
    // earlier.
    TRY_VERIFY(!f.exists("chats/p1/messages/" + brief));
    QVERIFY(f.exists("chats/p1/messages/" + lasting));
    // The deleted message was unread, so its share is taken back: 2 - 1 = 1.
    TRY_COMPARE(f.unread("p1"), (kit::Map{{f.bola, 1}}));
  }
};

TALVIK_TEST(TriggersTest)
#include "tst_triggers.moc"
