#pragma once
// The embedded cloud's store as the document database client's backend. Calls are answered on the
// calling thread, at once but for a commit that waits for another process's write lock; the store's
// change log tells the watches what changed.

#include <QPointer>

#include <map>

#include "cloud/backend/document_backend.h"
#include "cloud/local/store/store.h"

namespace cloud::local {

class LocalDocumentBackend : public DocumentBackend {
 public:
  // The store may go before this object: calls then fail with "unavailable".
  explicit LocalDocumentBackend(Store &store);
  ~LocalDocumentBackend() override;
  LocalDocumentBackend(const LocalDocumentBackend &) = delete;
  LocalDocumentBackend &operator=(const LocalDocumentBackend &) = delete;

  kit::Task<std::optional<Document>> get(QString path, Caller caller) override;
  kit::Task<std::vector<Document>> query(QuerySpec spec, Caller caller) override;
  kit::Task<qint64> count(QuerySpec spec, Caller caller) override;
  kit::Task<void> commit(std::vector<Write> writes, Caller caller) override;
  int watch(WatchTarget target, std::function<void()> changed) override;
  void unwatch(int id) override;
  static constexpr int busyRetryMs = 20;

 private:
  struct Watch {
    WatchTarget target;
    std::function<void()> changed;
  };
  Store &require() const;
  void storeChanged(const QStringList &paths, bool everything);

  QPointer<Store> store;
  int storeListener = 0;
  std::map<int, Watch> watches;
  int nextWatchId = 1;
};

}  // namespace cloud::local
