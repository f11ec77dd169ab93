// Operational settings and the platform's money and usage figures, called as an outside client: staff
// only, values checked by the server, a secret never answered once saved, a change in effect at once,
// and figures counted from the recorded data.
#include <QTest>

#include "cloud/firestore/firestore_error.h"
#include "console_fixture.h"
#include "kit/json.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using admin_platform_tests::Console;

namespace config_insights_tests {

// Wraps the changed fields in the body the settings routes take. Keys may be dotted paths such as
// "windows.url", and a null value clears a field.
kit::Map save(const kit::Map &updates) { return kit::Map{{"updates", updates}, {"note", ""}}; }

}  // namespace config_insights_tests

// Each test, and each row of a data-driven one, builds its own `Console`, so settings and audit
// records start out empty and exact counts hold.
class ConfigInsightsRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void onlyStaffReachTheRoutes() {
    using config_insights_tests::save;
    Console c;
    // A known value is stored first, so the test can tell both a leak (40 in a reply) and a change
    // (999 in the document).
    c.put(u"platformConfig/kesuBudget"_s, {{"monthlyCapUsd", 40}});
    const QList<std::pair<QByteArray, QString>> routes{{"GET", u"/admin/config/kesuBudget"_s},
                                                       {"POST", u"/admin/config/kesuBudget"_s},
                                                       {"GET", u"/admin/platform/insights"_s}};
    for (const auto &[method, path] : routes) {
      // The update itself is well formed, so the refusal comes from Bola's role. For the GET
      // routes `call` drops the body.
      const cloud::ApiReply reply = c.call(u"bola"_s, method, path, save({{"monthlyCapUsd", 999}}));
      QCOMPARE(reply.status, 403);
      // The text is searched whole, so an error body that merely quoted the status 403 would fail
      // this too, as it contains "40".
      QVERIFY(!reply.raw.contains("40"));
    }
    QCOMPARE(c.doc(u"platformConfig/kesuBudget"_s).value(u"monthlyCapUsd"_s).asInt(), 40);
  }

  // The month's spend estimates are the server's: staff read them from the app, nobody writes them.
  void onlyStaffReadTheSpendEstimates() {
    Console c;
    for (const QString &path : {u"platformConfig/kesuBudget"_s, u"platformConfig/cloudCosts"_s})
      c.put(path, {{"lastEstimate", kit::Map{{"estimatedUsd", 12.5}}}});
    // Signs the bed's own client in as `who` before each attempt, so the sign-in left behind is
    // that of the last call. The sign-in is outside the guarded part: only the read or write is
    // turned into a code.
    const auto code = [&c](const QString &who, const QString &path, bool write) {
      c.bed.signInAs(who);
      return talvik::test::errorCodeOf<cloud::FirestoreError>([&] {
        if (write) kit::test::await(c.bed.firestore().doc(path).set({{"lastEstimate", kit::Map{{"estimatedUsd", 0}}}}));
        else kit::test::await(c.bed.firestore().doc(path).get(cloud::Source::server));
      });
    };
    for (const QString &path : {u"platformConfig/kesuBudget"_s, u"platformConfig/cloudCosts"_s}) {
      QCOMPARE(code(u"bola"_s, path, false), u"permission-denied"_s);
      QCOMPARE(code(u"carol"_s, path, false), u"no error"_s);
      QCOMPARE(code(u"carol"_s, path, true), u"permission-denied"_s);
      // Read with the server's rights after the refused write: the estimate is still 12.5 and not
      // the 0 that was sent.
      QCOMPARE(c.doc(path).value(u"lastEstimate"_s).asMap().value(u"estimatedUsd"_s).asDouble(), 12.5);
    }
  }

  // The release numbers land where the app's update check reads them, nested by path; an emptied field
  // clears its value; the change is audited with the server's time.
  void aSavedSettingIsReadWhereItIsUsed() {
    using config_insights_tests::save;
    Console c;
    // Dotted keys are stored as nested maps, so "windows.latestBuild" becomes `latestBuild` inside
    // `windows`. The link is sent with spaces around it to show that the server trims it.
    c.ok(u"carol"_s, "POST", u"/admin/config/appRelease"_s,
         save({{"windows.latestBuild", 120}, {"windows.minBuild", 100}, {"windows.url", " https://talvik.app/win "}, {"message", "Faster"}}));
    const kit::Map stored = c.doc(u"platformConfig/appRelease"_s);
    QCOMPARE(stored.value(u"windows"_s).asMap().value(u"latestBuild"_s).asInt(), 120);
    QCOMPARE(stored.value(u"windows"_s).asMap().value(u"url"_s).asString(), u"https://talvik.app/win"_s);
    // Every signed-in app reads it as it did before.
    c.bed.signInAs(u"bola"_s);
    const kit::Map seen = kit::test::await(c.bed.firestore().doc(u"platformConfig/appRelease"_s).get(cloud::Source::server)).data();
    QCOMPARE(seen.value(u"message"_s).asString(), u"Faster"_s);
    // ... and learns nothing of who on the staff saved it.
    QVERIFY(!seen.contains(u"updatedBy"_s));
    // Searching the whole encoded document for Carol's uid catches it under any field name, not
    // just `updatedBy`.
    QVERIFY(!kit::json::encode(seen).contains(c.carol.toUtf8()));

    // Only `message` is sent, as null. It must disappear while `minBuild` from the first save
    // stays at 100, so a save changes the fields it names and leaves the others.
    c.ok(u"carol"_s, "POST", u"/admin/config/appRelease"_s, save({{"message", kit::Value()}}));
    const kit::Map read = c.ok(u"carol"_s, "GET", u"/admin/config/appRelease"_s);
    const kit::Map data = read.value(u"data"_s).asMap();
    QVERIFY(!data.contains(u"message"_s));
    QCOMPARE(data.value(u"windows"_s).asMap().value(u"minBuild"_s).asInt(), 100);
    QVERIFY(data.value(u"updatedAt"_s).asString().endsWith(u'Z'));
    const QList<kit::Map> audit = c.audit(u"settings_changed"_s);
    // One record per save, and clearing a field counts as a save. Both must name Carol and the
    // settings page.
    QCOMPARE(audit.size(), 2);
    for (const kit::Map &a : audit) {
      QCOMPARE(a.value(u"adminId"_s).asString(), c.carol);
      QCOMPARE(a.value(u"targetId"_s).asString(), u"appRelease"_s);
    }
  }

  // Qt Test pairs this with the slot of the same name without `_data` and runs that once per row.
  void badValuesAreRefusedAndNothingIsSaved_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<kit::Map>("updates");
    QTest::addColumn<int>("status");
    // The bad link travels with a valid build number. Since no document may exist afterwards, one
    // bad field must refuse the whole save and not just itself.
    QTest::newRow("link without https") << u"appRelease"_s << kit::Map{{"ios.url", "http://x.test"}, {"ios.minBuild", 3}} << 400;
    QTest::newRow("build of a fraction") << u"appRelease"_s << kit::Map{{"ios.minBuild", 1.5}} << 400;
    QTest::newRow("cap as text") << u"kesuBudget"_s << kit::Map{{"monthlyCapUsd", "forty"}} << 400;
    QTest::newRow("a field of another page") << u"kesuBudget"_s << kit::Map{{"payoutProvider", "seerbit"}} << 400;
    QTest::newRow("nothing") << u"ads"_s << kit::Map{} << 400;
    // An unknown settings page is 404, unlike a known page with a bad field or value, which is
    // 400.
    QTest::newRow("no such key") << u"fees"_s << kit::Map{{"x", 1}} << 404;
    // The entry has the right shape, but no account has this uid, so the server has to look people
    // up and not just check the form.
    QTest::newRow("pinned stranger") << u"discover"_s << kit::Map{{"pinned", kit::List{kit::Map{{"uid", "nobody"}, {"reason", ""}}}}} << 400;
  }
  void badValuesAreRefusedAndNothingIsSaved() {
    QFETCH(QString, key);
    QFETCH(kit::Map, updates);
    QFETCH(int, status);
    Console c;
    const cloud::ApiReply reply = c.call(u"carol"_s, "POST", u"/admin/config/"_s + key, config_insights_tests::save(updates));
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.body.asMap().value(u"message"_s).asString().isEmpty());
    // The fixture seeds no settings, so the document's mere existence would show that part of the
    // refused save got through.
    QVERIFY(!kit::test::await(c.bed.admin().doc(u"platformConfig/"_s + key).get()).exists());
    QCOMPARE(c.audit(u"settings_changed"_s).size(), 0);
  }

  // Once saved, a secret is answered only as set; it is in no readable document and in no audit record.
  void aSecretIsNeverAnswered() {
    using config_insights_tests::save;
    Console c;
    const QString token = u"dev-token-5f3a9c"_s;
    // One secret and one ordinary field are saved together, so the test can see them treated
    // differently.
    const kit::Map saved = c.ok(u"carol"_s, "POST", u"/admin/config/ads"_s,
                                save({{"config.developerToken", token}, {"config.customerId", "1234567890"}}));
    // Uses `call` and not `ok`, because the raw reply is needed to search for the token in any
    // place it might appear.
    const cloud::ApiReply read = c.call(u"carol"_s, "GET", u"/admin/config/ads"_s);
    QCOMPARE(read.status, 200);
    QVERIFY(!read.raw.contains(token.toUtf8()));
    // The reply to the save itself must not echo the token either.
    QVERIFY(!kit::Value(saved).debugString().contains(token));
    // Comparing the whole list shows two things: the secret is named by its dotted path, and the
    // ordinary `customerId` is not listed as one.
    QCOMPARE(read.body.asMap().value(u"secretsSet"_s).asList(), kit::List{u"config.developerToken"_s});
    QCOMPARE(read.body.asMap().value(u"data"_s).asMap().value(u"config"_s).asMap().value(u"customerId"_s).asString(), u"1234567890"_s);
    QVERIFY(!kit::Value(c.doc(u"platformConfig/ads"_s)).debugString().contains(token));
    QVERIFY(!kit::Value(c.audit(u"settings_changed"_s).at(0)).debugString().contains(token));
    // Not even staff read it from the app.
    c.bed.signInAs(u"carol"_s);
    // Carol is staff and still refused: the app has no way to this document, and staff learn just
    // that the secret is set.
    const QString code = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { kit::test::await(c.bed.firestore().doc(u"platformSecrets/ads"_s).get(cloud::Source::server)); });
    QCOMPARE(code, u"permission-denied"_s);
    // Cleared, it is no longer set.
    c.ok(u"carol"_s, "POST", u"/admin/config/ads"_s, save({{"config.developerToken", kit::Value()}}));
    QCOMPARE(c.ok(u"carol"_s, "GET", u"/admin/config/ads"_s).value(u"secretsSet"_s).asList().size(), 0);
  }

  // The pinned people lead the suggestions, in the order given, as soon as they are saved.
  void pinnedPeopleLeadTheSuggestionsAtOnce() {
    using config_insights_tests::save;
    Console c;
    // Chidi is placed before Ada although his account was made after hers, so the order checked
    // below can only come from this list. The spaces around "Founder" test trimming.
    const kit::List pinned{kit::Map{{"uid", c.chidi}, {"reason", "Team"}}, kit::Map{{"uid", c.ada}, {"reason", " Founder "}}};
    const kit::Map reply = c.ok(u"carol"_s, "POST", u"/admin/config/discover"_s, save({{"pinned", pinned}}));
    QCOMPARE(reply.value(u"data"_s).asMap().value(u"pinned"_s).asList().at(1).asMap().value(u"reason"_s).asString(), u"Founder"_s);
    // Read straight after the save with no wait or further call, so the suggestions must be
    // rebuilt before the route replies.
    const kit::List users = c.doc(u"discover/activeUsers"_s).value(u"users"_s).asList();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.at(0).asMap().value(u"uid"_s).asString(), c.chidi);
    QCOMPARE(users.at(1).asMap().value(u"uid"_s).asString(), c.ada);
    // Clearing the setting takes effect just as quickly: the document's list is empty again.
    c.ok(u"carol"_s, "POST", u"/admin/config/discover"_s, save({{"pinned", kit::Value()}}));
    QCOMPARE(c.doc(u"discover/activeUsers"_s).value(u"users"_s).asList().size(), 0);
  }

  void theFiguresAreCountedFromTheRecords() {
    Console c;
    c.put(u"wallets/w1"_s, {{"balanceKobo", 150000}, {"updatedAt", "2026-12-01T10:00:00Z"}});
    // An amount stored as text with spaces still counts: 150000 + 2500 = 152500.
    c.put(u"wallets/w2"_s, {{"balanceKobo", "  2500 "}, {"updatedAt", "2026-12-01T11:00:00Z"}});
    // The pool is reported as a figure of its own and is not part of the wallet total.
    c.put(u"platformAccounts/kesuPool"_s, {{"balanceKobo", 7000}});
    // Payouts on their way, in either word of the wallet's vocabulary; settled and failed ones are not.
    c.put(u"walletWithdrawals/w1"_s, {{"status", "processing"}, {"amountKobo", 600}, {"createdAt", "2026-12-01T10:01:00Z"}});
    // The pending figure is 600 + 400 = 1000. The failed 9000 and the completed 4000 stay out of
    // it.
    c.put(u"walletWithdrawals/w2"_s, {{"status", "pending"}, {"amountKobo", " 400 "}, {"createdAt", "2026-12-01T10:02:00Z"}});
    c.put(u"walletWithdrawals/w3"_s, {{"status", "failed"}, {"amountKobo", 9000}, {"createdAt", "2026-12-01T10:03:00Z"}});
    c.put(u"walletWithdrawals/w4"_s, {{"status", "completed"}, {"amountKobo", 4000}, {"createdAt", "2026-12-01T10:04:00Z"}});
    // The journal: a transfer counted once, and a kind no class names, which only moves money.
    c.put(u"ledgerEntries/e1"_s, {{"kind", "wallet_transfer"}, {"createdAt", "2026-12-01T10:05:00Z"},
                                  {"postings", kit::List{kit::Map{{"account", "wallet:a"}, {"amountKobo", -1000}},
                                                         kit::Map{{"account", "wallet:b"}, {"amountKobo", 1000}}}}});
    // This unknown kind adds its 30 to the money flow, giving 1000 + 30 = 1030, and leaves the
    // internal transfers at 1000.
    c.put(u"ledgerEntries/e2"_s, {{"kind", "something_new"}, {"createdAt", "2026-12-01T10:06:00Z"},
                                  {"postings", kit::List{kit::Map{{"account", "wallet:a"}, {"amountKobo", -30}},
                                                         kit::Map{{"account", "system:elsewhere"}, {"amountKobo", 30}}}}});
    // Gives every call the same `createdAt`; the fields passed in decide its length and type.
    const auto call = [&](const QString &id, const kit::Map &fields) {
      kit::Map m = fields;
      m.insert(u"createdAt"_s, u"2026-12-01T09:00:00Z"_s);
      c.put(u"calls/"_s + id, m);
    };
    // Lengths are cut to whole seconds call by call: 0.9 gives 0 and 59.9 gives 59, so audio comes
    // to 59. Adding first would give 60.8, and so 60.
    call(u"c1"_s, {{"answeredAt", "2026-12-01T09:00:00.000Z"}, {"endedAt", "2026-12-01T09:00:00.900Z"}});
    call(u"c2"_s, {{"answeredAt", "2026-12-01T09:00:00.000Z"}, {"endedAt", "2026-12-01T09:00:59.900Z"}});
    // This call ends five minutes before it was answered. It must count as 0 and not take 300
    // seconds off the total.
    call(u"c3"_s, {{"answeredAt", "2026-12-01T09:05:00Z"}, {"endedAt", "2026-12-01T09:00:00Z"}});
    // With no `answeredAt`, the length runs from `lastAnsweredAt`: two minutes, or 120 seconds,
    // under video.
    call(u"c4"_s, {{"lastAnsweredAt", "2026-12-01T09:00:00Z"}, {"endedAt", "2026-12-01T09:02:00Z"}, {"isVideo", true}});
    // What the assistant logs: a failed request and a picture add no tokens.
    c.put(u"assistantCalls/a1"_s, {{"inputTokens", 120}, {"outputTokens", 30}, {"createdAt", "2026-12-01T09:00:00Z"}});
    // The 500 input tokens of the failed request must not show, so the totals stay at 120 + 30 =
    // 150.
    c.put(u"assistantCalls/a2"_s, {{"inputTokens", 500}, {"outputTokens", 0}, {"failed", true}, {"createdAt", "2026-12-01T09:01:00Z"}});
    c.put(u"assistantCalls/a3"_s, {{"images", 1}, {"createdAt", "2026-12-01T09:02:00Z"}});

    const kit::Map all = c.ok(u"carol"_s, "GET", u"/admin/platform/insights"_s).value(u"insights"_s).asMap();
    // The completed payout does not appear as outflow, which stays 0: no entry in the journal
    // above records a withdrawal.
    const QList<std::pair<const char *, qint64>> expected{
        {"walletBalanceKobo", 152500}, {"moneyFlowKobo", 1030},
        {"fundingInflowKobo", 0},      {"withdrawalOutflowKobo", 0},
        {"pendingWithdrawalKobo", 1000}, {"internalTransferKobo", 1000},
        {"kesuSpendKobo", 0},          {"kesuPoolKobo", 7000},
        {"payoutFeeRevenueKobo", 0},   {"audioCallSeconds", 59},
        {"videoCallSeconds", 120},     {"kesuInputTokens", 120},
        {"kesuOutputTokens", 30},      {"kesuTokens", 150}};
    // The field name is the failure message, since the line alone would not tell which figure is
    // wrong.
    for (const auto &[field, value] : expected) QVERIFY2(all.value(QString::fromLatin1(field)).asInt() == value, field);
    QCOMPARE(all.value(u"capped"_s), kit::Value(false));
    QCOMPARE(all.value(u"kesuTokensMeasured"_s), kit::Value(true));
    // The money half alone reads no usage.
    const kit::Map money = c.ok(u"carol"_s, "GET", u"/admin/platform/insights"_s, {}, {{u"half"_s, u"money"_s}}).value(u"insights"_s).asMap();
    QCOMPARE(money.value(u"walletBalanceKobo"_s).asInt(), 152500);
    // The usage field must be absent, not zero, so a reader cannot take an uncounted figure for a
    // real 0.
    QVERIFY(!money.contains(u"audioCallSeconds"_s));
  }
};

TALVIK_TEST(ConfigInsightsRoutesTest)
#include "tst_config_insights_routes.moc"
