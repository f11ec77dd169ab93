// Release announcements and broadcast accounts on the cloud, as an outside client calls them: staff
// only, each decision written with its audit record, a release pushed once however often "Push" is
// pressed, and the collections closed to every client write.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/api/router.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/store.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::CloudTestbed;

namespace release_route_tests {

// A testbed with five people who differ in the fields the routes look at: who is staff, who has a
// real email address and who has turned updates from Talvik off. Nobody is given a device here; a
// test registers the ones it needs, because deliveries are counted by device.
struct Console {
  CloudTestbed bed;
  // These hold uids, which go into document paths and fields. call(), ok() and bed.client() take
  // the account name instead, such as "carol", so the two must not be swapped.
  QString carol, ada, bola, chike, dayo;

  Console() {
    carol = bed.ensureAccount(u"carol"_s);
    ada = bed.ensureAccount(u"ada"_s);
    bola = bed.ensureAccount(u"bola"_s);
    chike = bed.ensureAccount(u"chike"_s);
    dayo = bed.ensureAccount(u"dayo"_s);
    // The one person here with isAdmin, so a call that is meant to get past the staff check has to
    // be made as carol.
    person(carol, {{"displayName", "Carol"}, {"email", "carol@test.talvik"}, {"isAdmin", true}});
    person(ada, {{"displayName", "Ada"}, {"email", "ada@test.talvik"}});
    // An empty address counts as having none, which puts Bola in the "no_email" audience, while
    // the switched-off updates keep her from receiving anything. She is therefore considered for a
    // push but is not a recipient.
    person(bola, {{"displayName", "Bola"}, {"email", ""}, {"talvikUpdatesEnabled", false}});
    // A phone account has a made-up address in a domain of its own. It is upper-cased here so that
    // the "no_email" count holds only if that domain is recognised whatever its case; otherwise
    // Chike would pass for someone with a real address.
    person(chike, {{"displayName", "Chike"}, {"email", u"phone-2348011112222@"_s + cloud::local::Accounts::phoneAccountDomain().toUpper()}});
    person(dayo, {{"displayName", "Dayo"}, {"email", "dayo@test.talvik"}, {"notificationsEnabled", true}});
  }
  // Merges into the user's document, so fields that are already there and not named in the call
  // stay as they were.
  void person(const QString &uid, const kit::Map &fields) {
    await(bed.admin().doc(u"users/"_s + uid).set(fields, cloud::SetOptions::mergeAll()));
  }
  void device(const QString &uid, const QString &id) {
    await(bed.admin().doc(u"users/%1/devices/%2"_s.arg(uid, id)).set({{"deviceLabel", "Laptop"}}));
  }
  // A GET goes out with a null body whatever was passed in, which lets one loop run the same body
  // through routes of different methods.
  cloud::ApiReply call(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    return await(bed.client(who).api().call(method, path, method == "GET" ? kit::Value() : kit::Value(body)));
  }
  // For calls that must succeed: the raw reply is logged before the check, since a failed
  // comparison of two numbers would not show the reason the server gave.
  kit::Map ok(const QString &who, const QByteArray &method, const QString &path, const kit::Map &body = {}) {
    const cloud::ApiReply reply = call(who, method, path, body);
    if (reply.status != 200) qWarning() << reply.raw;
    // QCOMPARE leaves its function with a plain return, which does not compile where a kit::Map
    // must be returned, so it sits in a lambda that returns nothing. A failure is recorded, but
    // ok() itself carries on and hands back the body of the failed reply.
    [&] { QCOMPARE(reply.status, 200); }();
    return reply.body.asMap();
  }
  // The query asks for no order, so callers count the records, check every one alike, or make sure
  // there is exactly one before reading the first.
  QList<kit::Map> audit(const QString &action) {
    QList<kit::Map> out;
    const cloud::QuerySnapshot records = await(bed.admin().collection(u"adminAudit"_s).whereEqualTo(u"action"_s, action).get());
    for (const auto &doc : records.docs()) out << doc.data();
    return out;
  }
  // Counts stored notifications, which are one for a person and not one for a device: two people
  // with three devices between them give 2.
  int notificationsOf(const QString &releaseId) {
    return await(bed.admin().collection(u"notifications"_s).whereEqualTo(u"releaseId"_s, releaseId).get()).size();
  }
};

}  // namespace release_route_tests

using release_route_tests::Console;

class ReleaseBroadcastRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyStaffReachTheRoutes() {
    Console c;
    // The release and, below, the broadcast account exist before the calls, so a refusal cannot
    // come from a missing target and a push or delete that got through would leave a trace.
    await(c.bed.admin().doc(u"releaseAnnouncements/r1"_s).set({{"title", "New"}, {"body", "Faster"}, {"active", true}}));
    const QList<std::pair<QByteArray, QString>> routes{
        {"GET", u"/admin/releases"_s},          {"POST", u"/admin/releases"_s},
        {"POST", u"/admin/releases/r1/push"_s}, {"GET", u"/admin/broadcast-accounts"_s},
        {"POST", u"/admin/broadcast-accounts"_s}, {"DELETE", u"/admin/broadcast-accounts/"_s + c.ada}};
    // One body carries the fields of the different POST routes, so none is turned away for an
    // incomplete request before its staff check is put to the test. dryRun is false because a dry
    // run would leave no notification to find.
    const kit::Map body{{"version", "1.6.0"}, {"title", "T"}, {"body", "B"}, {"identifier", "@ada"}, {"dryRun", false}};
    await(c.bed.admin().doc(u"broadcastAccounts/"_s + c.ada).set({{"kind", "person"}, {"name", "Ada"}}));
    for (const auto &[method, path] : routes) {
      const cloud::ApiReply reply = c.call(u"bola"_s, method, path, body);
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"Only Talvik staff can do this."_s);
    }
    // A 403 alone does not prove that nothing happened first, so the effects are checked as well:
    // no notification, the account still listed, and no audit record for a refused call.
    QCOMPARE(c.notificationsOf(u"r1"_s), 0);
    QVERIFY(await(c.bed.admin().doc(u"broadcastAccounts/"_s + c.ada).get()).exists());
    QCOMPARE(await(c.bed.admin().collection(u"adminAudit"_s).get()).size(), 0);
  }

  void aSavedAnnouncementIsTheOneShownAndAudited() {
    Console c;
    // The message is three spaces, so the check has to look at the trimmed text and not just at
    // whether the field is filled in.
    const cloud::ApiReply blank = c.call(u"carol"_s, "POST", u"/admin/releases"_s,
                                         {{"version", "1.6.0"}, {"title", "Better"}, {"body", "   "}, {"audience", "all"}});
    QCOMPARE(blank.status, 400);
    QCOMPARE(blank.body.asMap().value(u"message"_s).asString(), u"A version, a title and a message are all required."_s);

    const kit::Map first = c.ok(u"carol"_s, "POST", u"/admin/releases"_s,
                                {{"version", "1.6.0"}, {"title", "First"}, {"body", "One"}, {"active", true}, {"audience", "all"}});
    const QString firstId = first.value(u"release"_s).asMap().value(u"id"_s).asString();
    // Saved as active while the first one still is. The list below then shows the first as
    // inactive, because saving an active announcement takes over from the one that was live.
    const kit::Map second = c.ok(u"carol"_s, "POST", u"/admin/releases"_s,
                                 {{"version", "1.7.0"}, {"title", "Second"}, {"body", "Two"}, {"active", true}, {"audience", "no_email"}});
    const QString secondId = second.value(u"release"_s).asMap().value(u"id"_s).asString();

    const kit::List listed = c.ok(u"carol"_s, "GET", u"/admin/releases"_s).value(u"releases"_s).asList();
    // Two rows also show that the blank attempt stored nothing. The newest comes first, and one
    // that has not been pushed reads "not_sent".
    QCOMPARE(listed.size(), 2);
    const kit::Map newest = listed[0].asMap();
    QCOMPARE(newest.value(u"id"_s).asString(), secondId);
    QCOMPARE(newest.value(u"active"_s).asBool(), true);
    QCOMPARE(newest.value(u"audience"_s).asString(), u"no_email"_s);
    QCOMPARE(newest.value(u"pushState"_s).asString(), u"not_sent"_s);
    QCOMPARE(listed[1].asMap().value(u"id"_s).asString(), firstId);
    QCOMPARE(listed[1].asMap().value(u"active"_s).asBool(), false);

    const auto saved = c.audit(u"release_saved"_s);
    // One record for each announcement saved, and none for the attempt answered with 400.
    QCOMPARE(saved.size(), 2);
    for (const kit::Map &record : saved) {
      QCOMPARE(record.value(u"adminId"_s).asString(), c.carol);
      QVERIFY(record.value(u"createdAt"_s).asString().endsWith(u'Z'));
    }
    // Read from the store and not from the reply, to show that the time is kept as text in UTC,
    // with the closing Z.
    const kit::Map stored = await(c.bed.admin().doc(u"releaseAnnouncements/"_s + secondId).get()).data();
    QVERIFY(stored.value(u"createdAt"_s).asString().endsWith(u'Z'));
  }

  // Each row replaces one or more fields of a valid body, and an empty message means the save must
  // succeed. The 5 MB rows expect the same sentence as the rows that are one character over, so
  // the field's own limit must answer before the general refusal of documents too large to store.
  void anAnnouncementHasItsLimits_data() {
    QTest::addColumn<kit::Map>("fields");
    QTest::addColumn<QString>("message");
    QTest::newRow("5 MB version") << kit::Map{{"version", QString(5 * 1024 * 1024, u'9')}} << u"Keep the version to 40 characters."_s;
    QTest::newRow("41-character version") << kit::Map{{"version", QString(41, u'1')}} << u"Keep the version to 40 characters."_s;
    QTest::newRow("121-character title") << kit::Map{{"title", QString(121, u'T')}} << u"Keep the title to 120 characters."_s;
    QTest::newRow("5 MB title") << kit::Map{{"title", QString(5 * 1024 * 1024, u'T')}} << u"Keep the title to 120 characters."_s;
    QTest::newRow("4,001-character body") << kit::Map{{"body", QString(4001, u'b')}} << u"Keep the message to 4,000 characters."_s;
    QTest::newRow("5 MB body") << kit::Map{{"body", QString(5 * 1024 * 1024, u'b')}} << u"Keep the message to 4,000 characters."_s;
    // The limits themselves are allowed: 40, 120 and 4,000 characters pass together, while 41, 121
    // and 4,001 are refused above.
    QTest::newRow("at the limits") << kit::Map{{"version", QString(40, u'1')}, {"title", QString(120, u'T')}, {"body", QString(4000, u'b')}}
                                   << QString();
  }
  void anAnnouncementHasItsLimits() {
    QFETCH(kit::Map, fields);
    QFETCH(QString, message);
    Console c;
    kit::Map body{{"version", "1.6.0"}, {"title", "Better"}, {"body", "Faster chats"}, {"active", true}, {"audience", "all"}};
    // Inserting under an existing key replaces the valid value, so in the rows with one field that
    // field is the sole reason for a refusal.
    for (const auto &f : fields) body.insert(f.key, f.value);
    const cloud::ApiReply reply = c.call(u"carol"_s, "POST", u"/admin/releases"_s, body);
    QCOMPARE(reply.status, message.isEmpty() ? 200 : 400);
    if (!message.isEmpty()) {
      QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), message);
      QVERIFY(c.audit(u"release_saved"_s).isEmpty());
    }
  }

  // A document the store cannot hold is the request's fault on every route: a 400 in words, not a 500.
  void aDocumentTooLargeToStoreIsRefused() {
    Console c;
    cloud::local::Store *store = &c.bed.cloud().store();
    // A route made for this test, open to whoever is signed in. It is registered with the /api
    // prefix, while the client is given the path without it. The handler neither checks the size
    // nor catches an error, so the 400 has to come from the code around it and holds for other
    // routes too.
    c.bed.cloud().router().add("POST", u"/api/test/keep"_s, cloud::local::Access::SignedIn,
                               [store](const cloud::local::Request &r) {
                                 store->commit({cloud::local::Write::set(u"kept/one"_s, kit::Map{{"text", r.json[u"text"_s]}})},
                                               cloud::local::Caller::serverRights());
                                 return cloud::local::Response::ofJson(kit::Map{{"status", true}});
                               });
    // 2 * 1024 * 1024 is 2,097,152 characters in a single field.
    const cloud::ApiReply reply = c.call(u"ada"_s, "POST", u"/test/keep"_s, {{"text", QString(2 * 1024 * 1024, u'x')}});
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.body.asMap().value(u"message"_s).asString(), u"That is too large to save."_s);
    // The same route then takes a small text, so it was the size that was refused, and the router
    // still serves calls after the failure.
    QCOMPARE(c.call(u"ada"_s, "POST", u"/test/keep"_s, {{"text", "small"}}).status, 200);
  }

  // Follows one announcement through a dry run, the real push and two repeats. Of five people, Ada
  // has one device and Dayo two; Bola has one but wants no updates, and Carol and Chike have none.
  // That makes 5 considered, 2 recipients and 3 deliveries.
  void aReleaseIsPushedOnceToThoseWhoCanReceiveIt() {
    Console c;
    c.device(c.ada, u"d1"_s);
    c.device(c.bola, u"d2"_s);  // switched updates from Talvik off
    c.device(c.dayo, u"d3"_s);
    c.device(c.dayo, u"d4"_s);
    const QString id = c.ok(u"carol"_s, "POST", u"/admin/releases"_s,
                            {{"version", "1.6.0"}, {"title", "New"}, {"body", "Faster chats"}, {"active", true}, {"audience", "all"}})
                           .value(u"release"_s).asMap().value(u"id"_s).asString();
    const QString push = u"/admin/releases/"_s + id + u"/push"_s;

    // The dry run gives the same counts of people but stores no notification. It must not mark the
    // release as pushed either, or the real push that follows would get a 409.
    const kit::Map dry = c.ok(u"carol"_s, "POST", push, {{"dryRun", true}, {"force", false}});
    QCOMPARE(dry.value(u"considered"_s).asInt(), 5);
    QCOMPARE(dry.value(u"recipients"_s).asInt(), 2);
    QCOMPARE(c.notificationsOf(id), 0);

    const kit::Map sent = c.ok(u"carol"_s, "POST", push, {{"dryRun", false}, {"force", false}});
    QCOMPARE(sent.value(u"recipients"_s).asInt(), 2);
    // Deliveries are counted by device: Ada's one and Dayo's two.
    QCOMPARE(sent.value(u"delivered"_s).asInt(), 3);
    QCOMPARE(sent.value(u"failed"_s).asInt(), 0);
    // Pressed again, with or without force: nothing more goes out.
    for (const bool force : {false, true}) {
      const cloud::ApiReply again = c.call(u"carol"_s, "POST", push, {{"dryRun", false}, {"force", force}});
      QCOMPARE(again.status, 409);
      QCOMPARE(again.body.asMap().value(u"message"_s).asString(), u"This announcement was already pushed."_s);
    }
    // Still one notification for each of the two recipients after three calls that were not dry
    // runs.
    QCOMPARE(c.notificationsOf(id), 2);
    const auto notes = await(c.bed.admin().collection(u"notifications"_s).whereEqualTo(u"to"_s, c.dayo).get());
    // Dayo's two devices share a single notification.
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.docs().front().data().value(u"title"_s).asString(), u"New"_s);
    // Four calls, one record: neither the dry run nor the two refused repeats count as a push.
    QCOMPARE(c.audit(u"release_pushed"_s).size(), 1);

    // The outcome is kept with the announcement, so the list can show it long after the reply to
    // the push is gone.
    const kit::Map row = c.ok(u"carol"_s, "GET", u"/admin/releases"_s).value(u"releases"_s).asList()[0].asMap();
    QCOMPARE(row.value(u"pushState"_s).asString(), u"sent"_s);
    QCOMPARE(row.value(u"pushDelivered"_s).asInt(), 3);
    QVERIFY(row.value(u"pushedAt"_s).asString().endsWith(u'Z'));
  }

  void aNoEmailReleaseIsPushedToPeopleWithoutAnAddress() {
    Console c;
    // Ada gets a device although she has an address. If the audience were not narrowed first, she
    // would be counted as a recipient and the result below would be 2.
    for (const QString &uid : {c.ada, c.bola, c.chike}) c.device(uid, u"d"_s + uid.left(4));
    const QString id = c.ok(u"carol"_s, "POST", u"/admin/releases"_s,
                            {{"version", "1.6.0"}, {"title", "New"}, {"body", "Add your email"}, {"audience", "no_email"}})
                           .value(u"release"_s).asMap().value(u"id"_s).asString();
    const kit::Map dry = c.ok(u"carol"_s, "POST", u"/admin/releases/"_s + id + u"/push"_s, {{"dryRun", true}});
    // Bola (no address, updates off) and Chike (a phone account's address) are considered; Chike gets it.
    QCOMPARE(dry.value(u"considered"_s).asInt(), 2);
    QCOMPARE(dry.value(u"recipients"_s).asInt(), 1);
  }

  void noClientWritesAnnouncementsOrBroadcastAccounts() {
    Console c;
    await(c.bed.admin().doc(u"releaseAnnouncements/live"_s).set({{"title", "New"}, {"body", "Faster"}, {"active", true}}));
    await(c.bed.admin().doc(u"releaseAnnouncements/old"_s).set({{"title", "Old"}, {"body", "Gone"}, {"active", false}}));
    using talvik::test::errorCodeOf;
    // Carol is tried as well as Bola: being staff opens the routes, not the collections, so a
    // change cannot slip past the audit record that a route writes.
    for (const QString &who : {u"bola"_s, u"carol"_s}) {
      cloud::Firestore &db = c.bed.client(who).firestore();
      QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] {
                 await(db.doc(u"releaseAnnouncements/mine"_s).set({{"title", "Hi"}, {"body", "x"}, {"active", true}}));
               }),
               u"permission-denied"_s);
      QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc(u"releaseAnnouncements/live"_s).update({{"active", false}})); }),
               u"permission-denied"_s);
      QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(db.doc(u"broadcastAccounts/"_s + c.bola).set({{"kind", "person"}})); }),
               u"permission-denied"_s);
    }
    cloud::Firestore &bola = c.bed.client(u"bola"_s).firestore();
    // Reading is a different matter from writing: someone who is not staff may query for the
    // active announcement, but fetching an inactive one by its path is denied.
    const auto live = await(bola.collection(u"releaseAnnouncements"_s).whereEqualTo(u"active"_s, true).limit(1).get());
    QCOMPARE(live.size(), 1);
    QCOMPARE(errorCodeOf<cloud::FirestoreError>([&] { await(bola.doc(u"releaseAnnouncements/old"_s).get()); }),
             u"permission-denied"_s);
  }

  void staffKeepTheBroadcastAccounts() {
    Console c;
    await(c.bed.admin().doc(u"usernames/ada"_s).set({{"uid", c.ada}, {"username", "ada"}}));
    // Ada manages Dayo's business; Chike is invited to it but has not joined.
    await(c.bed.admin().doc(u"businessProfiles/"_s + c.dayo).set({{"businessName", "Dayo Foods"}}));
    // The path is the business owner's uid, then the member's uid. A business goes by its owner's
    // uid, which is why Dayo's uid stands for "Dayo Foods" in the delete further down.
    await(c.bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(c.dayo, c.ada)).set({{"uid", c.ada}, {"role", "manager"}, {"status", "active"}}));
    await(c.bed.admin().doc(u"businessMembers/%1/roster/%2"_s.arg(c.dayo, c.chike)).set({{"uid", c.chike}, {"role", "manager"}, {"status", "invited"}}));

    const kit::Map empty = c.ok(u"carol"_s, "GET", u"/admin/broadcast-accounts"_s);
    // With no settings document written, the cap falls back to 2.
    QCOMPARE(empty.value(u"dailyCap"_s).asInt(), 2);
    QCOMPARE(empty.value(u"accounts"_s).asList().size(), 0);

    // The username is matched whatever its case. Two accounts are added: Ada herself and Dayo
    // Foods, where she is an active manager.
    QCOMPARE(c.ok(u"carol"_s, "POST", u"/admin/broadcast-accounts"_s, {{"identifier", "@ADA"}, {"includeBusinesses", true}})
                 .value(u"added"_s).asList().size(), 2);
    // Chike's users document holds his phone address, so this one has to be found some other way
    // than by that field. Only he is added, because an invitation does not make him a manager yet.
    QCOMPARE(c.ok(u"carol"_s, "POST", u"/admin/broadcast-accounts"_s, {{"identifier", "chike@test.talvik"}, {"includeBusinesses", true}})
                 .value(u"added"_s).asList().size(), 1);
    // A bare uid works as an identifier too; Ada is already on the list, so this is a conflict.
    const cloud::ApiReply twice = c.call(u"carol"_s, "POST", u"/admin/broadcast-accounts"_s, {{"identifier", c.ada}});
    QCOMPARE(twice.status, 409);
    const cloud::ApiReply unknown = c.call(u"carol"_s, "POST", u"/admin/broadcast-accounts"_s, {{"identifier", "@nobody"}});
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.body.asMap().value(u"message"_s).asString(), u"We could not find that account."_s);

    QStringList kinds;
    const kit::List accounts = c.ok(u"carol"_s, "GET", u"/admin/broadcast-accounts"_s).value(u"accounts"_s).asList();
    for (const kit::Value &a : accounts)
      kinds << a.asMap().value(u"name"_s).asString() + u':' + a.asMap().value(u"kind"_s).asString();
    // Sorted here so that the comparison does not depend on the order of the list.
    kinds.sort();
    QCOMPARE(kinds, (QStringList{u"Ada:person"_s, u"Chike:person"_s, u"Dayo Foods:business"_s}));

    c.ok(u"carol"_s, "DELETE", u"/admin/broadcast-accounts/"_s + c.dayo);
    QVERIFY(!await(c.bed.admin().doc(u"broadcastAccounts/"_s + c.dayo).get()).exists());
    // Deleting twice gives a 404 the second time, and the single removal record below shows that
    // the failed attempt is not audited.
    QCOMPARE(c.call(u"carol"_s, "DELETE", u"/admin/broadcast-accounts/"_s + c.dayo).status, 404);
    // Three accounts were added but by two requests: the record belongs to the decision, not to
    // the account.
    QCOMPARE(c.audit(u"broadcast_account_added"_s).size(), 2);
    const auto removed = c.audit(u"broadcast_account_removed"_s);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0].value(u"adminId"_s).asString(), c.carol);
    QCOMPARE(removed[0].value(u"targetId"_s).asString(), c.dayo);
  }
  void aBroadcastAccountsPostIsToldWithinTheDailyCap() {
    Console c;
    // The broadcast account and the cap must be in place before the posts are written, since it is
    // the writing of a post that sets off the telling.
    await(c.bed.admin().doc(u"broadcastAccounts/"_s + c.ada).set({{"kind", "person"}, {"name", "Ada"}}));
    await(c.bed.admin().doc(u"platformConfig/broadcasts"_s).set({{"dailyCap", 1}}));
    c.device(c.dayo, u"d1"_s);
    await(c.bed.admin().doc(u"feedPosts/p1"_s).set({{"authorId", c.ada}, {"text", "Big sale today"}}));
    await(c.bed.admin().doc(u"feedPosts/p2"_s).set({{"authorId", c.ada}, {"text", "And tomorrow"}}));
    // Chike is not a broadcast account, so his post must add no entry; the wait below is for
    // exactly two.
    await(c.bed.admin().doc(u"feedPosts/p3"_s).set({{"authorId", c.chike}, {"text", "Not broadcast"}}));
    kit::List recent;
    // The entries appear some time after the posts are stored, so the list is asked for again
    // until both are there. recent lives outside the lambda to keep the last answer.
    QVERIFY(talvik::test::waitUntil([&] {
      recent = c.ok(u"carol"_s, "GET", u"/admin/broadcast-accounts"_s).value(u"recent"_s).asList();
      return recent.size() == 2;
    }));
    QStringList lines;
    for (const kit::Value &v : recent) {
      const kit::Map e = v.asMap();
      // Reads as text, recipients, delivered, capped, opted out. Chained arg() calls fill the
      // lowest marker still left, which works because neither post text contains one.
      lines << u"%1 %2 %3 %4 %5"_s.arg(e.value(u"body"_s).asString()).arg(e.value(u"recipients"_s).asInt())
                   .arg(e.value(u"delivered"_s).asInt()).arg(e.value(u"cappedToday"_s).asInt()).arg(e.value(u"optedOut"_s).asInt());
    }
    lines.sort();
    // Carol, Chike and Dayo hear of the first (Bola switched updates off); the cap of one keeps them
    // from the second.
    QCOMPARE(lines, (QStringList{u"And tomorrow 0 0 3 1"_s, u"Big sale today 3 1 0 1"_s}));
    const auto told = await(c.bed.admin().collection(u"notifications"_s).whereEqualTo(u"to"_s, c.dayo).get());
    // Being capped leaves no notification behind. The one Dayo has is for p1, the post written
    // first, which used up the day's allowance of one. Recipients here include people without a
    // device, so the first post has 3 recipients but 1 delivery.
    QCOMPARE(told.size(), 1);
    const kit::Map notice = told.docs().front().data();
    QCOMPARE(notice.value(u"title"_s).asString(), u"Ada posted"_s);
    QCOMPARE(notice.value(u"type"_s).asString(), u"broadcast_feed"_s);
    QCOMPARE(notice.value(u"postId"_s).asString(), u"p1"_s);
  }
};

TALVIK_TEST(ReleaseBroadcastRoutesTest)
#include "tst_release_broadcast_routes.moc"
