// The administration console, on cloud files with the store's default settings. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen admin_bench [--figures=dashboard,audit,report,sweep,deposits,monitor,insights,pos_overview,posevents] [--records=10000] [--runs=7]
// prints
//   dashboard_counts_ms    median of the dashboard's eighteen figures counted by the server over 50,000 users
//                          and 500,000 messages, as every opening after the first finds them (goal: under
//                          1,000 ms); dashboard_counts_first_ms is the very first count on the file
//   audit_log_open_ms      median time from pushing the audit log to its first page of record cards painted,
//                          with 10,000 audit records (goal: under 300 ms); audit_search_ms, one keystroke of
//                          its search (95th percentile), for comparison
//   report_to_console_ms   median time from a person filing a report through the rules to its card painted in
//                          a staff member's open reports list (goal: under 300 ms)
//   sweep_10k_ms           one run of the scheduled sweep over 10,000 payout subaccounts (goal: under 5,000 ms)
//   deposits_365_ms        the deposits route's answer over 365 days of 200,000 fundings (goal: under 1,000 ms),
//                          from the day totals kept beside the ledger (deposits_rebuild_ms: adding them up once)
//   wallet_monitor_open_ms first page of the wallet monitor's slowest tab over 100,000 ledger rows (goal: under
//                          300 ms)
//   pos_events_csv_ms      the card-terminal desk's CSV of a month's 100,000 processor notifications, as its
//                          route makes it (goal: under 3,000 ms)
//   pos_overview_ms        median of the card-terminal desk's overview as the server computes it over 2,000
//                          terminals and 100,000 processor notifications of the last 30 days (goal: under
//                          500 ms)
//   insights_open_ms       median time from opening the growth page to every panel drawn from the server's
//                          figures, over 50,000 accounts and profiles and 90 days of funnel counts (goal: under
//                          1,000 ms); insights_90_days_ms, choosing the 90-day period until its panels are drawn
// Records are seeded with server rights beforehand, outside every figure; the first opening warms fonts
// and styles and is left out.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/admin/console/admin_audit_screen.h"
#include "cloud/local/api/common/pos_money.h"
#include "app/admin/console/admin_card_list.h"
#include "app/admin/growth/admin_ads_panel.h"
#include "app/admin/growth/admin_insights_blocks.h"
#include "app/admin/growth/admin_insights_screen.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "app/admin/people/admin_reports_screen.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/admin/dashboard_reports.h"
#include "cloud/local/api/common/deposit_totals.h"
#include "cloud/local/api/admin/pos_overview.h"
#include "cloud/local/api/common/pos_terminals.h"
#include "cloud/local/api/admin/provider_sweeps.h"
#include "cloud/local/accounts/accounts.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/store.h"
#include "engine/platform_dispatcher.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace cloud::local;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::test::AppTestbed;

namespace {

// Takes a copy, so the caller's list keeps its order. The list must not be empty; with an even
// number of values the upper of the two middle ones is returned, and with 15 it is the eighth
// smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Fills the store with the records the dashboard counts. With 50,000 users, 5,000 chats and 100
// messages per chat it writes 500,000 messages, and then 2,000 each of reports, calls,
// notifications and audit records.
void fill(Store &store, int users, int chats, int messagesPerChat) {
  auto *rng = QRandomGenerator::global();
  std::vector<Write> batch;
  // Commits once 2,000 writes have gathered, or whatever is left when forced; an empty batch is
  // never committed. The check runs after whole groups of writes, so a batch may pass 2,000: a
  // chat with 100 messages adds 101, and 20 chats make 2,020.
  const auto flush = [&](bool force) {
    if (batch.size() < 2000 && !(force && !batch.empty())) return;
    store.commit(batch, Caller::serverRights());
    batch.clear();
  };
  for (int i = 0; i < users; ++i) {
    kit::Map user{{"displayName", QStringLiteral("Person %1").arg(i)},
                  {"email", QStringLiteral("person%1@example.com").arg(i)},
                  {"emailVerified", rng->bounded(3) == 0},
                  {"phoneVerified", rng->bounded(2) == 0},
                  {"createdAt", QStringLiteral("2026-01-01T00:00:00Z")}};
    // Out of 50,000 users this marks 100 as admins and gives 2,500 a referrer. The others lack the
    // field altogether instead of holding a false or empty value.
    if (i % 500 == 0) user.insert(QStringLiteral("isAdmin"), true);
    if (i % 20 == 0) user.insert(QStringLiteral("signupReferrer"), QStringLiteral("gclid=%1").arg(i));
    batch.push_back(Write::set(QStringLiteral("users/u%1").arg(i, 6, 10, QLatin1Char('0')), user));
    flush(false);
  }
  for (int c = 0; c < chats; ++c) {
    const QString chat = QStringLiteral("chats/c%1").arg(c, 5, 10, QLatin1Char('0'));
    // Every tenth chat is a group, 500 out of 5,000.
    batch.push_back(Write::set(chat, kit::Map{{"isGroup", c % 10 == 0}, {"lastMessage", QStringLiteral("hello")}}));
    for (int m = 0; m < messagesPerChat; ++m)
      batch.push_back(Write::set(chat + QStringLiteral("/messages/m%1").arg(m, 4, 10, QLatin1Char('0')),
                                 kit::Map{{"text", QStringLiteral("message %1").arg(m)}, {"senderId", QStringLiteral("u%1").arg(m)},
                                          {"type", "text"}, {"serverTime", QStringLiteral("2026-01-01T00:00:00Z")}}));
    flush(false);
  }
  for (int i = 0; i < 2000; ++i) {
    // The remainders fix how many records fall on each side: of 2,000, there are 500 open reports,
    // 40 started calls, 200 unsent notifications and 667 audit records with the rarer action.
    batch.push_back(Write::set(QStringLiteral("reports/r%1").arg(i), kit::Map{{"status", i % 4 ? "resolved" : "open"}}));
    batch.push_back(Write::set(QStringLiteral("calls/k%1").arg(i), kit::Map{{"status", i % 50 ? "ended" : "started"}}));
    batch.push_back(Write::set(QStringLiteral("notifications/n%1").arg(i), kit::Map{{"sent", i % 10 != 0}}));
    batch.push_back(Write::set(QStringLiteral("adminAudit/a%1").arg(i), kit::Map{{"action", i % 3 ? "report_resolved" : "user_profile_updated"}}));
    flush(false);
  }
  // Sends the last partial batch, which the threshold alone would leave behind.
  flush(true);
}

// The figures as the console's route counts them: the first time (the store learns the fields the
// counts filter on) and then as every later opening of the dashboard finds them.
void dashboardCounts() {
  // The folder is declared first so that it is destroyed last: the store goes before the database
  // it refers to, and the database before the folder with its files.
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  QElapsedTimer t;
  t.start();
  // As the cloud does when it starts on a file.
  admin_dashboard::learnCountedFields(store);
  fill(store, 50000, 5000, 100);
  std::printf("dashboard_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);
  t.restart();
  // Timed apart from the repeats below, so that the cost of a first count does not shift the
  // median.
  Response first = admin_dashboard::metrics(store);
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  // Checked before the JSON is read, since the figures are taken from a successful answer.
  if (first.status != 200) {
    std::printf("dashboard_counts_ms: failed (%d)\n", first.status);
    return;
  }
  const kit::Map m = first.json->asMap().value(QStringLiteral("metrics")).asMap();
  // Printed to compare with what was seeded: 50,000 users, 500,000 messages and 500 group chats. A
  // quick time over missing records would show here.
  std::printf("dashboard_counts_check: profiles %lld messages %lld groups %lld\n", m.value(QStringLiteral("profiles")).asInt(),
              m.value(QStringLiteral("messages")).asInt(), m.value(QStringLiteral("groups")).asInt());
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    t.restart();
    const Response again = admin_dashboard::metrics(store);
    // The time is taken before the status is looked at, so printing a failure does not count. A
    // failed count is reported but its time stays in the list.
    times.push_back(double(t.nsecsElapsed()) / 1e6);
    if (again.status != 200) std::printf("dashboard_counts_ms: a count failed\n");
  }
  std::printf("dashboard_counts_first_ms: %.1f\n", firstMs);
  std::printf("dashboard_counts_ms: %.1f\n", median(times));
  talvik::bench::goal("dashboard_counts_ms < 1000", median(times) < 1000);
}

// Writes the audit trail with server rights, oldest record first. Times start 200 days back and
// step by 1,700 seconds, so record 5,000 lies about 98 days after the first and the default 10,000
// end some three days before now.
void seedTrail(AppTestbed &bed, const QString &adminId, int records) {
  static const char *actions[] = {"report_resolved", "report_dismissed", "user_security_reset", "user_verified",
                                  "account_deletion_reviewed", "group_invite_disabled", "business_profile_verified"};
  // Goes with `actions` position by position; both are read at i % 7, so an entry added to one
  // needs its partner in the other and a new divisor.
  static const char *targets[] = {"report", "report", "user", "user", "accountDeletionRequest", "group", "businessProfile"};
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
  constexpr int perBatch = 250;
  // Batches of 250, the last one shorter when the number does not divide evenly. Each commit is
  // awaited before the next batch is built, so the whole trail is stored when the function
  // returns.
  for (int from = 0; from < records; from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < std::min(records, from + perBatch); ++i)
      batch.set(bed.admin().doc(u"adminAudit/audit%1"_s.arg(i, 6, 10, QLatin1Char('0'))),
                {{u"adminId"_s, adminId}, {u"action"_s, QString::fromLatin1(actions[i % 7])},
                 {u"targetType"_s, QString::fromLatin1(targets[i % 7])}, {u"targetId"_s, u"target%1xxxxxxxxxxxx"_s.arg(i)},
                 {u"createdAt"_s, kit::isoUtc(start.addSecs(qint64(i) * 1700))},
                 {u"summary"_s, u"Checked the case and decided, note %1"_s.arg(i)},
                 {u"metadata"_s, kit::Map{{u"reportType"_s, u"spam"_s}, {u"chatId"_s, u"chat%1"_s.arg(i % 300)}}}});
    kit::test::await(batch.commit());
  }
}

// The audit log opened again and again over a long trail, and typed into.
void auditLogOpen(int records, int runs) {
  talvik::test::AppScreenFixture fixture(talvik::test::CloudTestbedOptions{false, true, {}}, QSize(1100, 900));
  AppTestbed &bed = fixture.bed;
  const QString carol = bed.signInAs(u"carol"_s);
  // A merge, so the document keeps any fields it already has beside the two set here.
  kit::test::await(bed.admin().doc(u"users/"_s + carol).set({{u"isAdmin"_s, true}, {u"displayName"_s, u"Carol Staff"_s}},
                                                              cloud::SetOptions::mergeAll()));
  const qint64 seedStart = nowNs();
  seedTrail(bed, carol, records);
  std::printf("audit_seed_ms: %.0f\n", msSince(seedStart));

  kit::Navigator &nav = *fixture.nav;
  nav.show();
  std::vector<double> opens;
  AdminAuditScreen *screen = nullptr;
  for (int run = 0; run <= runs; ++run) {
    // Popping the old page, waiting until the navigator has nothing left to pop and running the
    // queued work all happen before the clock starts.
    if (screen) {
      nav.pop();
      (void)talvik::test::waitUntil([&] { return !nav.canPop(); }, 5000);
      talvik::test::runQueuedWork();
    }
    // Without this the wait could be met by the records of the page that was just popped.
    screen = nullptr;
    const qint64 start = nowNs();
    talvik::test::pushPage(nav, [&] {
      screen = new AdminAuditScreen();
      return screen;
    });
    if (!talvik::test::waitUntil([&] { return screen && !screen->shownRecords().isEmpty(); }, 30000)) {
      std::printf("audit_log_open_ms: failed (the audit log never showed its records)\n");
      return;
    }
    // The wait ends when the records are there; the repaint adds the painting of their cards to
    // the measured time.
    nav.repaint();
    if (run > 0) opens.push_back(msSince(start));
  }
  std::printf("audit_cards: %d\n", int(screen->shownRecords().size()));
  std::printf("audit_log_open_ms: %.1f\n", percentile(opens, 0.5));
  std::printf("audit_log_open_p95_ms: %.1f\n", percentile(opens, 0.95));

  auto *search = screen->findChild<QLineEdit *>(u"auditSearch"_s);
  std::vector<double> strokes;
  // Four, six and eight letters give 18 samples. Each covers one key press and the repaint after
  // it, while emptying the field between words stays outside.
  for (const QString &word : {u"spam"_s, u"chat12"_s, u"security"_s}) {
    for (const QChar ch : word) {
      const qint64 start = nowNs();
      QTest::keyClick(search, ch.toLatin1());
      nav.repaint();
      strokes.push_back(msSince(start));
    }
    search->clear();
  }
  std::printf("audit_search_ms: %.2f\n", percentile(strokes, 0.95));
  talvik::bench::goal("audit_log_open_ms < 300", percentile(opens, 0.5) < 300);
}

// Tells whether the card of this report is in the list and not hidden. isVisibleTo() asks about
// the widgets between the card and the screen, so the answer does not depend on whether the window
// itself is shown.
bool cardShown(AdminReportsScreen *screen, const QString &reportId) {
  for (QWidget *card : screen->findChildren<QWidget *>(u"reportCard"_s))
    if (card->property("reportId").toString() == reportId && card->isVisibleTo(screen)) return true;
  return false;
}

// Bola files reports from his own client, through the rules, while Carol's open queue is on screen over
// a few hundred older reports: the time until each new card is painted there.
void reportToConsole(int runs) {
  talvik::test::AppScreenFixture fixture(talvik::test::CloudTestbedOptions{false, true, {}}, QSize(1100, 900));
  AppTestbed &bed = fixture.bed;
  const QString carol = bed.signInAs(u"carol"_s);
  const QString ada = bed.client(u"ada"_s).uid();
  auto &bola = bed.client(u"bola"_s);
  // Preparation goes through server rights; the timed reports below go through Bola's own client
  // instead.
  const auto serverSet = [&](const QString &path, const kit::Map &fields) {
    kit::test::await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll()));
  };
  serverSet(u"users/"_s + carol, {{u"isAdmin"_s, true}, {u"displayName"_s, u"Carol Staff"_s}});
  // The chat and message that the reports name, with Ada as the sender and Bola as the other
  // participant, are stored before the first report.
  serverSet(u"chats/p1"_s, {{u"participants"_s, kit::List{ada, bola.uid()}}, {u"isGroup"_s, false}});
  serverSet(u"chats/p1/messages/m1"_s, {{u"senderId"_s, ada}, {u"text"_s, u"send me your PIN"_s}, {u"type"_s, u"text"_s}});
  // Old and fresh reports share this shape and differ only in their time, so the list treats both
  // alike.
  const auto report = [&](const QDateTime &at) {
    return kit::Map{{u"type"_s, u"message"_s}, {u"chatId"_s, u"p1"_s}, {u"messageId"_s, u"m1"_s}, {u"messageSenderId"_s, ada},
                    {u"reportedUserId"_s, ada}, {u"reason"_s, u"scam_or_fraud"_s}, {u"details"_s, u"Asked for my PIN"_s},
                    {u"messagePreview"_s, u"send me your PIN"_s}, {u"messageType"_s, u"text"_s}, {u"reporterId"_s, bola.uid()},
                    {u"status"_s, u"open"_s}, {u"createdAt"_s, kit::isoUtc(at)}};
  };
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Report 0 is an hour old and each next one a minute older, so older149 is about three and a
  // half hours old. "older000" is thus the newest of them, and it is the card waited for below.
  for (int i = 0; i < 150; ++i) serverSet(u"reports/older%1"_s.arg(i, 3, 10, QLatin1Char('0')), report(now.addSecs(-3600 - i * 60)));

  kit::Navigator &nav = *fixture.nav;
  nav.show();
  AdminReportsScreen *screen = nullptr;
  talvik::test::pushPage(nav, [&] {
    screen = new AdminReportsScreen(u"open"_s, u"all"_s);
    return screen;
  });
  if (!talvik::test::waitUntil([&] { return screen && cardShown(screen, u"older000"_s); }, 30000)) {
    std::printf("report_to_console_ms: failed (the open queue never showed)\n");
    return;
  }
  std::vector<double> times;
  // The page stays open throughout, so each report joins a list that already holds the earlier
  // ones. Run 0 is filed and waited for like the rest but not recorded.
  for (int run = 0; run <= runs; ++run) {
    const QString id = u"fresh%1"_s.arg(run, 3, 10, QLatin1Char('0'));
    const qint64 start = nowNs();
    kit::test::await(bola.firestore().collection(u"reports"_s).doc(id).set(report(QDateTime::currentDateTimeUtc())));
    // Waits for this very id, since the list is never empty and a mere count of cards would not
    // tell which report arrived.
    if (!talvik::test::waitUntil([&] { return cardShown(screen, id); }, 10000)) {
      std::printf("report_to_console_ms: failed (report %s never reached the queue)\n", qPrintable(id));
      return;
    }
    nav.repaint();
    if (run > 0) times.push_back(msSince(start));
  }
  std::printf("report_to_console_ms: %.1f\n", percentile(times, 0.5));
  std::printf("report_to_console_p95_ms: %.1f\n", percentile(times, 0.95));
  talvik::bench::goal("report_to_console_ms < 300", percentile(times, 0.5) < 300);
}

// The hourly sweep over 10,000 payout subaccounts on a cloud file: its dry run over all of them, then
// one move per subaccount between the floor and the auto-max (a tenth of them are above it and are
// proposed instead).
void sweepTenThousand() {
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  std::vector<Write> batch;
  for (int i = 0; i < 10000; ++i) {
    // Every tenth account holds 8,000,000, above the limit of 5,000,000. The others hold from
    // 100,010 to 199,990, which is above the floor of 50,000 and far below the limit.
    const qint64 held = i % 10 == 0 ? 8'000'000 : 100'000 + qint64(i) * 10;
    batch.push_back(Write::set(QStringLiteral("ledgerAccounts/psa_u%1").arg(i, 5, 10, QLatin1Char('0')),
                               kit::Map{{"kind", "psa"}, {"uid", QStringLiteral("u%1").arg(i)}, {"balanceKobo", -held}}));
    if (batch.size() >= 2000) {
      store.commit(batch, Caller::serverRights());
      batch.clear();
    }
  }
  // The 10,000 accounts fill five batches exactly, so this last commit carries just the settings.
  // It comes before the clock starts.
  batch.push_back(Write::set(QStringLiteral("providerSettings/flutterwaveSweep"),
                             kit::Map{{"enabled", true}, {"destinationBarterId", "FW-TREASURY"}, {"floorKobo", qint64(50'000)},
                                      {"autoMaxKobo", qint64(5'000'000)}}));
  store.commit(batch, Caller::serverRights());
  QElapsedTimer t;
  t.start();
  const providers::SweepRun run = providers::runScheduledSweep(store, kit::Clock::nowUtc());
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("sweep_10k_check: subaccounts %lld swept %lld proposed %lld\n", run.subaccounts, run.swept, run.proposed);
  std::printf("sweep_10k_ms: %.1f\n", ms);
}

// `count` funding rows (and as many other ledger rows) spread over the last `days` days, in `store`.
void fillLedger(Store &store, int count, int days, bool withOthers) {
  auto *rng = QRandomGenerator::global();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  static const char *channels[] = {"card", "bank_transfer", "bank_transfer", "card"};
  // Read at the same index as `channels`: the card rows at 0 and 3 name a provider, the two bank
  // transfer rows leave it empty.
  static const char *providers[] = {"paystack", "", "", "flutterwave"};
  std::vector<Write> batch;
  const auto flush = [&](bool force) {
    if (batch.size() < 2000 && !(force && !batch.empty())) return;
    store.commit(batch, Caller::serverRights());
    batch.clear();
  };
  for (int i = 0; i < count; ++i) {
    // A random second within the period, so rows are not written in order of time. The upper bound
    // is excluded, which keeps each row less than `days` days old.
    const QString at = now.addSecs(-qint64(rng->bounded(days * 86400))).toString(Qt::ISODateWithMs);
    // One row in 97 is pending, the rest are completed: 2,062 pending rows out of 200,000.
    kit::Map row{{"uid", QStringLiteral("u%1").arg(i % 5000)}, {"type", "funding"}, {"direction", "credit"},
                 {"status", i % 97 ? "completed" : "pending"}, {"amountKobo", qint64(1000 + rng->bounded(5000000))},
                 {"channel", channels[i % 4]}, {"provider", providers[i % 4]}, {"createdAt", at}};
    // Of the two bank transfer kinds only the one at index 2 carries a funding id, so the ledger
    // holds transfers with and without it.
    if (i % 4 == 2) row.insert(QStringLiteral("fundingId"), QStringLiteral("TRF-%1").arg(i));
    batch.push_back(Write::set(QStringLiteral("walletTransactions/f%1").arg(i, 7, 10, QLatin1Char('0')), row));
    // The transfer row shares the user and time of its funding row, but its type differs. Both go
    // into the batch before the check, so a pair is never split between commits.
    if (withOthers)
      batch.push_back(Write::set(QStringLiteral("walletTransactions/o%1").arg(i, 7, 10, QLatin1Char('0')),
                                 kit::Map{{"uid", QStringLiteral("u%1").arg(i % 5000)}, {"type", "wallet_transfer"},
                                          {"direction", i % 2 ? "debit" : "credit"}, {"status", "completed"},
                                          {"amountKobo", qint64(500 + rng->bounded(100000))}, {"createdAt", at}}));
    flush(false);
  }
  flush(true);
}

// The deposits of 365 days as the console's route computes them: the first time and then as every
// later opening of the deposits screen finds them.
void deposits365() {
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  QElapsedTimer t;
  t.start();
  fillLedger(store, 200000, 365, true);
  std::printf("deposits_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);
  // The rows were written straight into the store, as rows from before the day totals were kept are:
  // the cloud's timed job adds them once.
  t.restart();
  if (!admin_deposits::rebuildDepositDays(store)) std::printf("deposits_rebuild: not finished\n");
  std::printf("deposits_rebuild_ms: %.1f\n", double(t.nsecsElapsed()) / 1e6);
  // Adds the same period up from the rows themselves, between two timings, to have something to
  // hold the kept totals against.
  const kit::Map fromRows = admin_deposits::depositTotalsFromLedger(store, 365, QDateTime::currentDateTimeUtc());
  t.restart();
  const kit::Map first = admin_deposits::depositTotals(store, 365, QDateTime::currentDateTimeUtc());
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  std::printf("deposits_check: scanned %lld skipped %lld days %lld\n", first.value(QStringLiteral("recordsScanned")).asInt(),
              first.value(QStringLiteral("recordsSkipped")).asInt(), qint64(first.value(QStringLiteral("daily")).asList().size()));
  // A difference is printed and the measuring goes on, so this line has to be read together with
  // the time.
  std::printf("deposits_check: the kept totals %s the rows' own\n", kit::Value(first) == kit::Value(fromRows) ? "equal" : "DIFFER FROM");
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    t.restart();
    (void)admin_deposits::depositTotals(store, 365, QDateTime::currentDateTimeUtc());
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("deposits_365_first_ms: %.1f\n", firstMs);
  std::printf("deposits_365_ms: %.1f\n", median(times));
  talvik::bench::goal("deposits_365_ms < 1000", median(times) < 1000);
}

// From choosing a tab of the wallet monitor to its first page of cards painted, over 100,000 ledger rows
// (and 5,000 withdrawals and fundings); the worst tab's median.
void walletMonitorOpen() {
  kit::Motion::setEnabled(false);
  talvik::test::AppScreenFixture fixture({}, QSize(1100, 900));
  talvik::test::AppTestbed &bed = fixture.bed;
  const QString carol = bed.signInAs(QStringLiteral("carol"));
  kit::test::await(bed.admin().doc(QStringLiteral("users/") + carol).set({{QStringLiteral("isAdmin"), true}},
                                                                          cloud::SetOptions::mergeAll()));
  QElapsedTimer t;
  t.start();
  // The rows go straight into the fixture's own store, which is the one its screens read from,
  // without passing through a client.
  Store &store = bed.cloud().store();
  // 50,000 fundings with a transfer beside each make the 100,000 ledger rows.
  fillLedger(store, 50000, 365, true);
  std::vector<Write> batch;
  for (int i = 0; i < 5000; ++i) {
    // One minute apart, so 5,000 records reach back about three and a half days.
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-i * 60).toString(Qt::ISODateWithMs);
    // The status and the review mark follow the same test and must stay in step: i = 0, 40, 80 and
    // so on are under review, 125 in all.
    batch.push_back(Write::set(QStringLiteral("walletWithdrawals/w%1").arg(i, 5, 10, QLatin1Char('0')),
                               kit::Map{{"uid", QStringLiteral("u%1").arg(i % 500)}, {"status", i % 40 ? "completed" : "under_review"},
                                        {"needsManualReview", i % 40 == 0}, {"amountKobo", qint64(100000 + i)}, {"createdAt", at}}));
    batch.push_back(Write::set(QStringLiteral("walletFundings/CRD-%1").arg(i, 5, 10, QLatin1Char('0')),
                               kit::Map{{"uid", QStringLiteral("u%1").arg(i % 500)}, {"status", "completed"},
                                        {"amountKobo", qint64(500000 + i)}, {"createdAt", at}}));
    if (batch.size() >= 2000) {
      store.commit(batch, Caller::serverRights());
      batch.clear();
    }
  }
  store.commit(batch, Caller::serverRights());
  std::printf("monitor_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);

  kit::Navigator &nav = *fixture.nav;
  auto *screen = fixture.open<AdminWalletScreen>();
  nav.show();
  // Looks the list up anew at each call, because changing tabs replaces the view and a kept
  // pointer would be stale. A missing view or list counts as not yet shown.
  const auto shownCards = [screen] {
    QWidget *view = screen->tabView();
    auto *list = view ? view->findChild<WalletCardList *>(QStringLiteral("walletRecords")) : nullptr;
    return list && list->isVisible() && !list->cards().isEmpty();
  };
  double worst = 0;
  for (int tab : {0, 1, 2}) {
    std::vector<double> opens;
    for (int run = 0; run <= 5; ++run) {
      // Tab 0 is left for tab 1, the others for tab 0, so the tab to be measured is never the one
      // already showing. The queued work of that change is run before going back.
      screen->showTab(tab == 0 ? 1 : 0);  // away, so the tab is made afresh
      talvik::test::runQueuedWork();
      screen->showTab(tab);
      const qint64 start = talvik::bench::nowNs();
      if (!talvik::test::waitUntil(shownCards, 30000)) {
        std::printf("wallet_monitor_open_ms: tab %d never showed its cards\n", tab);
        return;
      }
      nav.repaint();
      if (run > 0) opens.push_back(talvik::bench::msSince(start));
    }
    const double m = talvik::bench::percentile(opens, 0.5);
    std::printf("wallet_monitor_tab%d_ms: %.1f\n", tab, m);
    // The goal is held against the slowest tab, so a quick one cannot hide a slow one.
    worst = std::max(worst, m);
  }
  std::printf("wallet_monitor_open_ms: %.1f\n", worst);
  std::printf("rss_mb: %.0f\n", talvik::bench::rssMb());
  talvik::bench::goal("wallet_monitor_open_ms < 300", worst < 300);
}

// From opening the growth page to all its panels drawn: 50,000 accounts and profiles made over 90 days,
// 90 days of funnel counts, 20,000 messages, 20,000 assistant requests and 5,000 cash book records.
void insightsOpen() {
  kit::Motion::setEnabled(false);
  talvik::test::AppScreenFixture fixture({}, QSize(1100, 900));
  talvik::test::AppTestbed &bed = fixture.bed;
  const QString carol = bed.signInAs(QStringLiteral("carol"));
  kit::test::await(bed.admin().doc(QStringLiteral("users/") + carol).set({{QStringLiteral("isAdmin"), true}},
                                                                          cloud::SetOptions::mergeAll()));
  QElapsedTimer t;
  t.start();
  Store &store = bed.cloud().store();
  Accounts &accounts = bed.cloud().accounts();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  static const char *const countries[] = {"NG", "GH", "KE", "ZA", "GB"};
  std::vector<Write> batch;
  const auto flush = [&](bool force) {
    if (batch.size() < 2000 && !(force && !batch.empty())) return;
    store.commit(batch, Caller::serverRights());
    batch.clear();
  };
  for (int i = 0; i < 50000; ++i) {
    // Spreads the accounts evenly over 90 days, newest first: i = 1 is 155 seconds old and i =
    // 25,000 is 45 days. The product is formed in 64 bits because it would not fit in 32.
    const QDateTime made = now.addSecs(-qint64(i) * 90 * 86400 / 50000);
    // The clock is set for each account just before it is made, so that the account's time can
    // agree with the createdAt of its profile.
    accounts.setClock([made] { return made; });
    const QString uid = QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0'));
    NewUser person;
    person.displayName = QStringLiteral("Person %1").arg(i);
    accounts.createUser(uid, person);
    // The profile uses the account's own uid, so the two belong together. Each country gets 10,000
    // people, and every third person has the other state.
    batch.push_back(Write::set(QStringLiteral("users/") + uid,
                               kit::Map{{"displayName", person.displayName},
                                        {"countryCode", countries[i % 5]},
                                        {"state", i % 3 ? "Lagos" : "Abuja"},
                                        {"createdAt", made.toString(Qt::ISODateWithMs)}}));
    flush(false);
  }
  // Drops the fixed time, which would otherwise stay at that of the last account made.
  accounts.setClock({});
  for (int d = 0; d < 90; ++d) {
    // The day is taken one hour ahead of UTC: at 23:30 UTC the newest document already carries the
    // next date. Going back whole days gives 90 different dates.
    const QString date = now.addSecs(3600 - qint64(d) * 86400).date().toString(Qt::ISODate);
    // The numbers agree with one another: for d = 10 there are 410 openings, made up of 250 and
    // 160 by platform, and the 30 failures are the 20 and 10 listed under errors.
    batch.push_back(Write::set(QStringLiteral("funnelDaily/") + date,
                               kit::Map{{"date", date}, {"opened", 400 + d}, {"adOpened", 40},
                                        {"steps", kit::Map{{"intro_seen", 300}, {"form_signup", 200}, {"failed", 30}, {"signed_up", 90}}},
                                        {"ad", kit::Map{{"form_signup", 20}, {"signed_up", 9}}},
                                        {"errors", kit::Map{{"weak-password", 20}, {"timeout", 10}}},
                                        {"platformsOpened", kit::Map{{"windows", 250}, {"android", 150 + d}}}}));
  }
  const kit::Timestamp stamp = kit::Timestamp::fromDateTime(now);
  // Ten messages for each of 2,000 chats, one in twenty a payment. Their text timestamps lie 30
  // seconds apart and reach back about seven days; the assistant requests, a minute apart, reach
  // back about fourteen.
  for (int i = 0; i < 20000; ++i) {
    batch.push_back(Write::set(QStringLiteral("chats/c%1/messages/m%2").arg(i % 2000).arg(i),
                               kit::Map{{"text", "hello"}, {"type", i % 20 ? "text" : "payment"}, {"serverTime", stamp},
                                        {"timestamp", now.addSecs(-i * 30).toString(Qt::ISODateWithMs)}}));
    // The uid is padded like the seeded accounts, so the requests belong to the first 5,000 of
    // them, four each.
    batch.push_back(Write::set(QStringLiteral("assistantCalls/a%1").arg(i),
                               kit::Map{{"uid", QStringLiteral("u%1").arg(i % 5000, 6, 10, QLatin1Char('0'))},
                                        {"inputTokens", 200}, {"outputTokens", 80},
                                        {"createdAt", now.addSecs(-i * 60).toString(Qt::ISODateWithMs)}}));
    // The first 5,000 rounds also add a cash book record, ten for each of 500 books, a third of
    // them expenses.
    if (i < 5000)
      batch.push_back(Write::set(QStringLiteral("aiBusinessBooks/u%1/entries/e%2").arg(i % 500, 6, 10, QLatin1Char('0')).arg(i),
                                 kit::Map{{"type", i % 3 ? "income" : "expense"}, {"amountKobo", qint64(10000 + i)},
                                          {"createdAt", stamp}}));
    flush(false);
  }
  flush(true);
  std::printf("insights_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);

  kit::Navigator &nav = *fixture.nav;
  nav.show();
  // True once all six slots show their panel; a slot in any other state keeps the wait going. The
  // cast gives the braced list a single element type, which the loop needs.
  const auto drawn = [](AdminInsightsScreen *page) {
    for (admin_insights::PanelSlot *slot : {static_cast<admin_insights::PanelSlot *>(page->adsSlot()), page->funnelSlot(),
                                            page->analyticsSlot(), page->kesuSlot(), page->geographySlot(), page->chatSlot()})
      if (slot->state() != QStringLiteral("panel")) return false;
    return true;
  };
  std::vector<double> opens, switches;
  for (int run = 0; run <= 5; ++run) {
    // Started before the page is made, so building the screen is part of the opening time.
    const qint64 start = talvik::bench::nowNs();
    auto *page = fixture.open<AdminInsightsScreen>();
    if (!talvik::test::waitUntil([&] { return drawn(page); }, 60000)) {
      std::printf("insights_open_ms: the panels never showed\n");
      return;
    }
    nav.repaint();
    if (run > 0) opens.push_back(talvik::bench::msSince(start));
    // A second clock for the change of period, started after the opening was recorded, so the two
    // figures do not overlap.
    const qint64 switched = talvik::bench::nowNs();
    page->reload(90);
    if (!talvik::test::waitUntil([&] { return drawn(page); }, 60000)) {
      std::printf("insights_90_days_ms: the panels never showed\n");
      return;
    }
    nav.repaint();
    if (run > 0) switches.push_back(talvik::bench::msSince(switched));
    // The page is closed and its queued work run after both times are taken, so the next round
    // starts without it.
    nav.pop();
    talvik::test::runQueuedWork();
  }
  const double m = talvik::bench::percentile(opens, 0.5);
  std::printf("insights_open_ms: %.1f\n", m);
  std::printf("insights_90_days_ms: %.1f\n", talvik::bench::percentile(switches, 0.5));
  talvik::bench::goal("insights_open_ms < 1000", m < 1000);
}

// The desk's overview over 2,000 terminals (a tenth in stock, some pending) and 100,000 processor
// notifications spread over the last 30 days, so a quarter fall in the week the overview reads.
void posOverview(int runs) {
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  auto *rng = QRandomGenerator::global();
  const QDateTime now = kit::Clock::nowUtc();
  std::vector<Write> batch;
  const auto flush = [&](bool force) {
    if (batch.size() < 2000 && !(force && !batch.empty())) return;
    store.commit(batch, Caller::serverRights());
    batch.clear();
  };
  QElapsedTimer t;
  t.start();
  constexpr int terminals = 2000;
  for (int i = 0; i < terminals; ++i) {
    const QString serial = QStringLiteral("800425%1").arg(i, 8, 10, QLatin1Char('0'));
    // Stock is tested first, so i = 170 is stock although it is also a multiple of 17. Of 2,000
    // terminals, 200 are stock, 106 pending and 1,694 approved.
    const QString status = i % 10 == 0 ? QStringLiteral("stock") : i % 17 == 0 ? QStringLiteral("pending") : QStringLiteral("approved");
    batch.push_back(Write::set(QStringLiteral("businessProfiles/b%1").arg(i), kit::Map{{"businessName", QStringLiteral("Shop %1").arg(i)}}));
    // The document id comes from terminalKey(), and the notifications below store the same key for
    // the same serial. A terminal in stock has an empty business id.
    batch.push_back(Write::set(QStringLiteral("posTerminals/") + cloud::local::pos_terminals::terminalKey(serial),
                               kit::Map{{"serial", serial}, {"status", status}, {"businessId", status == QStringLiteral("stock") ? QString() : QStringLiteral("b%1").arg(i)},
                                        {"terminalId", QStringLiteral("2035BT%1").arg(i)}, {"provider", "olive"},
                                        {"lastSeenAt", kit::isoUtc(now.addSecs(-qint64(rng->bounded(5 * 86400))))},
                                        {"updatedAt", kit::isoUtc(now.addSecs(-qint64(rng->bounded(30 * 86400))))}}));
    flush(false);
  }
  static const char *states[] = {"credited", "credited", "credited", "not_credited", "credit_refused", "reversal_review"};
  for (int i = 0; i < 100000; ++i) {
    // Built with the same format and range as the terminals above, so each notification belongs to
    // a seeded terminal, which may be one in stock.
    const QString serial = QStringLiteral("800425%1").arg(int(rng->bounded(terminals)), 8, 10, QLatin1Char('0'));
    // About eight in ten are approved. A declined one is not credited whatever the table says;
    // with half the table credited, some 40 percent of all notifications end up so.
    const bool approved = rng->bounded(10) < 8;
    batch.push_back(Write::set(QStringLiteral("posCardEvents/ev%1").arg(i),
                               kit::Map{{"key", QStringLiteral("ev%1").arg(i)}, {"type", i % 50 ? "PURCHASE" : "REVERSAL"},
                                        {"code", approved ? "00" : "51"}, {"amountKobo", qint64(1000 + rng->bounded(5000000))},
                                        {"serial", serial}, {"terminalKey", cloud::local::pos_terminals::terminalKey(serial)},
                                        {"state", approved ? states[i % 6] : "not_credited"},
                                        {"receivedAt", kit::isoUtc(now.addSecs(-qint64(rng->bounded(30 * 86400))))}}));
    flush(false);
  }
  flush(true);
  std::printf("pos_overview_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);
  std::vector<double> times;
  qint64 events = 0;
  for (int run = 0; run <= runs; ++run) {
    t.restart();
    const kit::Map o = cloud::local::pos_overview::compute(store, kit::Clock::nowUtc());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // Taken from the computed overview as a check on the data: with times spread evenly over 30
    // days, about 23,300 of the 100,000 should fall within seven.
    events = o.value(QStringLiteral("counts")).asMap().value(QStringLiteral("eventsWeek")).asInt();
    if (run == 0) std::printf("pos_overview_first_ms: %.1f\n", ms);
    else times.push_back(ms);
  }
  std::printf("pos_overview_check: events this week %lld\n", events);
  std::printf("pos_overview_ms: %.1f\n", median(times));
  talvik::bench::goal("pos_overview_ms < 500", median(times) < 500);
}

}  // namespace

// A month of the card processor's notifications (100,000 over 2,000 terminals, most of them approved
// purchases), exported as the desk's CSV: the first export and the median of five after it.
void posEventsCsv() {
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  auto *rng = QRandomGenerator::global();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  static const char *states[] = {"credited", "credited", "credited", "not_credited", "unassigned_terminal", "reversal_review"};
  QElapsedTimer t;
  t.start();
  std::vector<Write> batch;
  for (int i = 0; i < 100000; ++i) {
    // The state is chosen first and the type, code, message and funding reference follow from it,
    // so a record does not contradict itself: i = 3 is not credited, so it has the code "51" and
    // no reference.
    const QString state = QString::fromLatin1(states[i % 6]);
    const QString key = QStringLiteral("pce_%1").arg(i, 8, 10, QLatin1Char('0'));
    batch.push_back(Write::set(
        u"posCardEvents/"_s + key,
        kit::Map{{"key", key}, {"type", state == "reversal_review"_L1 ? "REVERSAL" : "PURCHASE"},
                 {"code", state == "not_credited"_L1 ? "51" : "00"}, {"responseMessage", state == "not_credited"_L1 ? "Insufficient funds" : "Approved"},
                 {"amountKobo", qint64(1000 + rng->bounded(5000000))}, {"serial", QStringLiteral("SN%1").arg(i % 2000)},
                 {"terminalId", QStringLiteral("TID%1").arg(i % 2000)}, {"rrn", QStringLiteral("%1").arg(100000000000LL + i)},
                 {"stan", QStringLiteral("%1").arg(i % 1000000, 6, 10, QLatin1Char('0'))}, {"cardScheme", "VERVE"},
                 {"pan", "506099******1234"}, {"state", state}, {"businessId", QStringLiteral("biz%1").arg(i % 2000)},
                 {"fundingReference", state == "credited"_L1 ? QStringLiteral("POS-%1").arg(i) : QString()}, {"counterSaleId", ""},
                 {"receivedAt", now.addSecs(-qint64(rng->bounded(28 * 86400))).toString(Qt::ISODateWithMs)}}));
    if (batch.size() >= 2000) {
      store.commit(batch, Caller::serverRights());
      batch.clear();
    }
  }
  // 100,000 records fill 50 batches exactly, so nothing is left over here; the test matters once
  // the number no longer divides by 2,000.
  if (!batch.empty()) store.commit(batch, Caller::serverRights());
  std::printf("pos_events_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);
  t.restart();
  const QByteArray first = pos_money::eventsCsvBytes(store, {});
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  // Shows the size of the export beside its time, so that a short answer is not taken for a quick
  // one.
  std::printf("pos_events_csv_check: %lld lines, %.1f MB\n", qint64(first.count('\n')), double(first.size()) / 1e6);
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    t.restart();
    (void)pos_money::eventsCsvBytes(store, {});
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::printf("pos_events_csv_first_ms: %.1f\n", firstMs);
  std::printf("pos_events_csv_ms: %.1f\n", median(times));
  talvik::bench::goal("pos_events_csv_ms < 3000", median(times) < 3000);
}

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  // With no option, all nine figures are measured. The option replaces this list, so
  // --figures=sweep,audit runs just those two; the order is that of the calls below, and a name
  // that matches none is passed over.
  QStringList figures{u"dashboard"_s, u"audit"_s, u"report"_s, u"sweep"_s, u"deposits"_s, u"monitor"_s, u"insights"_s, u"pos_overview"_s, u"posevents"_s};
  int records = 10000;
  int runs = 7;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--figures="_s)) figures = arg.mid(10).split(u',', Qt::SkipEmptyParts);
    else if (arg.startsWith(u"--records="_s)) records = std::max(1, arg.mid(10).toInt());
    else if (arg.startsWith(u"--runs="_s)) runs = std::max(1, arg.mid(7).toInt());
  }
  // Set once before any screen is made, so it holds for whichever figures were chosen.
  kit::Motion::setEnabled(false);
  if (figures.contains(u"dashboard"_s)) dashboardCounts();
  if (figures.contains(u"audit"_s)) auditLogOpen(records, runs);
  // Takes at least 15 runs even when fewer are asked for. --runs also sets the audit and overview
  // figures; the others repeat a fixed number of times.
  if (figures.contains(u"report"_s)) reportToConsole(std::max(runs, 15));
  if (figures.contains(u"sweep"_s)) sweepTenThousand();
  if (figures.contains(u"deposits"_s)) deposits365();
  if (figures.contains(u"monitor"_s)) walletMonitorOpen();
  if (figures.contains(u"pos_overview"_s)) posOverview(runs);
  if (figures.contains(u"insights"_s)) insightsOpen();
  if (figures.contains(u"posevents"_s)) posEventsCsv();
  // Read after all chosen figures have run in this one process, so it can be compared only between
  // runs with the same choice.
  std::printf("rss_mb: %.0f\n", talvik::bench::rssMb());
  // A figure that failed has said so in its output; the exit code stays 0.
  return 0;
}
