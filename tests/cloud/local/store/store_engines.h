#pragma once
// The store's behaviour tests run once per engine: a test class lists the engines as its global data
// (initTestCase_data), and its fixtures make their stores through storeEngine().

#include <QTest>

#include <memory>

#include "cloud/local/store/pg_store_engine.h"
#include "cloud/local/store/sqlite_store_engine.h"
#include "support/pg_cluster.h"

namespace store_engines {

inline void rows() {
  QTest::addColumn<QString>("engine");
  QTest::newRow("sqlite") << QStringLiteral("sqlite");
  QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

inline bool onPostgres() {
  QFETCH_GLOBAL(QString, engine);
  return engine == QLatin1String("postgresql");
}

// The engine of the running row: over `db` for SQLite, else over a new database (or `address`, for a
// second node on the same one).
inline std::unique_ptr<cloud::local::StoreEngine> storeEngine(cloud::local::Database &db, QString *address = nullptr) {
  if (!onPostgres()) return std::make_unique<cloud::local::SqliteStoreEngine>(db, true);
  if (address && !address->isEmpty()) return std::make_unique<cloud::local::PgStoreEngine>(*address);
  const QString fresh = pg_cluster::freshDatabase();
  if (address) *address = fresh;
  return std::make_unique<cloud::local::PgStoreEngine>(fresh);
}

}  // namespace store_engines
