#pragma once
// The documents a remote backend last saw, kept in a small SQLite file in the profile so that reads
// answer while the server is out of reach, also after a restart. It belongs to one signed-in user: a
// different one starts it afresh. The oldest entries go beyond `maxDocuments`.

#include <QString>

#include <optional>
#include <vector>

#include "cloud/backend/query.h"

struct sqlite3;

namespace cloud::remote {

class RemoteCache {
 public:
  static constexpr int maxDocuments = 5000;
  // An empty path keeps the cache in memory. A file that cannot be opened also gives a memory cache.
  explicit RemoteCache(const QString &path);
  ~RemoteCache();
  RemoteCache(const RemoteCache &) = delete;
  RemoteCache &operator=(const RemoteCache &) = delete;

  // Empties the cache when it was kept for someone else.
  void setOwner(const QString &uid);
  void put(const Document &doc);
  void putMissing(const QString &path);
  std::optional<std::optional<Document>> document(const QString &path);
  std::vector<Document> inScope(const QuerySpec &spec);
  int size();

 private:
  sqlite3 *db = nullptr;
  qint64 tick = 0;
  int puts = 0;
  void exec(const char *sql);
  void store(const QString &path, const QByteArray &body);
  void trim();
};

}  // namespace cloud::remote
