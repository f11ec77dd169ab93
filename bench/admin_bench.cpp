// The administration console: the dashboard's figures counted over 50,000 users and 500,000 messages
// on a cloud file with the store's default settings; the deposits of a year over 200,000 fundings; and
// the wallet monitor's first page of each tab over 100,000 ledger rows.
//   QT_QPA_PLATFORM=offscreen admin_bench [--only=dashboard|deposits|monitor]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/admin/money/admin_wallet_cards.h"
#include "app/admin/money/admin_wallet_screen.h"
#include "cloud/local/api/admin/dashboard_reports.h"
#include "cloud/local/api/admin/deposit_totals.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/store.h"
#include "engine/platform_dispatcher.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace cloud::local;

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

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  QString only;
  for (const QString &arg : app.arguments().mid(1))
    if (arg.startsWith(QStringLiteral("--only="))) only = arg.mid(7);
  if (only.isEmpty() || only == QLatin1String("dashboard")) dashboardCounts();
  if (only.isEmpty() || only == QLatin1String("deposits")) deposits365();
  if (only.isEmpty() || only == QLatin1String("monitor")) walletMonitorOpen();
  return 0;
}
