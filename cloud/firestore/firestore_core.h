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
#include "cloud/local/store/store.h"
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

struct FirestoreCore : QObject, std::enable_shared_from_this<FirestoreCore> {
  explicit FirestoreCore(local::Store &store);
  ~FirestoreCore() override;

  struct PendingWrite {
    std::vector<local::Write> writes;
    std::shared_ptr<Completion> completion;
    // Who made the write: it is committed as them or not at all, whoever is signed in by then.
    local::Caller caller;
  };
  struct Listener {
    bool isQuery = false;
    QString docPath;
    local::QuerySpec spec;
    bool includeMetadata = false;
    std::function<void(const DocumentSnapshot &)> onDoc;
    std::function<void(const QuerySnapshot &)> onQuery;
    ErrorCallback onError;
    bool delivered = false;
    std::vector<DocView> last;  // a document listener: zero or one entries
    SnapshotMetadata lastMeta;
  };

  local::Caller caller() const;
  // A queued write shows and commits only while its maker is still the caller.
  bool madeByCaller(const PendingWrite &p) const;
  void requireOnline() const;

  // Reads: from the store when online (the cache learns the answer), else from the cache; pending
  // writes are laid over both.
  std::optional<DocView> readDocument(const QString &path, Source source, bool &fromCache);
  std::vector<DocView> readQuery(const local::QuerySpec &spec, Source source, bool &fromCache);

  kit::Task<void> enqueue(std::vector<local::Write> writes);
  void scheduleFlush();
  void flush();
  void retryFlushLater();
  static constexpr int busyRetryMs = 20;

  int addListener(Listener listener);
  void removeListener(int id);
  void refresh(const QSet<QString> &paths, bool everything);
  void refreshListener(int id);

  bool hasPendingFor(const QString &path) const;
  std::optional<kit::Map> overlay(const QString &path, std::optional<kit::Map> base) const;
  void remember(const local::Document &doc);
  void rememberMissing(const QString &path);

  local::Store &store;
  // A handle (a snapshot, a reference) may keep the core past its store.
  QPointer<local::Store> storeAlive;
  std::function<QString()> uid;
  bool server = false;
  bool online = true;
  bool flushScheduled = false;
  bool flushing = false;
  std::deque<PendingWrite> queue;
  QHash<QString, std::optional<local::Document>> cache;  // nullopt: known to be missing
  std::map<int, Listener> listeners;
  int nextListenerId = 1;
  int storeListener = 0;
  QSet<QString> changedWhileFlushing;
};

}  // namespace cloud::detail
