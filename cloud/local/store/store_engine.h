#pragma once
// The storage under the document store: documents by path with their times and versions, candidate
// reads for queries, the write transaction with its savepoints, the commit time and the change log.
// The Store keeps the meaning (rules, triggers, sentinels, preconditions, listeners) above it.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/query.h"

namespace cloud::local {

class ChangeInterest;
class ChangeKeys;
class Database;

inline qint64 timestampNs(const kit::Timestamp &t) { return t.seconds * 1'000'000'000 + t.nanoseconds; }
inline kit::Timestamp timestampOfNs(qint64 ns) {
  qint64 s = ns / 1'000'000'000, r = ns % 1'000'000'000;
  if (r < 0) {
    r += 1'000'000'000;
    --s;
  }
  return {s, qint32(r)};
}

// A stored document's fields, or none when it cannot be decoded (told once per path and process): such
// a document fails no query of its collection and can still be overwritten or deleted.
kit::Map storedDocumentFields(const QByteArray &bytes, const QString &path);

class StoreEngine {
 public:
  virtual ~StoreEngine() = default;

  // What an engine throws when its transaction lost to another one: the whole transaction, run again
  // from its start, may succeed. Once thrown, every further step of that transaction throws it too.
  class Conflict : public FirestoreError {
   public:
    explicit Conflict(const QString &why) : FirestoreError(QStringLiteral("aborted"), why) {}
  };
  // Whether a lone commit that met a Conflict is run again by the store (engines that throw it).
  virtual bool retriesConflicts() const { return false; }

  // How to make another engine over the same data for another thread (a StoreWorker's): asked here,
  // holding nothing of this engine (which may be gone by then), and called on that thread with its own
  // connection to the cloud file.
  using Maker = std::function<std::unique_ptr<StoreEngine>(Database &db)>;
  virtual Maker another() const = 0;

  // Reads (inside the write transaction when one is open).
  virtual std::optional<Document> read(const QString &path) = 0;
  // The documents at `paths` (distinct), in their order: for an engine where a read is a round trip,
  // one for all of them.
  virtual std::vector<std::optional<Document>> readMany(const QStringList &paths);
  // Every document in the query's scope (its collection, or its collection id for a group), unordered.
  virtual std::vector<Document> inScope(const QuerySpec &spec) = 0;
  // The paths below a document, at any depth, in path order.
  virtual QStringList pathsBelow(const QString &documentPath) = 0;
  // Offers the candidates of `spec` in its order (reversed for limitToLast) to `take` until it returns
  // false; every document that matches is among them. False, having offered none, when only a scan of
  // the scope can answer.
  using Take = std::function<bool(Document &)>;
  virtual bool walk(const QuerySpec &spec, const Take &take) = 0;
  // How many documents the query admits, counted without reading them, for an engine that can;
  // nullopt: only reading them answers.
  virtual std::optional<qint64> count(const QuerySpec &spec) {
    (void)spec;
    return std::nullopt;
  }
  // Indexes `fields` of the collections `collectionId` in one pass over their documents, for a caller
  // about to query on all of them (each query would otherwise learn its own field with a pass of its own).
  virtual void learnFields(const QString &collectionId, const QStringList &fields) {
    (void)collectionId;
    (void)fields;
  }
  // A token that changes when another connection commits; nullopt when the engine cannot tell, and
  // then nothing read is trusted beyond the transaction it was read in.
  virtual std::optional<qint64> changeToken() = 0;
  // Hearing of other connections' commits as they happen, for an engine whose database tells: `woken`
  // runs on the calling thread's event loop whenever one may have committed, with the last sequence it
  // heard of (0 when it cannot tell, as when hearing resumes after a break), for as long as the
  // returned object lives. nullptr: the store only polls.
  using Woken = std::function<void(qint64 upTo)>;
  virtual std::unique_ptr<QObject> hearCommits(Woken woken) {
    (void)woken;
    return nullptr;
  }
  // What the log says of the changed documents' array elements, as this node's engines last read it
  // (see ChangeKeys); nullptr for an engine whose log says nothing of them.
  virtual std::shared_ptr<ChangeKeys> changeKeys() const { return nullptr; }
  // What this node's watches follow, for an engine whose word of a commit says what it changed: a
  // commit none of them can take wakes nobody (see ChangeInterest). nullptr: every word wakes.
  virtual std::shared_ptr<ChangeInterest> changeInterest() const { return nullptr; }
  // The nodes that share this engine's database, as its stores that hear of commits last counted them
  // (from any thread): 1 for a database of one node's own.
  virtual int nodesOnDatabase() const { return 1; }
  // How often the store looks at the change log for other connections' commits, in milliseconds: for
  // an engine that hears of them, a safety net for a word that got lost.
  virtual int pollIntervalMs() const { return 50; }

  // The write transaction: begin() waits for another connection's write unless `wait` is false, and
  // then returns false when one holds the lock. Savepoints nest inside it.
  virtual bool begin(bool wait) = 0;
  // begin(), then changesAfter() inside the transaction: one round trip where the engine can.
  virtual bool beginAfter(bool wait, qint64 &seq, QStringList &paths, bool &everything);
  // beginAfter(), then the documents at `reads` (distinct) as readMany() gives them, in the transaction:
  // one round trip where the engine can.
  virtual bool beginAfterReading(bool wait, qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                 std::vector<std::optional<Document>> &docs);
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  virtual bool inTransaction() = 0;
  virtual void savepoint() = 0;
  virtual void release() = 0;
  virtual void rollbackToSavepoint() noexcept = 0;
  // Before any write of a commit, each document it stores: refuses (throws) what put() would refuse to
  // store, so that the commit fails before it wrote.
  virtual void admit(const QString &path, const kit::Map &data) {
    (void)path;
    (void)data;
  }

  // Inside the transaction, at the start of each commit: its time, later than any commit's before it
  // (the value of server timestamps and of the update times it writes).
  virtual kit::Timestamp startCommit() = 0;
  // startCommit(), then the documents at `paths` (distinct) as readMany() gives them: one round trip
  // where the engine can.
  virtual kit::Timestamp startCommitReading(const QStringList &paths, std::vector<std::optional<Document>> &docs);
  struct Stored {
    kit::Timestamp createTime;
    qint64 version = 0;
  };
  // Creates or replaces a document (`stored`: as it is stored now, when it exists); the create time is
  // kept for a document that exists and the version counts its writes.
  virtual Stored put(const QString &path, const kit::Map &data, kit::Timestamp createTime, kit::Timestamp updateTime,
                     const Document *stored) = 0;
  virtual void erase(const QString &path) = 0;

  // The change log: appends the paths of one commit, returning the last sequence it took (0 for an
  // engine that numbers them only as the transaction commits).
  virtual qint64 append(const QStringList &paths, kit::Timestamp commitTime) = 0;
  // The paths logged after `seq` in log order (each once, added to `paths` unless there), moving `seq`
  // to the last one read; `everything` when the log no longer reaches back to `seq`.
  virtual void changesAfter(qint64 &seq, QStringList &paths, bool &everything) = 0;
  // Outside a transaction: changesAfter(), then the documents at `reads` (distinct) as readMany() gives
  // them, read no earlier than the log: one round trip where the engine can.
  virtual void changesAfterReading(qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                   std::vector<std::optional<Document>> &docs);
  virtual qint64 lastSequence() = 0;
  // Drops the entries up to `seq`.
  virtual void prune(qint64 seq) = 0;

  // Trigger runs, for an engine that several nodes share: what a commit's triggers owe, recorded in its
  // transaction by `owner` with a lease of `leaseMs`.
  virtual bool keepsTriggerRuns() const { return false; }
  virtual qint64 addTriggerRun(const QByteArray &run, kit::Timestamp commitTime, const QString &owner, int leaseMs);
  // append(), then addTriggerRun() of `run` when given (its id in `runId`): one round trip where the
  // engine can.
  virtual qint64 appendAndRecord(const QStringList &paths, kit::Timestamp commitTime, const QByteArray *run, const QString &owner,
                                 int leaseMs, qint64 &runId);
  struct TriggerRun {
    QByteArray run;
    kit::Timestamp commitTime;
  };
  // Inside the transaction: the run, its lease renewed, while `owner` holds it (nullopt once it is done
  // or another owner took it over); finishTriggerRun() ends it with that transaction.
  virtual std::optional<TriggerRun> takeTriggerRun(qint64 id, const QString &owner, int leaseMs);
  virtual void finishTriggerRun(qint64 id);
  // Outside a transaction: gives `owner` up to `limit` runs whose lease has passed; their ids.
  virtual std::vector<qint64> takeOverTriggerRuns(const QString &owner, int leaseMs, int limit);
  // Whether the open transaction lost to another one (every further step of it fails).
  virtual bool lost() const { return false; }
  // Called inside the transaction before a commit relies on documents it reads without writing them
  // (its verify writes): from then on nobody else commits until this transaction ends, and it has read
  // everything committed before. An engine whose transactions overlap throws Conflict when another
  // committed since this one's snapshot (the transaction then runs again).
  virtual void settleReads() {}
};

}  // namespace cloud::local
