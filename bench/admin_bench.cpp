// The administration console: the dashboard's figures counted over 50,000 users and 500,000 messages
// on a cloud file with the store's default settings.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cloud/local/api/admin/dashboard_reports.h"
#include "cloud/local/api/admin/provider_sweeps.h"
#include "kit/clock.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/store.h"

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

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  dashboardCounts();
  sweepTenThousand();
  return 0;
}
