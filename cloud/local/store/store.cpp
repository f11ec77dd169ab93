#include "cloud/local/store/store.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QUuid>

#include <chrono>
#include <thread>

#include "cloud/firestore/firestore_error.h"
#include "cloud/local/store/codec.h"
#include "cloud/local/store/sqlite_store_engine.h"
#include "cloud/local/store/trigger_fires.h"
#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {

[[noreturn]] void denied(const QString &path) {
  throw FirestoreError(QStringLiteral("permission-denied"),
                       QStringLiteral("Missing or insufficient permissions (%1)").arg(path));
}

}  // namespace

Store::Store(Database &database, QObject *parent)
    : Store(database, std::make_unique<SqliteStoreEngine>(database, true), parent) {}

Store::Store(Database &database, IndexBuiltElsewhere, QObject *parent)
    : Store(database, std::make_unique<SqliteStoreEngine>(database, false), parent) {}

Store::Store(Database &database, std::unique_ptr<StoreEngine> storeEngine, QObject *parent)
    : QObject(parent), db(database), engine(std::move(storeEngine)) {
  lastSeq = engine->lastSequence();
  const std::optional<qint64> token = engine->changeToken();
  dataVersion = token.value_or(-1);
  knownByLog = !token;
  pollTimer.setInterval(engine->pollIntervalMs());
  connect(&pollTimer, &QTimer::timeout, this, &Store::pollNow);
  runOwner = QUuid::createUuid().toString(QUuid::WithoutBraces);
  connect(&takeOverTimer, &QTimer::timeout, this, &Store::takeOverTriggerRuns);
  accessRules.relay = [this](std::function<void(AccessRules &)> change) {
    if (!followers.empty()) forward([change](Store &s) { change(s.accessRules); });
  };
}

Store::~Store() = default;

std::optional<Document> Store::load(const QString &path) {
  if (queryReads)
    if (auto it = queryReads->constFind(path); it != queryReads->cend()) return *it;
  if (knownHolds())
    if (auto it = known.constFind(path); it != known.cend()) return *it;
  std::optional<Document> doc = engine->read(path);
  if (queryReads) queryReads->insert(path, doc);
  remember(path, doc);
  return doc;
}

// Another connection's commit changes the engine's token; this connection's own commits keep `known`
// current. While a group holds the write lock nobody else commits: one look at its start is enough.
// An engine that cannot tell goes by the change log instead (knownHolds()).
void Store::checkKnown() {
  if (knownChecked || knownByLog) return;
  const std::optional<qint64> version = engine->changeToken();
  if (!version) known.clear();
  else if (*version != knownVersion) forgetOthersCommits();
  knownVersion = version.value_or(-1);
  knownChecked = grouped();
}

// What other connections committed since the last look is in the change log: only those paths are
// forgotten, so that a store beside a busy writer (a server's reads) keeps the people and chats it read.
// The log is read from a mark of its own, apart from the listeners' (lastSeq), whose news this must not
// take.
void Store::forgetOthersCommits() {
  try {
    if (known.isEmpty() || knownSeq < 0) {
      known.clear();
      knownSeq = engine->lastSequence();
      return;
    }
    QStringList paths;
    bool everything = false;
    engine->changesAfter(knownSeq, paths, everything);
    forgetChanged(paths, everything);
  } catch (const std::exception &) {
    known.clear();
    knownSeq = -1;
  }
}

// Without a token, what is known holds inside a group once the log has been read in its transaction's
// first look (each path read from the log is forgotten here): it is what the transaction's snapshot
// holds, and a document another transaction changes after that fails the group's own write of it.
// Outside a group another node may have committed since the last look: the engine is asked, and what it
// answers is kept, for any later change to it comes after in the log. A batch's reads are all asked
// before it runs: one look at the log, at its first read, then serves them as current as a read of
// the database made when they were asked.
bool Store::knownHolds() {
  if (!knownByLog) {
    checkKnown();
    return true;
  }
  if (grouped()) return groupNews.foreignRead;
  return batching && lookForBatch();
}

bool Store::lookForBatch() {
  if (batchLooked) return true;
  QStringList paths;
  bool everything = false;
  try {
    engine->changesAfter(lastSeq, paths, everything);
  } catch (const FirestoreError &) {
    return false;  // the reads ask the database, and fail or succeed on their own
  }
  forgetChanged(paths, everything);
  batchLooked = true;
  if (!paths.isEmpty() || everything) notify(paths, everything);
  return true;
}

void Store::forgetChanged(const QStringList &paths, bool everything) {
  if (everything) {
    known.clear();
    return;
  }
  for (const QString &path : paths) known.remove(path);
}

// Bounded: a store that reads many documents keeps the recent ones. A batch's reads are let past the
// bound (a look at the log read them for its tasks, which would otherwise each ask again), up to a
// harder one; it starts within the bound.
constexpr qsizetype keepKnownAtMost = 4096;

void Store::beginBatch() {
  batching = true;
  batchLooked = false;
  if (known.size() >= keepKnownAtMost) known.clear();
}

void Store::remember(const QString &path, std::optional<Document> doc) {
  if (known.size() >= (batching ? 4 * keepKnownAtMost : keepKnownAtMost)) known.clear();
  known.insert(path, std::move(doc));
}

void Store::forgetKnown() {
  known.clear();
  accountsKept.clear();
  knownChecked = false;
  knownSeq = -1;
}


std::vector<Document> Store::candidates(const QuerySpec &spec) { return engine->inScope(spec); }

bool Store::allows(const AccessRequest &request) const {
  if (request.server) return true;
  if (!accessHook) return accessRules.check(request);
  AccessRequest asked = request;
  asked.storeRules = &accessRules;
  return accessHook(asked);
}

void Store::checkAccess(const AccessRequest &request) const {
  if (!allows(request)) denied(request.path);
}

std::optional<Document> Store::get(const QString &path, const Caller &caller) {
  requireDocumentPath(path);
  auto doc = load(path);
  // The server reads everything as it is: the rules' own reads (the chat, the people) take no copy for
  // a request that they would only pass.
  if (caller.server) return doc;
  AccessRequest r{caller.uid, caller.server, Operation::Get, path, std::nullopt, std::nullopt, {}, nullptr};
  if (doc) r.before = doc->data;
  checkAccess(r);
  if (doc && !caller.server && !accessHook) accessRules.redact(r, doc->data);
  return doc;
}

std::vector<Document> Store::fullScanQuery(const QuerySpec &spec) {
  validateQuery(spec);
  return runQuery(spec, candidates(spec));
}

std::optional<std::vector<Document>> Store::indexedQuery(const QuerySpec &spec) { return walkIndex(spec, nullptr); }

std::optional<std::vector<Document>> Store::walkIndex(const QuerySpec &spec, const Admit *admit) {
  validateQuery(spec);
  std::vector<Document> out;
  if (spec.limit && *spec.limit == 0) {
    // Still learns what the query needs, as a query with a limit would.
    if (!engine->walk(spec, [](Document &) { return false; })) return std::nullopt;
    return out;
  }
  // Candidates come in query order; the filters and cursors decide on the whole document, then `admit`
  // (a client's right to read it), and the limit stops the walk.
  const std::vector<OrderBy> order = effectiveOrdering(spec);
  const bool cursors = spec.startAt || spec.endAt;
  const bool walked = engine->walk(spec, [&](Document &d) {
    if (matchesFilters(spec, d) && (!cursors || withinCursors(spec, order, d)) && (!admit || (*admit)(d)))
      out.push_back(std::move(d));
    return !spec.limit || qint64(out.size()) < *spec.limit;
  });
  if (!walked) return std::nullopt;
  if (spec.limitToLast) std::reverse(out.begin(), out.end());
  return out;
}


namespace {

bool namesField(const std::vector<Filter> &filters, const AccessRules &rules) {
  for (const Filter &f : filters)
    if (rules.mayHide(f.field) || namesField(f.children, rules)) return true;
  return false;
}

// Whether the query filters or orders by a field that some readers do not see.
bool touchesHiddenFields(const QuerySpec &spec, const AccessRules &rules) {
  if (!rules.hidesAny()) return false;
  for (const OrderBy &o : spec.orderBy)
    if (rules.mayHide(o.field)) return true;
  return namesField(spec.filters, rules);
}

// What the query's own terms say of every document it can find (its equalities and array-contains, and
// the id it names): the probe that rules judge when no stored document is there to judge.
void constrain(const std::vector<Filter> &filters, kit::Map &fields, QString &id) {
  for (const Filter &f : filters) {
    if (f.kind == Filter::Kind::And) constrain(f.children, fields, id);
    if (f.kind != Filter::Kind::Field) continue;
    if (f.field == documentIdField()) {
      if (f.op != FilterOp::Equal) continue;
      id = f.value.isReference() ? lastSegment(f.value.toReference().path) : f.value.asString();
    } else if (f.op == FilterOp::Equal) {
      setField(fields, f.field, f.value);
    } else if (f.op == FilterOp::ArrayContains) {
      setField(fields, f.field, kit::List{f.value});
    }
  }
}

// The query without its limit: every document it admits, in its order.
QuerySpec unlimited(const QuerySpec &spec) {
  QuerySpec all = spec;
  all.limit.reset();
  all.limitToLast = false;
  return all;
}

}  // namespace

// A client's answer holds the documents it may read, and only they and the query's shape decide it: a
// document it may not read neither refuses the query nor takes a place in its page, or a filter on a
// value the client cannot see would tell that value by whether the query fails or comes back short.
std::vector<Document> Store::query(const QuerySpec &spec, const Caller &caller) {
  if (caller.server) {
    auto indexed = indexedQuery(spec);
    return indexed ? std::move(*indexed) : fullScanQuery(spec);
  }
  const bool redacts = !accessHook;
  if (redacts && !accessRules.queryAllowed(spec, caller.uid)) denied(spec.allDescendants ? spec.collectionId : spec.collectionPath);
  // The rules of a page of messages read the same chat for every message: once per query is enough
  // (and once for all the answers that readTogether() makes at one moment).
  QHash<QString, std::optional<Document>> reads;
  auto *const outer = queryReads ? queryReads : std::exchange(queryReads, &reads);
  const auto forget = qScopeGuard([this, outer] { queryReads = outer; });
  const Admit admit = [&](Document &d) {
    const AccessRequest r{caller.uid, false, Operation::List, d.path, d.data, std::nullopt, {}, nullptr};
    if (!allows(r)) return false;
    if (redacts) accessRules.redact(r, d.data);  // (a no-op for documents already seen as this reader sees them)
    return true;
  };
  std::vector<Document> docs;
  if (redacts && touchesHiddenFields(spec, accessRules)) {
    // Answered over the documents as this reader sees them, so that a hidden value cannot be found by
    // searching for it.
    validateQuery(spec);
    std::vector<Document> seen = candidates(spec);
    for (auto &d : seen)
      accessRules.redact({caller.uid, false, Operation::List, d.path, d.data, std::nullopt, {}, nullptr}, d.data);
    docs = runQuery(spec, std::move(seen), admit);
  } else if (auto indexed = walkIndex(spec, &admit)) {
    docs = std::move(*indexed);
  } else {
    docs = runQuery(spec, candidates(spec), admit);
  }
  // An empty answer is refused when the query's shape is: its collection closed to clients, or what the
  // query asks for not the caller's to read.
  const QString scope = spec.allDescendants ? spec.collectionId : spec.collectionPath;
  if (docs.empty() && redacts && !accessRules.listable(scope, spec.allDescendants, caller.uid)) denied(scope);
  if (docs.empty() && !spec.allDescendants && !mayList(spec, caller)) denied(scope);
  return docs;
}

// Whether the rules would let the caller read some document of the query's shape: asked of a probe
// made from the query's terms alone, so that the answer cannot depend on what is stored. The probe
// takes the id the query names, else both an id of no one and the caller's own (the id of the
// documents that rules give their owner).
bool Store::mayList(const QuerySpec &spec, const Caller &caller) {
  kit::Map fields;
  QString named;
  constrain(spec.filters, fields, named);
  const QStringList ids = !named.isEmpty() && !named.contains(u'/') ? QStringList{named} : QStringList{QStringLiteral("{}"), caller.uid};
  for (const QString &id : ids) {
    if (id.isEmpty()) continue;
    const AccessRequest probe{caller.uid, false, Operation::List, spec.collectionPath + u'/' + id, fields, std::nullopt, {}, nullptr};
    if (allows(probe)) return true;
  }
  return false;
}

std::vector<Document> Store::queryAmong(const QuerySpec &spec, const QStringList &paths, const Caller &caller) {
  validateQuery(spec);
  if (!caller.server && !accessHook && !accessRules.queryAllowed(spec, caller.uid))
    denied(spec.allDescendants ? spec.collectionId : spec.collectionPath);
  std::vector<Document> seen;
  for (const QString &path : paths)
    if (inScope(spec, path))
      if (auto d = load(path)) seen.push_back(std::move(*d));
  const auto request = [&](const Document &d) {
    return AccessRequest{caller.uid, caller.server, Operation::List, d.path, d.data, std::nullopt, {}, nullptr};
  };
  const bool asSeen = !caller.server && !accessHook && touchesHiddenFields(spec, accessRules);
  if (asSeen)
    for (auto &d : seen) accessRules.redact(request(d), d.data);
  std::vector<Document> docs = runQuery(unlimited(spec), std::move(seen));
  if (caller.server) return docs;
  QHash<QString, std::optional<Document>> reads;
  auto *const outer = queryReads ? queryReads : std::exchange(queryReads, &reads);
  const auto forget = qScopeGuard([this, outer] { queryReads = outer; });
  // As in query(): what the caller may not read leaves the answer, whatever it holds.
  std::vector<Document> out;
  for (auto &d : docs) {
    const AccessRequest r = request(d);
    if (!allows(r)) continue;
    if (!accessHook) accessRules.redact(r, d.data);
    out.push_back(std::move(d));
  }
  return out;
}

QStringList Store::pathsBelow(const QString &documentPath) {
  requireDocumentPath(documentPath);
  return engine->pathsBelow(documentPath);
}


// The server's counts come from the engine where it can count without reading the documents; a
// client's count is of what it may read, so it reads them.
qint64 Store::count(const QuerySpec &spec, const Caller &caller) {
  if (caller.server) {
    validateQuery(spec);
    if (auto counted = engine->count(spec)) return *counted;
  }
  return qint64(query(spec, caller).size());
}

void Store::readTogether(const QStringList &paths, const std::function<void()> &work) {
  QHash<QString, std::optional<Document>> reads;
  try {
    const bool holds = knownHolds();
    QStringList missing;
    for (const QString &path : paths) {
      if (reads.contains(path)) continue;
      if (auto it = known.constFind(path); holds && it != known.cend()) {
        reads.insert(path, *it);
      } else {
        reads.insert(path, std::nullopt);  // a placeholder until read, so that each path is asked once
        missing << path;
      }
    }
    std::vector<std::optional<Document>> docs = missing.isEmpty() ? std::vector<std::optional<Document>>{} : engine->readMany(missing);
    for (qsizetype i = 0; i < missing.size(); ++i) {
      reads.insert(missing[i], docs[size_t(i)]);
      remember(missing[i], std::move(docs[size_t(i)]));
    }
  } catch (const std::exception &) {
    // Each read of `work` then fails (or succeeds) on its own.
    reads.clear();
  }
  auto *const outer = std::exchange(queryReads, &reads);
  const auto restore = qScopeGuard([this, outer] { queryReads = outer; });
  work();
}

kit::Timestamp Store::commit(const std::vector<Write> &writes, const Caller &caller) {
  for (const auto &w : writes) requireDocumentPath(w.path);
  if (grouped()) return commitInTransaction(writes, caller);
  beginGroup();
  if (batching) return commitInTransaction(writes, caller);
  return commitAlone(writes, caller);
}

std::optional<kit::Timestamp> Store::tryCommit(const std::vector<Write> &writes, const Caller &caller) {
  for (const auto &w : writes) requireDocumentPath(w.path);
  if (grouped()) return commitInTransaction(writes, caller);
  if (!openGroup(false)) return std::nullopt;
  if (batching) return commitInTransaction(writes, caller);
  return commitAlone(writes, caller);
}

void Store::endBatch() {
  batching = false;
  batchLooked = false;
  if (grouped()) endGroup();
}

void Store::readAhead(const QStringList &writes, const QStringList &reads, const QStringList &uids) {
  if (!knownByLog || !batching || (writes.isEmpty() && reads.isEmpty() && uids.isEmpty())) return;
  constexpr qsizetype readAtMost = 2000;
  // Each path once; what is known is not read again for the writes (their commits trust it, see
  // knownHolds()), while the live answers' reads are of documents that changed, which the log look
  // beside them is about to forget anyway.
  QStringList asked;
  QSet<QString> seen;
  const auto add = [&](const QStringList &paths, bool skipKnown) {
    for (const QString &path : paths) {
      if (asked.size() >= readAtMost) return;
      if ((skipKnown && known.contains(path)) || seen.contains(path)) continue;
      seen.insert(path);
      asked << path;
    }
  };
  add(writes, true);
  add(reads, false);
  try {
    std::vector<std::optional<Document>> docs;
    if (!writes.isEmpty() || !uids.isEmpty()) {
      // The batch's group opens here rather than at its first commit, its look at the log and these reads
      // in its first round trip: the look tells which of what is known still holds, and the reads see the
      // transaction's snapshot. The callers' accounts, which the access rules read, come next.
      if (grouped()) {
        if (!asked.isEmpty()) docs = engine->readMany(asked);
      } else if (!openGroup(waitsForLock, asked, &docs)) {
        return;
      }
      readAccountsAhead(uids);
    } else {
      if (grouped() || batchLooked || asked.isEmpty()) return;
      // Reads only (the live answers of a node on a database): the batch's one look at the log (see
      // lookForBatch()) goes with them, and what the batch's tasks ask is then known.
      QStringList paths;
      bool everything = false;
      engine->changesAfterReading(lastSeq, paths, everything, asked, docs);
      forgetChanged(paths, everything);
      batchLooked = true;
      if (!paths.isEmpty() || everything) notify(paths, everything);
    }
    for (qsizetype i = 0; i < asked.size() && size_t(i) < docs.size(); ++i) remember(asked[i], std::move(docs[size_t(i)]));
  } catch (const std::exception &) {
    // Each commit or read then asks for what it needs, and fails or succeeds on its own.
  }
}

// As account() would read them at the batch's first use of each: the group keeps what it read.
void Store::readAccountsAhead(const QStringList &uids) {
  QStringList unknown;
  constexpr qsizetype readAtMost = 500;
  for (const QString &uid : uids) {
    if (unknown.size() >= readAtMost) break;
    if (!uid.isEmpty() && !groupNews.accounts.contains(uid) && !unknown.contains(uid)) unknown << uid;
  }
  if (unknown.isEmpty()) return;
  if (!accountReader) accountReader = (accountReaderMaker ? accountReaderMaker : Accounts::readerOf(QString()))(db);
  try {
    std::vector<std::optional<UserRecord>> found = accountReader(unknown);
    for (qsizetype i = 0; i < unknown.size(); ++i) groupNews.accounts.insert(unknown[i], std::move(found[size_t(i)]));
  } catch (const std::exception &) {
    // The rules read each on its own then.
  }
}

void Store::beginGroup() {
  if (groupDepth > 0) {
    ++groupDepth;
    return;
  }
  if (!openGroup(waitsForLock)) throw LockTaken{};
}

// An engine without a change token reads the log in the transaction's first round trip: from then on
// what is known of the paths not in the log still holds for the group (see knownHolds()).
bool Store::openGroup(bool wait, const QStringList &reads, std::vector<std::optional<Document>> *docs) {
  const qint64 seqBefore = lastSeq;
  QStringList foreign;
  bool everything = false;
  try {
    const bool begun = !knownByLog                  ? engine->begin(wait)
                       : docs && !reads.isEmpty() ? engine->beginAfterReading(wait, lastSeq, foreign, everything, reads, *docs)
                                                    : engine->beginAfter(wait, lastSeq, foreign, everything);
    if (!begun) return false;
  } catch (...) {
    lastSeq = seqBefore;
    throw;
  }
  groupDepth = 1;
  groupNews = GroupNews{};
  groupNews.lastSeqBefore = seqBefore;
  if (knownByLog) {
    forgetChanged(foreign, everything);
    groupNews.paths = std::move(foreign);
    groupNews.everything = everything;
    groupNews.foreignRead = true;
  }
  return true;
}

void Store::endGroup() {
  if (groupDepth <= 0 || --groupDepth > 0) return;
  GroupNews news = std::exchange(groupNews, {});
  knownChecked = false;
  try {
    engine->commit();
  } catch (...) {
    engine->rollback();
    forgetKnown();
    lastSeq = news.lastSeqBefore;
    throw;
  }
  told(news.paths, news.everything, news.committed);
  for (const qint64 id : news.triggerRuns) later([this, id] { runTriggerRun(id); });
  for (const auto &fn : news.afterwards) fn();
}

void Store::abandonGroup() {
  groupDepth = 0;
  forgetKnown();
  engine->rollback();
  lastSeq = std::exchange(groupNews, {}).lastSeqBefore;
}

// A commit outside a group is a group of its own, so that what its triggers write reaches the disk in
// the same transaction. One that lost to another node's transaction runs again from the start, its
// triggers with it (nothing of the lost run was kept). Several busy nodes can make a commit lose many
// times in a row: it gives up only after a while, not after a number of tries.
kit::Timestamp Store::commitAlone(const std::vector<Write> &writes, const Caller &caller) {
  QElapsedTimer trying;
  trying.start();
  const auto giveUp = [&] { return trying.elapsed() > conflictPatienceMs; };
  for (int attempt = 1;; ++attempt) {
    kit::Timestamp at;
    try {
      at = commitInTransaction(writes, caller);
    } catch (const StoreEngine::Conflict &) {
      abandonGroup();
      if (!engine->retriesConflicts() || giveUp()) throw;
      againAfterConflict(attempt);
      continue;
    } catch (...) {
      abandonGroup();
      throw;
    }
    try {
      endGroup();
    } catch (const StoreEngine::Conflict &) {
      if (!engine->retriesConflicts() || giveUp()) throw;
      againAfterConflict(attempt);
      continue;
    }
    return at;
  }
}

// Waits a little, more each time and at random, then opens the group again.
void Store::againAfterConflict(int attempt) {
  const int ceilingMs = std::min(2 << std::min(attempt, 6), 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(1, ceilingMs + 1)));
  openGroup(true);
}

void Store::told(const QStringList &paths, bool everything, bool committed) {
  if (!paths.isEmpty() || everything) notify(paths, everything);
  if (committed) {
    for (const auto &[id, f] : followers) f.poll();
    if (committedHere) committedHere();
  }
}

// Runs in a savepoint of the group's transaction: a failure undoes only this commit.
kit::Timestamp Store::commitInTransaction(const std::vector<Write> &writes, const Caller &caller) {
  std::vector<Change> changes;
  QStringList foreign;
  bool everything = false;
  kit::Timestamp commitTime;
  engine->savepoint();
  const qint64 seqBefore = lastSeq;
  // What the commit stored, in the order of `order`, for the reads of the rest of the group.
  std::vector<std::optional<Document>> written;
  qint64 triggerRun = 0;
  try {
    // What the store does not know of the documents it writes is read with its time: a new document
    // (each message) costs no round trip of its own.
    QHash<QString, std::optional<Document>> fetched;
    {
      const bool holds = knownHolds();
      QStringList unknown;
      QSet<QString> asked;
      for (const Write &w : writes) {
        if (asked.contains(w.path) || (queryReads && queryReads->contains(w.path)) || (holds && known.contains(w.path))) continue;
        asked.insert(w.path);
        unknown << w.path;
      }
      std::vector<std::optional<Document>> docs;
      commitTime = engine->startCommitReading(unknown, docs);
      for (qsizetype i = 0; i < unknown.size(); ++i) {
        fetched.insert(unknown[i], docs[size_t(i)]);
        if (queryReads) queryReads->insert(unknown[i], docs[size_t(i)]);
        remember(unknown[i], std::move(docs[size_t(i)]));
      }
    }
    if (std::any_of(writes.begin(), writes.end(), [](const Write &w) { return w.kind == Write::Kind::Verify; }))
      engine->settleReads();
    // The state of each touched document as the batch goes, starting from the stored one.
    QHash<QString, std::optional<Document>> state;
    QHash<QString, std::optional<Document>> original;
    QStringList order;
    QSet<QString> touched;
    const auto stateOf = [&](const QString &path) -> std::optional<Document> & {
      if (!state.contains(path)) {
        const auto f = fetched.constFind(path);
        state.insert(path, f != fetched.cend() ? *f : load(path));
        original.insert(path, state[path]);
        order << path;
      }
      return state[path];
    };
    // What a write made of a document becomes its state in the commit.
    const auto put = [&](std::optional<Document> &cur, const QString &path, std::optional<kit::Map> after) {
      if (after) {
        if (!cur) cur = Document{path, {}, commitTime, commitTime, 0};
        cur->data = std::move(*after);
        cur->updateTime = commitTime;
      } else {
        cur.reset();
      }
    };
    for (const Write &w : writes) {
      std::optional<Document> &cur = stateOf(w.path);
      if (w.precondition.exists && *w.precondition.exists != cur.has_value()) {
        if (w.kind == Write::Kind::Update && !cur)
          throw FirestoreError(QStringLiteral("not-found"), QStringLiteral("No document to update: %1").arg(w.path));
        throw FirestoreError(cur ? QStringLiteral("already-exists") : QStringLiteral("failed-precondition"),
                             QStringLiteral("Precondition failed for %1").arg(w.path));
      }
      if (w.precondition.updateTime && (!cur || cur->updateTime != *w.precondition.updateTime))
        throw FirestoreError(QStringLiteral("failed-precondition"),
                             QStringLiteral("The document changed since it was read: %1").arg(w.path));
      if (w.kind == Write::Kind::Verify) continue;
      touched.insert(w.path);
      std::optional<kit::Map> before = cur ? std::optional<kit::Map>(cur->data) : std::nullopt;
      std::optional<kit::Map> after = applyWrite(w, before, commitTime);
      Operation op = w.kind == Write::Kind::Delete ? Operation::Delete
                                                   : (before ? Operation::Update : Operation::Create);
      AccessRequest request{caller.uid, caller.server, op, w.path, std::move(before), std::move(after), {}, nullptr};
      checkAccess(request);
      put(cur, w.path, std::move(request.after));
    }
    // The reactions that run in the commit, over what its own writes changed, with server rights.
    if (std::any_of(triggers.begin(), triggers.end(), [](const Trigger &t) { return bool(t.inCommit); })) {
      const CommitRead read = [&](const QString &path) -> std::optional<kit::Map> {
        const std::optional<Document> &doc = stateOf(path);
        return doc ? std::optional<kit::Map>(doc->data) : std::nullopt;
      };
      std::vector<Write> more;
      const QStringList changed = order;
      for (const QString &path : changed) {
        if (!touched.contains(path)) continue;
        const SplitPath split(path);
        // Copied before any reaction reads, which may add to (and so move) the documents' table.
        std::optional<TriggerEvent> event;
        for (const Trigger &t : triggers) {
          if (!t.inCommit) continue;
          auto params = t.compiled.match(split);
          if (!params) continue;
          if (!event) {
            const std::optional<Document> &was = original[path], &now = state[path];
            event = TriggerEvent{path, was ? std::optional<kit::Map>(was->data) : std::nullopt,
                                 now ? std::optional<kit::Map>(now->data) : std::nullopt, {}, commitTime, nullptr};
          }
          if (!storeTriggerFires(t.kind, event->before.has_value(), event->after.has_value())) continue;
          event->params = std::move(*params);
          for (Write &w : t.inCommit(*event, read)) more.push_back(std::move(w));
        }
      }
      for (const Write &w : more) {
        std::optional<Document> &cur = stateOf(w.path);
        if (w.kind == Write::Kind::Verify) continue;
        // What a reaction read stays as it found it for the rest of the commit: a write to a document
        // that is not there (or no longer) is left out rather than failing the cause.
        if ((w.kind == Write::Kind::Update || (w.precondition.exists && *w.precondition.exists)) && !cur) continue;
        std::optional<kit::Map> before = cur ? std::optional<kit::Map>(cur->data) : std::nullopt;
        std::optional<kit::Map> after = applyWrite(w, before, commitTime);
        touched.insert(w.path);
        put(cur, w.path, std::move(after));
      }
    }
    order.erase(std::remove_if(order.begin(), order.end(), [&](const QString &p) { return !touched.contains(p); }),
                order.end());
    for (const QString &path : order)
      if (const std::optional<Document> &doc = state[path]) engine->admit(path, doc->data);
    // Neither map is read again: the stored and written data move into the changes and what is known.
    for (const QString &path : order) {
      std::optional<Document> &doc = state[path];
      std::optional<Document> &stored = original[path];
      std::optional<kit::Map> after;
      if (doc) {
        const StoreEngine::Stored put = engine->put(path, doc->data, doc->createTime, commitTime, stored ? &*stored : nullptr);
        after = doc->data;
        written.push_back(Document{path, std::move(doc->data), put.createTime, commitTime, put.version});
      } else {
        written.push_back(std::nullopt);
        engine->erase(path);
      }
      changes.push_back({path, stored ? std::optional<kit::Map>(std::move(stored->data)) : std::nullopt, std::move(after)});
    }
    // Commits of other connections since our last look: ours come after them in the log.
    if (!groupNews.foreignRead) engine->changesAfter(lastSeq, foreign, everything);
    const std::optional<QByteArray> owed = engine->keepsTriggerRuns() ? triggerRunOf(changes) : std::nullopt;
    // Another connection sees a group's commits at once, as one: a path an earlier commit of the group
    // logged needs no second entry. (An engine that reads the log to know what still holds logs each
    // commit's paths.)
    QStringList logged;
    if (knownByLog) {
      logged = order;
    } else {
      for (const QString &path : order)
        if (!groupNews.logged.contains(path)) logged << path;
    }
    const qint64 appended =
        engine->appendAndRecord(logged, commitTime, owed ? &*owed : nullptr, runOwner, triggerLeaseMs, triggerRun);
    if (appended) lastSeq = appended;
    if (++commitsSincePrune >= 256) {
      commitsSincePrune = 0;
      engine->prune(lastSeq - changeLogKeep);
    }
    engine->release();
    if (!knownByLog)
      for (const QString &path : logged) groupNews.logged.insert(path);
    groupNews.foreignRead = true;
    for (qsizetype i = 0; i < order.size(); ++i) remember(order[i], std::move(written[size_t(i)]));
  } catch (...) {
    engine->rollbackToSavepoint();
    lastSeq = seqBefore;  // what it read of other connections is read again
    forgetKnown();
    throw;
  }
  groupNews.paths << foreign;
  for (const auto &c : changes) groupNews.paths << c.path;
  groupNews.everything = groupNews.everything || everything;
  groupNews.committed = groupNews.committed || !changes.empty();
  if (triggerRun) groupNews.triggerRuns.push_back(triggerRun);
  runTriggers(std::move(changes), commitTime);
  return commitTime;
}

void Store::pollNow() {
  // A batch looks at the log once, after all of its tasks were asked (see lookForBatch()): a look one of
  // them asks for is told nothing newer, and one made later would only forget what the batch read.
  if (batching && knownByLog) {
    lookForBatch();
    return;
  }
  try {
    // An engine without a token is asked for the log every time.
    const std::optional<qint64> version = engine->changeToken();
    if (version && *version == dataVersion) return;
    dataVersion = version.value_or(-1);
    QStringList paths;
    bool everything = false;
    engine->changesAfter(lastSeq, paths, everything);
    forgetChanged(paths, everything);
    if (!paths.isEmpty() || everything) notify(paths, everything);
  } catch (const FirestoreError &e) {
    qWarning() << "cloud store: polling for changes failed:" << e.what();
  }
}

void Store::later(std::function<void()> fn) {
  if (deferring) {
    deferring(std::move(fn));
    return;
  }
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool Store::runWithoutWaiting(const std::function<void()> &work) {
  const bool waited = std::exchange(waitsForLock, false);
  try {
    work();
  } catch (const LockTaken &) {
    waitsForLock = waited;
    return false;
  } catch (...) {
    waitsForLock = waited;
    throw;
  }
  waitsForLock = waited;
  return true;
}

void Store::setPollInterval(int ms) {
  pollTimer.setInterval(ms);
  forward([ms](Store &s) { s.setPollInterval(ms); });
}

void Store::setAccessHook(AccessHook hook) {
  forward([hook](Store &s) { s.setAccessHook(hook); });
  accessHook = std::move(hook);
}

std::optional<UserRecord> Store::account(const QString &uid) {
  // Inside a group the token read at its start holds (nobody else commits meanwhile); accounts read
  // through a maker live elsewhere.
  const bool kept = keepsAccounts && !knownByLog && !accountReaderMaker && grouped() && knownChecked;
  if (kept) {
    if (accountsKeptAt != knownVersion) {
      accountsKept.clear();
      accountsKeptAt = knownVersion;
    }
    if (auto it = accountsKept.constFind(uid); it != accountsKept.cend()) return *it;
  } else if (grouped()) {
    if (auto it = groupNews.accounts.constFind(uid); it != groupNews.accounts.cend()) return *it;
  }
  if (!accountReader) accountReader = (accountReaderMaker ? accountReaderMaker : Accounts::readerOf(QString()))(db);
  std::optional<UserRecord> found = accountReader(QStringList{uid}).front();
  if (kept) {
    if (accountsKept.size() >= 4096) accountsKept.clear();
    accountsKept.insert(uid, found);
  } else if (grouped()) {
    groupNews.accounts.insert(uid, found);
  }
  return found;
}

void Store::setAccountReader(AccountReaderMaker maker) {
  forward([maker](Store &s) { s.setAccountReader(maker); });
  accountReaderMaker = std::move(maker);
  accountReader = nullptr;
}

int Store::addFollower(Follower follower) {
  const int id = nextFollowerId++;
  followers.emplace(id, std::move(follower));
  return id;
}

void Store::removeFollower(int id) { followers.erase(id); }

void Store::followerCommitted(int id) {
  for (const auto &[other, f] : followers)
    if (other != id) f.poll();
  if (!listeners.empty()) pollNow();
}

void Store::forward(std::function<void(Store &)> change) {
  for (const auto &[id, f] : followers) f.configure(change);
}

Store::Configuration Store::configuration() const {
  Configuration c{accessRules, accessHook, triggers, pollTimer.interval(), accountReaderMaker, triggerLeaseMs};
  c.rules.relay = nullptr;
  return c;
}

void Store::adopt(Configuration c) {
  c.rules.relay = std::move(accessRules.relay);
  accessRules = std::move(c.rules);
  accessHook = std::move(c.hook);
  triggers.clear();
  triggerLeaseMs = c.triggerLeaseMs;
  for (Trigger &t : c.triggers) addTrigger(std::move(t));
  pollTimer.setInterval(c.pollMs);
  accountReaderMaker = std::move(c.accountReader);
  accountReader = nullptr;
}

int Store::addChangeListener(ChangeListener listener) {
  const int id = nextListenerId++;
  listeners.emplace(id, std::move(listener));
  if (!pollTimer.isActive()) pollTimer.start();
  // The log is in commit order: a word of nothing past what was read here (this store's own commits)
  // needs no look.
  if (!hearing)
    hearing = engine->hearCommits([this](qint64 upTo) {
      if (upTo == 0 || upTo > lastSeq) pollNow();
    });
  return id;
}

void Store::removeChangeListener(int id) {
  listeners.erase(id);
  if (listeners.empty()) {
    pollTimer.stop();
    hearing.reset();
  }
}

void Store::notify(const QStringList &paths, bool everything) {
  // Listeners may add or remove listeners while being told.
  std::vector<int> ids;
  for (const auto &[id, fn] : listeners) ids.push_back(id);
  for (int id : ids) {
    auto it = listeners.find(id);
    if (it == listeners.end()) continue;
    ChangeListener fn = it->second;
    fn(paths, everything);
  }
}

bool Store::groupLost() const { return grouped() && engine->lost(); }

void Store::abandonBatch() {
  batching = false;
  batchLooked = false;
  if (grouped()) abandonGroup();
}

}  // namespace cloud::local
