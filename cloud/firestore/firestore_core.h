#pragma once
// The shared state behind every handle of one Firestore client: the write queue with latency
// compensation, the cache of last known documents, and the live listeners.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <deque>
#include <exception>
#include <map>

#include "cloud/firestore/firestore.h"
#include "cloud/backend/document_backend.h"
#include "cloud/backend/offline_backend.h"
#include "cloud/backend/pushing_backend.h"
#include "kit/completer.h"

namespace cloud::detail {

// The outcome of a queued write, which its task awaits.
struct Completion {
  kit::Completer<void> outcome;
  void finish(std::exception_ptr e) {
    if (e)
      outcome.completeError(std::move(e));
    else
      outcome.complete();
  }
};

kit::Task<void> awaitCompletion(std::shared_ptr<Completion> completion);

// One document as a snapshot shows it.
struct DocView {
  QString path;
  kit::Map data;
  bool pending = false;
  std::optional<kit::Timestamp> updateTime;
  std::optional<kit::Map> spare;  // a copy of data made on the backend's thread, for a second holder
};

// One entry of the changes between two results of a live query, in the order they apply.
struct DocDiff {
  DocumentChange::Type type;
  int oldIndex;  // in the list as the earlier changes left it; -1 for added
  int newIndex;  // in the list once this change applies; -1 for removed
  int inLast;    // the document's index in the earlier result; -1 for added
  int inNow;     // its index in the new result; -1 for removed
};
std::vector<DocDiff> diffDocuments(const std::vector<DocView> &last, const std::vector<DocView> &now,
                                   bool includeMetadata);

// What a read found: documents with pending writes laid over them, and where they came from.
struct DocRead {
  std::optional<DocView> doc;
  bool fromCache = false;
};
struct QueryRead {
  std::vector<DocView> docs;
  bool fromCache = false;
};

struct FirestoreCore : QObject, std::enable_shared_from_this<FirestoreCore> {
  explicit FirestoreCore(std::shared_ptr<DocumentBackend> backend);
  ~FirestoreCore() override;

  struct PendingWrite {
    std::vector<Write> writes;
    std::shared_ptr<Completion> completion;
    // Who made the write: it is committed as them or not at all, whoever is signed in by then.
    Caller caller;
  };
  struct Listener {
    bool isQuery = false;
    QString docPath;
    QuerySpec spec;
    bool includeMetadata = false;
    std::function<void(const DocumentSnapshot &)> onDoc;
    std::function<void(const QuerySnapshot &)> onQuery;
    ErrorCallback onError;
    bool delivered = false;
    std::vector<DocView> last;  // a document listener: zero or one entries
    SnapshotMetadata lastMeta;
    int watchId = 0;
    quint64 reads = 0;  // reads started: only the latest one's answer is shown
  };

  Caller caller() const;
  // Online and the backend in reach: reads go to the backend and the queue is sent.
  bool connected() const { return online && (!offline || offline->reachable()); }
  void reachabilityChanged();
  std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> reachabilityWatchers;
  // A queued write shows and commits only while its maker is still the caller.
  bool madeByCaller(const PendingWrite &p) const;
  void requireOnline() const;

  // Reads: from the backend when online (the cache learns the answer), else from the cache; pending
  // writes are laid over both. `held`: the answer a pushing backend holds, read instead of the backend.
  kit::Task<DocRead> readDocument(QString path, Source source, std::optional<std::vector<Document>> held = {});
  // `spares`: each document read from the backend also gets a spare copy of its data.
  kit::Task<QueryRead> readQuery(QuerySpec spec, Source source, bool spares = false,
                                 std::optional<std::vector<Document>> held = {});

  kit::Task<void> enqueue(std::vector<Write> writes);
  void scheduleFlush();
  static kit::Task<void> flush(std::shared_ptr<FirestoreCore> self);

  int addListener(Listener listener);
  void removeListener(int id);
  void refresh(const QSet<QString> &paths, bool everything);
  void refreshListener(int id);
  // A listener's answer comes from the backend's own when a pushing backend holds it current.
  static kit::Task<void> readAndDeliver(std::shared_ptr<FirestoreCore> self, int id);
  void backendChanged(int id);

  bool hasPendingFor(const QString &path) const;
  std::optional<kit::Map> overlay(const QString &path, std::optional<kit::Map> base) const;
  void remember(const Document &doc);
  void rememberMissing(const QString &path);

  std::shared_ptr<DocumentBackend> backend;
  OfflineBackend *offline = nullptr;  // the backend's own cache and reach, when it has them
  PushingBackend *pushing = nullptr;  // the backend's own answers of its watches, when it holds them
  std::function<QString()> uid;
  bool server = false;
  bool online = true;
  bool flushScheduled = false;
  bool flushing = false;
  std::deque<PendingWrite> queue;
  QHash<QString, std::optional<Document>> cache;  // nullopt: known to be missing
  std::map<int, Listener> listeners;
  int nextListenerId = 1;
  QSet<int> changedWhileFlushing;  // listeners whose targets changed while a write was being sent
};

}  // namespace cloud::detail
