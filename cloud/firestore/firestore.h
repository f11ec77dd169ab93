#pragma once
// The document database client: references, queries, snapshots, batches, transactions, live listeners
// with latency compensation, and an offline switch. It works over any DocumentBackend: the embedded
// cloud's store, or a cloud elsewhere.

#include <QString>

class QObject;

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/backend/document_backend.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud {

namespace detail {
struct FirestoreCore;
}

class CollectionReference;
class DocumentSnapshot;
class QuerySnapshot;

enum class Source { serverAndCache, server, cache };

struct SetOptions {
  bool merge = false;
  std::optional<QStringList> mergeFields;
  static SetOptions mergeAll() { return {true, std::nullopt}; }
  static SetOptions fields(const QStringList &f) { return {true, f}; }
};

struct SnapshotMetadata {
  bool hasPendingWrites = false;
  bool isFromCache = false;
  bool operator==(const SnapshotMetadata &) const = default;
};

// Stops a snapshot listener when removed or destroyed.
class ListenerRegistration {
 public:
  ListenerRegistration() = default;
  ListenerRegistration(std::weak_ptr<detail::FirestoreCore> core, int id) : core(std::move(core)), listenerId(id) {}
  ListenerRegistration(ListenerRegistration &&other) noexcept;
  ListenerRegistration &operator=(ListenerRegistration &&other) noexcept;
  ListenerRegistration(const ListenerRegistration &) = delete;
  ListenerRegistration &operator=(const ListenerRegistration &) = delete;
  ~ListenerRegistration() { remove(); }
  void remove();
  bool active() const { return listenerId != 0; }

 private:
  std::weak_ptr<detail::FirestoreCore> core;
  int listenerId = 0;
};

using ErrorCallback = std::function<void(const FirestoreError &)>;

class DocumentReference {
 public:
  DocumentReference() = default;
  DocumentReference(std::shared_ptr<detail::FirestoreCore> core, QString path);

  QString id() const;
  const QString &path() const { return docPath; }
  CollectionReference parent() const;
  CollectionReference collection(const QString &subPath) const;

  kit::Task<DocumentSnapshot> get(Source source = Source::serverAndCache) const;
  kit::Task<void> set(const kit::Map &data, SetOptions options = {}) const;
  kit::Task<void> update(const kit::Map &fields) const;  // dotted keys; "not-found" when missing
  kit::Task<void> remove() const;

  ListenerRegistration addSnapshotListener(std::function<void(const DocumentSnapshot &)> onData,
                                           ErrorCallback onError = {}, bool includeMetadataChanges = false) const;
  // A broadcast stream over one snapshot listener: started by the first subscriber, removed when the
  // last leaves; a listener error is a stream error, after which the stream ends.
  kit::Stream<DocumentSnapshot> snapshots(bool includeMetadataChanges = false) const;

  bool operator==(const DocumentReference &other) const { return docPath == other.docPath; }

 private:
  friend class Transaction;
  friend class WriteBatch;
  std::shared_ptr<detail::FirestoreCore> core;
  QString docPath;
};

class DocumentSnapshot {
 public:
  DocumentSnapshot() = default;
  DocumentSnapshot(DocumentReference ref, std::optional<kit::Map> data, SnapshotMetadata metadata,
                   std::optional<kit::Timestamp> updateTime = std::nullopt);

  QString id() const { return ref.id(); }
  const DocumentReference &reference() const { return ref; }
  bool exists() const { return fields.has_value(); }
  kit::Map data() const { return fields ? *fields : kit::Map{}; }
  kit::Value get(const QString &fieldPath) const;  // dotted; null when missing
  const SnapshotMetadata &metadata() const { return meta; }
  std::optional<kit::Timestamp> updateTime() const { return updated; }

 private:
  DocumentReference ref;
  std::optional<kit::Map> fields;
  SnapshotMetadata meta;
  std::optional<kit::Timestamp> updated;
};

struct DocumentChange {
  enum class Type { added, modified, removed };
  Type type = Type::added;
  DocumentSnapshot doc;
  int oldIndex = -1;  // -1 for added
  int newIndex = -1;  // -1 for removed
};

class QuerySnapshot {
 public:
  QuerySnapshot() = default;
  QuerySnapshot(std::vector<DocumentSnapshot> docs, std::vector<DocumentChange> changes, SnapshotMetadata metadata)
      : documents(std::move(docs)), changes(std::move(changes)), meta(metadata) {}
  const std::vector<DocumentSnapshot> &docs() const { return documents; }
  int size() const { return int(documents.size()); }
  bool empty() const { return documents.empty(); }
  const std::vector<DocumentChange> &docChanges() const { return changes; }
  const SnapshotMetadata &metadata() const { return meta; }

 private:
  std::vector<DocumentSnapshot> documents;
  std::vector<DocumentChange> changes;
  SnapshotMetadata meta;
};

// An immutable query: every builder returns a new query.
class Query {
 public:
  Query() = default;
  Query(std::shared_ptr<detail::FirestoreCore> core, QuerySpec spec);

  Query where(const QString &field, const QString &op, const kit::Value &value) const;
  Query where(const Filter &filter) const;  // composite filters: Filter::allOf / Filter::anyOf
  Query whereEqualTo(const QString &field, const kit::Value &v) const { return where(field, "==", v); }
  Query whereNotEqualTo(const QString &field, const kit::Value &v) const { return where(field, "!=", v); }
  Query whereLessThan(const QString &field, const kit::Value &v) const { return where(field, "<", v); }
  Query whereLessThanOrEqualTo(const QString &field, const kit::Value &v) const { return where(field, "<=", v); }
  Query whereGreaterThan(const QString &field, const kit::Value &v) const { return where(field, ">", v); }
  Query whereGreaterThanOrEqualTo(const QString &field, const kit::Value &v) const { return where(field, ">=", v); }
  Query whereIn(const QString &field, const kit::List &v) const { return where(field, "in", v); }
  Query whereNotIn(const QString &field, const kit::List &v) const { return where(field, "not-in", v); }
  Query whereArrayContains(const QString &field, const kit::Value &v) const { return where(field, "array-contains", v); }
  Query whereArrayContainsAny(const QString &field, const kit::List &v) const {
    return where(field, "array-contains-any", v);
  }
  Query orderBy(const QString &field, bool descending = false) const;
  Query limit(qint64 n) const;
  Query limitToLast(qint64 n) const;
  Query startAt(const kit::List &values) const;
  Query startAfter(const kit::List &values) const;
  Query endAt(const kit::List &values) const;
  Query endBefore(const kit::List &values) const;
  Query startAtDocument(const DocumentSnapshot &doc) const;
  Query startAfterDocument(const DocumentSnapshot &doc) const;
  Query endAtDocument(const DocumentSnapshot &doc) const;
  Query endBeforeDocument(const DocumentSnapshot &doc) const;

  kit::Task<QuerySnapshot> get(Source source = Source::serverAndCache) const;
  kit::Task<qint64> count() const;  // the count() aggregation, answered by the server
  ListenerRegistration addSnapshotListener(std::function<void(const QuerySnapshot &)> onData,
                                           ErrorCallback onError = {}, bool includeMetadataChanges = false) const;
  kit::Stream<QuerySnapshot> snapshots(bool includeMetadataChanges = false) const;  // as DocumentReference's

  const QuerySpec &spec() const { return querySpec; }

 protected:
  std::shared_ptr<detail::FirestoreCore> core;
  QuerySpec querySpec;

 private:
  kit::List cursorValues(const DocumentSnapshot &doc) const;
};

class CollectionReference : public Query {
 public:
  CollectionReference() = default;
  CollectionReference(std::shared_ptr<detail::FirestoreCore> core, const QString &path);

  QString id() const;
  const QString &path() const { return querySpec.collectionPath; }
  std::optional<DocumentReference> parent() const;  // none for a top-level collection
  DocumentReference doc() const;                    // a new 20-character id made here
  DocumentReference doc(const QString &id) const;
  kit::Task<DocumentReference> add(const kit::Map &data) const;
};

// Writes committed together, all or none. An empty batch commits.
class WriteBatch {
 public:
  explicit WriteBatch(std::shared_ptr<detail::FirestoreCore> core) : core(std::move(core)) {}
  WriteBatch &set(const DocumentReference &ref, const kit::Map &data, SetOptions options = {});
  WriteBatch &update(const DocumentReference &ref, const kit::Map &fields);
  WriteBatch &remove(const DocumentReference &ref);
  kit::Task<void> commit();

 private:
  std::shared_ptr<detail::FirestoreCore> core;
  std::vector<Write> writes;
  bool committed = false;
};

// Reads first, then writes; the commit fails when a document read has changed since.
class Transaction {
 public:
  kit::Task<DocumentSnapshot> get(const DocumentReference &ref);
  Transaction &set(const DocumentReference &ref, const kit::Map &data, SetOptions options = {});
  Transaction &update(const DocumentReference &ref, const kit::Map &fields);
  Transaction &remove(const DocumentReference &ref);

 private:
  friend class Firestore;
  explicit Transaction(std::shared_ptr<detail::FirestoreCore> core) : core(std::move(core)) {}
  std::vector<Write> commitWrites() const;
  std::shared_ptr<detail::FirestoreCore> core;
  std::vector<Write> writes;
  QHash<QString, std::optional<kit::Timestamp>> reads;  // update time of each document read (none: missing)
};

namespace detail {
template <typename T>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>> {
  using type = T;
};
}  // namespace detail

class Firestore {
 public:
  // `currentUid` tells who is signed in (empty: nobody); it is asked at every read and write.
  explicit Firestore(std::shared_ptr<DocumentBackend> backend, std::function<QString()> currentUid = {});
  void setCurrentUid(std::function<QString()> currentUid);
  // Server rights bypass the access rules: for API routes and triggers that use this client.
  void setServerRights(bool server);

  CollectionReference collection(const QString &path) const;
  DocumentReference doc(const QString &path) const;
  Query collectionGroup(const QString &collectionId) const;
  WriteBatch batch() const;

  // Runs `fn` (a callable taking Transaction& and returning kit::Task<T>), retried on a conflicting
  // write up to 5 attempts; then "aborted".
  template <typename F>
  auto runTransaction(F fn) const -> kit::Task<typename detail::TaskValue<std::invoke_result_t<F &, Transaction &>>::type>;

  kit::Task<void> disableNetwork();  // queue writes; server reads fail "unavailable"
  kit::Task<void> enableNetwork();   // commit the queue in order
  bool networkEnabled() const;
  // Whether reads and queued writes reach the cloud now: the network switched on and a backend that can
  // lose sight of its server (talvik-cloud over the network) in reach.
  bool reachable() const;
  // Calls `fn` with reachable() each time a backend that can lose sight of its server finds it or loses
  // it, for as long as `context` lives.
  void onReachabilityChanged(QObject *context, std::function<void(bool)> fn);

  std::shared_ptr<DocumentBackend> backend() const;
  static constexpr int maxTransactionAttempts = 5;

 private:
  kit::Task<void> runTransactionCore(std::function<kit::Task<void>(Transaction &)> fn) const;
  std::shared_ptr<detail::FirestoreCore> core;
};

namespace detail {
// A named coroutine rather than a capturing coroutine lambda: its arguments live in its own frame.
template <typename T, typename F>
kit::Task<void> runTransactionInto(F &fn, Transaction &t, std::shared_ptr<std::optional<T>> result) {
  auto attempt = fn(t);
  result->emplace(co_await attempt);
}
}  // namespace detail

// Every operand of co_await is a named local: g++ 12 destroys a std::function temporary (and the
// caller's captures inside it) twice when it is built inside the co_await expression.
template <typename F>
auto Firestore::runTransaction(F fn) const
    -> kit::Task<typename detail::TaskValue<std::invoke_result_t<F &, Transaction &>>::type> {
  using T = typename detail::TaskValue<std::invoke_result_t<F &, Transaction &>>::type;
  if constexpr (std::is_void_v<T>) {
    std::function<kit::Task<void>(Transaction &)> body(std::move(fn));
    auto running = runTransactionCore(std::move(body));
    co_await running;
  } else {
    auto result = std::make_shared<std::optional<T>>();
    std::function<kit::Task<void>(Transaction &)> body = [fn = std::move(fn), result](Transaction &t) mutable {
      return detail::runTransactionInto<T>(fn, t, result);
    };
    auto running = runTransactionCore(std::move(body));
    co_await running;
    co_return std::move(**result);
  }
}

}  // namespace cloud
