#pragma once
// The document store's engine over PostgreSQL, for several server nodes on one database: documents by
// path, an entry per field in the field index, the change log on a bigserial sequence, and commit times
// from the database's clock.
//
// The write transactions of several nodes run side by side, REPEATABLE READ: a document written by two
// of them at once fails the later one (StoreEngine::Conflict, and the store runs it again from fresh
// reads), so nothing is built on a copy another node has changed. Only their ends take turns: a
// transaction appends its change log entries under the lock of the clock table and commits with it,
// so the log's sequence is the order in which commits become visible, and a reader that sees an entry
// has seen every one before it (a gap is a transaction that was undone, never one still to come).

#include <QElapsedTimer>

#include <atomic>
#include <deque>
#include <unordered_map>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "cloud/local/pg/pg_connection.h"
#include "cloud/local/store/change_interest.h"
#include "cloud/local/store/change_keys.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/store_engine.h"

namespace cloud::local {

class PgStoreEngine : public StoreEngine {
 public:
  // Creates the tables when missing. Throws FirestoreError "unavailable" when the database cannot be
  // reached.
  explicit PgStoreEngine(const QString &address);
  ~PgStoreEngine() override;

  bool retriesConflicts() const override { return true; }
  Maker another() const override;

  std::optional<Document> read(const QString &path) override;
  std::vector<std::optional<Document>> readMany(const QStringList &paths) override;
  std::vector<Document> inScope(const QuerySpec &spec) override;
  QStringList pathsBelow(const QString &documentPath) override;
  bool walk(const QuerySpec &spec, const Take &take) override;
  // None: a notification comes after the commit it tells of, so a token that moved with them would
  // let a document another node has just changed be served from the store's memory (and a commit
  // built on it overwrite that change).
  std::optional<qint64> changeToken() override { return std::nullopt; }
  std::unique_ptr<QObject> hearCommits(Woken woken) override;
  int nodesOnDatabase() const override { return nodes->load(); }
  std::shared_ptr<ChangeKeys> changeKeys() const override { return keys; }
  std::shared_ptr<ChangeInterest> changeInterest() const override { return interest; }
  int pollIntervalMs() const override { return safetyPollMs; }
  // Each commit notifies this channel as it commits; the nodes listen on it. The word is the commit's
  // last sequence, then (unless they would make it longer than noticeAtMost) a line for each path it
  // logged: the path, a tab and its document's keys in base64 (ChangeKeys' form; no tab: not known).
  static constexpr const char *channel = "talvik_store_changes";
  static constexpr qsizetype noticeAtMost = 6000;  // PostgreSQL takes 8000
  static QByteArray noticeOf(const QStringList &paths, const QList<QByteArray> &keys);
  // Whether a word heard may concern a watch of `interest` (true when the word does not say).
  static bool noticeConcerns(const QByteArray &notice, const ChangeInterest &interest);
  static constexpr int safetyPollMs = 1000;
  // A listening connection that broke is opened again after this, doubling up to the most.
  static constexpr int firstListenRetryMs = 100;
  static constexpr int maxListenRetryMs = 5000;
  // How often a listening connection counts the nodes listening on its database.
  static constexpr int nodeCountMs = 2000;
  // The change log keeps at least this long of it, whatever the store's count says: busy nodes append
  // thousands of entries a second, and a node a moment behind would otherwise find its place gone and
  // take every document as changed.
  static constexpr qint64 changeLogKeepMs = 60000;

  bool begin(bool wait) override;
  bool beginAfter(bool wait, qint64 &seq, QStringList &paths, bool &everything) override;
  bool beginAfterReading(bool wait, qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                         std::vector<std::optional<Document>> &docs) override;
  void commit() override;
  void rollback() noexcept override;
  bool inTransaction() override;
  void savepoint() override;
  void release() override;
  void rollbackToSavepoint() noexcept override;

  kit::Timestamp startCommit() override;
  kit::Timestamp startCommitReading(const QStringList &paths, std::vector<std::optional<Document>> &docs) override;
  Stored put(const QString &path, const kit::Map &data, kit::Timestamp createTime, kit::Timestamp updateTime,
             const Document *stored) override;
  void erase(const QString &path) override;

  qint64 append(const QStringList &paths, kit::Timestamp commitTime) override;
  qint64 appendAndRecord(const QStringList &paths, kit::Timestamp commitTime, const QByteArray *triggerRun, const QString &owner,
                         int leaseMs, qint64 &runId) override;
  void changesAfter(qint64 &seq, QStringList &paths, bool &everything) override;
  void changesAfterReading(qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                           std::vector<std::optional<Document>> &docs) override;
  qint64 lastSequence() override;
  void prune(qint64 seq) override;

  bool keepsTriggerRuns() const override { return true; }
  qint64 addTriggerRun(const QByteArray &run, kit::Timestamp commitTime, const QString &owner, int leaseMs) override;
  std::optional<TriggerRun> takeTriggerRun(qint64 id, const QString &owner, int leaseMs) override;
  void finishTriggerRun(qint64 id) override;
  std::vector<qint64> takeOverTriggerRuns(const QString &owner, int leaseMs, int limit) override;
  bool lost() const override { return doomed; }
  void settleReads() override;

  pg::Connection &connection() { return *conn; }

 private:
  // Runs a statement, its failures as the store's errors: a lost serializable transaction as Conflict
  // (and every later step of it too), a lost connection as "unavailable".
  pg::Result run(const char *sql, const std::vector<pg::Param> &params = {});
  // One statement (or, `several`, a string of statements without parameters), again on a new
  // connection when it found the old one broken outside a transaction.
  pg::Result attempt(const char *sql, const std::vector<pg::Param> &params, bool several);
  [[noreturn]] void failedWith(const pg::Error &e);
  bool reopen();
  std::vector<Document> documents(const char *sql, const std::vector<pg::Param> &params);
  using IndexEntry = std::tuple<QString, IndexKind, QByteArray>;
  struct IndexChange {
    std::set<IndexEntry> stale;
    std::vector<IndexEntry> fresh;
  };
  // A document's row alone, in a statement of its own (see put()).
  static QByteArray putSql(std::vector<pg::Param> &params, const QString &path, const kit::Map &data, kit::Timestamp createTime,
                           kit::Timestamp updateTime, bool stored);
  // Writes of the open commit not yet sent, as the columns of one prepared statement (heldStatement()):
  // documents made, replaced and removed, the index entries that go and come, and trigger runs.
  struct Held {
    QStringList insPath, insParent, insGroup;
    QList<QByteArray> insData;
    std::vector<qint64> insCreate, insUpdate;
    QStringList updPath;
    QList<QByteArray> updData;
    std::vector<qint64> updUpdate;
    QStringList delPath;
    QStringList stalePath, staleField;
    std::vector<int> staleKind;
    QList<QByteArray> staleKey;
    QStringList freshPath, freshField;
    std::vector<int> freshKind;
    QList<QByteArray> freshKey, freshPathKey;
    std::vector<qint64> runId, runNs;
    QStringList runOwner;
    std::vector<int> runLease;
    QList<QByteArray> runData;
    int count = 0;  // writes held
  } held;
  // Statements that go, in their order, with the transaction's next one (libpq's pipeline), saving their
  // round trips.
  std::vector<pg::Connection::Statement> queued;
  void queue(QByteArray sql) { queued.push_back({std::move(sql), {}}); }
  // The held writes as a statement of the queue.
  void queueHeld();
  // `held`'s statement, which checks that each document row was written.
  pg::Connection::Statement heldStatement();
  std::vector<pg::Result> sendQueued();
  void startTransaction();
  pg::Result opened(const QByteArray &then);
  // Statements sent together in one round trip (outside a transaction, again on a new connection when
  // the old one was found broken, as attempt() does).
  std::vector<pg::Result> together(const std::vector<pg::Connection::Statement> &statements);
  // The log after `seq` and the documents at `reads`, as the last two statements of `statements`.
  void readChangesAndDocuments(std::vector<pg::Connection::Statement> statements, qint64 &seq, QStringList &paths, bool &everything,
                               const QStringList &reads, std::vector<std::optional<Document>> &docs);
  // `text` as a quoted SQL literal, escaped by libpq for this connection.
  QByteArray literal(const QString &text);
  void readChanges(const pg::Result &r, qint64 &seq, QStringList &paths, bool &everything);
  kit::Timestamp commitTimeFrom(qint64 clockNs);
  void readClock(qint64 clockNs);
  // The database's clock as last read in the open transaction, and the time since (invalid: not read).
  qint64 readClockNs = 0;
  QElapsedTimer sinceClock;
  void writeIndex(qint64 id, const QString &path, const kit::Map &data);
  std::unique_ptr<pg::Connection> conn;
  bool doomed = false;  // the open transaction lost to another one
  bool inTxn = false;   // begun and not yet ended, as the store sees it (whatever the connection says)
  QElapsedTimer lastFailedReopen;
  // The open transaction's log entries, appended as it commits; `kept`: those of the commits before
  // the current savepoint.
  // `written`: the keys of each document the transaction wrote, in the order written (`keptWritten`: of
  // the commits before the current savepoint).
  struct Pending {
    QStringList paths;
    std::vector<qint64> commitNs;
    qsizetype kept = 0;
    std::vector<std::pair<QString, QByteArray>> written;
    size_t keptWritten = 0;
  } pending;
  // The log entries this engine appended, as ranges of sequence, until the store's reads of the log pass
  // them: they are not news to it (and its own words about them wake nobody).
  std::shared_ptr<std::deque<std::pair<qint64, qint64>>> own = std::make_shared<std::deque<std::pair<qint64, qint64>>>();
  // Shared by the engines made from one another (see another()): one node's count.
  std::shared_ptr<std::atomic<int>> nodes = std::make_shared<std::atomic<int>>(1);
  std::shared_ptr<ChangeKeys> keys = std::make_shared<ChangeKeys>();
  std::shared_ptr<ChangeInterest> interest = std::make_shared<ChangeInterest>();
  // The open transaction holds the clock table's lock; the next one takes it before its snapshot.
  bool lockHeld = false;
  bool lockFirst = false;
  // The last sequence the transaction's snapshot holds (-1: not known).
  qint64 snapshotSeq = -1;
  // Commit times: each later than this engine's last and than every commit it has read of in the log.
  qint64 lastNs = 0;
  qint64 floorNs = 0;
  // Trigger run ids taken ahead, and the runs this engine recorded that it has still to run.
  std::deque<qint64> runIds;
  struct OwnRun {
    TriggerRun run;
    qint64 recordedMs = 0;  // on `steady`
  };
  std::unordered_map<qint64, OwnRun> ownRuns;
  QElapsedTimer steady;
  QString runOwner;  // the owner that takes runs here
  // The change log up to here goes once the transaction has committed.
  qint64 pruneTo = 0;
  // The last sequence of each of this engine's commits, with its time on `steady`, until it is older
  // than changeLogKeepMs; then the log may be pruned up to it (`keptBefore`).
  std::deque<std::pair<qint64, qint64>> appendedAt;
  qint64 keptBefore = 0;
  void prunePassed();
};

}  // namespace cloud::local
