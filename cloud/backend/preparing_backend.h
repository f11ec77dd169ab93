#pragma once
// A backend whose answers arrive on a thread of its own can also run the client's work on a query's
// answer there, before the answer crosses to the client's thread: the copies a client makes of a large
// answer (for its cache, for a snapshot's change list) then cost the client's thread nothing.

#include <functional>
#include <vector>

#include "cloud/backend/document_backend.h"

namespace cloud {

class PreparingBackend {
 public:
  // `prepare` runs once on the answer, on the backend's thread, before the task completes. It may keep
  // what it makes only in objects the caller reads after the task, and must touch nothing else of the
  // caller's thread.
  using Prepare = std::function<void(const std::vector<Document> &answer)>;
  virtual kit::Task<std::vector<Document>> queryPrepared(QuerySpec spec, Caller caller, Prepare prepare) = 0;

 protected:
  ~PreparingBackend() = default;
};

}  // namespace cloud
