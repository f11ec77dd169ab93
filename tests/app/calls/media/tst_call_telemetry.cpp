/*
 * Checks the figures a call displays and the records it leaves behind. CallDiagnosticsTest passes
 * hand-made media statistics and call maps to free functions that work out the connection path,
 * the round trip and the moment a call's duration starts. CallTelemetryTest lets CallTelemetry
 * write events and heartbeats for a signed-in user, then reads them back as admin. Heartbeats
 * depend on the bed's clock, which the test moves forward itself.
 */
#include <QTest>

#include "app/calls/call_connection_diagnostics.h"
#include "app/calls/call_telemetry.h"
#include "app/calls/call_timing.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

kit::MediaStatsReport report(const QString &id, const QString &type, kit::Map values) { return {id, type, std::move(values)}; }

// Builds a nominated pair. Without an rtt the key is left out altogether, not set to zero, so that
// the search for another source of the round trip can be tested. Values are in seconds: 0.010 is
// expected back as 10 ms.
kit::MediaStatsReport pairOf(const QString &id, const QString &state, const QString &local, std::optional<double> rtt = {}) {
  kit::Map v{{"nominated", true}, {"state", state}, {"localCandidateId", local}};
  if (rtt) v.insert(u"currentRoundTripTime"_s, *rtt);
  return report(id, u"candidate-pair"_s, v);
}

}  // namespace

// Registers the list with Qt's meta-type system, through which the data table's columns and QFETCH
// pass their values.
Q_DECLARE_METATYPE(QList<kit::MediaStatsReport>)

class CallDiagnosticsTest : public QObject {
  Q_OBJECT
 private slots:
  // A path reads protocol/kind, taken from the local candidate that the chosen pair points to. A
  // "host" candidate is named "direct", while "relay" keeps its name.
  void connectionPath_data() {
    QTest::addColumn<QList<kit::MediaStatsReport>>("reports");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("rttMs");  // -1: none
    const auto udp = report(u"L1"_s, u"local-candidate"_s, {{"candidateType", "host"}, {"protocol", "udp"}});
    const auto tcpRelay = report(u"L2"_s, u"local-candidate"_s, {{"candidateType", "relay"}, {"protocol", "tcp"}});
    // Of two succeeded pairs the later one wins: P2 points to L2, which gives tcp/relay and 20 ms.
    QTest::newRow("second pair succeeded") << QList{pairOf(u"P1"_s, u"succeeded"_s, u"L1"_s, 0.010), pairOf(u"P2"_s, u"succeeded"_s, u"L2"_s, 0.020), udp, tcpRelay}
                                           << u"tcp/relay"_s << 20;
    // A pair still in progress does not displace one that succeeded, even when it comes later, so
    // P1 and its 10 ms stand.
    QTest::newRow("second pair in progress") << QList{pairOf(u"P1"_s, u"succeeded"_s, u"L1"_s, 0.010), pairOf(u"P2"_s, u"in-progress"_s, u"L2"_s, 0.020), udp, tcpRelay}
                                             << u"udp/direct"_s << 10;
    // The pair has no round trip of its own, so the remote report supplies it: 0.0834 s is 83.4
    // ms, shown as 83.
    QTest::newRow("round trip from the far end") << QList{pairOf(u"P1"_s, u"succeeded"_s, u"L1"_s), udp,
                                                          report(u"R"_s, u"remote-inbound-rtp"_s, {{"roundTripTime", 0.0834}})}
                                                 << u"udp/direct"_s << 83;
    QTest::newRow("no pair") << QList{udp} << QString() << -1;
    // Having succeeded is not enough: a pair that was not nominated counts as no pair.
    QTest::newRow("unnominated pair") << QList{report(u"P"_s, u"candidate-pair"_s, {{"state", "succeeded"}, {"localCandidateId", "L1"}}), udp}
                                      << QString() << -1;
  }
  void connectionPath() {
    QFETCH(QList<kit::MediaStatsReport>, reports);
    QFETCH(QString, path);
    QFETCH(int, rttMs);
    const CallConnectionPath out = callConnectionPathFrom(reports);
    QCOMPARE(out.path.value_or(QString()), path);
    QCOMPARE(out.rttMs.value_or(-1), rttMs);
  }

  void durationStart() {
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [&](int seconds) { return kit::Value(kit::Timestamp::fromDateTime(now.addSecs(seconds))); };
    const QDateTime shown = now.addSecs(-3);
    // A server clock 10 seconds ahead gives the start on screen, or now; 4 seconds ahead is used.
    QCOMPARE(callDurationStartFrom(kit::Map{{"status", "answered"}, {"answeredAtServer", at(10)}}, now, shown), shown);
    QCOMPARE(callDurationStartFrom(kit::Map{{"status", "answered"}, {"answeredAtServer", at(10)}}, now, std::nullopt), now);
    QCOMPARE(callDurationStartFrom(kit::Map{{"status", "answered"}, {"answeredAtServer", at(4)}}, now, shown)->toSecsSinceEpoch(),
             now.addSecs(4).toSecsSinceEpoch());
    // The first readable of the answer times.
    const QString text = kit::isoLocal(now.addSecs(-20));
    // The unreadable server time is passed over and the text in answeredAt is used. Comparing
    // whole seconds leaves out fractions that the text may not carry.
    QCOMPARE(callDurationStartFrom(kit::Map{{"status", "answered"}, {"answeredAtServer", "junk"}, {"answeredAt", text}}, now, {})
                 ->toSecsSinceEpoch(),
             now.addSecs(-20).toSecsSinceEpoch());
    // A one-to-one call that nobody has answered has no duration, whereas a group call counts from
    // its creation.
    QVERIFY(!callDurationStartFrom(kit::Map{{"status", "started"}, {"createdAt", text}}, now, {}));
    QCOMPARE(callDurationStartFrom(kit::Map{{"status", "started"}, {"isGroup", true}, {"createdAt", text}}, now, {})->toSecsSinceEpoch(),
             now.addSecs(-20).toSecsSinceEpoch());
    // Without a call document there is no start, even if one is already on screen.
    QVERIFY(!callDurationStartFrom(std::nullopt, now, shown));
    // A UTC text comes back as local time, and a bare number is not accepted as a time.
    QCOMPARE(parseCallTime(kit::Value("2026-03-01T10:00:00Z"))->timeSpec(), Qt::LocalTime);
    QVERIFY(!parseCallTime(kit::Value(5)));
  }
};

class CallTelemetryTest : public QObject {
  Q_OBJECT
  std::unique_ptr<talvik::test::AppTestbed> bed;

 private slots:
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>(true);
    // Both paths are opened because the heartbeat is written into the call document itself and the
    // events into the collection beneath it.
    bed->cloud().store().rules().allow(u"calls/{id}"_s, [](const auto &) { return true; });
    bed->cloud().store().rules().allow(u"calls/{id}/events/{e}"_s, [](const auto &) { return true; });
  }
  void cleanup() { bed.reset(); }

  void eventsLeaveOutWhatIsEmpty() {
    const QString ada = bed->signInAs(u"ada"_s);
    CallTelemetry telemetry(u"c1"_s);
    kit::test::await(telemetry.record(u"connected"_s));
    kit::test::await(telemetry.record(u"connect_ok"_s, u"local"_s, 1, {}, u"ethernet"_s, kit::Map{{"ms", 420}, {"warm", 1}}));
    const auto events = kit::test::await(bed->admin().collection(u"calls/c1/events"_s).get()).docs();
    QCOMPARE(events.size(), 2);
    // The two events may come back in either order, so the loop tells them apart by type.
    for (const auto &e : events) {
      const kit::Map d = e.data();
      QCOMPARE(d.value(u"uid"_s).asString(), ada);
      QCOMPARE(d.value(u"platform"_s).asString(), u"windows"_s);
      // An event carries two times: clientAt as UTC text ending in Z, and at as a timestamp of the
      // store.
      QVERIFY(d.value(u"clientAt"_s).asString().endsWith(u'Z'));
      QVERIFY(d.value(u"at"_s).isTimestamp());
      if (d.value(u"type"_s).asString() == u"connected"_s) {
        // contains() looks at the key, so a stored null or empty value would fail here too. The
        // key's name serves as the failure message.
        for (const char *absent : {"reason", "attempt", "quality", "detail", "metrics"}) QVERIFY2(!d.contains(QString::fromLatin1(absent)), absent);
      } else {
        QCOMPARE(d.value(u"attempt"_s).asInt(), 1);
        QCOMPARE(d.value(u"metrics"_s).asMap().value(u"ms"_s).asInt(), 420);
      }
    }
  }

  void heartbeatBeatsEveryThirtySecondsUntilStopped() {
    const QString ada = bed->signInAs(u"ada"_s);
    kit::test::await(bed->admin().doc(u"calls/c1"_s).set(kit::Map{{"status", "answered"}}));
    CallTelemetry telemetry(u"c1"_s);
    telemetry.startHeartbeat();
    // Reads the call document afresh on each use. Beats are kept in its heartbeat map under the
    // uid, one entry per person.
    const auto beatOf = [&] { return kit::test::await(bed->admin().doc(u"calls/c1"_s).get()).get(u"heartbeat"_s)[ada]; };
    // The first beat arrives without moving the clock; the next needs the full 30,000 ms.
    TRY_VERIFY(beatOf().isTimestamp());
    const kit::Timestamp first = *beatOf().asTimestamp();
    bed->clock()->advance(30'000);
    TRY_VERIFY(*beatOf().asTimestamp() > first);
    telemetry.stopHeartbeat();
    telemetry.startHeartbeat();  // stopping is final
    QVERIFY(!telemetry.heartbeatRunning());

    // A call that is gone fails its beat quietly.
    CallTelemetry gone(u"missing"_s);
    gone.startHeartbeat();
    talvik::test::runQueuedWork();
    // The beat must not create the document, otherwise a deleted call would come back as one
    // holding nothing but a heartbeat.
    QVERIFY(!kit::test::await(bed->admin().doc(u"calls/missing"_s).get()).exists());
  }

  // With several kinds at once, wifi is preferred to the vpn listed before it. A lone kind is
  // passed on under its own name.
  void networkLabelNamesTheConnection() {
    bed->connectivity().setKinds({u"vpn"_s, u"wifi"_s});
    QCOMPARE(CallTelemetry::networkLabel(), u"wifi"_s);
    bed->connectivity().setKinds({u"bluetooth"_s});
    QCOMPARE(CallTelemetry::networkLabel(), u"bluetooth"_s);
    bed->connectivity().setKinds({u"none"_s});
    QCOMPARE(CallTelemetry::networkLabel(), u"none"_s);
  }
};

TALVIK_TEST(CallDiagnosticsTest)
TALVIK_TEST(CallTelemetryTest)
#include "tst_call_telemetry.moc"
