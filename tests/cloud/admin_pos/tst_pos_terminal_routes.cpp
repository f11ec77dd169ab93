// The card-terminal desk's terminals, stock and applications as outside clients with their own tokens
// meet them: who may call, which state changes the server refuses, a TID that stays with one terminal,
// a stock list judged alike in its check and its import, and a device issued to a business's request.
#include <QTest>

#include "../wallet/wallet_driver.h"
#include "cloud/local/api/admin/pos_overview.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "kit/json.h"
#include "support/cloud_testbed.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Response;
using cloud::local::Write;

namespace pos_desk_tests {

// Carol is an administrator, Dan holds the desk, Bola owns a business, Eve owns another, Fay is no one.
struct Desk {
  // Members are initialised in the order they are declared, so the bed has to stay first: the
  // driver and the accounts below are built from it.
  talvik::test::CloudTestbed bed{true};
  wallettest::Driver drive{bed.cloud()};
  QString carol = bed.ensureAccount("carol");
  QString dan = bed.ensureAccount("dan");
  QString bola = bed.ensureAccount("bola");
  QString eve = bed.ensureAccount("eve");
  QString fay = bed.ensureAccount("fay");

  // Staff rights are flags on the user record: isAdmin for Carol, posOperator for Dan, neither for
  // Fay. A business profile is stored under its owner's user id, so d.bola and d.eve serve both as
  // caller and as businessId.
  Desk() {
    put("users/" + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    put("users/" + dan, {{"displayName", "Dan"}, {"posOperator", true}});
    put("users/" + fay, {{"displayName", "Fay"}});
    put("businessProfiles/" + bola, {{"ownerId", bola}, {"businessName", "Bola Stores"}, {"status", "verified"}});
    put("businessProfiles/" + eve, {{"ownerId", eve}, {"businessName", "Eve Kitchen"}, {"status", "verified"}});
  }
  // Writes straight to the store with server rights, past the routes and their rules, so a test
  // can set up states that no call would produce. Fields not named in the data stay as they were.
  void put(const QString &path, const kit::Map &data) { bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights()); }
  // A missing document reads as an empty map. Tests compare with kit::Map{} to show that a refused
  // call or a dry run stored nothing.
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Terminals are stored under a key derived from the serial, not under the serial itself, so
  // lookups and seeded records must both go through terminalKey.
  kit::Map terminal(const QString &serial) { return stored("posTerminals/" + cloud::local::pos_terminals::terminalKey(serial)); }
  Response post(const QString &who, const QString &path, const kit::Map &body) { return drive.call(who, "POST", path, body); }
  Response get(const QString &who, const QString &path) { return drive.call(who, "GET", path); }
  // One route serves the different changes to a terminal: the serial is in the path and the action
  // in the body picks the change.
  Response act(const QString &who, const QString &serial, const kit::Map &body) {
    return post(who, "/api/admin/pos/terminals/" + serial, body);
  }
  Response import(const QString &who, const QString &text, bool dryRun) {
    return post(who, "/api/admin/pos/stock/import", {{"text", text}, {"provider", "olive"}, {"dryRun", dryRun}});
  }
  // A reply without a JSON object reads as an empty map, so a field taken from it comes out blank
  // and the comparison fails, instead of the test reading a value that isn't there.
  static kit::Map reply(const Response &r) { return r.json && r.json->isMap() ? r.json->asMap() : kit::Map{}; }
  static QString messageOf(const Response &r) { return reply(r).value("message").asString(); }
  // Follows the auditId in a reply to the stored record, which shows both that the reply names its
  // record and that the record was written.
  QString auditAction(const Response &r) { return stored("adminAudit/" + reply(r).value("auditId").asString()).value("action").asString(); }
};

}  // namespace pos_desk_tests

using pos_desk_tests::Desk;

// Each test builds its own Desk, so terminals, stock and audit records never carry over from one
// to the next.
class PosTerminalRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyAdministratorsAndDeskOperatorsReachTheDesk() {
    Desk d;
    // The application and the terminal exist before the calls, so the paths that name them can't
    // be refused for a missing record.
    d.put("posApplications/a1", {{"businessId", d.bola}, {"status", "applied"}, {"appliedAt", "2026-12-01T10:00:00Z"}});
    d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey("SN1"),
          {{"serial", "SN1"}, {"businessId", d.bola}, {"status", "approved"}});
    struct Call {
      QByteArray method;
      QString path;
      kit::Map body;
    };
    // The bodies are valid ones, as the second loop shows when Dan sends the same list and gets
    // 200 throughout. The import is only a dry run, so SN8 is never stocked.
    const QList<Call> calls{{"GET", "/api/admin/pos/overview", {}},
                            {"POST", "/api/admin/pos/terminals/SN1", {{"action", "note"}, {"note", "hi"}}},
                            {"GET", "/api/admin/pos/terminals/SN1/sales", {}},
                            {"POST", "/api/admin/pos/terminals/SN1/message", {{"text", "Hello"}}},
                            {"POST", "/api/admin/pos/stock", {{"serial", "SN9"}}},
                            {"POST", "/api/admin/pos/stock/import", {{"text", "SN8"}, {"dryRun", true}}},
                            {"GET", "/api/admin/pos/applications?status=", {}},
                            {"POST", "/api/admin/pos/applications/a1", {{"action", "approve"}}}};
    // Bola owns the business behind both the terminal and the application, and that still gives
    // her no way into the desk.
    for (const QString &who : {d.fay, d.bola}) {
      for (const Call &c : calls) {
        // A GET is sent with a null value for its body, not with an empty object.
        const Response r = d.drive.call(who, c.method, c.path, c.method == "GET" ? kit::Value() : kit::Value(c.body));
        QVERIFY2(r.status == 403, qPrintable(c.path));
      }
    }
    // The refused calls included stocking SN9 and approving a1; neither may have taken effect.
    QCOMPARE(d.terminal("SN9"), kit::Map{});
    QCOMPARE(d.stored("posApplications/a1").value("status").asString(), u"applied"_s);
    // An operator is not staff anywhere else.
    QCOMPARE(d.get(d.dan, "/api/admin/bills/review").status, 403);
    for (const QString &who : {d.dan, d.carol}) {
      for (const Call &c : calls) {
        // The approval can't be repeated: once Dan has approved a1, a second approve would be a
        // conflict. Carol therefore makes the reading calls only.
        if (c.method == "POST" && who == d.carol) continue;  // each change once, by Dan
        const Response r = d.drive.call(who, c.method, c.path, c.method == "GET" ? kit::Value() : kit::Value(c.body));
        QVERIFY2(r.status == 200, qPrintable(c.path + u": "_s + Desk::messageOf(r)));
      }
    }
    QCOMPARE(d.stored("posApplications/a1").value("status").asString(), u"approved"_s);
  }

  void terminalStatesChangeOnlyAlongTheirTransitionsWithAnAuditRecord() {
    Desk d;
    // Registered by hand: approve needs a business that exists.
    QCOMPARE(d.act(d.dan, "SN1", {{"action", "approve"}}).status, 400);
    QCOMPARE(d.act(d.dan, "SN1", {{"action", "approve"}, {"businessId", "nobody"}}).status, 404);
    // Neither refusal, for no business or for an unknown one, leaves a half-registered terminal
    // behind.
    QCOMPARE(d.terminal("SN1"), kit::Map{});
    // Approving an unknown serial with a valid business registers it in the same step. The
    // business name is taken from the profile, since the body carries only the id.
    Response r = d.act(d.dan, "SN1", {{"action", "approve"}, {"businessId", d.bola}, {"terminalId", "2035BT56"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(d.auditAction(r), u"pos_terminal_approve"_s);
    QCOMPARE(d.terminal("SN1").value("status").asString(), u"approved"_s);
    QCOMPARE(d.terminal("SN1").value("businessName").asString(), u"Bola Stores"_s);
    QVERIFY(cloud::local::pos_terminals::isApprovedFor(d.bed.cloud().store(), d.bola, "SN1"));

    // The action to send, the status expected for it, and the state the terminal must be in
    // afterwards, whether or not the call was accepted.
    struct Step {
      const char *action;
      int status;
      const char *after;
    };
    // The rows run in order on one terminal, each starting from the state the last one left.
    // Repeating a state is a conflict; approve lifts a suspension, reinstate lifts a revocation,
    // and an unknown action is a bad request that changes nothing.
    const QList<Step> steps{{"approve", 409, "approved"},   {"reinstate", 409, "approved"}, {"suspend", 200, "suspended"},
                            {"suspend", 409, "suspended"},  {"approve", 200, "approved"},   {"revoke", 200, "revoked"},
                            {"reinstate", 200, "approved"}, {"explode", 400, "approved"}};
    for (const Step &s : steps) {
      // No businessId is sent here, yet approve works from suspended: the terminal already has its
      // business, unlike the first call of this test.
      r = d.act(d.dan, "SN1", {{"action", s.action}, {"note", "Shop reported it stolen"}});
      QVERIFY2(r.status == s.status, s.action);
      QCOMPARE(d.terminal("SN1").value("status").asString(), QString::fromLatin1(s.after));
    }
    // A TID belongs to one terminal, whichever way it is given.
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "approve"}, {"businessId", d.eve}, {"terminalId", "2035bt56"}}).status, 409);
    // SN2 is approved without a TID, so that the next call tests the separate terminal_id action
    // against the TID held by SN1.
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "approve"}, {"businessId", d.eve}}).status, 200);
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "terminal_id"}, {"terminalId", "2035BT56"}}).status, 409);
    // Adding to stock is a third way to give a TID, and it meets the same conflict.
    QCOMPARE(d.post(d.dan, "/api/admin/pos/stock", {{"serial", "SN3"}, {"terminalId", "2035BT56"}}).status, 409);
    // The counter's own registration keeps to it too.
    QCOMPARE(d.post(d.eve, "/api/pos/terminals/register", {{"businessId", d.eve}, {"serial", "EVE9"}, {"terminalId", "2035BT56"}}).status, 409);
    // Moving SN1 to 2035BT99 releases 2035BT56, which SN2 was refused a moment ago and may now
    // take.
    QCOMPARE(d.act(d.dan, "SN1", {{"action", "terminal_id"}, {"terminalId", "2035BT99"}}).status, 200);
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "terminal_id"}, {"terminalId", "2035BT56"}}).status, 200);  // freed
    // Reassigning needs another business that exists.
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "reassign"}, {"businessId", d.eve}}).status, 409);
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "reassign"}}).status, 400);
    // Of the three reassignments only this one is accepted: the first named the business that
    // already has SN2, the second named none. The stored business name must follow the new owner.
    r = d.act(d.dan, "SN2", {{"action", "reassign"}, {"businessId", d.bola}});
    QCOMPARE(r.status, 200);
    QCOMPARE(d.stored("adminAudit/" + Desk::reply(r).value("auditId").asString()).value("adminId").asString(), d.dan);
    QCOMPARE(d.terminal("SN2").value("businessName").asString(), u"Bola Stores"_s);
    // A note is limited like every staff note; unknown terminals are not found.
    QCOMPARE(d.act(d.dan, "SN2", {{"action", "note"}, {"note", QString(241, u'x')}}).status, 400);
    // Only approve registers an unknown serial; suspending one is a 404 and creates nothing.
    QCOMPARE(d.act(d.dan, "NOPE", {{"action", "suspend"}}).status, 404);
    // The shop hears from the desk.
    QCOMPARE(d.post(d.dan, "/api/admin/pos/terminals/SN2/message", {{"text", "  "}}).status, 400);
    QCOMPARE(d.post(d.dan, "/api/admin/pos/terminals/SN2/message", {{"text", "Open the Counter and tap Card."}}).status, 200);
  }

  void aStockListIsJudgedAlikeInItsCheckAndItsImportAndAddsEachLineOnce() {
    Desk d;
    // TAKEN1 is used twice by the list: its serial is already with a business, and its TID
    // 2035BT01 is claimed by another line.
    d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey("TAKEN1"),
          {{"serial", "TAKEN1"}, {"businessId", d.eve}, {"status", "approved"}, {"terminalId", "2035BT01"}});
    // OLD1 goes into stock as an i9100, so that the K11 in the list shows up as a real update.
    QCOMPARE(d.post(d.dan, "/api/admin/pos/stock", {{"serial", "OLD1"}, {"model", "i9100"}}).status, 200);
    // Columns are serial, model and TID, split by tabs, and the later ones may be blank or absent.
    // The header row and the empty line are passed over and count neither as added nor as refused.
    const QString text = u"Serial\tModel\tTID\n"
                         "80042534031110\ti9100\t2035BT57\n"
                         "80042534021253\t\t2035BT58\n"
                         "\n"
                         "80042534031110\ti9100\t2035BT59\n"  // listed twice
                         "OLD1\tK11\n"                        // in stock already: updated
                         "TAKEN1\n"                           // with a business
                         "NEW9\t\t2035BT01\n"                 // someone else's TID
                         "bad serial!\n"_s;
    const Response check = d.import(d.dan, text, true);
    QCOMPARE(check.status, 200);
    const kit::Map preview = Desk::reply(check);
    QCOMPARE(preview.value("dryRun").asBool(), true);
    // The two long serials are added and OLD1 is updated. The four refused are the repeated
    // serial, TAKEN1, NEW9 with its borrowed TID, and the serial with a space and an exclamation
    // mark.
    QCOMPARE(preview.value("summary").asMap(), (kit::Map{{"added", 2}, {"updated", 1}, {"refused", 4}}));
    // A check writes nothing, even for the lines it would accept.
    QCOMPARE(d.terminal("80042534031110"), kit::Map{});

    const Response real = d.import(d.dan, text, false);
    QCOMPARE(real.status, 200);
    const kit::Map done = Desk::reply(real);
    QCOMPARE(done.value("dryRun").asBool(), false);
    // The import must reach the very same verdicts line by line, or staff would confirm one list
    // and get another. Refused lines don't stop the good ones from being stored.
    QCOMPARE(done.value("summary"), preview.value("summary"));
    QCOMPARE(done.value("results"), preview.value("results"));
    QCOMPARE(d.auditAction(real), u"pos_stock_imported"_s);
    const kit::Map first = d.terminal("80042534031110");
    QCOMPARE(first.value("status").asString(), u"stock"_s);
    QCOMPARE(first.value("terminalId").asString(), u"2035BT57"_s);  // the first line counts
    QCOMPARE(first.value("deviceModel").asString(), u"i9100"_s);
    // This line left its model blank and gets the default for the olive provider, while a model
    // given in the list is kept as typed.
    QCOMPARE(d.terminal("80042534021253").value("deviceModel").asString(), u"OlivePay i9100"_s);
    QCOMPARE(d.terminal("OLD1").value("deviceModel").asString(), u"K11"_s);
    QCOMPARE(d.terminal("TAKEN1").value("status").asString(), u"approved"_s);
    // The same list again adds nothing new.
    QCOMPARE(Desk::reply(d.import(d.dan, text, false)).value("summary").asMap(),
             (kit::Map{{"added", 0}, {"updated", 3}, {"refused", 4}}));
    // Text of nothing but blanks and line breaks is refused outright rather than answered with an
    // empty summary.
    QCOMPARE(d.import(d.dan, "  \n ", true).status, 400);
    QCOMPARE(d.post(d.dan, "/api/admin/pos/stock/import", {{"text", "SN1"}}).status, 400);  // check or import?
  }

  // A paste is refused in words, with nothing of it echoed, when a line or the list outgrows a device list.
  void anOversizedPasteIsRefusedWithoutEchoingIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("one 5 MB line") << QString(5 * 1024 * 1024, u'A') << u"Line 1 is longer than a device line can be (200 characters)."_s;
    // One character over the limit of 200, behind two good lines. The message must count lines
    // from 1, and the good lines must not be taken either.
    QTest::newRow("a long third line") << u"SN1\nSN2\n"_s + QString(201, u'B') << u"Line 3 is longer than a device line can be (200 characters)."_s;
    // Each of the 600 line breaks becomes 180 letters and a line break. That makes 600 lines which
    // are each within the line limit, so only the limit of 500 devices can refuse them.
    QTest::newRow("a list past its size") << QString(600, u'\n').replace(u"\n"_s, QString(180, u'C') + u'\n') << u"Paste at most 500 devices at a time."_s;
  }
  void anOversizedPasteIsRefusedWithoutEchoingIt() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    Desk d;
    // The check and the import have to refuse alike, with the same words.
    for (const bool dryRun : {true, false}) {
      const Response r = d.import(d.dan, text, dryRun);
      QCOMPARE(r.status, 400);
      QCOMPARE(Desk::messageOf(r), message);
      // The paste runs to as much as 5 MB, so a reply under 1000 bytes can't contain it.
      QVERIFY(kit::json::encode(*r.json).size() < 1000);
    }
    // SN1 is a good first line in the second row of data; an import refused for its third line
    // must not have stored it.
    QCOMPARE(d.terminal("SN1"), kit::Map{});
  }

  void anIssuedDeviceIsTheBusinessesApprovedTerminal() {
    Desk d;
    const Response applied = d.post(d.bola, "/api/pos/apply",
                                    {{"businessId", d.bola}, {"plan", "rent"}, {"address", "12 Broad St"}, {"holderName", "Bola"},
                                     {"holderPhone", "0803"}, {"monthlyVolumeNaira", 500000}});
    QCOMPARE(applied.status, 200);
    const QString id = Desk::reply(applied).value("data").asMap().value("id").asString();
    // No model is given, so the device takes the default for its provider, which is checked at the
    // end as HorizonPay K11.
    QCOMPARE(d.post(d.dan, "/api/admin/pos/stock", {{"serial", "K11A"}, {"provider", "flutterwave"}}).status, 200);
    const QString path = "/api/admin/pos/applications/" + id;
    // K11A is already in stock and free, so it is the state of the application that refuses this
    // call.
    QCOMPARE(d.post(d.dan, path, {{"action", "issue"}, {"serial", "K11A"}}).status, 409);  // not approved yet
    // A decline needs a note with words in it. The refusal leaves the application open, as the
    // approval that follows shows.
    QCOMPARE(d.post(d.dan, path, {{"action", "decline"}, {"note", " "}}).status, 400);
    QCOMPARE(d.post(d.dan, path, {{"action", "approve"}}).status, 200);
    QCOMPARE(d.post(d.dan, path, {{"action", "approve"}}).status, 409);
    QCOMPARE(d.post(d.dan, path, {{"action", "issue"}, {"serial", "TAKEN"}, {"depositKobo", -1}}).status, 400);
    // EVE1 is approved for another business, so it can't be issued to Bola's, although her
    // application is approved.
    d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey("EVE1"), {{"serial", "EVE1"}, {"businessId", d.eve}, {"status", "approved"}});
    QCOMPARE(d.post(d.dan, path, {{"action", "issue"}, {"serial", "EVE1"}}).status, 409);
    // The refused attempts left the application approved, so the same request can still be met
    // with a device that is in stock.
    const Response issued = d.post(d.dan, path, {{"action", "issue"}, {"serial", "K11A"}, {"depositKobo", 1500000}, {"monthlyFeeKobo", 250000}});
    QCOMPARE(issued.status, 200);
    QCOMPARE(d.auditAction(issued), u"pos_application_issue"_s);
    // Issuing changes two records that must agree: the application names the serial, and the
    // terminal becomes approved for the applicant's business.
    const kit::Map application = d.stored("posApplications/" + id);
    QCOMPARE(application.value("status").asString(), u"issued"_s);
    QCOMPARE(application.value("terminalSerial").asString(), u"K11A"_s);
    const kit::Map device = d.terminal("K11A");
    QCOMPARE(device.value("status").asString(), u"approved"_s);
    QCOMPARE(device.value("businessId").asString(), d.bola);
    // The plan wasn't part of the issue call; it is carried over from Bola's application, while
    // the deposit comes from the call.
    QCOMPARE(device.value("plan").asString(), u"rent"_s);
    QCOMPARE(device.value("depositKobo").asInt(), 1500000);
    QCOMPARE(device.value("deviceModel").asString(), u"HorizonPay K11"_s);
    QVERIFY(cloud::local::pos_terminals::isApprovedFor(d.bed.cloud().store(), d.bola, "K11A"));
    // An issued application is settled and can't be declined afterwards, even with a proper note.
    QCOMPARE(d.post(d.dan, path, {{"action", "decline"}, {"note", "Too late"}}).status, 409);
    // The business may ask again once its request is settled.
    QCOMPARE(d.post(d.bola, "/api/pos/apply", {{"businessId", d.bola}, {"address", "Shop 2"}, {"holderName", "Bola"}}).status, 200);
  }

  void theOverviewCountsAndFlagsFromTheTerminalsAndTheWeeksNotifications() {
    Desk d;
    // Taken once and used for all the times below, so a timestamp can be compared exactly later
    // and the health checks run against a fixed moment.
    const QDateTime now = kit::Clock::nowUtc();
    auto at = [&](qint64 secsAgo) { return kit::isoUtc(now.addSecs(-secsAgo)); };
    auto terminal = [&](const QString &serial, const kit::Map &fields) {
      kit::Map t = fields;
      t.insert("serial", serial);
      d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey(serial), t);
    };
    // One terminal for each situation: seen an hour ago, silent for three days, waiting for
    // approval, and still in stock. The updatedAt values, from 10 to 40 seconds ago, settle which
    // is listed first.
    terminal("BUSY", {{"businessId", d.bola}, {"status", "approved"}, {"terminalId", "T1"}, {"lastSeenAt", at(3600)}, {"updatedAt", at(10)}});
    terminal("QUIET", {{"businessId", d.eve}, {"status", "approved"}, {"lastSeenAt", at(3 * 86400)}, {"updatedAt", at(20)}});
    terminal("WAIT", {{"businessId", d.eve}, {"status", "pending"}, {"updatedAt", at(30)}});
    terminal("BOX", {{"status", "stock"}, {"deviceModel", "i9100"}, {"updatedAt", at(40)}});
    int n = 0;
    // Each event gets its own document, e1, e2 and so on. The terminal key is stored beside the
    // serial, and an event without a serial gets an empty key.
    auto event = [&](const QString &serial, const char *type, const char *code, const char *state, qint64 secsAgo) {
      d.put(u"posCardEvents/e%1"_s.arg(++n),
            {{"type", type}, {"code", code}, {"serial", serial}, {"state", state}, {"amountKobo", 100},
             {"terminalKey", serial.isEmpty() ? QString() : cloud::local::pos_terminals::terminalKey(serial)}, {"receivedAt", at(secsAgo)}});
    };
    event("BUSY", "PURCHASE", "00", "credited", 7200);
    event("BUSY", "PURCHASE", "00", "credit_refused", 7000);
    // Five declined purchases in a row, a second apart, make up the decline_run flag expected
    // below.
    for (int i = 0; i < 5; ++i) event("BUSY", "PURCHASE", "51", "not_credited", 6000 - i);
    event("BUSY", "REVERSAL", "00", "reversal_review", 100);
    event("BUSY", "PURCHASE", "00", "credited", 9 * 86400);  // older than the week
    // No terminal is stored for STRANGER; this is the event counted as unassigned.
    event("STRANGER", "PURCHASE", "00", "unassigned_terminal", 500);
    d.put("posApplications/a1", {{"businessId", d.bola}, {"status", "approved"}});
    // A declined application is no longer open, so only a1 counts in applicationsOpen.
    d.put("posApplications/a2", {{"businessId", d.eve}, {"status", "declined"}});

    const Response r = d.get(d.dan, "/api/admin/pos/overview");
    QCOMPARE(r.status, 200);
    const kit::Map o = Desk::reply(r);
    // Stock is counted apart, so BOX isn't among the 3 terminals. Ten events were written, and the
    // one from nine days ago falls outside the week, which leaves 9.
    QCOMPARE(o.value("counts").asMap(), (kit::Map{{"terminals", 3}, {"approved", 2}, {"pending", 1}, {"applicationsOpen", 1}, {"stock", 1},
                                                  {"eventsWeek", 9}, {"quiet", 1}, {"unassignedWeek", 1}, {"refusedWeek", 1}}));
    QVERIFY(kit::parseIsoInstant(o.value("computedAt").asString()));
    QHash<QString, kit::Map> bySerial;
    for (const kit::Value &t : o.value("terminals").asList()) bySerial.insert(t.asMap().value("serial").asString(), t.asMap());
    const kit::Map busy = bySerial.value("BUSY").value("health").asMap();
    // The refused credit counts as approved too: the card payment went through, and only the
    // credit to the business did not. With the credited one that makes 2.
    QCOMPARE(busy.value("approvedWeek").asInt(), 2);
    QCOMPARE(busy.value("declinedWeek").asInt(), 5);
    QCOMPARE(busy.value("reversalsWeek").asInt(), 1);
    // Approved purchases out of all purchases of the week: 2 of 2 + 5 is 28.57 per cent, rounded
    // to 29. The reversal is left out of the sum.
    QCOMPARE(busy.value("approvalRate").asInt(), 29);
    // The reversal 100 seconds ago is newer than the lastSeenAt of an hour ago, so it sets the
    // last activity.
    QCOMPARE(busy.value("lastActivityAt").asString(), at(100));
    QCOMPARE(busy.value("flags").asList(), (kit::List{"credit_refused", "reversal_review", "decline_run"}));
    QCOMPARE(bySerial.value("BUSY").value("businessName").asString(), u"Bola Stores"_s);
    QCOMPARE(bySerial.value("QUIET").value("health").asMap().value("flags").asList(), kit::List{"quiet"});
    // With no purchases in the week there is no rate to give, and the field is left out rather
    // than shown as 0, which would read as everything declined.
    QVERIFY(!bySerial.value("QUIET").value("health").asMap().contains("approvalRate"));
    QCOMPARE(bySerial.value("WAIT").value("health").asMap().value("flags").asList(), kit::List{"awaiting_approval"});
    QCOMPARE(bySerial.value("BOX").value("health").asMap().value("flags").asList(), kit::List{});
    QCOMPARE(bySerial.value("BUSY").value("onboarding").asMap().value("done").asInt(), 4);
    // The newest change first.
    QCOMPARE(o.value("terminals").asList().front().asMap().value("serial").asString(), u"BUSY"_s);

    // The hourly check tells the administrators once of each new problem, and again once it returns.
    auto toldCarol = [&] {
      int n = 0;
      // Counts the desk's notifications addressed to Carol; the comparison adds 1 for each of type
      // pos and 0 for the others.
      for (const auto &doc : d.bed.cloud().store().query(
               [&] {
                 cloud::QuerySpec q;
                 q.collectionPath = u"notifications"_s;
                 q.filters.push_back(cloud::Filter::where(u"to"_s, cloud::FilterOp::Equal, d.carol));
                 return q;
               }(),
               Caller::serverRights()))
        n += doc.data.value("type").asString() == u"pos"_s;
      return n;
    };
    QCOMPARE(cloud::local::pos_overview::runHealthCheck(d.bed.cloud().store(), now), 4);  // quiet, refused, reversal, declines
    // Four problems found in one run reach Carol as a single notification.
    QCOMPARE(toldCarol(), 1);
    // The same moment and the same records again: the problems still stand, but they have been
    // told, so nothing is new.
    QCOMPARE(cloud::local::pos_overview::runHealthCheck(d.bed.cloud().store(), now), 0);
    QCOMPARE(toldCarol(), 1);
    // Only lastSeenAt is written; the merge keeps the terminal's business and approved state,
    // without which it couldn't be flagged quiet again.
    d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey("QUIET"), {{"lastSeenAt", at(60)}});
    // This run sees QUIET well again, and it has to come between the two writes: the later silence
    // then counts as a new problem and not as the one already told.
    QCOMPARE(cloud::local::pos_overview::runHealthCheck(d.bed.cloud().store(), now), 0);
    d.put("posTerminals/" + cloud::local::pos_terminals::terminalKey("QUIET"), {{"lastSeenAt", at(4 * 86400)}});
    QCOMPARE(cloud::local::pos_overview::runHealthCheck(d.bed.cloud().store(), now), 1);
    QCOMPARE(toldCarol(), 2);
  }
};

TALVIK_TEST(PosTerminalRoutesTest)
#include "tst_pos_terminal_routes.moc"
