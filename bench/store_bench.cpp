// The document store: an indexed query (equality, order, limit 50) over 100,000 documents against the
// same query written by hand in SQL on the same file, a write seen by a listener in another process,
// and single-document commits per second.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "cloud/local/store/store.h"

using namespace cloud::local;

namespace {
constexpr int documentCount = 100000;
// An odd number, so the median of a full set is a measured value with 15 on either side.
constexpr int rounds = 31;

// Sorts its own copy, leaving the caller's order alone. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The round number goes to run so that each call can ask for something different; round 0 is run
// but not timed.
double medianMillis(const std::function<void(int)> &run) {
  run(0);  // warm the page cache
  std::vector<double> times;
  for (int i = 1; i <= rounds; ++i) {
    QElapsedTimer t;
    t.start();
    run(i);
    times.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return median(times);
}

// The second process: commits one document per line read from stdin.
int runWriter(const QString &folder) {
  auto db = Database::openFolder(folder);
  Store store(*db);
  std::string line;
  // Ends when the parent closes its end of the pipe, and with it the process.
  while (std::getline(std::cin, line))
    store.commit({Write::set("events/" + QString::fromStdString(line), {{"n", QString::fromStdString(line)}})},
                 Caller::serverRights());
  return 0;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The bench starts its own executable again as the writer, so this branch must come before any
  // set-up.
  if (argc == 3 && std::string(argv[1]) == "--writer") return runWriter(QString::fromLocal8Bit(argv[2]));

  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  auto *rng = QRandomGenerator::global();

  // With category first and score second, the index gives one category's rows already in score
  // order, so the hand-written query needs no sort.
  db->exec("CREATE TABLE bench_items(id TEXT PRIMARY KEY, category INTEGER, score REAL, name TEXT);"
           "CREATE INDEX bench_items_category_score ON bench_items(category, score)");
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db->handle(), "INSERT INTO bench_items VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
  QElapsedTimer fill;
  fill.start();
  std::vector<Write> batch;
  // One transaction around all the inserts; otherwise SQLite would commit every row by itself.
  db->exec("BEGIN");
  for (int i = 0; i < documentCount; ++i) {
    const QString id = QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0'));
    // Gives 100 categories of 1,000 documents each, so a limit of 50 can always be filled.
    const int category = i % 100;
    const double score = rng->generateDouble();
    const QString name = QStringLiteral("Item number %1").arg(i);
    QByteArray idUtf8 = id.toUtf8(), nameUtf8 = name.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the byte array may go at the end of the
    // round.
    sqlite3_bind_text(insert, 1, idUtf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, category);
    sqlite3_bind_double(insert, 3, score);
    sqlite3_bind_text(insert, 4, nameUtf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
    batch.push_back(Write::set("items/" + id, {{"category", category}, {"score", score}, {"name", name}}));
  }
  db->exec("COMMIT");
  sqlite3_finalize(insert);
  // Commits in slices of 5,000, 20 in all; std::min keeps the last slice within the batch.
  for (size_t i = 0; i < batch.size(); i += 5000)
    store.commit(std::vector<Write>(batch.begin() + qsizetype(i), batch.begin() + qsizetype(std::min(i + 5000, batch.size()))),
                 Caller::serverRights());
  std::printf("fill_ms: %.1f\n", double(fill.elapsed()));

  // Counts the results of both queries, warm-up rounds included: 32 calls of 50 each make 1,600
  // per query, 3,200 together when every answer is full.
  size_t found = 0;
  const double storeMs = medianMillis([&](int i) {
    QuerySpec q;
    q.collectionPath = "items";
    q.filters = {Filter::where("category", FilterOp::Equal, i % 100)};
    q.orderBy = {{"score", true}};
    q.limit = 50;
    found += store.query(q, Caller::serverRights()).size();
  });
  sqlite3_stmt *select = nullptr;
  sqlite3_prepare_v2(db->handle(),
                     "SELECT id, category, score, name FROM bench_items WHERE category = ? ORDER BY score DESC LIMIT 50",
                     -1, &select, nullptr);
  const double sqlMs = medianMillis([&](int i) {
    sqlite3_bind_int(select, 1, i % 100);
    while (sqlite3_step(select) == SQLITE_ROW) {
      // The strings are built and dropped so that the SQL side also pays for turning its text
      // columns into QString.
      QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
      QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)));
      ++found;
    }
    sqlite3_reset(select);
  });
  sqlite3_finalize(select);

  // Another process writes; this one's listener hears of it through the change log.
  QProcess writer;
  writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), tmp.path()});
  writer.waitForStarted();
  QString awaited;
  QEventLoop loop;
  // Reads awaited by reference, so each round changes what it waits for, and a late notice of an
  // earlier document does not end the current wait.
  const int listener = store.addChangeListener([&](const QStringList &paths, bool) {
    if (paths.contains(awaited)) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 1 tells a timeout from the listener's quit, which returns 0.
  QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(1); });
  std::vector<double> crossTimes;
  int lost = 0;
  for (int i = 0; i <= rounds; ++i) {
    // Set before the line goes to the writer, so that the listener already knows the path when the
    // change arrives.
    awaited = QStringLiteral("events/e%1").arg(i);
    QElapsedTimer t;
    t.start();
    writer.write(QStringLiteral("e%1\n").arg(i).toUtf8());
    writer.waitForBytesWritten();
    guard.start(2000);
    // A round without notice within 2 seconds counts as lost and adds no time. Round 0 is a
    // warm-up: its time is dropped, but it can still count as lost.
    if (loop.exec() != 0) ++lost;
    else if (i > 0) crossTimes.push_back(double(t.nsecsElapsed()) / 1e6);
    guard.stop();
  }
  // Taken off before the commits below, which would otherwise be reported to it as well while they
  // are being timed.
  store.removeChangeListener(listener);
  writer.closeWriteChannel();
  writer.waitForFinished();

  constexpr int writes = 1000;
  QElapsedTimer w;
  w.start();
  // One commit per document, so the figure includes the full cost of a commit each time, unlike
  // the batched fill.
  for (int i = 0; i < writes; ++i)
    store.commit({Write::set(QStringLiteral("writes/w%1").arg(i), {{"n", i}, {"text", "a short message"}})},
                 Caller::serverRights());
  const double writesPerS = writes / (double(w.nsecsElapsed()) / 1e9);

  std::printf("documents: %d\n", documentCount);
  std::printf("results_checked: %zu\n", found);
  std::printf("query_100k_ms: %.3f\n", storeMs);
  std::printf("sql_query_ms: %.3f\n", sqlMs);
  std::printf("query_vs_sql_ratio: %.2f\n", storeMs / sqlMs);
  // Prints -1 when every timed round was lost, as median needs at least one value.
  std::printf("cross_process_ms: %.1f\n", crossTimes.empty() ? -1.0 : median(crossTimes));
  std::printf("cross_process_lost: %d\n", lost);
  std::printf("writes_per_s: %.0f\n", writesPerS);
  return 0;
}
