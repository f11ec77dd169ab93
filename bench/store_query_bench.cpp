// A store query (equality, order, limit 50) over 100,000 documents, against the same query written by
// hand in SQL over a plain indexed table in the same file.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

#include "cloud/local/store/store.h"

using namespace cloud::local;

namespace {
constexpr int documentCount = 100000;
constexpr int rounds = 20;

// Gives the mean: run(0) stays outside the timer, run(1) to run(20) are timed as one span, and its
// nanoseconds are divided by 1e6 and then by 20.
double millisPerRound(const std::function<void(int)> &run) {
  run(0);  // warm the page cache
  QElapsedTimer t;
  t.start();
  for (int i = 1; i <= rounds; ++i) run(i);
  return double(t.nsecsElapsed()) / 1e6 / rounds;
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  auto db = Database::openFolder(tmp.path());
  Store store(*db);
  auto *rng = QRandomGenerator::global();

  // With category first and score second, one category is a contiguous stretch of the index
  // already in score order, so the handwritten query can read its top 50 from one end without
  // sorting.
  db->exec("CREATE TABLE bench_items(id TEXT PRIMARY KEY, category INTEGER, score REAL, name TEXT);"
           "CREATE INDEX bench_items_category_score ON bench_items(category, score)");
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db->handle(), "INSERT INTO bench_items VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
  QElapsedTimer fill;
  fill.start();
  std::vector<Write> batch;
  // One transaction for all the inserts; without it SQLite would commit every row on its own. The
  // store's writes are only collected in this loop.
  db->exec("BEGIN");
  for (int i = 0; i < documentCount; ++i) {
    const QString id = QStringLiteral("item%1").arg(i, 6, 10, QLatin1Char('0'));
    // An even spread: 100,000 documents over 100 categories is 1,000 in each, so the limit of 50
    // cuts every result short.
    const int category = i % 100;
    const double score = rng->generateDouble();
    const QString name = QStringLiteral("Item number %1").arg(i);
    QByteArray idUtf8 = id.toUtf8(), nameUtf8 = name.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since the byte arrays end with this
    // iteration.
    sqlite3_bind_text(insert, 1, idUtf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, category);
    sqlite3_bind_double(insert, 3, score);
    sqlite3_bind_text(insert, 4, nameUtf8.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    batch.push_back(Write::set("items/" + id, {{"category", category}, {"score", score}, {"name", name}}));
  }
  db->exec("COMMIT");
  sqlite3_finalize(insert);
  // Slices of 5,000 make 20 commits; std::min stops the last slice at the end of the batch.
  for (size_t i = 0; i < batch.size(); i += 5000)
    store.commit(std::vector<Write>(batch.begin() + qsizetype(i), batch.begin() + qsizetype(std::min(i + 5000, batch.size()))),
                 Caller::serverRights());
  // Covers filling both the plain table and the store, along with building the documents.
  std::printf("fill_ms: %.1f\n", double(fill.elapsed()));

  size_t found = 0;
  const double store_ms = millisPerRound([&](int i) {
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
  // Asks for the same categories, 0 to 20, as the store's rounds. The warm-up counts in found too,
  // so full results give 2 × 21 × 50 = 2,100.
  const double sql_ms = millisPerRound([&](int i) {
    sqlite3_bind_int(select, 1, i % 100);
    while (sqlite3_step(select) == SQLITE_ROW) {
      QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
      QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 3)));
      ++found;
    }
    // A statement that has been stepped must be reset before the next round can bind a new
    // category.
    sqlite3_reset(select);
  });
  sqlite3_finalize(select);
  std::printf("documents: %d\n", documentCount);
  std::printf("results_checked: %zu\n", found);
  std::printf("store_query_ms: %.3f\n", store_ms);
  std::printf("sql_query_ms: %.3f\n", sql_ms);
  std::printf("ratio: %.2f\n", store_ms / sql_ms);
  return 0;
}
