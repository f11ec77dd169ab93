// What staff may read of other people's activity, tried as outside clients: messages only through a
// viewing the server records in the audit trail, the audit trail closed to everyone else and to every
// client write, and the messaging report counted from the records of the messages the cloud sent.
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Write;
using kit::test::await;
using talvik::test::CloudClient;
using talvik::test::CloudTestbed;

namespace monitor_tests {

// A small cloud with one staff account, two people who share a chat, and helpers that act either
// as the server or as a named client. Member order matters: `bed` must be built before the account
// ids, whose initialisers call it, and `ada` and `bola` before `chatId`, which joins them. The
// helpers that call the cloud as a client hand back a code or a whole reply instead of failing, so
// a test can compare a refusal as easily as a result.
struct Platform {
  CloudTestbed bed;
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString carol = bed.ensureAccount(u"carol"_s);
  QString chatId = QStringList{ada, bola}.join(u'_');

  // Passing true hands the bed a fake clock, which a test then moves by hand. The seeded records
  // keep their fixed times either way.
  explicit Platform(bool fakeClock = false) : bed(fakeClock) {
    put(u"users/"_s + carol, {{"isAdmin", true}, {"displayName", "Carol A."}});
    put(u"chats/"_s + chatId, {{"participants", kit::List{ada, bola}}});
    // m1 is a minute older than m2, so a newest-first read of this chat gives "m2,m1". Many checks
    // rest on that exact text, so a change to the ids or times here must be carried through to
    // them.
    put(u"chats/"_s + chatId + u"/messages/m1"_s,
        {{"senderId", ada}, {"text", "Meet at 5"}, {"type", "text"}, {"serverTime", "2026-12-01T10:00:00.000Z"}});
    put(u"chats/"_s + chatId + u"/messages/m2"_s,
        {{"senderId", bola}, {"text", "Sent you 500"}, {"type", "payment"}, {"serverTime", "2026-12-01T10:01:00.000Z"}});
  }
  // Written straight to the store with the server's rights, so a test can seed records that its
  // clients are refused.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  // Reads with the server's rights, so an empty result means that nothing was stored, not that
  // access was refused. The query names no order, so a test should pick a record by position only
  // when it has checked that there is just one.
  std::vector<cloud::local::Document> all(const QString &collection) {
    cloud::local::QuerySpec spec;
    spec.collectionPath = collection;
    return bed.cloud().store().query(spec, Caller::serverRights());
  }
  CloudClient &as(const QString &name) { return bed.client(name); }

  // The ids of the newest messages of every chat that `who` is shown, or the refusal's code.
  QString recentMessages(const QString &who) {
    // Three outcomes come back as one string: joined ids such as "m2,m1", an empty string when the
    // query succeeds with no documents, or the error code. Ids gathered before an error are
    // dropped.
    QStringList ids;
    const QString code = talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
      auto reading = as(who).firestore().collectionGroup(u"messages"_s).orderBy(u"serverTime"_s, true).limit(150).get();
      for (const auto &d : await(std::move(reading)).docs()) ids << d.id();
    });
    return code == u"no error"_s ? ids.join(u',') : code;
  }
  // The whole reply is returned because tests need the status of a refusal as well as the
  // `auditId` and `recorded` fields of a success.
  cloud::ApiReply openView(const QString &who, const QString &viewId, const QString &stream = u"messages"_s) {
    return await(as(who).api().post(u"/admin/monitor/views"_s, kit::Map{{"stream", stream}, {"viewId", viewId}}));
  }
  // `days` stays text so that a test can send something that is not a number, such as "seven".
  cloud::ApiReply report(const QString &who, const QString &days) {
    cloud::ApiCallOptions options;
    options.query = {{u"days"_s, days}};
    return await(as(who).api().get(u"/admin/messaging/report"_s, options));
  }
};

// The request is made while the argument is evaluated, before `errorCodeOf` is entered, so what
// becomes a code here is an error that comes out of awaiting the task. Success gives "no error".
QString attempt(kit::Task<void> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}
// Serves reads and other tasks that yield a value; the value is dropped, since just the outcome
// matters. For a `Task<void>` the plain overload above is the better match.
template <class T>
QString attempt(kit::Task<T> t) {
  return talvik::test::errorCodeOf<cloud::FirestoreError>([&] { await(std::move(t)); });
}

// Gives the first entry whose `key` matches. When none does, the result is an empty map and not a
// failure on the spot, so a missing entry shows up in the caller's comparisons.
kit::Map statNamed(const kit::Value &list, const QString &key) {
  for (const kit::Value &s : list.asList())
    if (s.asMap().value(u"key"_s).asString() == key) return s.asMap();
  return {};
}

}  // namespace monitor_tests

using monitor_tests::Platform;
using monitor_tests::attempt;

// Qt Test runs each private slot as a test. Each one builds its own `Platform`, so no records,
// viewings or clock changes carry over from one to the next.
class MonitorRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void theAuditTrailIsStaffsToReadAndNoClientsToWrite() {
    Platform p;
    // Seeded as the server, since the checks below expect clients to be refused this write. The
    // record must exist for the single read and the update to be about a real document.
    p.put(u"adminAudit/a1"_s, {{"adminId", p.carol}, {"action", "report_resolved"}, {"createdAt", "2026-12-01T10:00:00.000Z"}});
    const auto trail = [&](const QString &who) {
      return attempt(p.as(who).firestore().collection(u"adminAudit"_s).orderBy(u"createdAt"_s, true).limit(150).get());
    };
    QCOMPARE(trail(u"bola"_s), u"permission-denied"_s);
    // Listing and fetching one document are separate rights in Firestore rules, so both are tried.
    QCOMPARE(attempt(p.as(u"bola"_s).firestore().doc(u"adminAudit/a1"_s).get()), u"permission-denied"_s);
    QCOMPARE(trail(u"carol"_s), u"no error"_s);
    // Not even staff write the trail, nor a viewing of their own.
    for (const QString &who : {u"carol"_s, u"bola"_s}) {
      // The record names the writer's own uid, so the refusal cannot be put down to posing as
      // someone else. Together with the update and the set below, this covers both creating a
      // record and changing one.
      QCOMPARE(attempt(p.as(who).firestore().collection(u"adminAudit"_s).add(
                   kit::Map{{"adminId", p.as(who).uid()}, {"action", "report_resolved"}, {"createdAt", "2026-12-01T10:00:00.000Z"}})),
               u"permission-denied"_s);
      QCOMPARE(attempt(p.as(who).firestore().doc(u"adminAudit/a1"_s).update({{"summary", "changed"}})), u"permission-denied"_s);
      // The document is keyed by the caller's own uid, and even so the caller may not write it:
      // viewings come from the route, which leaves an audit record.
      QCOMPARE(attempt(p.as(who).firestore().doc(u"adminMessageViews/"_s + p.as(who).uid()).set(
                   kit::Map{{"views", kit::Map{{"x", qint64(9999999999999)}}}})),
               u"permission-denied"_s);
    }
  }

  void staffReadOtherPeoplesMessagesOnlyInARecordedViewing() {
    Platform p;
    // The chat's own people read it; an outsider and staff without a viewing do not.
    QCOMPARE(p.recentMessages(u"bola"_s), u"m2,m1"_s);
    // Carol is staff, but has opened no viewing yet, so she must see no more than an outsider
    // does.
    for (const QString &who : {u"dayo"_s, u"carol"_s}) {
      const QString seen = p.recentMessages(who);
      // A query across chats may be refused outright or come back empty; both show nothing, so
      // both pass. On a failure the text that was seen is printed.
      QVERIFY2(seen.isEmpty() || seen == u"permission-denied"_s, qPrintable(seen));
    }
    QCOMPARE(attempt(p.as(u"carol"_s).firestore().doc(u"chats/"_s + p.chatId + u"/messages/m1"_s).get()), u"permission-denied"_s);
    // Only staff open a viewing.
    QCOMPARE(p.openView(u"bola"_s, u"viewOfBola0000000001"_s).status, 403);
    // Carol has the right role here, so 400 is about the values: first an id that is too short,
    // then a stream the server does not accept. Bola's id above was well formed, so his 403 comes
    // from who he is.
    QCOMPARE(p.openView(u"carol"_s, u"short"_s).status, 400);
    QCOMPARE(p.openView(u"carol"_s, u"viewOfCarol000000001"_s, u"wallets"_s).status, 400);
    // Must be checked before the successful opening below: refused attempts leave no trace in the
    // trail.
    QVERIFY(p.all(u"adminAudit"_s).empty());

    // The same id was just refused together with a bad stream. That it works now shows that a
    // refused request does not use up the id.
    const cloud::ApiReply opened = p.openView(u"carol"_s, u"viewOfCarol000000001"_s);
    QCOMPARE(opened.status, 200);
    const auto audit = p.all(u"adminAudit"_s);
    // Besides proving that one opening makes one record, this guards the `front()` calls below: a
    // failed QCOMPARE leaves the test, and `front()` on an empty vector is undefined.
    QCOMPARE(audit.size(), size_t(1));
    const kit::Map record = audit.front().data;
    // The reply's `auditId` must lead to the very record that was stored.
    QCOMPARE(audit.front().path, u"adminAudit/"_s + opened.body.asMap().value(u"auditId"_s).asString());
    QCOMPARE(record.value(u"adminId"_s).asString(), p.carol);
    QCOMPARE(record.value(u"action"_s).asString(), u"messages_viewed"_s);
    QCOMPARE(record.value(u"metadata"_s).asMap().value(u"stream"_s).asString(), u"messages"_s);
    QVERIFY(record.value(u"createdAt"_s).asString().endsWith(u'Z'));
    // The same query that showed Carol nothing before the opening now gives both messages, so the
    // viewing is what made the difference.
    QCOMPARE(p.recentMessages(u"carol"_s), u"m2,m1"_s);
    // Bola's viewing is not Carol's: he still reads his own chat only.
    QCOMPARE(p.recentMessages(u"dayo"_s).contains(u"m1"_s), false);
  }

  // A viewing opens its own stream and no other: payments read no message text, messages no push.
  void aViewingOpensOnlyItsOwnStream() {
    Platform p;
    p.put(u"notifications/n1"_s, {{"to", p.bola}, {"from", p.ada}, {"type", "chat_message"}, {"body", "Meet at 5"},
                                  {"createdAt", "2026-12-01T10:00:00.000Z"}});
    // True just for "permission-denied". Any other outcome, including a different error, counts as
    // not blocked.
    const auto blocked = [&](const QString &path) {
      return attempt(p.as(u"carol"_s).firestore().doc(path).get()) == u"permission-denied"_s;
    };
    const QString message = u"chats/"_s + p.chatId + u"/messages/m1"_s;
    // Opening the payments stream succeeds, yet the text message, the push request and the query
    // over messages all stay closed to Carol.
    QCOMPARE(p.openView(u"carol"_s, u"viewOfCarol000000009"_s, u"payments"_s).status, 200);
    QVERIFY(blocked(message));
    QVERIFY(blocked(u"notifications/n1"_s));
    const QString seen = p.recentMessages(u"carol"_s);
    QVERIFY2(seen.isEmpty() || seen == u"permission-denied"_s, qPrintable(seen));
    // The same viewing id asked for messages is a new viewing, recorded as such.
    const cloud::ApiReply messages = p.openView(u"carol"_s, u"viewOfCarol000000009"_s, u"messages"_s);
    // `recorded` is true although the id was used before, so an id alone does not mark a viewing
    // as already recorded; the stream counts too.
    QCOMPARE(messages.body.asMap().value(u"recorded"_s).asBool(), true);
    QVERIFY(!blocked(message));
    QVERIFY(blocked(u"notifications/n1"_s));
  }

  void aViewingKeptOpenIsRecordedOnceAndLapsesWhenLeft() {
    // The fake clock is needed because the test moves through fifteen minutes of a viewing's life.
    Platform p(true);
    const QString view = u"viewOfCarol000000002"_s;
    QCOMPARE(p.openView(u"carol"_s, view).status, 200);
    p.bed.clock()->advance(std::chrono::minutes(4));
    // Minute 4: asking again with the same id and stream keeps the viewing going and adds no audit
    // record.
    const cloud::ApiReply kept = p.openView(u"carol"_s, view);
    QCOMPARE(kept.status, 200);
    QCOMPARE(kept.body.asMap().value(u"recorded"_s).asBool(), false);
    p.bed.clock()->advance(std::chrono::minutes(9));
    // Minute 13, which is 9 minutes after the renewal. The viewing is still open, so its time runs
    // from the renewal and not from the first opening.
    QCOMPARE(p.recentMessages(u"carol"_s), u"m2,m1"_s);
    QCOMPARE(p.all(u"adminAudit"_s).size(), size_t(1));
    // Left for longer than a viewing lasts, it closes; opening again is recorded again.
    p.bed.clock()->advance(std::chrono::minutes(2));
    // Minute 15, which is 11 minutes after the renewal but 2 after the last read. The viewing has
    // closed, so reading does not extend it. The checks together place its length between 9 and 11
    // minutes.
    const QString seen = p.recentMessages(u"carol"_s);
    QVERIFY2(seen.isEmpty() || seen == u"permission-denied"_s, qPrintable(seen));
    QCOMPARE(p.openView(u"carol"_s, view).body.asMap().value(u"recorded"_s).asBool(), true);
    // One record for the first opening and one for the reopening; the renewal at minute 4 added
    // none.
    QCOMPARE(p.all(u"adminAudit"_s).size(), size_t(2));
  }

  void callsAndPushRequestsAreStaffs() {
    Platform p;
    p.put(u"calls/c1"_s, {{"callerId", p.ada}, {"receiverId", p.bola}, {"participants", kit::List{p.ada, p.bola}},
                          {"status", "ended"}, {"createdAt", "2026-12-01T10:00:00.000Z"}});
    p.put(u"notifications/n1"_s, {{"to", p.bola}, {"from", p.ada}, {"type", "chat_message"}, {"body", "Meet at 5"},
                                  {"createdAt", "2026-12-01T10:00:00.000Z"}});
    // Works like `recentMessages`, but for any collection with a `createdAt`: ids newest first, an
    // empty string, or the error code.
    const auto newest = [&](const QString &who, const QString &collection) {
      QStringList ids;
      const QString code = talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
        auto reading = p.as(who).firestore().collection(collection).orderBy(u"createdAt"_s, true).limit(100).get();
        for (const auto &d : await(std::move(reading)).docs()) ids << d.id();
      });
      return code == u"no error"_s ? ids.join(u',') : code;
    };
    // Carol has opened no viewing at this point, so call records need the staff role alone, unlike
    // messages and push requests.
    QCOMPARE(newest(u"carol"_s, u"calls"_s), u"c1"_s);
    // Comparing for inequality accepts both an empty list and a refusal.
    QVERIFY(newest(u"dayo"_s, u"calls"_s) != u"c1"_s);
    // A push request carries a message's words: read only in a recorded viewing.
    QVERIFY(newest(u"carol"_s, u"notifications"_s) != u"n1"_s);
    QCOMPARE(p.openView(u"carol"_s, u"viewOfCarol000000003"_s, u"notifications"_s).status, 200);
    QCOMPARE(newest(u"carol"_s, u"notifications"_s), u"n1"_s);
  }

  void theMessagingReportCountsTheRecordedSends() {
    Platform p;
    // Record ages are counted back from the current time, so they stay inside or outside the
    // report's window whenever the test is run.
    const QDateTime now = kit::Clock::nowUtc();
    // Despite its name this also seeds failed sends: `status` and `error` decide. `daysAgo` sets
    // the record's age.
    const auto sent = [&](const QString &id, const QString &channel, qint64 daysAgo, const QString &status, qint64 latency,
                          const QString &error = {}) {
      p.put(u"messagingDeliveries/"_s + id,
            {{"provider", "outbox"}, {"channel", channel}, {"purpose", "verification"}, {"recipientMasked", "a***@test.talvik"},
             {"senderId", p.ada}, {"status", status}, {"error", error}, {"latencyMs", latency},
             {"createdAt", kit::isoUtc(now.addDays(-daysAgo))}});
    };
    // Four records fall within 7 days. d5 is 20 days old and has to stay out: counted in, it would
    // lift the email average from (10 + 20) / 2 = 15 to 80 / 3, about 26.
    sent(u"d1"_s, u"email"_s, 0, u"sent"_s, 10);
    sent(u"d2"_s, u"email"_s, 0, u"sent"_s, 20);
    sent(u"d3"_s, u"sms"_s, 0, u"failed"_s, 30, u"No outbox is set up."_s);
    sent(u"d4"_s, u"whatsapp"_s, 3, u"sent"_s, 40);
    sent(u"d5"_s, u"email"_s, 20, u"sent"_s, 50);

    QCOMPARE(p.report(u"bola"_s, u"7"_s).status, 403);
    QCOMPARE(p.report(u"carol"_s, u"0"_s).status, 400);
    QCOMPARE(p.report(u"carol"_s, u"seven"_s).status, 400);

    const cloud::ApiReply week = p.report(u"carol"_s, u"7"_s);
    QCOMPARE(week.status, 200);
    const kit::Map r = week.body.asMap();
    QCOMPARE(r.value(u"windowDays"_s).asInt(), 7);
    QCOMPARE(r.value(u"recordsRead"_s).asInt(), 4);
    QCOMPARE(r.value(u"truncated"_s).asBool(), false);
    const kit::Map email = monitor_tests::statNamed(r.value(u"byChannel"_s), u"email"_s);
    QCOMPARE(email.value(u"sent"_s).asInt(), 2);
    QCOMPARE(email.value(u"failed"_s).asInt(), 0);
    QCOMPARE(email.value(u"averageLatencyMs"_s).asInt(), 15);
    const kit::Map sms = monitor_tests::statNamed(r.value(u"byChannel"_s), u"sms"_s);
    QCOMPARE(sms.value(u"failed"_s).asInt(), 1);
    // One sms send and one failure give 1 / 1. The rate is a fraction of 1, not a percentage.
    QCOMPARE(sms.value(u"failureRate"_s).toDouble(), 1.0);
    const kit::Map outbox = monitor_tests::statNamed(r.value(u"byProvider"_s), u"outbox"_s);
    // The provider figure runs across channels: d1, d2 and d4 were sent, and d3 failed.
    QCOMPARE(outbox.value(u"sent"_s).asInt(), 3);
    QCOMPARE(outbox.value(u"failed"_s).asInt(), 1);
    // d1 to d3 share today and d4 has its own day, so there are two entries: days without sends
    // get none.
    QCOMPARE(r.value(u"daily"_s).asList().size(), size_t(2));
    // Days are cut at UTC+1, hence the added hour: at 23:30 UTC on 1 December the expected key is
    // already 2 December. Today's entry comes first.
    const QString today = now.addSecs(3600).date().toString(u"yyyy-MM-dd"_s);
    QCOMPARE(r.value(u"daily"_s).asList().front().asMap().value(u"key"_s).asString(), today);
    QCOMPARE(r.value(u"failures"_s).asList().size(), size_t(1));
    QCOMPARE(r.value(u"failures"_s).asList().front().asMap().value(u"error"_s).asString(), u"No outbox is set up."_s);
    // The reply was a 200 all the same, so trouble in this part does not cost staff the rest of
    // the report.
    QVERIFY(!r.value(u"termiiBalanceError"_s).asString().isEmpty());
    // The wider window takes in d5 as well: 4 + 1 = 5.
    QCOMPARE(p.report(u"carol"_s, u"30"_s).body.asMap().value(u"recordsRead"_s).asInt(), 5);
  }

  void everyCodeTheCloudSendsIsRecorded() {
    Platform p;
    // Nothing is seeded in `messagingDeliveries` here, so the record found below must have been
    // made by the server while it handled this request.
    const auto asked = await(p.as(u"bola"_s).api().post(u"/onboarding/otp/send"_s, kit::Map{{"channel", "email"}}));
    QCOMPARE(asked.status, 200);
    const auto records = p.all(u"messagingDeliveries"_s);
    QCOMPARE(records.size(), size_t(1));
    const kit::Map d = records.front().data;
    QCOMPARE(d.value(u"channel"_s).asString(), u"email"_s);
    QCOMPARE(d.value(u"status"_s).asString(), u"sent"_s);
    QCOMPARE(d.value(u"purpose"_s).asString(), u"verification"_s);
    // The sender on the record is the person who asked for the code.
    QCOMPARE(d.value(u"senderId"_s).asString(), p.bola);
    QVERIFY(!d.value(u"recipientMasked"_s).asString().contains(u"bola@"_s));
    // Ties the two halves together: a record the server wrote itself is found by the report, not
    // just the hand-made ones of the test above.
    QCOMPARE(p.report(u"carol"_s, u"1"_s).body.asMap().value(u"recordsRead"_s).asInt(), 1);
  }
};

// Since `Q_OBJECT` stands in a .cpp file, the generated .moc must be included after the class, or
// the build lacks the class's meta-object code.
TALVIK_TEST(MonitorRoutesTest)
#include "tst_monitor_routes.moc"
