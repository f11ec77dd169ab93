// What online drivers cost the cloud: each driver's app writes its position into its presence document,
// checked by the access rule and seen by the trip-track reaction. Drivers off a trip cost the reaction
// one look at the written document; drivers on a trip add one small transaction on the trip's track.
//
//     build/bench/presence_bench [--drivers=50] [--on-trip=10] [--rounds=12]
//
// The writers' clients run in this process too, so `cpu_ms_per_write` is an upper bound on the cloud's
// share. `core_percent_at_5s` is that cost at one write per driver every 5 seconds.
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "support/bench_report.h"
#include "support/cloud_testbed.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  int drivers = 50, onTrip = 10, rounds = 12;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--drivers="_s)) drivers = std::max(1, arg.mid(10).toInt());
    else if (arg.startsWith(u"--on-trip="_s)) onTrip = std::max(0, arg.mid(10).toInt());
    else if (arg.startsWith(u"--rounds="_s)) rounds = std::max(1, arg.mid(9).toInt());
  }
  onTrip = std::min(onTrip, drivers);
  talvik::test::CloudTestbed bed;
  cloud::local::Store &store = bed.cloud().store();
  QStringList names, uids;
  for (int i = 0; i < drivers; ++i) {
    const QString name = u"driver%1"_s.arg(i);
    const QString uid = bed.ensureAccount(name);
    store.commit({cloud::local::Write::set(u"driveOperators/talvik/drivers/"_s + uid,
                                           kit::Map{{"uid", uid}, {"businessId", "talvik"}, {"status", "approved"}})},
                 cloud::Caller::serverRights());
    const cloud::ApiReply r = kit::test::await(bed.client(name).api().post(
        u"/drive/driver/presence"_s, kit::Map{{"online", true}, {"lat", 9.05 + 0.001 * i}, {"lng", 7.45}, {"heading", 0.0}}));
    if (r.status != 200) {
      std::fprintf(stderr, "driver %d could not go online (%d)\n", i, r.status);
      return 1;
    }
    if (i < onTrip) {
      const QString ride = u"bench-ride-%1"_s.arg(i);
      store.commit({cloud::local::Write::set(u"driveDrivers/"_s + uid, kit::Map{{"activeRideId", ride}}, true),
                    cloud::local::Write::set(u"driveTracks/"_s + ride,
                                             kit::Map{{"driverId", uid}, {"open", true}, {"distanceM", 0.0}, {"points", 0}})},
                   cloud::Caller::serverRights());
    }
    names << name;
    uids << uid;
  }
  talvik::test::runQueuedWork();

  // Warm-up round left out.
  double cpuMs = 0;
  qint64 writes = 0;
  for (int round = 0; round <= rounds; ++round) {
    const double before = processCpuMs();
    for (int i = 0; i < drivers; ++i) {
      cloud::Firestore &db = bed.client(names[i]).firestore();
      const kit::Map at{{"lat", 9.05 + 0.001 * i + 0.0001 * round},
                        {"lng", 7.45 + 0.0001 * round},
                        {"heading", 90.0},
                        {"speed", 11.0},
                        {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}};
      kit::test::await(db.doc(u"driveDrivers/"_s + uids[i]).update(at));
    }
    talvik::test::runQueuedWork();
    if (round == 0) continue;
    cpuMs += processCpuMs() - before;
    writes += drivers;
  }
  qint64 tracked = 0;
  for (int i = 0; i < onTrip; ++i) {
    const auto track = store.get(u"driveTracks/bench-ride-%1"_s.arg(i), cloud::Caller::serverRights());
    if (track) tracked += track->data.value(u"points"_s).asInt();
  }
  const double perWrite = cpuMs / double(std::max<qint64>(1, writes));
  const double corePercent = perWrite * (double(drivers) / 5.0) / 1000.0 * 100.0;
  std::printf("drivers: %d\non_trip: %d\nwrites: %lld\ntrack_points: %lld\n", drivers, onTrip, writes, tracked);
  std::printf("cpu_ms_per_write: %.3f\ncore_percent_at_5s: %.2f\n", perWrite, corePercent);
  talvik::bench::goal("50 drivers at one write per 5 s under 10 % of one core", corePercent < 10.0);
  return 0;
}
