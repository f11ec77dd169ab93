#pragma once
// What the document database client needs of a cloud: reads, counts and atomic commits made for a
// caller, and word that a watched document or query may have changed. The client keeps the cache, the
// queue of pending writes and the live listeners; a backend only answers. The embedded cloud answers
// from its store at once; a network backend answers over the wire (calls over HTTP, watches over one
// socket) and completes its tasks when the reply comes.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "cloud/backend/caller.h"
#include "cloud/backend/query.h"
#include "cloud/backend/write.h"
#include "kit/task.h"

namespace cloud {

// A document (`documentPath`) or a query (`query`) that a live listener follows.
struct WatchTarget {
  QString documentPath;
  std::optional<QuerySpec> query;
  bool isQuery() const { return query.has_value(); }
};

// Errors are cloud::FirestoreError ("permission-denied", "not-found", "failed-precondition",
// "invalid-argument", "unavailable", ...).
class DocumentBackend {
 public:
  virtual ~DocumentBackend() = default;

  virtual kit::Task<std::optional<Document>> get(QString path, Caller caller) = 0;
  virtual kit::Task<std::vector<Document>> query(QuerySpec spec, Caller caller) = 0;
  virtual kit::Task<qint64> count(QuerySpec spec, Caller caller) = 0;
  // All writes or none; server timestamps take the commit time. A Verify write checks its
  // precondition in the same commit.
  virtual kit::Task<void> commit(std::vector<Write> writes, Caller caller) = 0;

  // `changed` is called, on the client's thread, whenever the target's answer may have changed, also
  // for commits of other clients and processes. Returns an id for unwatch().
  virtual int watch(WatchTarget target, std::function<void()> changed) = 0;
  virtual void unwatch(int id) = 0;
};

}  // namespace cloud
