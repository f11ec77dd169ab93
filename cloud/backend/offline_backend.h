#pragma once
// A backend that can lose sight of its cloud (a server over the network) says so, and keeps a cache of
// the documents it last saw. While it is out of reach the document client answers reads from the caches,
// holds its queued writes back and fails server-only reads with "unavailable", as it does with its network
// switched off; once the backend is back, listeners read again and the queue is sent in order.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "cloud/backend/document_backend.h"

namespace cloud {

class OfflineBackend {
 public:
  virtual bool reachable() const = 0;
  // Called on the client's thread whenever reachable() changes. One client per backend.
  virtual void setReachabilityHandler(std::function<void()> changed) = 0;
  // What the cache holds of a document: nullopt when it knows nothing, an empty optional when the
  // document was seen missing.
  virtual std::optional<std::optional<Document>> cachedDocument(const QString &path) = 0;
  // The cached documents in the query's scope (the client filters and orders them).
  virtual std::vector<Document> cachedDocuments(const QuerySpec &spec) = 0;

 protected:
  ~OfflineBackend() = default;
};

}  // namespace cloud
