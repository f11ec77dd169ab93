/*
 * Checks which documents a signed-in client may read, list and write, by asking as two people at
 * once and comparing the error code that comes back. Each test builds a fresh RulesFixture, seeds
 * documents with server rights through put, and then sends requests through Ada's or Bola's own
 * client. The small helpers turn a request into a code, so a refusal is compared as a plain string
 * instead of escaping as an exception. Where a refused write could have left a trace, some tests
 * also look at the stored document with server rights.
 */
#include <QTest>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::CloudTestbed;
using talvik::test::errorCodeOf;

namespace {

// These are the two codes errorCodeOf is expected to give here: the second stands for a request
// that threw nothing. Comparing with the exact code means that a request failing for another
// reason does not pass as a refusal.
const QString accessDenied = QStringLiteral("permission-denied");
const QString accessFine = QStringLiteral("no error");

// A second person signed in at the same time as the bed's own user, with their own clients.
struct AccessPerson {
  // The account has to exist before the sign-in, which uses the same email and password, and the
  // sign-in has to finish before db is of use, since db takes its user from auth->uidProvider().
  // Each step is awaited, so a constructed AccessPerson is already signed in.
  AccessPerson(CloudTestbed &bed, const QString &name) {
    cloud::local::NewUser u;
    u.email = CloudTestbed::emailOf(name);
    u.password = CloudTestbed::passwordOf(name);
    uid = bed.cloud().accounts().createUser(cloud::local::Accounts::newUid(), u).uid;
    auth = std::make_unique<cloud::Auth>(bed.cloud().accountsBackend(), secrets);
    await(auth->ready());
    await(auth->signInWithEmailAndPassword(u.email, u.password));
    db = std::make_unique<cloud::Firestore>(bed.cloud().documentBackend(), auth->uidProvider());
  }
  // Declared ahead of auth and db because members are destroyed in reverse order: the database
  // client goes first, then auth, and the store handed to auth goes after both.
  kit::MemorySecureStore secrets;
  std::unique_ptr<cloud::Auth> auth;
  std::unique_ptr<cloud::Firestore> db;
  QString uid;
};

// The task is taken by value and moved into await, so one task serves one attempt. A
// FirestoreError is turned into its code; a write that goes through gives "no error".
QString attempt(kit::Task<void> t) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}
// Asks the server instead of a local cache, so the answer reflects the rules as they stand at this
// moment and not something the client saw earlier.
QString reading(const cloud::DocumentReference &ref) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(ref.get(cloud::Source::server)); });
}
QString listing(const cloud::Query &q) {
  return errorCodeOf<cloud::FirestoreError>([&] { await(q.get(cloud::Source::server)); });
}
// Wraps add in a task without a result, so that attempt can take it. Both parameters are passed by
// value because a coroutine keeps its own copies in its frame; references to temporaries from the
// calling line could dangle once it suspends.
kit::Task<void> adding(cloud::CollectionReference c, kit::Map data) {
  auto add = c.add(data);
  co_await add;
}

struct RulesFixture {
  // Members are initialised in declaration order, so bed is ready when bola's constructor uses it;
  // moving bola above bed would break that. Ada signs in last, as the bed's own user, while Bola
  // keeps separate clients.
  RulesFixture() : bola(bed, QStringLiteral("bola")) { ada = bed.signInAs(QStringLiteral("ada")); }
  CloudTestbed bed;
  AccessPerson bola;
  QString ada;
  cloud::Firestore &adaDb() { return bed.firestore(); }
  cloud::Firestore &bolaDb() { return *bola.db; }
  // Writes past the client rules and merges into what is stored. Later steps rely on the merge:
  // after a put of just phoneNumber and about, Ada's email from the first put is still there.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // Gives an empty map when there is no such document, so a comparison with kit::Map{} shows that
  // a refused write created nothing.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
};

}  // namespace

class AccessRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void collectionsWithoutRulesAreClosed() {
    RulesFixture f;
    // Seeded first, so that the refused read below concerns a document that does exist.
    f.put("scratch/x", {{"v", 1}});
    QCOMPARE(attempt(f.adaDb().doc("scratch/y").set({{"v", 1}})), accessDenied);
    QCOMPARE(reading(f.adaDb().doc("scratch/x")), accessDenied);
    QCOMPARE(listing(f.adaDb().collection("nothingHere")), accessDenied);
    QCOMPARE(f.stored("scratch/y"), kit::Map{});
  }

  // Records the backend keeps: the holder reads their own, nobody else reads them, no client writes.
  void moneyRecordsAreTheBackends() {
    RulesFixture f;
    const QString bola = f.bola.uid;
    f.put("wallets/" + f.ada, {{"balanceKobo", 500}, {"heldKobo", 0}});
    f.put("walletTransactions/t1", {{"uid", f.ada}, {"amountKobo", 500}, {"direction", "credit"}});
    f.put("billPayments/b1", {{"uid", f.ada}, {"amountKobo", 100}});

    QCOMPARE(reading(f.adaDb().doc("wallets/" + f.ada)), accessFine);
    QCOMPARE(reading(f.bolaDb().doc("wallets/" + f.ada)), accessDenied);
    // Even the holder may not write the balance. The three refused writes try raising one's own,
    // emptying another's and creating a wallet that is not there yet; the stored 500 afterwards
    // shows that none of them landed on Ada's.
    QCOMPARE(attempt(f.adaDb().doc("wallets/" + f.ada).set({{"balanceKobo", 9'000'000}})), accessDenied);
    QCOMPARE(attempt(f.bolaDb().doc("wallets/" + f.ada).set({{"balanceKobo", 0}})), accessDenied);
    QCOMPARE(attempt(f.bolaDb().doc("wallets/" + bola).set({{"balanceKobo", 9'000'000}})), accessDenied);
    QCOMPARE(f.stored("wallets/" + f.ada)["balanceKobo"].asInt(), 500);

    // A list is judged by what it asks for, not by what it finds: Bola's query for his own uid is
    // accepted with no results, while the same query with Ada's uid is refused.
    QCOMPARE(listing(f.adaDb().collection("walletTransactions").whereEqualTo("uid", f.ada)), accessFine);
    QCOMPARE(listing(f.bolaDb().collection("walletTransactions").whereEqualTo("uid", bola)), accessFine);  // none yet
    QCOMPARE(listing(f.bolaDb().collection("walletTransactions").whereEqualTo("uid", f.ada)), accessDenied);
    QCOMPARE(attempt(adding(f.bolaDb().collection("walletTransactions"), {{"uid", bola}, {"amountKobo", 1}})), accessDenied);
    QCOMPARE(reading(f.adaDb().doc("billPayments/b1")), accessFine);
    QCOMPARE(reading(f.bolaDb().doc("billPayments/b1")), accessDenied);
    QCOMPARE(attempt(f.adaDb().doc("billPayments/b1").update({{"amountKobo", 0}})), accessDenied);
  }

  void partnersAreServerOnly() {
    RulesFixture f;
    // Ada is named as ownerUid, and still her update is refused below: being the owner gives no
    // right to write here.
    f.put("partners/p1", {{"referralCode", "KANO01"}, {"status", "active"}, {"ownerUid", f.ada}});
    QCOMPARE(attempt(f.bolaDb().doc("partners/p2").set({{"referralCode", "FREE01"}, {"status", "active"}})), accessDenied);
    QCOMPARE(attempt(f.adaDb().doc("partners/p1").update({{"status", "paused"}})), accessDenied);
    QCOMPARE(reading(f.bolaDb().doc("partners/p1")), accessDenied);
    QCOMPARE(listing(f.bolaDb().collection("partners").whereEqualTo("referralCode", "KANO01")), accessDenied);
    QCOMPARE(f.stored("partners/p1")["status"].asString(), QString("active"));
  }

  void conversationsAndCallsAreTheirParticipants() {
    RulesFixture f;
    // Carl has no account or client; his id just fills the second place in the chat and the call.
    const QString carl = QStringLiteral("carl-uid");
    f.put("chats/c1", {{"participants", kit::List{f.ada, carl}}, {"isGroup", false}});
    f.put("calls/k1", {{"participants", kit::List{f.ada, carl}}, {"callerId", f.ada}, {"status", "started"}});
    QCOMPARE(reading(f.adaDb().doc("chats/c1")), accessFine);
    QCOMPARE(reading(f.bolaDb().doc("chats/c1")), accessDenied);
    // An outsider cannot let himself in by adding his own uid to the participants, which would
    // otherwise open the chat and its messages to him.
    QCOMPARE(attempt(f.bolaDb().doc("chats/c1").update({{"participants", cloud::FieldValue::arrayUnion({f.bola.uid})}})), accessDenied);
    QCOMPARE(attempt(adding(f.adaDb().collection("chats/c1/messages"), {{"senderId", f.ada}, {"text", "hi"}})), accessFine);
    QCOMPARE(attempt(adding(f.bolaDb().collection("chats/c1/messages"), {{"senderId", f.bola.uid}, {"text", "hi"}})), accessDenied);
    // Being a participant is not enough: Ada may write into this chat, but not with Carl as the
    // sender.
    QCOMPARE(attempt(adding(f.adaDb().collection("chats/c1/messages"), {{"senderId", carl}, {"text", "hi"}})), accessDenied);
    QCOMPARE(listing(f.bolaDb().collection("chats/c1/messages")), accessDenied);

    QCOMPARE(reading(f.bolaDb().doc("calls/k1")), accessDenied);
    QCOMPARE(attempt(f.bolaDb().doc("calls/k1").set({{"status", "ended"}}, cloud::SetOptions::mergeAll())), accessDenied);
    QCOMPARE(attempt(f.adaDb().doc("calls/k1").set({{"status", "ended"}, {"endedBy", f.ada}}, cloud::SetOptions::mergeAll())),
             accessFine);
    // Bola is a participant of this new call, so what is refused is naming Carl as the caller.
    QCOMPARE(attempt(f.bolaDb().doc("calls/k2").set({{"participants", kit::List{f.bola.uid, carl}}, {"callerId", carl}})),
             accessDenied);
    // Accepted although no stored call includes Bola: k1 holds Ada and Carl, and k2 was refused.
    // The filter on his own uid is what makes the list allowed.
    QCOMPARE(listing(f.bolaDb().collection("calls").whereArrayContains("participants", f.bola.uid)), accessFine);
  }

  void contactDetailsFollowThePrivacySwitches() {
    RulesFixture f;
    f.put("users/" + f.ada, {{"uid", f.ada}, {"displayName", "Ada"}, {"email", "ada@test.talvik"},
                             {"phoneNumber", "+2348012345678"}, {"emailVerifiedAddress", "ada@test.talvik"}});
    // Reads from the server on every call, so the same lambda shows the effect of each switch
    // changed further down.
    const auto asBola = [&] { return await(f.bolaDb().doc("users/" + f.ada).get(cloud::Source::server)).data(); };
    QCOMPARE(asBola()["displayName"].asString(), QString("Ada"));
    for (const char *hidden : {"email", "phoneNumber", "emailVerifiedAddress"}) QVERIFY2(!asBola().contains(hidden), hidden);
    const auto own = await(f.adaDb().doc("users/" + f.ada).get(cloud::Source::server)).data();
    QCOMPARE(own["email"].asString(), QString("ada@test.talvik"));
    QCOMPARE(own["phoneNumber"].asString(), QString("+2348012345678"));

    // Searching for the number does not find a person who hides it, however the question is put: only
    // staff search profiles at all, and a person who names Ada sees no more than her profile shows.
    const auto byPhone = f.bolaDb().collection("users").whereEqualTo("phoneNumber", "+2348012345678");
    QCOMPARE(listing(byPhone), accessDenied);
    QCOMPARE(listing(f.bolaDb().collection("users").whereGreaterThan("email", "")), accessDenied);
    QCOMPARE(listing(f.bolaDb().collection("users").orderBy("phoneNumber")), accessDenied);
    // Ada's stored email is greater than the empty string, yet the result is empty: the filter
    // must not match on a field hidden from the reader, or repeated comparisons would reveal it
    // piece by piece.
    const auto named = await(f.bolaDb().collection("users").whereIn("__name__", kit::List{f.ada}).whereGreaterThan("email", "").get(cloud::Source::server));
    QCOMPARE(named.size(), 0);
    const auto ada = await(f.bolaDb().collection("users").whereIn("__name__", kit::List{f.ada, f.bola.uid}).get(cloud::Source::server));
    for (const auto &d : ada.docs())
      if (d.id() == f.ada) QVERIFY(!d.data().contains("email") && !d.data().contains("phoneNumber"));
    // Nor does a live view of the profile, when the number changes.
    std::optional<kit::Map> live;
    // live stays empty until the first snapshot arrives, hence value_or in the wait below. It is
    // declared before the listener that captures it by reference, so it outlives that listener.
    auto watching = f.bolaDb().doc("users/" + f.ada).snapshots().listen(nullptr, [&](const cloud::DocumentSnapshot &s) {
      live = s.data();
    });
    // Changes a visible field together with the hidden one. Once about reads "new", the snapshot
    // carrying this change has arrived, so the missing phoneNumber is a real result and not just
    // an early look.
    f.put("users/" + f.ada, {{"phoneNumber", "+2348099999999"}, {"about", "new"}});
    TRY_COMPARE(live.value_or(kit::Map{})["about"].asString(), QString("new"));
    QVERIFY(!live->contains("phoneNumber"));

    // The owner's own switches show them, one at a time.
    await(f.adaDb().doc("users/" + f.ada).set({{"privacyShowPhone", true}}, cloud::SetOptions::mergeAll()));
    QCOMPARE(asBola()["phoneNumber"].asString(), QString("+2348099999999"));
    QVERIFY(!asBola().contains("email"));
    await(f.adaDb().doc("users/" + f.ada).set({{"privacyShowEmail", true}}, cloud::SetOptions::mergeAll()));
    QCOMPARE(asBola()["email"].asString(), QString("ada@test.talvik"));

    // Staff see the details they search by.
    f.put("users/" + f.ada, {{"privacyShowEmail", false}});
    f.put("users/" + f.bola.uid, {{"isAdmin", true}});
    QCOMPARE(asBola()["email"].asString(), QString("ada@test.talvik"));
    QCOMPARE(await(f.bolaDb().collection("users").whereEqualTo("email", "ada@test.talvik").count()), qint64(1));
  }

  // Anyone signed in reads a profile they name, by its id or by its user name; nobody lists everyone's,
  // nor learns from an empty answer whether some profile matches.
  void profilesAreReadByNameNeverListed() {
    RulesFixture f;
    f.put("users/" + f.bola.uid, {{"displayName", "Bola"}, {"usernameLower", "bola"}, {"lastSeen", "2026-01-15T10:00:00.000"}});
    cloud::Firestore &db = f.adaDb();
    const cloud::CollectionReference users = db.collection("users");
    QCOMPARE(reading(db.doc("users/" + f.bola.uid)), accessFine);
    QCOMPARE(listing(users.whereIn(cloud::FieldPath::documentId(), kit::List{f.bola.uid, f.ada})), accessFine);
    QCOMPARE(listing(users.whereEqualTo(cloud::FieldPath::documentId(), f.bola.uid)), accessFine);
    QCOMPARE(listing(users.where(cloud::Filter::allOf({cloud::Filter::where(cloud::FieldPath::documentId(), cloud::FilterOp::In, kit::List{f.bola.uid}),
                                                     cloud::Filter::where("displayName", cloud::FilterOp::Equal, "Bola")}))),
             accessFine);
    // The limit of 1 matters: the same user name query without it is refused below.
    QCOMPARE(listing(users.whereEqualTo("usernameLower", "bola").limit(1)), accessFine);
    QCOMPARE(await(users.whereEqualTo("usernameLower", "bola").limit(1).get(cloud::Source::server)).size(), 1);

    QCOMPARE(listing(users), accessDenied);
    QCOMPARE(listing(users.orderBy("lastSeen", true).limit(500)), accessDenied);
    QCOMPARE(listing(users.whereArrayContains("nameSearchPrefixes", "bo").limit(60)), accessDenied);
    QCOMPARE(listing(users.whereEqualTo("usernameLower", "bola")), accessDenied);
    QCOMPARE(listing(users.whereEqualTo("accountStatus", "banned")), accessDenied);  // empty, still denied
    // With "or", one branch naming an id does not narrow the whole query, since the other branch
    // would match any profile with a display name. The "and" form above is accepted because the id
    // bounds it.
    QCOMPARE(listing(users.where(cloud::Filter::anyOf({cloud::Filter::where(cloud::FieldPath::documentId(), cloud::FilterOp::Equal, f.bola.uid),
                                                     cloud::Filter::where("displayName", cloud::FilterOp::Greater, "")}))),
             accessDenied);
    QCOMPARE(listing(db.collectionGroup("users")), accessDenied);
    // Counting is refused as well, as a bare number would already tell how many profiles match.
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(users.count()); }), accessDenied);
    QString liveError;
    // A refused live query reports through the error callback, not by throwing here. The exception
    // is rethrown inside errorCodeOf to get its code, and QTRY_COMPARE keeps the event loop
    // running until it arrives.
    auto watching = users.snapshots().listen(nullptr, [](const cloud::QuerySnapshot &) {}, [&](std::exception_ptr e) {
      liveError = errorCodeOf<cloud::FirestoreError>([&] { std::rethrow_exception(e); });
    });
    QTRY_COMPARE(liveError, accessDenied);
    // Staff look people up.
    f.put("users/" + f.ada, {{"isAdmin", true}});
    // The same query that was refused above, so isAdmin is the one thing that changed.
    QCOMPARE(listing(users.orderBy("lastSeen", true).limit(500)), accessFine);
  }

  void recordsAndSettingsOfTheApp() {
    RulesFixture f;
    // A client may add a record under its own uid but not under another's, and cannot list the
    // collection, even its own entries.
    QCOMPARE(attempt(adding(f.adaDb().collection("clientErrors"), {{"uid", f.ada}, {"context", "A.b"}})), accessFine);
    QCOMPARE(attempt(adding(f.adaDb().collection("clientErrors"), {{"uid", f.bola.uid}, {"context", "A.b"}})), accessDenied);
    QCOMPARE(listing(f.adaDb().collection("clientErrors")), accessDenied);
    QCOMPARE(attempt(adding(f.bolaDb().collection("analyticsEvents"), {{"uid", f.bola.uid}, {"name", "x"}})), accessFine);

    f.put("platformConfig/appRelease", {{"message", "m"}});
    QCOMPARE(reading(f.bolaDb().doc("platformConfig/appRelease")), accessFine);
    QCOMPARE(attempt(f.bolaDb().doc("platformConfig/appRelease").set({{"message", "hacked"}})), accessDenied);
    // Ada's client has no user from here on, so checks that need her signed in belong above this
    // line.
    f.bed.signOut();
    QCOMPARE(reading(f.adaDb().doc("platformConfig/appRelease")), accessFine);  // the release check runs before sign-in
  }
};

TALVIK_TEST(AccessRulesTest)
#include "tst_access_rules.moc"
