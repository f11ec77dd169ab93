// How fast a ride reaches the people in it, with the rider and the driver each at the app in a process
// of their own over one cloud folder, as in the rides' journey test:
//   offer_ms   from a rider's request (the route called) to the offer's card on the driver's screen;
//   follow_ms  from a driver's tap on a step of the ride (accept, arrived, start, end) to the rider's
//              screen showing the ride in that step; median and p95 over every step of every ride.
// The driver's position comes from a recorded drive played back through the desktop's position source.
// What 50 online drivers' presence writes cost the cloud is presence_bench's figure.
//
//     build/bench/ride_bench [--offers=10] [--rides=6]
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "engine/platform_dispatcher.h"
#include "support/acceptance_steps.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "tests/app/rides/journey/ride_peer.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using talvik::test::PeerProcess;
using namespace talvik::test::acceptance;
namespace wallet = cloud::local::wallet;

namespace {

constexpr double benchPickupLat = 9.0720, benchPickupLng = 7.4240;
const QString benchChild = u"ridePerson"_s;

double msBetween(qint64 fromNs, qint64 toNs) { return double(toNs - fromNs) / 1e6; }

// The time an answer "ok <ns> ..." names; 0 for any other answer.
qint64 nsIn(const QString &answer) { return answer.startsWith(u"ok "_s) ? answer.section(u' ', 1, 1).toLongLong() : 0; }

struct RideBench {
  CloudTestbed bed{talvik::test::CloudTestbedOptions{false, true, {}}};
  QString ada, dayo;
  int keys = 0;

  QString request() {
    const QString pin = cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      return wallet::issuePinToken(tx, ada);
    });
    const kit::Map pickup{{"lat", benchPickupLat}, {"lng", benchPickupLng}, {"address", "Jabi Lake Mall"}};
    const kit::Map dropoff{{"lat", 9.0680}, {"lng", 7.4760}, {"address", "Wuse Market"}};
    const cloud::ApiReply r = kit::test::await(bed.client(u"ada"_s).api().post(
        u"/drive/rides"_s, kit::Map{{"pickup", pickup},
                                   {"dropoff", dropoff},
                                   {"idempotencyKey", u"ride-bench-request-%1-00000000"_s.arg(++keys)},
                                   {"pinToken", pin}}));
    return r.status == 200 ? r.body.asMap().value("rideId").asString() : QString();
  }
};

void printSpread(const char *name, std::vector<double> times) {
  if (times.empty()) {
    std::printf("%s: none\n", name);
    return;
  }
  std::printf("%s: %.1f\n", name, talvik::bench::percentile(times, 0.5));
  std::printf("%s_p95: %.1f\n", name, talvik::bench::percentile(times, 0.95));
  std::printf("%s_max: %.1f\n", name, *std::max_element(times.begin(), times.end()));
  std::printf("%s_count: %zu\n", name, times.size());
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariable("TALVIK_TEST_CHILD") == benchChild) {
    engine::PlatformDispatcher app(argc, argv);
    return ride_journey::ridePersonMain();
  }
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int offers = 10, rides = 6;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--offers="_s)) offers = std::max(1, arg.mid(9).toInt());
    else if (arg.startsWith(u"--rides="_s)) rides = std::max(1, arg.mid(8).toInt());
  }

  RideBench b;
  b.ada = signedUpPerson(b.bed, u"ada"_s, u"Ada Obi"_s, u"ada"_s);
  b.dayo = signedUpPerson(b.bed, u"dayo"_s, u"Dayo Bello"_s, u"dayo_b"_s);
  // Dayo drives his own car, approved; Ada has money for every ride.
  const kit::Map car{{"make", "Toyota"}, {"model", "Corolla"}, {"colour", "Silver"}, {"plate", "ABJ-123-XY"}};
  b.bed.cloud().store().commit(
      {cloud::local::Write::set(u"driveOperators/talvik/drivers/"_s + b.dayo,
                                kit::Map{{"uid", b.dayo}, {"businessId", "talvik"}, {"status", "approved"}, {"vehicle", car}}),
       cloud::local::Write::set(u"driveDrivers/"_s + b.dayo,
                                kit::Map{{"online", false}, {"operatorId", "talvik"}, {"operatorName", ""}, {"vehicle", car},
                                         {"activeRideId", ""}, {"offerRideId", ""}, {"ratingSum", 0}, {"ratingCount", 0}})},
      cloud::Caller::serverRights());
  cloud::local::runServerTransaction(b.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
    wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                            {{wallet::walletAccount(b.ada), 10'000'000}, {wallet::systemAccount(wallet::cardClearing), -10'000'000}});
  });

  QProcessEnvironment onTheRoad, atJabi;
  // The driver waits at the pickup: "I have arrived" counts only there, ride after ride.
  onTheRoad.insert(u"TALVIK_TEST_POSITION"_s, u"%1,%2"_s.arg(benchPickupLat).arg(benchPickupLng));
  atJabi.insert(u"TALVIK_TEST_POSITION"_s, u"%1,%2"_s.arg(benchPickupLat).arg(benchPickupLng));
  PeerProcess dayoApp({b.bed.folder(), benchChild, {}, {}, onTheRoad});
  PeerProcess adaApp({b.bed.folder(), benchChild, {}, {}, atJabi});
  if (!dayoApp.start() || !adaApp.start()) {
    std::fprintf(stderr, "the apps did not start\n");
    return 1;
  }
  for (auto [peer, login, uid] : {std::tuple{&dayoApp, u"dayo"_s, b.dayo}, std::tuple{&adaApp, u"ada"_s, b.ada}})
    if (atHome(*peer, login) != u"ok "_s + uid) {
      std::fprintf(stderr, "%s is not at the home\n", qPrintable(login));
      return 1;
    }
  for (const QString &step : {u"drive"_s, u"online"_s})
    if (const QString said = told(dayoApp, step); !said.startsWith(u"ok "_s)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(step), qPrintable(said));
      return 1;
    }

  // Offers: the driver watches before the request goes, and passes each one, which ends it.
  std::vector<double> offerTimes;
  for (int i = 0; i < offers; ++i) {
    dayoApp.send(u"offer"_s);
    const qint64 asked = ride_journey::monotonicNs();
    const QString rideId = b.request();
    const QString seen = dayoApp.waitForLine({}, answerPatienceMs).value_or(QString());
    if (rideId.isEmpty() || !seen.startsWith(u"ok "_s)) {
      std::fprintf(stderr, "offer %d: %s\n", i, qPrintable(seen));
      continue;
    }
    offerTimes.push_back(msBetween(asked, seen.section(u' ', 2, 2).toLongLong()));
    if (const QString passed = told(dayoApp, u"pass"_s); !passed.startsWith(u"ok "_s))
      std::fprintf(stderr, "pass %d: %s\n", i, qPrintable(passed));
  }

  // Rides: the rider's screen waits for each step before the driver takes it.
  std::vector<double> followTimes;
  const QList<std::pair<QString, QString>> steps{
      {u"accept"_s, u"accepted"_s}, {u"step arrived"_s, u"arriving"_s}, {u"step startTrip"_s, u"started"_s}, {u"end"_s, u"completed"_s}};
  for (int i = 0; i < rides; ++i) {
    if (b.request().isEmpty() || !told(adaApp, u"follow"_s).startsWith(u"ok "_s)) {
      std::fprintf(stderr, "ride %d was not followed\n", i);
      continue;
    }
    for (const auto &[driverStep, status] : steps) {
      adaApp.send(u"status "_s + status);
      const QString tapped = told(dayoApp, driverStep);
      const QString shown = adaApp.waitForLine({}, answerPatienceMs).value_or(QString());
      if (!nsIn(tapped) || !nsIn(shown)) {
        std::fprintf(stderr, "ride %d, %s: %s / %s\n", i, qPrintable(status), qPrintable(tapped), qPrintable(shown));
        break;
      }
      followTimes.push_back(msBetween(nsIn(tapped), nsIn(shown)));
    }
    told(adaApp, u"top"_s);
  }

  printSpread("offer_ms", offerTimes);
  printSpread("follow_ms", followTimes);
  const wallet::LedgerAudit audit = wallet::auditLedger(b.bed.cloud().store());
  std::printf("ledger_imbalance_kobo: %lld\n", static_cast<long long>(audit.imbalanceKobo));
  talvik::bench::goal("offer_ms < 2000", !offerTimes.empty() && talvik::bench::percentile(offerTimes, 0.5) < 2000);
  talvik::bench::goal("follow_ms p95 < 1000", !followTimes.empty() && talvik::bench::percentile(followTimes, 0.95) < 1000);
  adaApp.finish();
  dayoApp.finish();
  return offerTimes.empty() || followTimes.empty() ? 1 : 0;
}
