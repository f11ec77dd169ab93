#include "cloud/local/store/pg_store_engine.h"

#include <libpq-fe.h>

#include <set>
#include <tuple>
#include <QDebug>

#include <utility>
#include <variant>

#include "cloud/local/store/codec.h"
#include "cloud/local/store/pg_store_sql.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {

constexpr const char *clockSql = "SELECT " PG_STORE_CLOCK " AS last_ns";

constexpr const char *takeClockLockSql = "LOCK TABLE store_clock IN EXCLUSIVE MODE";

// A write transaction's commit is ordered under the clock table's lock, which PostgreSQL lets go only
// once the commit's end is done. Waiting there for the log's flush to disk would make every commit of
// every node wait for the flushes of all before it, one at a time. So the COMMIT itself does not wait
// (the transaction's own setting), and the statement after it, outside the lock, waits until the log is
// on disk up to that commit under the database's own setting: a transaction of its own that writes a
// record to the log, when anything is still unflushed. Flushes of several connections then go as one,
// and a commit is answered only once the database has it.
constexpr const char *commitWithoutWaitSql = "SET LOCAL synchronous_commit = off";
constexpr const char *flushSql =
    "SELECT CASE WHEN pg_current_wal_insert_lsn() > pg_current_wal_flush_lsn() THEN pg_logical_emit_message(true, 'talvik_flush', '')"
    " END";

// The change log after a sequence (the text that follows, then changesAfterEnd): see the function in
// pg_store_schema.cpp.
constexpr const char *changesAfterSql = "SELECT * FROM store_changes_keyed_after(";
constexpr const char *changesAfterEnd = "::bigint)";

// Fields that no query of the product filters or orders on, by collection id, each with everything below
// it: a message's text, how its sender is shown and its delivery status, a chat's summary line and unread
// counts. They were most of the index entries a message and its chat's rewrite wrote. A query that would
// read their entries is answered by reading its scope instead (see walk()). A message's stars keep the
// entries of each person's star (the starred list asks for them) but not the whole map's own.
bool pgUnindexed(const QString &collectionId, const QString &field) {
  static const QHash<QString, QStringList> fields{
      {QStringLiteral("messages"),
       {QStringLiteral("text"), QStringLiteral("senderDisplayName"), QStringLiteral("senderIdentityType"),
        QStringLiteral("senderBusinessId"), QStringLiteral("senderBusinessVerified"), QStringLiteral("reactions"),
        QStringLiteral("readBy"), QStringLiteral("linkPreview"), QStringLiteral("status")}},
      {QStringLiteral("chats"),
       {QStringLiteral("lastMessage"), QStringLiteral("lastMessageSenderId"), QStringLiteral("unreadCounts")}},
  };
  const auto it = fields.constFind(collectionId);
  if (it == fields.cend()) return false;
  if (collectionId == u"messages" && field == u"starredBy") return true;
  for (const QString &f : *it)
    if (field.startsWith(f) && (field.size() == f.size() || field.at(f.size()) == u'.')) return true;
  return false;
}

// The entries of `data` that a document of `collectionId` keeps.
void forEachKeptEntry(const QString &collectionId, const kit::Map &data, const IndexSink &sink) {
  forEachIndexEntry(data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
    if (!pgUnindexed(collectionId, field)) sink(field, kind, key);
  });
}

pg::Param pgParamOf(const std::variant<QString, QByteArray, qint64> &v) {
  if (const auto *s = std::get_if<QString>(&v)) return pg::Param(*s);
  if (const auto *b = std::get_if<QByteArray>(&v)) return pg::Param::bytes(*b);
  return pg::Param(std::get<qint64>(v));
}

// The index plan is written with SQLite's "?" and rowid: numbered parameters and the id column here.
QByteArray pgPlanSql(const QByteArray &sql) {
  QByteArray out;
  int n = 0;
  for (char c : sql) {
    if (c == '?') out += '$' + QByteArray::number(++n);
    else out += c;
  }
  return out.replace("SELECT rowid FROM", "SELECT id FROM");
}

// The document in row `i` of `r`, its path, data, create and update times and version from column
// `first` on.
Document pgRowDocument(const pg::Result &r, int i, int first) {
  Document d;
  d.path = r.text(i, first);
  d.data = storedDocumentFields(r.bytes(i, first + 1), d.path);
  d.createTime = timestampOfNs(r.integer(i, first + 2));
  d.updateTime = timestampOfNs(r.integer(i, first + 3));
  d.version = r.integer(i, first + 4);
  return d;
}

}  // namespace

PgStoreEngine::~PgStoreEngine() = default;

StoreEngine::Maker PgStoreEngine::another() const {
  return [address = conn->address(), nodes = nodes, keys = keys, interest = interest](Database &) {
    auto engine = std::make_unique<PgStoreEngine>(address);
    engine->nodes = nodes;
    engine->keys = keys;
    engine->interest = interest;
    return engine;
  };
}

// A statement outside a transaction (a read, or the BEGIN of one) on a connection that broke runs on
// a new one: a node follows its database through a restart without failing the first request after it.
// Never inside a transaction: what it wrote went with the old connection, and the store runs all of it
// again or fails.
pg::Result PgStoreEngine::run(const char *sql, const std::vector<pg::Param> &params) {
  if (doomed) throw Conflict(QStringLiteral("The transaction lost to another one"));
  if (queued.empty() && !held.count) return attempt(sql, params, false);
  // What was put off goes first, in its order, and the held writes before anything that might read
  // them: one round trip for all.
  queueHeld();
  queued.push_back({QByteArray(sql), params});
  std::vector<pg::Result> results = sendQueued();
  return std::move(results.back());
}

void PgStoreEngine::queueHeld() {
  if (!held.count) return;
  queued.push_back(heldStatement());
  held = {};
}


// A document row the store read in this transaction that is not there to update (or one it did not
// see that is): what it knew was not current, and the statement fails the whole transaction, which
// runs again on fresh reads.
pg::Connection::Statement PgStoreEngine::heldStatement() {
  const Held &h = held;
  using pg::Param;
  std::vector<Param> params{Param::texts(h.insPath),   Param::texts(h.insParent),    Param::texts(h.insGroup),
                            Param::byteArrays(h.insData), Param::bigints(h.insCreate), Param::bigints(h.insUpdate),
                            Param::texts(h.updPath),   Param::byteArrays(h.updData), Param::bigints(h.updUpdate),
                            Param::texts(h.delPath),   Param::texts(h.stalePath),    Param::texts(h.staleField),
                            Param::integers(h.staleKind), Param::byteArrays(h.staleKey), Param::texts(h.freshPath),
                            Param::texts(h.freshField), Param::integers(h.freshKind), Param::byteArrays(h.freshKey),
                            Param::byteArrays(h.freshPathKey), Param::bigints(h.runId), Param::texts(h.runOwner),
                            Param::integers(h.runLease), Param::bigints(h.runNs),  Param::byteArrays(h.runData),
                            Param(qint64(h.insPath.size() + h.updPath.size()))};
  return {"SELECT store_expect(store_write($1::text[], $2::text[], $3::text[], $4::bytea[], $5::bigint[], $6::bigint[], $7::text[],"
          " $8::bytea[], $9::bigint[], $10::text[], $11::text[], $12::text[], $13::integer[], $14::bytea[], $15::text[], $16::text[],"
          " $17::integer[], $18::bytea[], $19::bytea[], $20::bigint[], $21::text[], $22::integer[], $23::bigint[], $24::bytea[]) = $25::bigint)",
          std::move(params), "talvik_store_writes"};
}

std::vector<pg::Result> PgStoreEngine::sendQueued() {
  std::vector<pg::Connection::Statement> statements = std::exchange(queued, {});
  try {
    return conn->pipeline(statements);
  } catch (const pg::Error &e) {
    failedWith(e);
  }
}

pg::Result PgStoreEngine::attempt(const char *sql, const std::vector<pg::Param> &params, bool several) {
  const auto once = [&] { return several ? conn->execAll(sql) : conn->exec(sql, params); };
  const bool afresh = !inTxn;
  if (afresh && !conn->ok()) reopen();
  try {
    return once();
  } catch (const pg::Error &e) {
    if (!afresh || !(e.connectionLost() || !conn->ok()) || !reopen()) failedWith(e);
  }
  try {
    return once();
  } catch (const pg::Error &e) {
    failedWith(e);
  }
}

// At most one try a second while the database stays away (each may wait out the connect timeout):
// the requests in between fail at once.
bool PgStoreEngine::reopen() {
  if (lastFailedReopen.isValid() && lastFailedReopen.elapsed() < 1000) return false;
  if (conn->reopen()) {
    lastFailedReopen.invalidate();
    return true;
  }
  lastFailedReopen.start();
  return false;
}

void PgStoreEngine::failedWith(const pg::Error &e) {
  const QString why = QString::fromUtf8(e.what());
  if (e.retryable()) {
    doomed = inTransaction();
    throw Conflict(why);
  }
  if (e.connectionLost() || !conn->ok())
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The cloud database is not available (%1)").arg(why));
  throw FirestoreError(QStringLiteral("internal"), QStringLiteral("The cloud database failed (%1)").arg(why));
}

std::vector<Document> PgStoreEngine::documents(const char *sql, const std::vector<pg::Param> &params) {
  const pg::Result r = run(sql, params);
  std::vector<Document> out;
  out.reserve(size_t(r.rows()));
  for (int i = 0; i < r.rows(); ++i) out.push_back(pgRowDocument(r, i, 0));
  return out;
}

std::optional<Document> PgStoreEngine::read(const QString &path) {
  auto found = documents("SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE path = $1", {path});
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<std::optional<Document>> PgStoreEngine::readMany(const QStringList &paths) {
  std::vector<std::optional<Document>> out(size_t(paths.size()));
  QHash<QString, qsizetype> at;
  for (qsizetype i = 0; i < paths.size(); ++i) at.insert(paths[i], i);
  constexpr qsizetype inOneStatement = 500;
  for (qsizetype from = 0; from < paths.size(); from += inOneStatement) {
    std::vector<pg::Param> params;
    QByteArray sql = "SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE path IN (";
    for (qsizetype i = from; i < std::min(paths.size(), from + inOneStatement); ++i) {
      params.emplace_back(paths[i]);
      sql += (i == from ? "$" : ",$") + QByteArray::number(params.size());
    }
    sql += ")";
    for (Document &d : documents(sql.constData(), params)) {
      const auto it = at.constFind(d.path);
      if (it != at.cend()) out[size_t(*it)] = std::move(d);
    }
  }
  return out;
}

std::vector<Document> PgStoreEngine::inScope(const QuerySpec &spec) {
  if (spec.allDescendants)
    return documents("SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE collection_id = $1",
                     {spec.collectionId});
  return documents("SELECT path, data, create_ns, update_ns, version FROM store_documents WHERE parent = $1",
                   {spec.collectionPath});
}

QStringList PgStoreEngine::pathsBelow(const QString &documentPath) {
  const pg::Result r = run("SELECT path FROM store_documents WHERE path > $1 AND path < $2 ORDER BY path",
                           {documentPath + QLatin1Char('/'), documentPath + QLatin1Char('0')});
  QStringList out;
  for (int i = 0; i < r.rows(); ++i) out << r.text(i, 0);
  return out;
}

bool PgStoreEngine::walk(const QuerySpec &spec, const Take &take) {
  const QString collectionId = spec.allDescendants ? spec.collectionId : lastSegment(spec.collectionPath);
  for (const QString &field : indexedFieldsOf(spec))
    if (pgUnindexed(collectionId, field)) return false;
  const std::optional<IndexPlan> plan = planIndexedQuery(spec);
  if (!plan) return false;
  std::vector<pg::Param> binds;
  for (const auto &b : plan->binds) binds.push_back(pgParamOf(b));
  const QByteArray sql = pgPlanSql(plan->sql);
  const pg::Result candidates = run(sql.constData(), binds);
  // Fetched a few at a time, in the candidates' order, until the store has enough.
  constexpr int chunk = 64;
  qint64 previous = -1;
  for (int from = 0; from < candidates.rows(); from += chunk) {
    std::vector<qint64> ids;
    QByteArray list = "{";
    for (int i = from; i < std::min(candidates.rows(), from + chunk); ++i) {
      const qint64 id = candidates.integer(i, 0);
      if (id == previous) continue;  // reached again through another array element
      previous = id;
      if (!ids.empty()) list += ',';
      list += QByteArray::number(id);
      ids.push_back(id);
    }
    list += '}';
    const pg::Result r = run("SELECT id, path, data, create_ns, update_ns, version FROM store_documents"
                             " WHERE id = ANY($1::bigint[])",
                             {QString::fromLatin1(list)});
    QHash<qint64, int> rowOf;
    for (int i = 0; i < r.rows(); ++i) rowOf.insert(r.integer(i, 0), i);
    for (qint64 id : ids) {
      const auto it = rowOf.constFind(id);
      if (it == rowOf.cend()) continue;
      Document d = pgRowDocument(r, *it, 1);
      if (!take(d)) return true;
    }
  }
  return true;
}

bool PgStoreEngine::begin(bool) {
  opened("");
  return true;
}

// The log is read in the statement that takes the transaction's snapshot, in the same round trip: it
// tells every commit the snapshot holds (the sequence is this store's own number).
bool PgStoreEngine::beginAfter(bool, qint64 &seq, QStringList &paths, bool &everything) {
  const pg::Result r = opened(QByteArray(changesAfterSql) + QByteArray::number(seq) + changesAfterEnd);
  readChanges(r, seq, paths, everything);
  snapshotSeq = seq;
  return true;
}

// The log look and the reads in the statements that take the transaction's snapshot: the documents are
// as the log says.
bool PgStoreEngine::beginAfterReading(bool wait, qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                      std::vector<std::optional<Document>> &docs) {
  if (reads.isEmpty()) return beginAfter(wait, seq, paths, everything);
  startTransaction();
  std::vector<pg::Connection::Statement> statements{{"BEGIN ISOLATION LEVEL REPEATABLE READ", {}}, {commitWithoutWaitSql, {}}};
  if (lockHeld) statements.push_back({takeClockLockSql, {}});
  try {
    readChangesAndDocuments(std::move(statements), seq, paths, everything, reads, docs);
    inTxn = true;
  } catch (...) {
    rollback();
    throw;
  }
  snapshotSeq = seq;
  return true;
}

// Outside a transaction each statement reads what was committed when it began: the documents are read
// after the log, so none is older than what the log says of it.
void PgStoreEngine::changesAfterReading(qint64 &seq, QStringList &paths, bool &everything, const QStringList &reads,
                                        std::vector<std::optional<Document>> &docs) {
  if (reads.isEmpty() || inTxn) {
    StoreEngine::changesAfterReading(seq, paths, everything, reads, docs);
    return;
  }
  if (doomed) throw Conflict(QStringLiteral("The transaction lost to another one"));
  readChangesAndDocuments({}, seq, paths, everything, reads, docs);
}

void PgStoreEngine::readChangesAndDocuments(std::vector<pg::Connection::Statement> statements, qint64 &seq, QStringList &paths,
                                            bool &everything, const QStringList &reads, std::vector<std::optional<Document>> &docs) {
  statements.push_back({QByteArray(changesAfterSql) + "$1" + changesAfterEnd, {seq}, "talvik_store_changes_keyed_after"});
  statements.push_back({"SELECT * FROM store_read_paths($1::text[])",
                        {pg::Param::texts(reads)},
                        "talvik_store_read_paths"});
  const std::vector<pg::Result> results = together(statements);
  const pg::Result &log = results[results.size() - 2];
  const pg::Result &found = results.back();
  QHash<QString, qsizetype> at;
  for (qsizetype i = 0; i < reads.size(); ++i) at.insert(reads[i], i);
  docs.assign(size_t(reads.size()), std::nullopt);
  for (int i = 0; i < found.rows(); ++i) {
    Document d = pgRowDocument(found, i, 0);
    const auto it = at.constFind(d.path);
    if (it != at.cend()) docs[size_t(*it)] = std::move(d);
  }
  readChanges(log, seq, paths, everything);
}

std::vector<pg::Result> PgStoreEngine::together(const std::vector<pg::Connection::Statement> &statements) {
  const bool afresh = !inTxn;
  if (afresh && !conn->ok()) reopen();
  try {
    return conn->pipeline(statements);
  } catch (const pg::Error &e) {
    if (!afresh || !(e.connectionLost() || !conn->ok()) || !reopen()) failedWith(e);
  }
  try {
    return conn->pipeline(statements);
  } catch (const pg::Error &e) {
    failedWith(e);
  }
}

// Nothing of an earlier transaction is held, queued or known of its snapshot; the clock table's lock is
// taken first when the last try asked for it.
void PgStoreEngine::startTransaction() {
  doomed = false;
  queued.clear();
  held = {};
  pending = {};
  snapshotSeq = -1;
  sinceClock.invalidate();
  lockHeld = std::exchange(lockFirst, false);
}

// No lock: the transactions of several nodes overlap. One that must see everything committed before
// it (see settleReads()) takes the clock table's lock first, before its first read fixes its snapshot
// (a lock takes none). One round trip, with `then` (statements without parameters).
pg::Result PgStoreEngine::opened(const QByteArray &then) {
  startTransaction();
  try {
    QByteArray sql = QByteArray("BEGIN ISOLATION LEVEL REPEATABLE READ; ") + commitWithoutWaitSql;
    if (lockHeld) sql += QByteArray("; ") + takeClockLockSql;
    if (!then.isEmpty()) sql += ";" + then;
    pg::Result r = attempt(sql.constData(), {}, true);
    inTxn = true;
    return r;
  } catch (...) {
    rollback();
    throw;
  }
}

// The log entries go last, under the clock table's lock, which the commit releases: each transaction's
// sequence numbers are taken only once every transaction that took earlier ones has committed or been
// undone. The last entry's number goes to the listening nodes, inside the transaction, so the word goes
// out only if the commit does. One round trip with what was put off.
void PgStoreEngine::commit() {
  if (doomed) {
    rollback();
    throw Conflict(QStringLiteral("The transaction lost to another one"));
  }
  constexpr qsizetype rowsInOneStatement = 10000;
  try {
    queueHeld();
    std::vector<size_t> appends;
    // Each logged path with the keys of its last write in the transaction (empty: none known).
    QList<QByteArray> loggedKeys;
    if (!pending.paths.isEmpty()) {
      QHash<QString, QByteArray> last;
      for (const auto &[path, k] : pending.written) last.insert(path, k);
      loggedKeys.reserve(pending.paths.size());
      for (const QString &path : std::as_const(pending.paths)) loggedKeys << last.value(path);
    }
    if (!pending.paths.isEmpty()) {
      if (!lockHeld) queue(takeClockLockSql);
      for (qsizetype from = 0; from < pending.paths.size(); from += rowsInOneStatement) {
        const qsizetype to = std::min(pending.paths.size(), from + rowsInOneStatement);
        std::vector<qint64> ns(pending.commitNs.begin() + from, pending.commitNs.begin() + to);
        appends.push_back(queued.size());
        const QStringList paths = pending.paths.mid(from, to - from);
        const QList<QByteArray> pathKeys = loggedKeys.mid(from, to - from);
        queued.push_back({"WITH added AS (INSERT INTO store_changes(path, commit_ns, keys)"
                          " SELECT * FROM unnest($2::text[], $3::bigint[], $4::bytea[]) RETURNING seq)"
                          " SELECT min(seq), max(seq), pg_notify($1, max(seq)::text || $5::text) FROM added",
                          {pg::Param(channel), pg::Param::texts(paths), pg::Param::bigints(ns), pg::Param::byteArrays(pathKeys),
                           pg::Param(QString::fromLatin1(noticeOf(paths, pathKeys)))},
                          "talvik_store_append_noticed"});
      }
    }
    queue("COMMIT");
    const size_t committed = queued.size() - 1;
    queued.push_back({flushSql, {}, "talvik_store_flush"});
    const std::vector<pg::Result> results = sendQueued();
    inTxn = false;
    lockHeld = false;
    // A transaction that had failed ends rolled back, without an error of the COMMIT's own.
    if (results[committed].command() == "ROLLBACK") throw Conflict(QStringLiteral("The transaction failed before its commit"));
    for (const size_t i : appends) own->emplace_back(results[i].integer(0, 0), results[i].integer(0, 1));
    // This node's own notices of these paths may come before any read of the log: what they changed to
    // is known here. Each at its statement's last sequence, which no other change of it follows.
    for (size_t a = 0; a < appends.size(); ++a) {
      const qint64 upTo = results[appends[a]].integer(0, 1);
      const qsizetype from = qsizetype(a) * rowsInOneStatement, to = std::min(pending.paths.size(), from + rowsInOneStatement);
      for (qsizetype j = from; j < to; ++j) keys->note(pending.paths.at(j), upTo, loggedKeys.at(j));
    }
    if (!appends.empty()) {
      if (!steady.isValid()) steady.start();
      appendedAt.emplace_back(steady.elapsed(), results[appends.back()].integer(0, 1));
    }
    // Bounded for a store that never reads the log: its own entries then read as news, which is harmless.
    while (own->size() > 4096) own->pop_front();
    pending = {};
  } catch (...) {
    rollback();
    throw;
  }
  prunePassed();
}

// Before a commit relies on what it only read: with the clock table's lock held nobody else commits,
// and the sequence (which only moves under that lock) tells whether anyone did since the snapshot. If
// so the transaction runs again, taking the lock before its snapshot.
void PgStoreEngine::settleReads() {
  if (lockHeld) return;
  queue(takeClockLockSql);
  const pg::Result r = run("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM store_changes_seq_seq");
  lockHeld = true;
  if (snapshotSeq >= 0 && r.integer(0, 0) == snapshotSeq) return;
  doomed = true;
  lockFirst = true;
  throw Conflict(QStringLiteral("Another transaction committed while this one read"));
}

void PgStoreEngine::rollback() noexcept {
  doomed = false;
  inTxn = false;
  lockHeld = false;
  queued.clear();
  held = {};
  pending = {};
  pruneTo = 0;
  conn->dropAhead();
  if (!inTransaction()) return;
  try {
    conn->exec("ROLLBACK");
  } catch (...) {
  }
}

bool PgStoreEngine::inTransaction() { return PQtransactionStatus(conn->handle()) != PQTRANS_IDLE; }

// Sent with the statement that follows (see run()), after the held writes, keeping their order.
void PgStoreEngine::savepoint() {
  queueHeld();
  queue("SAVEPOINT store_commit");
  pending.kept = pending.paths.size();
  pending.keptWritten = pending.written.size();
}

// The commit's writes go now, without waiting for them: the database runs them while the store makes
// the batch's next commit. What fails among them fails the transaction's next statement.
void PgStoreEngine::release() {
  queueHeld();
  queue("RELEASE SAVEPOINT store_commit");
  pending.kept = pending.paths.size();
  pending.keptWritten = pending.written.size();
  try {
    conn->sendAhead(std::exchange(queued, {}));
  } catch (const pg::Error &e) {
    failedWith(e);
  }
}

void PgStoreEngine::rollbackToSavepoint() noexcept {
  held = {};
  pending.paths.resize(pending.kept);
  pending.commitNs.resize(size_t(pending.kept));
  pending.written.resize(pending.keptWritten);
  if (doomed) {  // the whole transaction goes
    queued.clear();
    return;
  }
  queue("ROLLBACK TO SAVEPOINT store_commit");
  queue("RELEASE SAVEPOINT store_commit");
  try {
    conn->pipeline(std::exchange(queued, {}));
  } catch (...) {
    // An earlier commit's writes failed, or this rollback did: rolling back to a savepoint would undo
    // them quietly, so the whole transaction goes.
    doomed = true;
  }
}

// Later than this engine's last commit and than every commit it has read of in the log, so that a
// document's update times only grow, whatever the database's clock does.
kit::Timestamp PgStoreEngine::commitTimeFrom(qint64 clockNs) {
  lastNs = std::max({clockNs, lastNs + 1000, floorNs + 1000});
  return timestampOfNs(lastNs);
}

void PgStoreEngine::readClock(qint64 clockNs) {
  readClockNs = clockNs;
  sinceClock.start();
}

// The database's clock as read in this transaction (at its start, or with a commit's reads), moved on
// by this process's own steady clock since: no round trip of its own. It is behind the database's by
// the answer's way back at most, so a commit made after another became visible still comes later.
kit::Timestamp PgStoreEngine::startCommit() {
  if (!sinceClock.isValid()) readClock(run(clockSql).integer(0, 0));
  const qint64 elapsedUs = sinceClock.nsecsElapsed() / 1000;
  return commitTimeFrom(readClockNs + elapsedUs * 1000);
}

// The documents go with the clock, and so with the savepoint before it: the paths are written into the
// statement as literals (a statement that goes with others takes no parameters).
kit::Timestamp PgStoreEngine::startCommitReading(const QStringList &paths, std::vector<std::optional<Document>> &docs) {
  constexpr qsizetype withTheClockAtMost = 64;
  if (paths.isEmpty() || paths.size() > withTheClockAtMost) return StoreEngine::startCommitReading(paths, docs);
  QHash<QString, qsizetype> at;
  QByteArray list;
  for (qsizetype i = 0; i < paths.size(); ++i) {
    at.insert(paths[i], i);
    list += (i ? "," : "") + literal(paths[i]);
  }
  const pg::Result r = run(QByteArray(QByteArray("WITH c AS (") + clockSql +
                                      ") SELECT c.last_ns, d.path, d.data, d.create_ns, d.update_ns, d.version FROM c"
                                      " LEFT JOIN store_documents d ON d.path IN (" + list + ")")
                               .constData());
  docs.assign(size_t(paths.size()), std::nullopt);
  for (int i = 0; i < r.rows(); ++i) {
    if (r.isNull(i, 1)) continue;
    const auto it = at.constFind(r.text(i, 1));
    if (it != at.cend()) docs[size_t(*it)] = pgRowDocument(r, i, 1);
  }
  readClock(r.integer(0, 0));
  return commitTimeFrom(r.integer(0, 0));
}

QByteArray PgStoreEngine::literal(const QString &text) {
  const QByteArray utf8 = text.toUtf8();
  char *quoted = PQescapeLiteral(conn->handle(), utf8.constData(), size_t(utf8.size()));
  if (!quoted)
    throw FirestoreError(QStringLiteral("unavailable"),
                         QStringLiteral("The cloud database cannot take the statement (%1)").arg(QString::fromUtf8(PQerrorMessage(conn->handle())).trimmed()));
  QByteArray out(quoted);
  PQfreemem(quoted);
  return out;
}

// A document's row: a row the transaction read is updated and a missing one inserted, either way one row
// unless another transaction changed (or made) it since this one's snapshot.
QByteArray PgStoreEngine::putSql(std::vector<pg::Param> &params, const QString &path, const kit::Map &data, kit::Timestamp createTime,
                                 kit::Timestamp updateTime, bool stored) {
  const auto param = [&](pg::Param p) {
    params.push_back(std::move(p));
    return "$" + QByteArray::number(params.size());
  };
  const QString parent = parentPath(path);
  if (stored)
    return "d AS (UPDATE store_documents SET data = " + param(pg::Param::bytes(encodeDocument(data))) + "::bytea, update_ns = " +
           param(timestampNs(updateTime)) + "::bigint, version = version + 1 WHERE path = " + param(path) +
           "::text RETURNING id, create_ns, version)";
  return "d AS (INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version) VALUES(" + param(path) +
         "::text, " + param(parent) + "::text, " + param(lastSegment(parent)) + "::text, " + param(pg::Param::bytes(encodeDocument(data))) +
         "::bytea, " + param(timestampNs(createTime)) + "::bigint, " + param(timestampNs(updateTime)) +
         "::bigint, 1) ON CONFLICT(path) DO NOTHING RETURNING id, create_ns, version)";
}

// One statement for the document and its index entries, held back to go with the transaction's next
// statement: a round trip to the database is most of what a small commit costs. The version and create
// time the row takes are those of the stored document as the store read it in this transaction (one that
// another transaction changed since fails this one). An update changes only the entries of the fields it
// changed (a chat's summary line changes a few of its many).
StoreEngine::Stored PgStoreEngine::put(const QString &path, const kit::Map &data, kit::Timestamp createTime,
                                       kit::Timestamp updateTime, const Document *stored) {
  const kit::Map *before = stored ? &stored->data : nullptr;
  const QString group = lastSegment(parentPath(path));
  pending.written.emplace_back(path, ChangeKeys::encode(data));
  IndexChange entries;
  if (before)
    forEachKeptEntry(group, *before, [&](const QString &field, IndexKind kind, const QByteArray &key) { entries.stale.emplace(field, kind, key); });
  forEachKeptEntry(group, data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
    IndexEntry e{field, kind, key};
    if (!entries.stale.erase(e)) entries.fresh.push_back(std::move(e));
  });
  constexpr size_t entriesInOneStatement = 400;
  // A stored document whose fields could not be read has entries nobody can list: they all go, in
  // statements of their own, and so do the entries of a very large document.
  if ((before && before->isEmpty()) || entries.stale.size() + entries.fresh.size() > entriesInOneStatement) {
    queueHeld();
    std::vector<pg::Param> params;
    const QByteArray sql = "WITH " + putSql(params, path, data, createTime, updateTime, stored != nullptr) + " SELECT id, create_ns, version FROM d";
    const pg::Result r = run(sql.constData(), params);
    if (!r.rows()) {  // as heldStatement() would fail it
      doomed = true;
      throw Conflict(QStringLiteral("A document changed under the transaction"));
    }
    const qint64 id = r.integer(0, 0);
    if (before) run("DELETE FROM store_index WHERE doc = $1", {id});
    writeIndex(id, path, data);
    return {timestampOfNs(r.integer(0, 1)), r.integer(0, 2)};
  }
  constexpr int heldAtMost = 200;
  if (held.count >= heldAtMost) queueHeld();
  Held &h = held;
  if (stored) {
    h.updPath << path;
    h.updData << encodeDocument(data);
    h.updUpdate.push_back(timestampNs(updateTime));
  } else {
    const QString parent = parentPath(path);
    h.insPath << path;
    h.insParent << parent;
    h.insGroup << lastSegment(parent);
    h.insData << encodeDocument(data);
    h.insCreate.push_back(timestampNs(createTime));
    h.insUpdate.push_back(timestampNs(updateTime));
  }
  for (const auto &[field, kind, key] : entries.stale) {
    h.stalePath << path;
    h.staleField << field;
    h.staleKind.push_back(int(kind));
    h.staleKey << key;
  }
  if (!entries.fresh.empty()) {
    const QByteArray sortKey = pathKey(path);
    for (const auto &[field, kind, key] : entries.fresh) {
      h.freshPath << path;
      h.freshField << field;
      h.freshKind.push_back(int(kind));
      h.freshKey << key;
      h.freshPathKey << sortKey;
    }
  }
  ++h.count;
  if (stored) return {stored->createTime, stored->version + 1};
  return {createTime, 1};
}

// Every field but the unindexed ones has entries here: nodes learn nothing from each other's queries.
void PgStoreEngine::writeIndex(qint64 id, const QString &path, const kit::Map &data) {
  const QString parent = parentPath(path);
  const QString group = lastSegment(parent);
  const QByteArray sortKey = pathKey(path);
  std::vector<pg::Param> params;
  QByteArray sql;
  int rows = 0;
  const auto flush = [&] {
    if (!rows) return;
    run(("INSERT INTO store_index(doc, field, kind, key, parent, collection_id, path_key) VALUES " + sql +
         " ON CONFLICT DO NOTHING").constData(), params);
    params.clear();
    sql.clear();
    rows = 0;
  };
  forEachKeptEntry(group, data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
    const int n = int(params.size());
    sql += rows ? "," : "";
    sql += "($" + QByteArray::number(n + 1);
    for (int i = 2; i <= 7; ++i) sql += ",$" + QByteArray::number(n + i);
    sql += ")";
    params.insert(params.end(), {pg::Param(id), pg::Param(field), pg::Param(qint64(kind)), pg::Param::bytes(key),
                                 pg::Param(parent), pg::Param(group), pg::Param::bytes(sortKey)});
    if (++rows >= 500) flush();
  });
  flush();
}

// Held back as put() is.
void PgStoreEngine::erase(const QString &path) {
  pending.written.emplace_back(path, ChangeKeys::encodeNone());
  held.delPath << path;
  ++held.count;
}

// The entries wait for the commit (see commit()): their numbers are not known until then.
qint64 PgStoreEngine::append(const QStringList &paths, kit::Timestamp commitTime) {
  qint64 none = 0;
  return appendAndRecord(paths, commitTime, nullptr, QString(), 0, none);
}

// A trigger run's record goes with the commit's held writes, in one statement that gives its id; without
// one the writes stay held for the transaction's next statement.
qint64 PgStoreEngine::appendAndRecord(const QStringList &paths, kit::Timestamp commitTime, const QByteArray *triggerRun,
                                      const QString &owner, int leaseMs, qint64 &runId) {
  pending.paths << paths;
  pending.commitNs.insert(pending.commitNs.end(), size_t(paths.size()), timestampNs(commitTime));
  if (!triggerRun) return 0;
  // Ids taken from the table's sequence ahead, many at a time (taking them waits for the writes sent
  // ahead): the record goes with the held writes.
  if (runIds.empty()) {
    const pg::Result r = run("SELECT nextval('store_trigger_runs_id_seq') FROM generate_series(1, 1000)");
    for (int i = 0; i < r.rows(); ++i) runIds.push_back(r.integer(i, 0));
  }
  runId = runIds.front();
  runIds.pop_front();
  held.runId.push_back(runId);
  held.runOwner << owner;
  held.runLease.push_back(leaseMs);
  held.runNs.push_back(timestampNs(commitTime));
  held.runData << *triggerRun;
  ++held.count;
  // Its own node runs it next, from what it recorded here (see takeTriggerRun()).
  if (ownRuns.size() >= 4096) ownRuns.clear();
  if (!steady.isValid()) steady.start();
  ownRuns.insert_or_assign(runId, OwnRun{TriggerRun{*triggerRun, commitTime}, steady.elapsed()});
  return 0;
}

// One round trip: the log's first entry comes with the rows.
void PgStoreEngine::changesAfter(qint64 &seq, QStringList &paths, bool &everything) {
  readChanges(run((QByteArray(changesAfterSql) + "$1" + changesAfterEnd).constData(), {seq}), seq, paths, everything);
}

// This engine's own entries move `seq` on without being news.
void PgStoreEngine::readChanges(const pg::Result &r, qint64 &seq, QStringList &paths, bool &everything) {
  if (r.rows() && !r.isNull(0, 0) && r.integer(0, 2) > seq + 1) everything = true;
  QSet<QString> seen(paths.cbegin(), paths.cend());
  for (int i = 0; i < r.rows(); ++i) {
    if (r.isNull(i, 0)) {
      readClock(r.integer(i, 4));
      continue;
    }
    seq = r.integer(i, 0);
    floorNs = std::max(floorNs, r.integer(i, 3));
    QString p = r.text(i, 1);
    keys->note(p, seq, r.isNull(i, 5) ? QByteArray() : r.bytes(i, 5));
    while (!own->empty() && own->front().second < seq) own->pop_front();
    if (!own->empty() && seq >= own->front().first) continue;
    if (!seen.contains(p)) {
      seen.insert(p);
      paths << p;
    }
  }
}

qint64 PgStoreEngine::lastSequence() {
  const pg::Result r = run("SELECT coalesce(max(seq), 0), coalesce(max(commit_ns), 0) FROM store_changes");
  floorNs = std::max(floorNs, r.integer(0, 1));
  return r.integer(0, 0);
}

// After the commit, in a statement of its own: nodes that prune at once would otherwise make each other's
// whole transactions lose (two of them deleting the same entries), and a prune that fails costs nothing.
void PgStoreEngine::prune(qint64 seq) {
  pruneTo = std::max(pruneTo, seq);
  if (!inTxn) prunePassed();
}

// Entries before one this engine appended a while ago are older still (the log's order is the order
// of the commits): the log is pruned no further than those.
void PgStoreEngine::prunePassed() {
  if (pruneTo <= 0) return;
  while (!appendedAt.empty() && steady.elapsed() - appendedAt.front().first >= changeLogKeepMs) {
    keptBefore = std::max(keptBefore, appendedAt.front().second);
    appendedAt.pop_front();
  }
  const qint64 upTo = std::min(std::exchange(pruneTo, 0), keptBefore);
  if (upTo <= 0) return;
  try {
    attempt("DELETE FROM store_changes WHERE seq <= $1", {upTo}, false);
  } catch (const std::exception &e) {
    qWarning() << "cloud store: pruning the change log failed:" << e.what();
  }
}

qint64 PgStoreEngine::addTriggerRun(const QByteArray &triggerRun, kit::Timestamp commitTime, const QString &owner, int leaseMs) {
  return run("INSERT INTO store_trigger_runs(owner, lease_until, commit_ns, run)"
             " VALUES($1, clock_timestamp() + $2 * interval '1 millisecond', $3, $4) RETURNING id",
             {owner, leaseMs, timestampNs(commitTime), pg::Param::bytes(triggerRun)})
      .integer(0, 0);
}

// The row lock taken here keeps a node that takes the run over off it until this transaction ends; one
// that took it over first has changed the owner.
std::optional<StoreEngine::TriggerRun> PgStoreEngine::takeTriggerRun(qint64 id, const QString &owner, int leaseMs) {
  runOwner = owner;
  // A run this engine recorded is not read back. Within the first half of its lease nobody else may
  // take it over, and the end of its record (see finishTriggerRun()) tells whether somebody has; later,
  // the claim goes with the run's first statement and fails the transaction if another node took it.
  if (const auto it = ownRuns.find(id); it != ownRuns.end()) {
    TriggerRun known = std::move(it->second.run);
    const bool fresh = steady.elapsed() - it->second.recordedMs < leaseMs / 2;
    ownRuns.erase(it);
    if (fresh) return known;
    queueHeld();
    queued.push_back({"WITH u AS (UPDATE store_trigger_runs SET lease_until = clock_timestamp() + $3 * interval '1 millisecond'"
                      " WHERE id = $1 AND owner = $2 RETURNING 1) SELECT store_expect((SELECT count(*) FROM u) = 1)",
                      {id, owner, leaseMs}});
    return known;
  }
  const pg::Result r = run("UPDATE store_trigger_runs SET lease_until = clock_timestamp() + $3 * interval '1 millisecond'"
                           " WHERE id = $1 AND owner = $2 RETURNING commit_ns, run",
                           {id, owner, leaseMs});
  if (!r.rows()) return std::nullopt;
  return TriggerRun{r.bytes(0, 1), timestampOfNs(r.integer(0, 0))};
}

// Sent with the transaction's next statement, usually its COMMIT; a record that is no longer this
// owner's fails the transaction, whose writes then do not happen.
void PgStoreEngine::finishTriggerRun(qint64 id) {
  queueHeld();
  queued.push_back({"WITH x AS (DELETE FROM store_trigger_runs WHERE id = $1 AND owner = $2 RETURNING 1)"
                    " SELECT store_expect((SELECT count(*) FROM x) = 1)",
                    {id, runOwner},
                    "talvik_store_finish_run"});
}

// One statement of its own: runs that a live node is running are locked and skipped.
std::vector<qint64> PgStoreEngine::takeOverTriggerRuns(const QString &owner, int leaseMs, int limit) {
  if (inTransaction()) return {};
  const pg::Result r = run(
      "UPDATE store_trigger_runs SET owner = $1, lease_until = clock_timestamp() + $2 * interval '1 millisecond'"
      " WHERE id IN (SELECT id FROM store_trigger_runs WHERE lease_until < clock_timestamp() ORDER BY id LIMIT $3"
      " FOR UPDATE SKIP LOCKED) RETURNING id",
      {owner, leaseMs, limit});
  std::vector<qint64> ids;
  for (int i = 0; i < r.rows(); ++i) ids.push_back(r.integer(i, 0));
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace cloud::local
