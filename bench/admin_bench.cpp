// The administration console, on cloud files with the store's default settings. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen admin_bench [--figures=dashboard,audit,report,sweep,deposits,monitor,posevents] [--records=10000] [--runs=7]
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
//   deposits_365_ms        the deposits route's answer over 365 days of 200,000 fundings (goal: under 1,000 ms)
//   wallet_monitor_open_ms first page of the wallet monitor's slowest tab over 100,000 ledger rows (goal: under
//                          300 ms)
//   pos_events_csv_ms      the card-terminal desk's CSV of a month's 100,000 processor notifications, as its
//                          route makes it (goal: under 3,000 ms)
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
#include "app/admin/console/admin_card_list.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "app/admin/people/admin_reports_screen.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/admin/dashboard_reports.h"
#include "cloud/local/api/admin/deposit_totals.h"
#include "cloud/local/api/admin/pos_money.h"
#include "cloud/local/api/admin/provider_sweeps.h"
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fill(Store &store, int users, int chats, int messagesPerChat) {
  auto *rng = QRandomGenerator::global();
  std::vector<Write> batch;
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
    if (i % 500 == 0) user.insert(QStringLiteral("isAdmin"), true);
    if (i % 20 == 0) user.insert(QStringLiteral("signupReferrer"), QStringLiteral("gclid=%1").arg(i));
    batch.push_back(Write::set(QStringLiteral("users/u%1").arg(i, 6, 10, QLatin1Char('0')), user));
    flush(false);
  }
  for (int c = 0; c < chats; ++c) {
    const QString chat = QStringLiteral("chats/c%1").arg(c, 5, 10, QLatin1Char('0'));
    batch.push_back(Write::set(chat, kit::Map{{"isGroup", c % 10 == 0}, {"lastMessage", QStringLiteral("hello")}}));
    for (int m = 0; m < messagesPerChat; ++m)
      batch.push_back(Write::set(chat + QStringLiteral("/messages/m%1").arg(m, 4, 10, QLatin1Char('0')),
                                 kit::Map{{"text", QStringLiteral("message %1").arg(m)}, {"senderId", QStringLiteral("u%1").arg(m)},
                                          {"type", "text"}, {"serverTime", QStringLiteral("2026-01-01T00:00:00Z")}}));
    flush(false);
  }
  for (int i = 0; i < 2000; ++i) {
    batch.push_back(Write::set(QStringLiteral("reports/r%1").arg(i), kit::Map{{"status", i % 4 ? "resolved" : "open"}}));
    batch.push_back(Write::set(QStringLiteral("calls/k%1").arg(i), kit::Map{{"status", i % 50 ? "ended" : "started"}}));
    batch.push_back(Write::set(QStringLiteral("notifications/n%1").arg(i), kit::Map{{"sent", i % 10 != 0}}));
    batch.push_back(Write::set(QStringLiteral("adminAudit/a%1").arg(i), kit::Map{{"action", i % 3 ? "report_resolved" : "user_profile_updated"}}));
    flush(false);
  }
  flush(true);
}

// The figures as the console's route counts them: the first time (the store learns the fields the
// counts filter on) and then as every later opening of the dashboard finds them.
void dashboardCounts() {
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
  Response first = admin_dashboard::metrics(store);
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  if (first.status != 200) {
    std::printf("dashboard_counts_ms: failed (%d)\n", first.status);
    return;
  }
  const kit::Map m = first.json->asMap().value(QStringLiteral("metrics")).asMap();
  std::printf("dashboard_counts_check: profiles %lld messages %lld groups %lld\n", m.value(QStringLiteral("profiles")).asInt(),
              m.value(QStringLiteral("messages")).asInt(), m.value(QStringLiteral("groups")).asInt());
  std::vector<double> times;
  for (int i = 0; i < 15; ++i) {
    t.restart();
    const Response again = admin_dashboard::metrics(store);
    times.push_back(double(t.nsecsElapsed()) / 1e6);
    if (again.status != 200) std::printf("dashboard_counts_ms: a count failed\n");
  }
  std::printf("dashboard_counts_first_ms: %.1f\n", firstMs);
  std::printf("dashboard_counts_ms: %.1f\n", median(times));
  talvik::bench::goal("dashboard_counts_ms < 1000", median(times) < 1000);
}

void seedTrail(AppTestbed &bed, const QString &adminId, int records) {
  static const char *actions[] = {"report_resolved", "report_dismissed", "user_security_reset", "user_verified",
                                  "account_deletion_reviewed", "group_invite_disabled", "business_profile_verified"};
  static const char *targets[] = {"report", "report", "user", "user", "accountDeletionRequest", "group", "businessProfile"};
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
  constexpr int perBatch = 250;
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
    if (screen) {
      nav.pop();
      (void)talvik::test::waitUntil([&] { return !nav.canPop(); }, 5000);
      talvik::test::runQueuedWork();
    }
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
    nav.repaint();
    if (run > 0) opens.push_back(msSince(start));
  }
  std::printf("audit_cards: %d\n", int(screen->shownRecords().size()));
  std::printf("audit_log_open_ms: %.1f\n", percentile(opens, 0.5));
  std::printf("audit_log_open_p95_ms: %.1f\n", percentile(opens, 0.95));

  auto *search = screen->findChild<QLineEdit *>(u"auditSearch"_s);
  std::vector<double> strokes;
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
  const auto serverSet = [&](const QString &path, const kit::Map &fields) {
    kit::test::await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll()));
  };
  serverSet(u"users/"_s + carol, {{u"isAdmin"_s, true}, {u"displayName"_s, u"Carol Staff"_s}});
  serverSet(u"chats/p1"_s, {{u"participants"_s, kit::List{ada, bola.uid()}}, {u"isGroup"_s, false}});
  serverSet(u"chats/p1/messages/m1"_s, {{u"senderId"_s, ada}, {u"text"_s, u"send me your PIN"_s}, {u"type"_s, u"text"_s}});
  const auto report = [&](const QDateTime &at) {
    return kit::Map{{u"type"_s, u"message"_s}, {u"chatId"_s, u"p1"_s}, {u"messageId"_s, u"m1"_s}, {u"messageSenderId"_s, ada},
                    {u"reportedUserId"_s, ada}, {u"reason"_s, u"scam_or_fraud"_s}, {u"details"_s, u"Asked for my PIN"_s},
                    {u"messagePreview"_s, u"send me your PIN"_s}, {u"messageType"_s, u"text"_s}, {u"reporterId"_s, bola.uid()},
                    {u"status"_s, u"open"_s}, {u"createdAt"_s, kit::isoUtc(at)}};
  };
  const QDateTime now = QDateTime::currentDateTimeUtc();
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
  for (int run = 0; run <= runs; ++run) {
    const QString id = u"fresh%1"_s.arg(run, 3, 10, QLatin1Char('0'));
    const qint64 start = nowNs();
    kit::test::await(bola.firestore().collection(u"reports"_s).doc(id).set(report(QDateTime::currentDateTimeUtc())));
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
    const qint64 held = i % 10 == 0 ? 8'000'000 : 100'000 + qint64(i) * 10;
    batch.push_back(Write::set(QStringLiteral("ledgerAccounts/psa_u%1").arg(i, 5, 10, QLatin1Char('0')),
                               kit::Map{{"kind", "psa"}, {"uid", QStringLiteral("u%1").arg(i)}, {"balanceKobo", -held}}));
    if (batch.size() >= 2000) {
      store.commit(batch, Caller::serverRights());
      batch.clear();
    }
  }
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
  static const char *providers[] = {"paystack", "", "", "flutterwave"};
  std::vector<Write> batch;
  const auto flush = [&](bool force) {
    if (batch.size() < 2000 && !(force && !batch.empty())) return;
    store.commit(batch, Caller::serverRights());
    batch.clear();
  };
  for (int i = 0; i < count; ++i) {
    const QString at = now.addSecs(-qint64(rng->bounded(days * 86400))).toString(Qt::ISODateWithMs);
    kit::Map row{{"uid", QStringLiteral("u%1").arg(i % 5000)}, {"type", "funding"}, {"direction", "credit"},
                 {"status", i % 97 ? "completed" : "pending"}, {"amountKobo", qint64(1000 + rng->bounded(5000000))},
                 {"channel", channels[i % 4]}, {"provider", providers[i % 4]}, {"createdAt", at}};
    if (i % 4 == 2) row.insert(QStringLiteral("fundingId"), QStringLiteral("TRF-%1").arg(i));
    batch.push_back(Write::set(QStringLiteral("walletTransactions/f%1").arg(i, 7, 10, QLatin1Char('0')), row));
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
  t.restart();
  const kit::Map first = admin_deposits::depositTotals(store, 365, QDateTime::currentDateTimeUtc());
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
  std::printf("deposits_check: scanned %lld skipped %lld days %lld\n", first.value(QStringLiteral("recordsScanned")).asInt(),
              first.value(QStringLiteral("recordsSkipped")).asInt(), qint64(first.value(QStringLiteral("daily")).asList().size()));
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
  Store &store = bed.cloud().store();
  fillLedger(store, 50000, 365, true);
  std::vector<Write> batch;
  for (int i = 0; i < 5000; ++i) {
    const QString at = QDateTime::currentDateTimeUtc().addSecs(-i * 60).toString(Qt::ISODateWithMs);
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
  const auto shownCards = [screen] {
    QWidget *view = screen->tabView();
    auto *list = view ? view->findChild<WalletCardList *>(QStringLiteral("walletRecords")) : nullptr;
    return list && list->isVisible() && !list->cards().isEmpty();
  };
  double worst = 0;
  for (int tab : {0, 1, 2}) {
    std::vector<double> opens;
    for (int run = 0; run <= 5; ++run) {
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
    worst = std::max(worst, m);
  }
  std::printf("wallet_monitor_open_ms: %.1f\n", worst);
  std::printf("rss_mb: %.0f\n", talvik::bench::rssMb());
  talvik::bench::goal("wallet_monitor_open_ms < 300", worst < 300);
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
  if (!batch.empty()) store.commit(batch, Caller::serverRights());
  std::printf("pos_events_fill_s: %.1f\n", double(t.elapsed()) / 1000.0);
  t.restart();
  const QByteArray first = pos_money::eventsCsvBytes(store, {});
  const double firstMs = double(t.nsecsElapsed()) / 1e6;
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
  QStringList figures{u"dashboard"_s, u"audit"_s, u"report"_s, u"sweep"_s, u"deposits"_s, u"monitor"_s, u"posevents"_s};
  int records = 10000;
  int runs = 7;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--figures="_s)) figures = arg.mid(10).split(u',', Qt::SkipEmptyParts);
    else if (arg.startsWith(u"--records="_s)) records = std::max(1, arg.mid(10).toInt());
    else if (arg.startsWith(u"--runs="_s)) runs = std::max(1, arg.mid(7).toInt());
  }
  kit::Motion::setEnabled(false);
  if (figures.contains(u"dashboard"_s)) dashboardCounts();
  if (figures.contains(u"audit"_s)) auditLogOpen(records, runs);
  if (figures.contains(u"report"_s)) reportToConsole(std::max(runs, 15));
  if (figures.contains(u"sweep"_s)) sweepTenThousand();
  if (figures.contains(u"deposits"_s)) deposits365();
  if (figures.contains(u"monitor"_s)) walletMonitorOpen();
  if (figures.contains(u"posevents"_s)) posEventsCsv();
  std::printf("rss_mb: %.0f\n", talvik::bench::rssMb());
  return 0;
}
