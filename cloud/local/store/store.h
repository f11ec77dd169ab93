#pragma once
// The document store of the local cloud: documents by path in the cloud file, queries, atomic commits
// with sentinels and preconditions, a change log that other connections follow, triggers and access rules.

#include <QHash>
#include <QSet>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "cloud/local/accounts/accounts.h"
#include "cloud/local/store/database.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/rules.h"
#include "cloud/local/store/store_engine.h"
#include "cloud/local/store/write.h"

namespace cloud::local {

class Store;

struct TriggerEvent {
  QString path;
  std::optional<kit::Map> before;  // nullopt: the document did not exist
  std::optional<kit::Map> after;   // nullopt: the document was deleted
  QHash<QString, QString> params;  // the pattern's {wildcards}
  kit::Timestamp commitTime;
  Store *store = nullptr;          // write back with Caller::serverRights()
};
using TriggerFn = std::function<void(const TriggerEvent &)>;

class Store : public QObject {
  Q_OBJECT
 public:
  // Creates the store's tables in `db` when missing. `db` must outlive the store.
  explicit Store(Database &db, QObject *parent = nullptr);
  // The documents in `engine`; `db` holds what the rules read beside them (the accounts).
  Store(Database &db, std::unique_ptr<StoreEngine> engine, QObject *parent = nullptr);
  ~Store() override;

  Database &database() { return db; }
  StoreEngine &storeEngine() { return *engine; }

  // Reads, checked against the access rules ("permission-denied"). A client's query answers with the
  // documents of its answer that the client may read (the limit counts only those), and is refused only
  // when none is left and the rules refuse the query's shape: its collection is closed to clients, or
  // they refuse a document made of the query's own equality terms.
  std::optional<Document> get(const QString &path, const Caller &caller);
  std::vector<Document> query(const QuerySpec &spec, const Caller &caller);
  // The documents among `paths` that the query's filters and cursors admit, those `caller` may not read
  // left out and the rest redacted as query() does; no ordering or limit. For a live answer that takes
  // in a few changes without reading the whole answer again.
  std::vector<Document> queryAmong(const QuerySpec &spec, const QStringList &paths, const Caller &caller);
  qint64 count(const QuerySpec &spec, const Caller &caller);
  // Has the field index cover `fields` of the collections `collectionId` in one pass, for a server
  // caller about to count or query on all of them.
  void learnIndexFields(const QString &collectionId, const QStringList &fields) { engine->learnFields(collectionId, fields); }
  // Runs `work` (reads only) with the documents at `paths` read once, together, for all its reads: for
  // answers made at one moment, such as the live answers that take in the same changed documents.
  void readTogether(const QStringList &paths, const std::function<void()> &work);
  // The paths of every document below a document (its subcollections, at any depth), for the backend.
  QStringList pathsBelow(const QString &documentPath);
  // The two engines behind query(), without access checks: the field index (nullopt when it cannot
  // answer) and the reference scan that decodes the whole collection.
  std::optional<std::vector<Document>> indexedQuery(const QuerySpec &spec);
  std::vector<Document> fullScanQuery(const QuerySpec &spec);
  // The layout of the field index. Entries exist only for the fields that queries have asked for, per
  // collection id, learnt on first use.
  static constexpr qint64 indexVersion = 3;

  // Applies all writes or none. Returns the commit time (the value of server timestamps).
  // Errors: "not-found" (update of a missing document), "failed-precondition", "permission-denied",
  // "invalid-argument" (also for a document the store could not read back: see codec.h for its limits),
  // "unavailable".
  kit::Timestamp commit(const std::vector<Write> &writes, const Caller &caller);
  // The same without waiting for another connection's write lock: nullopt, with nothing written,
  // when another connection (another process) holds it. For callers that retry from their event loop.
  std::optional<kit::Timestamp> tryCommit(const std::vector<Write> &writes, const Caller &caller);

  // Access rules: the registry, or a hook that replaces it entirely.
  AccessRules &rules() { return accessRules; }
  void setAccessHook(AccessHook hook);
  // The account of `uid` as the rules read it beside the documents, on this store's thread, through a
  // reader made here from the store's maker on first use (see Accounts::readerOf); the stores that
  // follow this one make their own. Without a maker, the accounts' tables in this store's cloud file.
  std::optional<UserRecord> account(const QString &uid);
  void setAccountReader(AccountReaderMaker maker);

  // Triggers on a document path pattern ("chats/{chatId}/messages/{messageId}"), run after each commit
  // in this process. Their own commits fire further triggers up to maxTriggerDepth levels.
  void onCreate(const QString &pattern, TriggerFn fn);
  void onUpdate(const QString &pattern, TriggerFn fn);
  void onWrite(const QString &pattern, TriggerFn fn);
  void onDelete(const QString &pattern, TriggerFn fn);
  static constexpr int maxTriggerDepth = 8;
  // How long a commit (or trigger run) that keeps losing to other nodes' transactions is run again.
  static constexpr qint64 conflictPatienceMs = 30000;
  // A trigger that runs after its commit, from the event loop of this store's thread, its writes commits
  // of their own (the feature reactions). On an engine that keeps trigger runs (several nodes on one
  // database) the commit records what it owes in its own transaction, and a run's writes and the end of
  // its record commit together: it runs once across all nodes, on another node when this one goes
  // before it ran (once its lease has passed). Elsewhere it runs through later() in this process.
  // What `fn` throws is logged; it must let StoreEngine::Conflict through.
  enum class TriggerKind { Create, Update, Write, Delete };
  // `when`, given the document before and after the change (nullptr: it did not exist, or was deleted),
  // says whether `fn` can do anything with it: a change it says no to owes this trigger nothing, so a
  // commit whose changes are all such records no run and none runs for it. It must decide from the two
  // alone, as `fn` would.
  using TriggerWhen = std::function<bool(const kit::Map *before, const kit::Map *after)>;
  void onCommitted(TriggerKind kind, const QString &pattern, TriggerFn fn, TriggerWhen when = nullptr);
  // A reaction that runs inside the commit whose change it sees, once the access rules have passed the
  // commit's own writes: the writes it returns join that commit with server rights, so a document that
  // the commit writes anyway changes once, and readers see the reaction with its cause or not at all.
  // `read` gives a document as the commit has it so far. It must be quick and read little; what it
  // throws fails the commit. Its writes start no reactions of this kind, and the after-commit triggers
  // see the commit's changes with them.
  using CommitRead = std::function<std::optional<kit::Map>(const QString &path)>;
  using CommitReaction = std::function<std::vector<Write>(const TriggerEvent &event, const CommitRead &read)>;
  void onCommitting(TriggerKind kind, const QString &pattern, CommitReaction fn);
  // How long a node may take to run the trigger runs it owes before another may take them over.
  void setTriggerLease(int ms);
  // Runs `fn` once the commits under way are on disk (at once outside a group), never when they are
  // undone or run again: for what a trigger does outside the store.
  void afterCommit(std::function<void()> fn);

  // Changed document paths: at once for this connection's commits, and for other connections' commits
  // as soon as the engine hears of them, else within the poll interval. `everything` is set when the log
  // no longer reaches back far enough.
  using ChangeListener = std::function<void(const QStringList &paths, bool everything)>;
  int addChangeListener(ChangeListener listener);
  void removeChangeListener(int id);
  void setPollInterval(int ms);
  void pollNow();  // checks for other connections' commits
  static constexpr qint64 changeLogKeep = 10000;

  // Runs `fn` from the event loop of this store's thread, after what runs now, unless the store has
  // gone by then (deferred triggers).
  void later(std::function<void()> fn);
  // Runs `work` with commits that do not wait for another connection's write lock, for work on the
  // application's thread: false when a commit met the lock, and then `work` stopped there, that commit
  // undone (the ones before it stand). Only work that reads again what it writes can simply run again.
  bool runWithoutWaiting(const std::function<void()> &work);

  // Commits between beginGroup() and its endGroup() share one transaction, each in a savepoint
  // of its own (a failing commit undoes only itself); the listeners and followers hear of them once the
  // group is on disk. Writing the pages of many small commits once is what makes a busy store fast.
  // beginGroup() waits for the write lock as commit() does; endGroup() throws when the group cannot be
  // written, and then none of its commits happened. Groups nest: the outermost one writes.
  void beginGroup();
  void endGroup();
  bool grouped() const { return groupDepth > 0; }
  // A batch opens a group at its first commit, so that reads before it take no lock; endBatch() ends
  // that group (and throws as endGroup() does).
  void beginBatch();
  void endBatch();
  // The documents the batch's commits are about to write, read together in its transaction's first
  // round trip with its look at the log, for an engine whose every read is one (see readsAhead()): a
  // commit then reads nothing of its own. So are the accounts of its callers (`uids`), which the access
  // rules read. A batch that only reads (no writes, no callers) has its look at the log and the documents
  // its tasks will read in one round trip outside any transaction. Nothing happens on another engine, or
  // when the reads fail (the commits and reads ask then).
  void readAhead(const QStringList &writes, const QStringList &reads = {}, const QStringList &uids = {});
  bool readsAhead() const { return knownByLog; }

 private:
  friend class StoreWorker;
  friend class LocalCloud;
  // LocalCloud's own store: the clients' store on its worker builds a missing index, off the UI thread;
  // until it has, this one answers queries by decoding the collections.
  struct IndexBuiltElsewhere {};
  Store(Database &db, IndexBuiltElsewhere, QObject *parent = nullptr);
  struct Trigger {
    TriggerKind kind;
    QString pattern;
    TriggerFn fn;
    bool afterCommit = false;  // onCommitted()
    PathPattern compiled = PathPattern(pattern);
    TriggerWhen when = nullptr;  // onCommitted()'s
    CommitReaction inCommit = nullptr;  // onCommitting()'s
    bool owes(const std::optional<kit::Map> &before, const std::optional<kit::Map> &after) const {
      return !when || when(before ? &*before : nullptr, after ? &*after : nullptr);
    }
  };
  // Stores on other connections in this process that follow this one (a StoreWorker's): each gets the
  // rules, hook, triggers and poll interval set here from now on, and hears at once of the commits
  // made here and by the other followers.
  struct Follower {
    std::function<void(std::function<void(Store &)>)> configure;  // runs the change on its thread
    std::function<void()> poll;                                     // it looks for commits now
  };
  int addFollower(Follower follower);
  void removeFollower(int id);
  void followerCommitted(int id);
  void forward(std::function<void(Store &)> change);
  // This store's configuration, for a follower that copies it instead of being set up on its own.
  struct Configuration {
    AccessRules rules;
    AccessHook hook;
    std::vector<Trigger> triggers;
    int pollMs = 0;
    AccountReaderMaker accountReader;
    int triggerLeaseMs = 0;
  };
  Configuration configuration() const;
  void adopt(Configuration configuration);
  struct Change {
    QString path;
    std::optional<kit::Map> before, after;
  };

  std::optional<Document> load(const QString &path);
  std::vector<Document> candidates(const QuerySpec &spec);
  kit::Timestamp commitInTransaction(const std::vector<Write> &writes, const Caller &caller);
  kit::Timestamp commitAlone(const std::vector<Write> &writes, const Caller &caller);
  // `reads`: documents read in the transaction's first round trip, into `docs`.
  bool openGroup(bool wait, const QStringList &reads = {}, std::vector<std::optional<Document>> *docs = nullptr);
  void abandonGroup();
  void againAfterConflict(int attempt);
  void told(const QStringList &paths, bool everything, bool committed);
  bool allows(const AccessRequest &request) const;
  bool mayList(const QuerySpec &spec, const Caller &caller);
  void checkAccess(const AccessRequest &request) const;
  // A client's right to a document a query reached (which it may redact): false leaves it out.
  using Admit = std::function<bool(Document &)>;
  std::optional<std::vector<Document>> walkIndex(const QuerySpec &spec, const Admit *admit);
  void notify(const QStringList &paths, bool everything);
  void runTriggers(std::vector<Change> changes, kit::Timestamp commitTime);
  void addTrigger(Trigger trigger);
  // The trigger runs this store's engine keeps: the record of a commit's, running one (again from its
  // start when it loses to another transaction), and taking over those whose lease has passed.
  std::optional<QByteArray> triggerRunOf(const std::vector<Change> &changes) const;
  void runTriggerRun(qint64 id);
  void performTriggerRun(qint64 id);
  void takeOverTriggerRuns();
  // The group lost to another transaction: everything in it will fail (StoreWorker runs it again).
  bool groupLost() const;
  void abandonBatch();

  Database &db;
  std::unique_ptr<StoreEngine> engine;
  AccessRules accessRules;
  AccessHook accessHook;
  AccountReaderMaker accountReaderMaker;
  AccountReader accountReader;  // made from the maker on first use
  std::vector<Trigger> triggers;
  std::map<int, ChangeListener> listeners;
  int nextListenerId = 1;
  qint64 lastSeq = 0;
  qint64 dataVersion = -1;  // the engine's change token when last polled
  int commitsSincePrune = 0;
  QHash<QString, std::optional<Document>> *queryReads = nullptr;  // while a query checks its documents
  // Documents as last read or written here (nullopt: missing), while no other connection has committed
  // since: the rules and live answers read the same chats and people for every message.
  QHash<QString, std::optional<Document>> known;
  qint64 knownVersion = -1;  // the engine's change token when `known` was last checked
  qint64 knownSeq = -1;      // the change log as far as it was read for `known` (-1: not read)
  bool knownChecked = false;  // inside a group, since its start
  // The engine has no change token: the change log alone tells what of `known` still holds.
  bool knownByLog = false;
  // Such an engine's log has been read since the batch began: its reads outside a group may trust what
  // is known, for each was asked before that look (see knownHolds()).
  bool batchLooked = false;
  bool lookForBatch();
  void checkKnown();
  void forgetOthersCommits();
  bool knownHolds();
  void readAccountsAhead(const QStringList &uids);
  void forgetChanged(const QStringList &paths, bool everything);
  void remember(const QString &path, std::optional<Document> doc);
  void forgetKnown();
  // Accounts as the rules read them, kept from one group to the next while no other connection has
  // committed to the file that holds them: for a store whose own connection never writes accounts (a
  // worker's), whose senders' accounts every batch reads again otherwise.
  bool keepsAccounts = false;
  QHash<QString, std::optional<UserRecord>> accountsKept;
  qint64 accountsKeptAt = -1;  // the change token they were read under
  int triggerDepth = 0;
  int groupDepth = 0;
  bool batching = false;
  bool waitsForLock = true;
  struct LockTaken {};  // what a commit throws in runWithoutWaiting() when another connection writes
  struct GroupNews {
    QStringList paths;
    bool everything = false;
    bool committed = false;
    qint64 lastSeqBefore = 0;
    std::vector<qint64> triggerRuns;  // recorded by the group's commits, run once it is on disk
    std::vector<std::function<void()>> afterwards;
    // The log has been read for other connections' commits in this group: while it holds the write
    // lock nobody else appends, so later commits of the group need not look again.
    bool foreignRead = false;
    // The paths the group's commits have put in the change log so far (see commitInTransaction()).
    QSet<QString> logged;
    // Accounts as the group's rules read them: nothing writes the cloud file while a group holds its
    // lock, and a database's accounts are read outside the group's transaction anyway.
    QHash<QString, std::optional<UserRecord>> accounts;
  } groupNews;
  QTimer pollTimer;
  std::unique_ptr<QObject> hearing;  // the engine's word of other connections' commits, while anyone listens
  QString runOwner;  // this store's name on the trigger runs it owes
  int triggerLeaseMs = 30000;
  QTimer takeOverTimer;
  std::map<int, Follower> followers;
  int nextFollowerId = 1;
  std::function<void()> committedHere;  // a follower's word to the store it follows
  std::function<void(std::function<void()>)> deferring;  // a StoreWorker's later(), which counts the work
};

}  // namespace cloud::local
