// A live query over a 10,000-message chat: the time from a local write to the listener's snapshot, which
// covers reading the result and working out its document changes.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "kit/task.h"

using namespace cloud;

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  constexpr int messageCount = 10000;
  auto cloud = local::LocalCloud::openInMemory();
  std::vector<local::Write> writes;
  for (int i = 0; i < messageCount; ++i)
    writes.push_back(local::Write::set(QStringLiteral("chats/c1/messages/m%1").arg(i, 5, 10, QLatin1Char('0')),
                                       {{"n", i}, {"text", QStringLiteral("message %1").arg(i)}}));
  // Committed before the listener is attached, so the seeding itself is never timed.
  cloud->store().commit(writes, local::Caller::serverRights());

  Firestore fs(cloud->documentBackend(), [] { return QStringLiteral("bench"); });
  fs.setServerRights(true);
  size_t changes = 0;
  QElapsedTimer timer;
  std::vector<double> times;
  // The callback holds changes, timer and times by reference, so they are declared ahead of reg
  // and outlive it.
  auto reg = fs.collection("chats/c1/messages").orderBy("n", true).addSnapshotListener([&](const QuerySnapshot &s) {
    // Called before the clock is read, so that working out the changes is part of the measured
    // time.
    changes = s.docChanges().size();
    // The timer is invalid until its first start(), which leaves out a snapshot that arrives
    // before the first write.
    if (timer.isValid()) times.push_back(double(timer.nsecsElapsed()) / 1e6);
  });
  for (int i = 0; i < 21; ++i) {
    timer.start();
    // n runs from 10000 to 10020, above every seeded value, so each new message sorts at the same
    // end of the result.
    auto task = fs.doc(QStringLiteral("chats/c1/messages/new%1").arg(i)).set({{"n", messageCount + i}});
    kit::test::await(std::move(task));
  }
  std::sort(times.begin(), times.end());
  // Prints -1.0 if no snapshot was timed, instead of indexing an empty list.
  std::printf("live_query_10k_write_to_snapshot_ms: %.1f\n", times.empty() ? -1.0 : times[times.size() / 2]);
  std::printf("changes_in_last_snapshot: %zu\n", changes);
  return 0;
}
