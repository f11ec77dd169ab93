// Staff decide an account's standing and rights through the server: who may, what the body must say,
// what is written with its audit record, and what a restricted account can no longer do, as outside
// clients calling with their own tokens see it.
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/accounts/staff_grant.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;
using kit::test::await;

namespace standing_tests {

// Goes through kit::Clock rather than QDateTime, so the stamps in the seeded records come from the
// same source as the instant a test later takes as its lower bound.
QString nowUtc() { return kit::isoUtc(kit::Clock::nowUtc()); }

// Ada and Bola chat; Carol is staff, Dayo a super administrator; Ada has money in her wallet.
struct Standing {
  // Members are initialised in the order they are declared: the driver takes bed.cloud() and the
  // four uids come from bed, so bed must stay first. Moving it down would use it before it is
  // built.
  talvik::test::CloudTestbed bed{true};
  wallettest::Driver drive{bed.cloud()};
  // Ada alone is signed in here, and bed.firestore() is used below as her client. The others only
  // get an account; their clients are asked for by name through bed.client().
  QString ada = bed.signInAs("ada");
  QString bola = bed.ensureAccount("bola");
  QString carol = bed.ensureAccount("carol");
  QString dayo = bed.ensureAccount("dayo");

  // Seeds people, one private chat and one message with server rights, so no test depends on what
  // a client may write. Rights are plain fields of the user's document: Carol has isAdmin only,
  // Dayo has isSuperAdmin as well, Bola has neither. Ada and Bola have no accountStatus at all,
  // which several tests rely on.
  Standing() {
    put("users/" + ada, {{"displayName", "Ada Obi"}, {"photoURL", ""}});
    put("users/" + bola, {{"displayName", "Bola"}});
    put("users/" + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put("users/" + dayo, {{"displayName", "Dayo"}, {"isAdmin", true}, {"isSuperAdmin", true}});
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}}});
    put("chats/p1/messages/m1", message(ada, "buy my fake tickets"));
    // qFatal ends the run at once. A check macro would only return from this constructor, and the
    // transfers further down would then fail for want of money instead of for the reason under
    // test.
    if (drive.bankSend(drive.accountNumberOf(ada), 5000).status != 200) qFatal("funding failed");
  }
  // Builds the whole field set of a text message, for the seeded one as well as for those sent by
  // clients. The sender is a parameter because a client has to write its own uid: send() passes
  // Ada's, clientWriteAs() that of the named person.
  static kit::Map message(const QString &from, const QString &text) {
    return {{"senderId", from}, {"senderIdentityType", "user"}, {"senderDisplayName", ""}, {"senderBusinessId", ""},
            {"senderBusinessVerified", false}, {"text", text}, {"timestamp", nowUtc()}, {"type", "text"},
            {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
  }
  // Writes past the access rules with server rights and adds to what is there: fields not named
  // are kept. A later test puts moderationWarnings on Ada's document and still reads her
  // accountStatusReason and displayName from it.
  void put(const QString &path, const kit::Map &data) { bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights()); }
  // A missing document reads as an empty map, so a missing record and a missing field look the
  // same to the caller. Where a test must prove that nothing was written, it asks contains()
  // instead of comparing with an empty or false value.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  Response post(const QString &who, const QString &path, const kit::Map &body) { return drive.call(who, "POST", path, body); }
  // The days key is sent even when the caller leaves it out, as 0, which for a suspension means
  // until reinstated. Tests that need a body without days, or with a malformed one, build it
  // themselves and use post().
  Response setStatus(const QString &who, const QString &uid, const QString &status, const QString &reason, qint64 days = 0) {
    return post(who, "/api/admin/users/" + uid + "/status", {{"status", status}, {"reason", reason}, {"days", days}});
  }
  // The default reason lets tests about who may change rights leave the wording aside; a refusal
  // there is then about the caller, not the text.
  Response setAdmin(const QString &who, const QString &uid, bool isAdmin, const QString &reason = u"Runs support now"_s) {
    return post(who, "/api/admin/users/" + uid + "/admin", {{"isAdmin", isAdmin}, {"reason", reason}});
  }
  // Returns an empty string when there is no JSON, when it is not a map or when it has no message,
  // so it can be called on any reply, accepted or refused. QCOMPARE treats that as equal to
  // QString().
  static QString messageOf(const Response &r) { return r.json && r.json->isMap() ? r.json->asMap().value("message").asString() : QString(); }

  // What Ada's own client meets when she writes: empty when the write is taken, else the error's text.
  QString clientWrite(kit::Task<void> write) {
    try {
      // The write has run only once it is awaited, and its error is thrown here. The task is moved
      // in, so each task can be awaited a single time.
      await(std::move(write));
      return {};
    } catch (const cloud::FirestoreError &e) {
      // The code comes first, so a test can check the kind of refusal with startsWith and look for
      // staff's reason in the rest. Exceptions of other types are not caught and fail the test.
      return e.code() + u": "_s + e.message();
    }
  }
  // Callers pass a new id each time, so each call creates a message. Using an id again would
  // replace a message already there, which is a different kind of write.
  QString send(const QString &id) {
    return clientWrite(bed.firestore().doc("chats/p1/messages/" + id).set(message(ada, "hello again")));
  }
  // A second collection beside chats, to show that a restriction covers more than messages. The id
  // names a document in feedPosts, so "p1" here has nothing to do with the chat of that id.
  QString postToFeed(const QString &id) {
    return clientWrite(bed.firestore().doc("feedPosts/" + id).set(kit::Map{
        {"authorId", ada}, {"authorName", "Ada Obi"}, {"authorPhotoUrl", ""}, {"authorVerified", false}, {"text", "hi"},
        {"createdAt", nowUtc()}, {"likeCount", 0}, {"commentCount", 0}, {"repostCount", 0}, {"active", true}}));
  }
  // The person's name doubles as the message id, so one call for each name creates a new message
  // and a second would overwrite it.
  QString clientWriteAs(const QString &name) {
    return clientWrite(bed.client(name).firestore().doc("chats/p1/messages/" + name).set(message(bed.uidOf(name), "hi")));
  }
  // Draws a fresh key and a fresh PIN token at each call, so a transfer tried again after a
  // refusal is a new request and not the earlier one repeated.
  Response transfer() { return drive.transfer(ada, bola, 100, wallettest::Driver::newKey(), drive.pinToken(ada)); }
  // Gives the action of one audit record, or an empty string when the id leads to no record;
  // comparing it with an action therefore also proves that the record exists.
  QString audit(const QString &id) { return stored("adminAudit/" + id).value("action").asString(); }
};

}  // namespace standing_tests

using standing_tests::Standing;

// Each test builds its own Standing, so no rights, balances or clock changes pass from one to the
// next. Decisions go in as HTTP calls made under a person's uid, their effect is tried through
// that person's client or wallet, and the outcome is read back from the store with server rights.
// A user's document holds the ids of the audit records behind its standing and rights, and the
// tests follow those ids.
class AccountStandingTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyStaffDecideAndOnlySuperAdministratorsChangeRights() {
    Standing t;
    // The report has to exist before Bola tries to act on it; otherwise a refusal could be about a
    // missing report and not about who is asking.
    put_report(t);
    const auto noStaff = t.setStatus(t.bola, t.ada, "banned", "I do not like her");
    QCOMPARE(noStaff.status, 403);
    QCOMPARE(Standing::messageOf(noStaff), u"Only Talvik staff can do this."_s);
    QCOMPARE(t.setAdmin(t.bola, t.bola, true).status, 403);
    QCOMPARE(t.post(t.bola, "/api/admin/reports/r1/action", {{"action", "suspend"}, {"note", "Scam"}, {"days", 7}}).status, 403);
    // Carol is staff, yet giving rights takes a super administrator. The same 403 as Bola's marks
    // the line between the two kinds of staff.
    QCOMPARE(t.setAdmin(t.carol, t.bola, true).status, 403);
    // All the refused calls are made first and the store is read afterwards, so these three checks
    // cover every attempt above. contains() also rules out a stored false, which would mean the
    // refused request had still written something.
    QVERIFY(!t.stored("users/" + t.bola).contains("isAdmin"));
    QCOMPARE(t.stored("users/" + t.ada).value("accountStatus").asString(), QString());
    QCOMPARE(t.stored("reports/r1").value("status").asString(), u"open"_s);

    QCOMPARE(t.setAdmin(t.dayo, t.bola, true).status, 200);
    const kit::Map bola = t.stored("users/" + t.bola);
    QCOMPARE(bola.value("isAdmin").asBool(), true);
    QCOMPARE(bola.value("isSuperAdmin").asBool(), false);
    // The user's document names the audit record of the last change of rights, and the record is
    // reached through that id, so a missing link fails here as surely as a missing record.
    const kit::Map record = t.stored("adminAudit/" + bola.value("adminRightsAuditId").asString());
    QCOMPARE(record.value("action").asString(), u"staff_granted"_s);
    QCOMPARE(record.value("adminId").asString(), t.dayo);
    QCOMPARE(record.value("summary").asString(), u"Runs support now"_s);
    // Bola was refused a status change at the top of this test. Now it passes, and after her
    // rights are taken away it is refused again: rights count as they stand at each request, not
    // as they stood when she signed in.
    QCOMPARE(t.setStatus(t.bola, t.ada, "suspended", "Spam in chats", 1).status, 200);
    QCOMPARE(t.setAdmin(t.dayo, t.bola, false).status, 200);
    QCOMPARE(t.stored("users/" + t.bola).value("isAdmin").asBool(), false);
    QCOMPARE(t.setStatus(t.bola, t.ada, "active", "Spam in chats").status, 403);
  }

  // Takes an argument, so Qt Test does not run it as a test although it stands among the private
  // slots. The report points at the seeded message m1, which lets an action reach both the message
  // and its sender.
  static void put_report(Standing &t) {
    t.put("reports/r1", {{"type", "message"}, {"chatId", "p1"}, {"messageId", "m1"}, {"reporterId", t.bola},
                         {"reportedUserId", t.ada}, {"reason", "scam_or_fraud"}, {"status", "open"}, {"createdAt", standing_tests::nowUtc()}});
  }

  // Most rows break one rule and leave the rest valid, so the expected sentence shows which check
  // refused. Rows with status 200 expect an empty message.
  void theBodyIsCheckedAsTheConsoleSendsIt_data() {
    QTest::addColumn<kit::Map>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    const QString days = u"A suspension is a whole number of days, from 0 (until reinstated) to 3650."_s;
    QTest::newRow("unknown status") << kit::Map{{"status", "frozen"}, {"reason", "Spam"}, {"days", 0}} << 400 << u"Choose active, suspended or banned."_s;
    // The blanks around "ab" do not count: five characters are sent, two remain after trimming,
    // and that is too short.
    QTest::newRow("two characters") << kit::Map{{"status", "banned"}, {"reason", " ab  "}, {"days", 0}} << 400 << u"Say why, in a few words."_s;
    QTest::newRow("no reason") << kit::Map{{"status", "banned"}, {"days", 0}} << 400 << u"Say why, in a few words."_s;
    QTest::newRow("241 characters") << kit::Map{{"status", "banned"}, {"reason", QString(241, u'x')}, {"days", 0}} << 400
                                    << u"Admin note must be 240 characters or less."_s;
    // Here 243 characters are sent, two blanks before and one after 240 letters. Trimming has to
    // come before the length check for this to pass. The body also has no days, which a ban does
    // not need.
    QTest::newRow("240 characters") << kit::Map{{"status", "banned"}, {"reason", u"  "_s + QString(240, u'x') + u" "_s}} << 200 << QString();
    QTest::newRow("negative days") << kit::Map{{"status", "suspended"}, {"reason", "Spam"}, {"days", -1}} << 400 << days;
    // Neither a fraction nor a number sent as text is rounded or converted. 1.5 does not become 1
    // and "7" does not become 7; both are refused with the same sentence as a value out of range.
    QTest::newRow("part of a day") << kit::Map{{"status", "suspended"}, {"reason", "Spam"}, {"days", 1.5}} << 400 << days;
    QTest::newRow("days as text") << kit::Map{{"status", "suspended"}, {"reason", "Spam"}, {"days", "7"}} << 400 << days;
    // One past the upper limit of 3650.
    QTest::newRow("too many days") << kit::Map{{"status", "suspended"}, {"reason", "Spam"}, {"days", 3651}} << 400 << days;
    // The range of days is checked for suspensions only: -4 would be refused there and is passed
    // over here.
    QTest::newRow("a ban ignores days") << kit::Map{{"status", "banned"}, {"reason", "Fraud"}, {"days", -4}} << 200 << QString();
  }
  void theBodyIsCheckedAsTheConsoleSendsIt() {
    QFETCH(kit::Map, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    Standing t;
    const auto reply = t.post(t.carol, "/api/admin/users/" + t.ada + "/status", body);
    QCOMPARE(reply.status, status);
    QCOMPARE(Standing::messageOf(reply), message);
    // Ada starts without an accountStatus, so the field may be there only if the request was
    // accepted. A refusal that still wrote part of the decision would fail here.
    QCOMPARE(t.stored("users/" + t.ada).contains("accountStatus"), status == 200);
  }

  void aDecisionIsWrittenWithItsAuditRecord() {
    Standing t;
    // Carol has the right to do this, so the 404 is about the unknown uid alone.
    QCOMPARE(t.setStatus(t.carol, "nobody-at-all", "banned", "Spam bot").status, 404);
    const QDateTime before = kit::Clock::nowUtc();
    // The blanks around the reason are there on purpose: both the user's document and the audit
    // record must hold the trimmed text.
    QCOMPARE(t.setStatus(t.carol, t.ada, "suspended", "  Selling fake tickets ", 1).status, 200);
    const kit::Map ada = t.stored("users/" + t.ada);
    QCOMPARE(ada.value("accountStatus").asString(), u"suspended"_s);
    QCOMPARE(ada.value("accountStatusReason").asString(), u"Selling fake tickets"_s);
    QCOMPARE(ada.value("accountStatusBy").asString(), t.carol);
    const QString at = ada.value("accountStatusAt").asString();
    // The endings are checked before the texts are parsed. An empty string stops the test here,
    // before the optional returned by parseIsoInstant is dereferenced below.
    QVERIFY2(at.endsWith(u'Z'), qPrintable(at));
    const QString until = ada.value("accountStatusUntil").asString();
    QVERIFY2(until.endsWith(u'Z'), qPrintable(until));
    // The end must be exactly one day after the stored start, to the millisecond, which holds only
    // if both come from one reading of the clock. Comparing instants rather than text leaves the
    // way they are written out of it.
    QCOMPARE(kit::parseIsoInstant(until)->toMSecsSinceEpoch(), kit::parseIsoInstant(at)->addDays(1).toMSecsSinceEpoch());
    QVERIFY(kit::parseIsoInstant(at)->toMSecsSinceEpoch() >= before.toMSecsSinceEpoch());
    const kit::Map record = t.stored("adminAudit/" + ada.value("accountStatusAuditId").asString());
    QCOMPARE(record.value("action").asString(), u"user_suspended"_s);
    QCOMPARE(record.value("adminId").asString(), t.carol);
    QCOMPARE(record.value("targetType").asString(), u"user"_s);
    QCOMPARE(record.value("targetId").asString(), t.ada);
    // The same text as accountStatusAt: the decision and its record share one time stamp.
    QCOMPARE(record.value("createdAt").asString(), at);
    QCOMPARE(record.value("summary").asString(), u"Selling fake tickets"_s);
    // Ada's document had no accountStatus before this, so the absent field is recorded as "active"
    // and not as an empty string.
    QCOMPARE(record.value("metadata").asMap().value("previousStatus").asString(), u"active"_s);

    // Reinstated: no end left behind, a record of its own.
    QCOMPARE(t.setStatus(t.carol, t.ada, "active", "Appeal upheld").status, 200);
    const kit::Map lifted = t.stored("users/" + t.ada);
    QCOMPARE(lifted.value("accountStatus").asString(), u"active"_s);
    // Passes both when the field was removed and when it was emptied; either way no old end
    // remains to be read.
    QCOMPARE(lifted.value("accountStatusUntil").asString(), QString());
    QCOMPARE(t.audit(lifted.value("accountStatusAuditId").asString()), u"user_reinstated"_s);
  }

  // The server refuses, with the reason, what a restricted account's own client or token asks; lifted
  // or run out, the same requests go through.
  void aSuspendedAccountIsRefusedUntilLiftedOrOver() {
    Standing t;
    // Shows that the write is good in itself, so the refusal that follows can only come from the
    // suspension.
    QCOMPARE(t.send("before"), QString());
    QCOMPARE(t.setStatus(t.carol, t.ada, "suspended", "Selling fake tickets", 2).status, 200);
    const QString refusedSend = t.send("during");
    QVERIFY2(refusedSend.startsWith(u"permission-denied"_s) && refusedSend.contains(u"suspended until"_s) &&
                 refusedSend.contains(u"Selling fake tickets"_s),
             qPrintable(refusedSend));
    // The refusal must also leave nothing behind: the document is looked up in the store, not only
    // judged by the error the client received.
    QVERIFY(!t.stored("chats/p1/messages/during").contains("text"));
    const QString refusedPost = t.postToFeed("p1");
    QVERIFY2(refusedPost.contains(u"Selling fake tickets"_s), qPrintable(refusedPost));
    const auto refusedTransfer = t.transfer();
    QCOMPARE(refusedTransfer.status, 403);
    QVERIFY2(Standing::messageOf(refusedTransfer).contains(u"Selling fake tickets"_s), qPrintable(Standing::messageOf(refusedTransfer)));
    // Bola's wallet started empty, so a balance of 0 proves that the refused transfer moved
    // nothing to her.
    QCOMPARE(t.drive.balanceOf(t.bola), 0);
    // Bola is not touched by Ada's standing.
    QCOMPARE(t.clientWriteAs("bola"), QString());

    QCOMPARE(t.setStatus(t.carol, t.ada, "active", "Appeal upheld").status, 200);
    QCOMPARE(t.send("lifted"), QString());
    QCOMPARE(t.postToFeed("p2"), QString());
    QCOMPARE(t.transfer().status, 200);

    QCOMPARE(t.setStatus(t.carol, t.ada, "suspended", "Again", 1).status, 200);
    QVERIFY(!t.send("again").isEmpty());
    // After 23 hours of a one-day suspension the next write must still be refused. The next step
    // adds one hour and one second, 24:00:01 in all, just past the end. No staff call lifts it;
    // the passing of the end is enough.
    t.bed.clock()->advance(std::chrono::hours(23));
    QVERIFY(!t.send("almost").isEmpty());
    t.bed.clock()->advance(std::chrono::hours(1) + std::chrono::seconds(1));
    // Signed in again with a day-old session: the sign-in itself goes through now.
    t.bed.signInAs("ada");
    QCOMPARE(t.send("over"), QString());
    wallettest::Driver nextDay{t.bed.cloud()};
    QCOMPARE(nextDay.transfer(t.ada, t.bola, 100, wallettest::Driver::newKey(), nextDay.pinToken(t.ada)).status, 200);
  }

  void aBanIsForGoodAndRefusesSignIn() {
    Standing t;
    QCOMPARE(t.setStatus(t.carol, t.bola, "banned", "Fraud ring").status, 200);
    // 24 * 400 hours is 400 days. The ban was sent with days 0 and must still hold, for unlike a
    // suspension it has no end that time could reach.
    t.bed.clock()->advance(std::chrono::hours(24 * 400));
    QString refused;
    try {
      // Goes straight to the accounts backend with Bola's real email and password, so the ban is
      // the one thing that can refuse her. If the sign-in went through, refused would stay empty
      // and the check below would fail.
      await(t.bed.cloud().accountsBackend().signIn(talvik::test::CloudTestbed::emailOf("bola"), talvik::test::CloudTestbed::passwordOf("bola")));
    } catch (const cloud::AuthError &e) {
      refused = e.code() + u": "_s + QString::fromUtf8(e.what());
    }
    QVERIFY2(refused.startsWith(u"user-disabled"_s) && refused.contains(u"closed"_s) && refused.contains(u"Fraud ring"_s), qPrintable(refused));
    wallettest::Driver later{t.bed.cloud()};
    QCOMPARE(later.call(t.carol, "POST", "/api/admin/users/" + t.bola + "/status", kit::Map{{"status", "active"}, {"reason", "Cleared by the bank"}}).status,
             200);
    // The same email and password work again and lead to the same uid: the ban had closed the
    // account without removing it.
    const auto again = await(t.bed.cloud().accountsBackend().signIn(talvik::test::CloudTestbed::emailOf("bola"), talvik::test::CloudTestbed::passwordOf("bola")));
    QCOMPARE(again.user.uid, t.bola);
  }

  // Rights, standing and the records of decisions are the server's to write.
  void clientsCannotWriteRightsOrStanding_data() {
    // "own" stands for the user's own document. Rows are built before the test body creates its
    // Standing, so Ada's uid is not known yet and is put in later.
    QTest::addColumn<QString>("path");
    QTest::addColumn<kit::Map>("fields");
    QTest::newRow("admin") << u"own"_s << kit::Map{{"isAdmin", true}};
    QTest::newRow("super administrator") << u"own"_s << kit::Map{{"isSuperAdmin", true}};
    QTest::newRow("point of sale") << u"own"_s << kit::Map{{"posOperator", true}};
    // Set against the state the test prepares, this row would lift Ada's own suspension, the next
    // would give it an end in the past, and the one with moderationWarnings would wipe out her two
    // warnings.
    QTest::newRow("status") << u"own"_s << kit::Map{{"accountStatus", "active"}};
    QTest::newRow("end") << u"own"_s << kit::Map{{"accountStatusUntil", "2020-01-01T00:00:00.000Z"}};
    QTest::newRow("set by") << u"own"_s << kit::Map{{"accountStatusBy", "me"}};
    QTest::newRow("warnings") << u"own"_s << kit::Map{{"moderationWarnings", 0}};
    QTest::newRow("verified") << u"own"_s << kit::Map{{"userVerified", true}};
    QTest::newRow("rights record") << u"own"_s << kit::Map{{"adminRightsAuditId", "x"}};
    QTest::newRow("an audit record") << u"adminAudit/forged"_s << kit::Map{{"adminId", "x"}, {"action", "user_reinstated"}};
  }
  void clientsCannotWriteRightsOrStanding() {
    QFETCH(QString, path);
    QFETCH(kit::Map, fields);
    Standing t;
    // Gives the fields values that differ from those in the rows, so each such row would be a real
    // change to her standing.
    t.put("users/" + t.ada, {{"accountStatus", "suspended"}, {"accountStatusUntil", ""}, {"moderationWarnings", 2}});
    const QString target = path == u"own"_s ? "users/" + t.ada : path;
    // Merging sends only the fields named in the row. A plain set would replace the whole
    // document, and a refusal could then be about the fields it drops.
    const QString outcome = t.clientWrite(t.bed.firestore().doc(target).set(fields, cloud::SetOptions::mergeAll()));
    QVERIFY2(outcome.startsWith(u"permission-denied"_s), qPrintable(outcome));
    // Staff's own clients cannot either: the console decides through the server.
    const QString asStaff = t.clientWrite(t.bed.client("carol").firestore().doc(target).set(fields, cloud::SetOptions::mergeAll()));
    QVERIFY2(asStaff.startsWith(u"permission-denied"_s), qPrintable(asStaff));
  }

  void moderationFieldsAreReadByTheirPersonAndStaffOnly() {
    Standing t;
    QCOMPARE(t.setStatus(t.carol, t.ada, "suspended", "Selling fake tickets", 3).status, 200);
    t.put("users/" + t.ada, {{"moderationWarnings", 2}});
    // Source::server asks the server itself, so a copy held by the client cannot answer in its
    // place and the reader's rights are what decides.
    const auto readAs = [&](cloud::Firestore &db) { return await(db.doc("users/" + t.ada).get(cloud::Source::server)).data(); };
    const kit::Map own = readAs(t.bed.firestore());
    QCOMPARE(own.value("accountStatusReason").asString(), u"Selling fake tickets"_s);
    QCOMPARE(own.value("moderationWarnings").asInt(), 2);
    const kit::Map staff = readAs(t.bed.client("carol").firestore());
    QCOMPARE(staff.value("accountStatusReason").asString(), u"Selling fake tickets"_s);
    QCOMPARE(staff.value("moderationWarnings").asInt(), 2);
    const kit::Map other = readAs(t.bed.client("bola").firestore());
    // Bola may read the document; certain fields are left out of her copy. Finding the name first
    // shows that the read worked, so the missing fields below are not just the result of an empty
    // answer.
    QCOMPARE(other.value("displayName").asString(), u"Ada Obi"_s);
    for (const char *hidden : {"accountStatusReason", "moderationWarnings", "accountStatusBy", "accountStatusAuditId"})
      QVERIFY2(!other.contains(hidden), hidden);
  }

  void theLastSuperAdministratorStays() {
    Standing t;
    // Dayo is the only super administrator in the seed, so stepping down would leave nobody able
    // to give rights. The answer is a conflict, 409, not a lack of rights, 403.
    const auto alone = t.setAdmin(t.dayo, t.dayo, false, u"Stepping down"_s);
    QCOMPARE(alone.status, 409);
    QCOMPARE(Standing::messageOf(alone), u"This is the last super administrator. Make someone else a super administrator first."_s);
    QCOMPARE(t.stored("users/" + t.dayo).value("isSuperAdmin").asBool(), true);
    // Making a super administrator an admin again changes nothing.
    const auto same = t.setAdmin(t.dayo, t.dayo, true);
    QCOMPARE(same.status, 200);
    // An admin request for someone with higher rights neither raises nor lowers them. The reply
    // says so with changed false, and the next check shows that isSuperAdmin is still there.
    QCOMPARE(same.json->asMap().value("changed").asBool(), false);
    QCOMPARE(t.stored("users/" + t.dayo).value("isSuperAdmin").asBool(), true);

    // Carol is raised directly in the store and accounts, by email and without a request. The
    // route used by setAdmin only carries isAdmin, so it gives no way to ask for this here.
    cloud::local::grantStaff(t.bed.cloud().store(), t.bed.cloud().accounts(), talvik::test::CloudTestbed::emailOf("carol"), "ops", true);
    QCOMPARE(t.stored("users/" + t.carol).value("isSuperAdmin").asBool(), true);
    // With two super administrators the same request passes. Both flags go at once, so Dayo's next
    // call gets 403, while Carol, now the last one, gets the 409 he got before.
    QCOMPARE(t.setAdmin(t.dayo, t.dayo, false, u"Stepping down"_s).status, 200);
    QCOMPARE(t.stored("users/" + t.dayo).value("isAdmin").asBool(), false);
    QCOMPARE(t.stored("users/" + t.dayo).value("isSuperAdmin").asBool(), false);
    QCOMPARE(t.setAdmin(t.dayo, t.carol, false).status, 403);
    QCOMPARE(t.setAdmin(t.carol, t.carol, false, u"Stepping down"_s).status, 409);
  }

  void actingOnAReport() {
    Standing t;
    put_report(t);
    // r2 is about a person and names no message; r3 does not say whom it is about. Each lacks what
    // one of the actions below needs.
    t.put("reports/r2", {{"type", "user"}, {"reporterId", t.bola}, {"reportedUserId", t.ada}, {"reason", "spam"}, {"status", "open"}});
    t.put("reports/r3", {{"type", "user"}, {"reporterId", t.ada}, {"reason", "other"}, {"status", "open"}});
    const auto act = [&](const QString &id, const QString &action, const QString &note, qint64 days = 0) {
      return t.post(t.carol, "/api/admin/reports/" + id + "/action", {{"action", action}, {"note", note}, {"days", days}});
    };
    QCOMPARE(act("r1", "ban", "Scam").status, 400);
    QCOMPARE(act("r1", "suspend", "ab", 7).status, 400);
    QCOMPARE(act("r1", "suspend", "Scam", -7).status, 400);
    QCOMPARE(act("nope", "warn", "Scam").status, 404);
    // Carol may act and both reports exist, so these two refusals come from the reports: r2 has no
    // content to remove and r3 has nobody to warn. Afterwards r2 must still be open, or it could
    // not be acted on further down.
    QCOMPARE(act("r2", "remove_content", "Spam").status, 400);
    QCOMPARE(act("r3", "warn", "Spam").status, 400);
    QCOMPARE(t.stored("reports/r2").value("status").asString(), u"open"_s);

    // One request does several things: it closes the report, replaces the text of the reported
    // message, suspends its sender and writes two audit records, one for the report and one for
    // the user. The checks below follow each of them from the report and from Ada's document.
    QCOMPARE(act("r1", "suspend", "Selling fake tickets", 7).status, 200);
    const kit::Map report = t.stored("reports/r1");
    QCOMPARE(report.value("status").asString(), u"resolved"_s);
    QCOMPARE(report.value("reviewedBy").asString(), t.carol);
    QCOMPARE(report.value("resolution").asString(), u"Selling fake tickets"_s);
    const kit::Map record = t.stored("adminAudit/" + report.value("auditId").asString());
    QCOMPARE(record.value("action").asString(), u"report_resolved"_s);
    QCOMPARE(record.value("createdAt").asString(), report.value("reviewedAt").asString());
    QCOMPARE(record.value("metadata").asMap().value("reportAction").asString(), u"suspend"_s);
    // The message document stays in the chat and its text is replaced, even though the action was
    // to suspend and not to remove content.
    QCOMPARE(t.stored("chats/p1/messages/m1").value("text").asString(), u"This message was deleted"_s);
    const kit::Map ada = t.stored("users/" + t.ada);
    QCOMPARE(ada.value("accountStatus").asString(), u"suspended"_s);
    // The seven days run from reviewedAt, so the suspension and the closing of the report share
    // one instant.
    QCOMPARE(kit::parseIsoInstant(ada.value("accountStatusUntil").asString())->toMSecsSinceEpoch(),
             kit::parseIsoInstant(report.value("reviewedAt").asString())->addDays(7).toMSecsSinceEpoch());
    QCOMPARE(t.audit(ada.value("accountStatusAuditId").asString()), u"user_suspended"_s);
    QVERIFY(!t.send("after").isEmpty());
    // Closed once: a second press does nothing more.
    QCOMPARE(act("r1", "suspend", "Selling fake tickets", 7).status, 409);

    QCOMPARE(act("r2", "warn", "Please stop sending ads").status, 200);
    // Ada had no moderationWarnings field, so counting starts from nothing. The suspension before
    // this did not count as a warning.
    QCOMPARE(t.stored("users/" + t.ada).value("moderationWarnings").asInt(), 1);
    QCOMPARE(t.stored("reports/r2").value("status").asString(), u"resolved"_s);
    cloud::local::QuerySpec notices;
    notices.collectionPath = u"notifications"_s;
    notices.filters.push_back(cloud::local::Filter::where(u"to"_s, cloud::local::FilterOp::Equal, t.ada));
    const auto sent = t.bed.cloud().store().query(notices, Caller::serverRights());
    // The query covers the whole test, so a count of 1 also shows that the suspension and the
    // refused actions left no notice for Ada.
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(sent.front().data.value("body").asString().contains(u"Please stop sending ads"_s));
  }
};

TALVIK_TEST(AccountStandingTest)
#include "tst_account_standing.moc"
