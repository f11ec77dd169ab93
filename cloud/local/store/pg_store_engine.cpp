#include "cloud/local/store/pg_store_engine.h"

#include <libpq-fe.h>

#include <set>
#include <tuple>
#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <utility>
#include <variant>

#include "cloud/local/store/codec.h"
#include "cloud/local/store/index.h"
#include "cloud/local/store/values.h"

namespace cloud::local {
namespace {

// Paths compare byte by byte (COLLATE "C"), as the store orders them; keys are bytea, compared so too.
constexpr const char *pgStoreSchema =
    "CREATE TABLE IF NOT EXISTS store_documents("
    " id bigserial PRIMARY KEY, path text COLLATE \"C\" NOT NULL UNIQUE, parent text NOT NULL,"
    " collection_id text NOT NULL, data bytea NOT NULL, create_ns bigint NOT NULL, update_ns bigint NOT NULL,"
    " version bigint NOT NULL);"
    "CREATE INDEX IF NOT EXISTS store_documents_parent ON store_documents(parent);"
    "CREATE INDEX IF NOT EXISTS store_documents_group ON store_documents(collection_id);"
    "CREATE TABLE IF NOT EXISTS store_changes(seq bigserial PRIMARY KEY, path text NOT NULL, commit_ns bigint NOT NULL);"
    // One row that every commit takes first: its times are then strictly increasing across nodes, and
    // the change log's sequence follows the order in which commits become visible.
    "CREATE TABLE IF NOT EXISTS store_clock(id int PRIMARY KEY CHECK (id = 1), last_ns bigint NOT NULL);"
    "INSERT INTO store_clock VALUES (1, 0) ON CONFLICT DO NOTHING;"
    "CREATE TABLE IF NOT EXISTS store_index("
    " doc bigint NOT NULL, field text NOT NULL, kind integer NOT NULL, key bytea NOT NULL,"
    " parent text NOT NULL, collection_id text NOT NULL, path_key bytea NOT NULL,"
    " PRIMARY KEY(doc, field, kind, key));"
    "CREATE INDEX IF NOT EXISTS store_index_parent ON store_index(parent, field, kind, key, path_key);"
    "CREATE INDEX IF NOT EXISTS store_index_group ON store_index(collection_id, field, kind, key, path_key);"
    // What the triggers of a commit owe, until a node has run them; `owner` holds it until `lease_until`.
    "CREATE TABLE IF NOT EXISTS store_trigger_runs(id bigserial PRIMARY KEY, owner text NOT NULL,"
    " lease_until timestamptz NOT NULL, commit_ns bigint NOT NULL, run bytea NOT NULL);"
    "CREATE INDEX IF NOT EXISTS store_trigger_runs_lease ON store_trigger_runs(lease_until);";

constexpr qint64 pgSchemaLock = 0x74616c76696b01;  // taken while a node creates the tables

// A commit's time: microseconds, as the database's clock gives them; one later than the last commit's
// when two nodes commit within the same microsecond (or a node's clock is behind).
constexpr const char *clockSql =
    "UPDATE store_clock SET last_ns = greatest(last_ns + 1000,"
    " (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint * 1000) WHERE id = 1 RETURNING last_ns";

// The change log after a sequence (the text that follows), with the log's first entry in each row.
// The range is closed above so that a log the database has no statistics of yet (a new one, growing
// fast) is still read through its index, not scanned whole.
constexpr const char *changesAfterSql =
    "SELECT seq, path, (SELECT min(seq) FROM store_changes) FROM store_changes WHERE seq <= 9223372036854775807 AND seq > ";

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

// A connection of its own that LISTENs for the nodes' commits; its socket wakes the store on the
// thread that made it. One that breaks (the database restarted, the backend was ended) connects again
// with a growing pause, and each time it is listening again the store is woken: what was committed
// while nobody listened is in the change log, read from the sequence the store had reached.
class PgCommitListener : public QObject {
 public:
  PgCommitListener(QString address, StoreEngine::Woken woken) : address(std::move(address)), woken(std::move(woken)) {
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &PgCommitListener::listen);
    // Off the caller's stack: the store is adding its listener.
    retry.start(0);
  }

 private:
  void listen() {
    try {
      auto c = pg::Connection::open(address);
      c->exec("SET application_name = 'talvik-store-listen'");
      c->exec((QByteArray("LISTEN ") + PgStoreEngine::channel).constData());
      conn = std::move(c);
    } catch (const std::exception &) {
      conn.reset();
      again();
      return;
    }
    if (broken) qInfo() << "cloud store: listening for other nodes' commits again";
    broken = false;
    delayMs = PgStoreEngine::firstListenRetryMs;
    notifier = std::make_unique<QSocketNotifier>(conn->socket(), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { readable(); });
    woken(0);
  }

  void readable() {
    if (!PQconsumeInput(conn->handle()) || !conn->ok()) {
      lost();
      return;
    }
    bool heard = false;
    qint64 upTo = 0;
    while (PGnotify *n = PQnotifies(conn->handle())) {
      heard = true;
      upTo = std::max(upTo, QByteArray(n->extra).toLongLong());
      PQfreemem(n);
    }
    if (heard) woken(upTo);
  }

  void lost() {
    if (!broken) qWarning() << "cloud store: the connection that hears of other nodes' commits broke; connecting again";
    broken = true;
    notifier.reset();
    conn.reset();
    again();
  }

  void again() {
    broken = true;
    retry.start(delayMs);
    delayMs = std::min(delayMs * 2, PgStoreEngine::maxListenRetryMs);
  }

  QString address;
  StoreEngine::Woken woken;
  std::unique_ptr<pg::Connection> conn;
  std::unique_ptr<QSocketNotifier> notifier;
  QTimer retry;
  int delayMs = PgStoreEngine::firstListenRetryMs;
  bool broken = false;
};

}  // namespace

std::unique_ptr<QObject> PgStoreEngine::hearCommits(Woken woken) {
  return std::make_unique<PgCommitListener>(conn->address(), std::move(woken));
}

PgStoreEngine::PgStoreEngine(const QString &address) : conn(pg::Connection::open(address)) {
  // Creating what exists would still lock the tables that other nodes write, and deadlock with them.
  const auto ready = [this] { return !run("SELECT to_regclass('store_trigger_runs_lease')").isNull(0, 0); };
  if (ready()) return;
  run("BEGIN");
  inTxn = true;
  try {
    run("SELECT pg_advisory_xact_lock($1)", {pgSchemaLock});
    if (!ready()) {
      try {
        conn->script(pgStoreSchema);
      } catch (const pg::Error &e) {
        throw FirestoreError(QStringLiteral("unavailable"),
                             QStringLiteral("The cloud database cannot be set up (%1)").arg(QString::fromUtf8(e.what())));
      }
    }
    run("COMMIT");
    inTxn = false;
  } catch (...) {
    rollback();
    throw;
  }
}

PgStoreEngine::~PgStoreEngine() = default;

StoreEngine::Maker PgStoreEngine::another() const {
  return [address = conn->address()](Database &) { return std::make_unique<PgStoreEngine>(address); };
}

// A statement outside a transaction (a read, or the BEGIN of one) on a connection that broke runs on
// a new one: a node follows its database through a restart without failing the first request after it.
// Never inside a transaction: what it wrote went with the old connection, and the store runs all of it
// again or fails.
pg::Result PgStoreEngine::run(const char *sql, const std::vector<pg::Param> &params) {
  if (doomed) throw Conflict(QStringLiteral("The transaction lost to another one"));
  // The savepoint statements put off until now go first: in the same round trip when this statement
  // has no parameters (a commit's clock, the group's end), which is the usual case.
  if (!due.isEmpty()) {
    QByteArray batch = std::exchange(due, {});
    if (params.empty() && !held.count) return attempt((batch + sql).constData(), params, true);
    attempt(batch.constData(), {}, true);
  }
  // Held writes go before anything that might read them (what was due was put off before them).
  if (held.count) {
    Held writes = std::exchange(held, {});
    attempt(("WITH " + writes.sql + " SELECT 1").constData(), writes.params, false);
  }
  return attempt(sql, params, false);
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

// The log is read under the lock, in the same round trip (the sequence is this store's own number).
bool PgStoreEngine::beginAfter(bool, qint64 &seq, QStringList &paths, bool &everything) {
  const pg::Result r = opened(QByteArray(changesAfterSql) + QByteArray::number(seq) + " ORDER BY seq");
  readChanges(r, seq, paths, everything);
  return true;
}

// Every commit writes the clock row first. Its lock, taken here before the transaction's first read
// fixes its snapshot (a lock takes none), makes a node wait for the one writing instead of losing its
// whole group to it. One round trip for both, and for `then` (statements without parameters).
pg::Result PgStoreEngine::opened(const QByteArray &then) {
  doomed = false;
  due.clear();
  held = {};
  try {
    QByteArray sql = "BEGIN ISOLATION LEVEL SERIALIZABLE; LOCK TABLE store_clock IN EXCLUSIVE MODE";
    if (!then.isEmpty()) sql += ";" + then;
    pg::Result r = attempt(sql.constData(), {}, true);
    inTxn = true;
    return r;
  } catch (...) {
    rollback();
    throw;
  }
}

void PgStoreEngine::commit() {
  if (doomed) {
    rollback();
    throw Conflict(QStringLiteral("The transaction lost to another one"));
  }
  try {
    run("COMMIT");
    inTxn = false;
  } catch (...) {
    rollback();
    throw;
  }
}

void PgStoreEngine::rollback() noexcept {
  doomed = false;
  inTxn = false;
  due.clear();
  held = {};
  if (!inTransaction()) return;
  try {
    conn->exec("ROLLBACK");
  } catch (...) {
  }
}

bool PgStoreEngine::inTransaction() { return PQtransactionStatus(conn->handle()) != PQTRANS_IDLE; }

// Sent with the statement that follows (see run()).
// Held writes go first, keeping the order of the statements.
void PgStoreEngine::savepoint() {
  sendHeld();
  due += "SAVEPOINT store_commit;";
}

void PgStoreEngine::release() {
  sendHeld();
  due += "RELEASE SAVEPOINT store_commit;";
}

void PgStoreEngine::rollbackToSavepoint() noexcept {
  held = {};
  const QByteArray before = std::exchange(due, {});
  if (doomed) return;  // the whole transaction goes
  try {
    conn->execAll((before + "ROLLBACK TO SAVEPOINT store_commit; RELEASE SAVEPOINT store_commit").constData());
  } catch (...) {
  }
}

kit::Timestamp PgStoreEngine::startCommit() {
  const pg::Result r = run(clockSql);
  return timestampOfNs(r.integer(0, 0));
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
  return timestampOfNs(r.integer(0, 0));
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

// A document's row and (unless `withEntries` is false) the changes to its index entries, as common
// table expressions named after `name`, their values added to `params`.
QByteArray PgStoreEngine::putSql(const QByteArray &name, std::vector<pg::Param> &params, const QString &path,
                                 const kit::Map &data, kit::Timestamp createTime, kit::Timestamp updateTime,
                                 const IndexChange *entries) {
  const auto param = [&](pg::Param p) {
    params.push_back(std::move(p));
    return "$" + QByteArray::number(params.size());
  };
  const QString parent = parentPath(path);
  const QByteArray d = "d" + name, parentSql = param(parent) + "::text", groupSql = param(lastSegment(parent)) + "::text";
  QByteArray sql = d + " AS (INSERT INTO store_documents(path, parent, collection_id, data, create_ns, update_ns, version)"
                       " VALUES(" + param(path) + "::text, " + parentSql + ", " + groupSql + ", " +
                   param(pg::Param::bytes(encodeDocument(data))) + "::bytea, " + param(timestampNs(createTime)) +
                   "::bigint, " + param(timestampNs(updateTime)) +
                   "::bigint, 1) ON CONFLICT(path) DO UPDATE SET data = excluded.data,"
                   " update_ns = excluded.update_ns, version = store_documents.version + 1 RETURNING id, create_ns, version)";
  if (!entries) return sql;
  const auto entryRow = [&](const IndexEntry &e) {
    const auto &[field, kind, key] = e;
    return "(" + param(field) + "::text," + param(qint64(kind)) + "::integer," + param(pg::Param::bytes(key)) + "::bytea)";
  };
  if (!entries->stale.empty()) {
    QByteArray rows;
    for (const IndexEntry &e : entries->stale) rows += (rows.isEmpty() ? "" : ",") + entryRow(e);
    sql += ", g" + name + " AS (DELETE FROM store_index i USING " + d + " WHERE i.doc = " + d +
           ".id AND (i.field, i.kind, i.key) IN (" + rows + "))";
  }
  if (!entries->fresh.empty()) {
    const QByteArray sortKey = param(pg::Param::bytes(pathKey(path)));
    QByteArray rows;
    for (const IndexEntry &e : entries->fresh) rows += (rows.isEmpty() ? "" : ",") + entryRow(e);
    sql += ", a" + name + " AS (INSERT INTO store_index(doc, field, kind, key, parent, collection_id, path_key) SELECT " + d +
           ".id, v.field, v.kind, v.key, " + parentSql + ", " + groupSql + ", " + sortKey + "::bytea FROM " + d +
           ", (VALUES " + rows + ") AS v(field, kind, key) ON CONFLICT DO NOTHING)";
  }
  return sql;
}

// One statement for the document and its index entries, held back to go with the commit's log entries
// (or with the next statement): a round trip to the database is most of what a small commit costs.
// The version and create time the row takes are those of the stored document as the store read it in
// this transaction, which holds the write lock. An update changes only the entries of the fields it
// changed (a chat's summary line changes a few of its many).
StoreEngine::Stored PgStoreEngine::put(const QString &path, const kit::Map &data, kit::Timestamp createTime,
                                       kit::Timestamp updateTime, const Document *stored) {
  const kit::Map *before = stored ? &stored->data : nullptr;
  IndexChange entries;
  if (before)
    forEachIndexEntry(*before, [&](const QString &field, IndexKind kind, const QByteArray &key) { entries.stale.emplace(field, kind, key); });
  forEachIndexEntry(data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
    IndexEntry e{field, kind, key};
    if (!entries.stale.erase(e)) entries.fresh.push_back(std::move(e));
  });
  constexpr size_t entriesInOneStatement = 400, paramsHeldAtMost = 20000;
  // A stored document whose fields could not be read has entries nobody can list: they all go, in
  // statements of their own, and so do the entries of a very large document.
  if ((before && before->isEmpty()) || entries.stale.size() + entries.fresh.size() > entriesInOneStatement) {
    sendHeld();
    std::vector<pg::Param> params;
    const QByteArray sql = "WITH " + putSql("", params, path, data, createTime, updateTime, nullptr) + " SELECT id, create_ns, version FROM d";
    const pg::Result r = run(sql.constData(), params);
    const qint64 id = r.integer(0, 0);
    if (before) run("DELETE FROM store_index WHERE doc = $1", {id});
    writeIndex(id, path, data);
    return {timestampOfNs(r.integer(0, 1)), r.integer(0, 2)};
  }
  if (held.params.size() > paramsHeldAtMost) sendHeld();
  held.sql += (held.count ? ", " : "") + putSql(QByteArray::number(held.count), held.params, path, data, createTime, updateTime, &entries);
  ++held.count;
  if (stored) return {stored->createTime, stored->version + 1};
  return {createTime, 1};
}

// The held writes, in a statement of their own.
void PgStoreEngine::sendHeld() {
  if (!held.count) return;
  Held writes = std::exchange(held, {});
  run(("WITH " + writes.sql + " SELECT 1").constData(), writes.params);
}

// Every field has entries here: nodes learn nothing from each other's queries.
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
  forEachIndexEntry(data, [&](const QString &field, IndexKind kind, const QByteArray &key) {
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
  held.params.emplace_back(path);
  const QByteArray e = "e" + QByteArray::number(held.count++);
  held.sql += (held.sql.isEmpty() ? "" : ", ") + e + " AS (DELETE FROM store_documents WHERE path = $" +
              QByteArray::number(held.params.size()) + " RETURNING id), i" + e + " AS (DELETE FROM store_index i USING " + e +
              " WHERE i.doc = " + e + ".id)";
}

// The last entry also notifies the listening nodes, inside the transaction: the word goes out only if
// the commit does (and not for a commit undone to its savepoint), carrying no more than the sequence.
qint64 PgStoreEngine::append(const QStringList &paths, kit::Timestamp commitTime) {
  qint64 none = 0;
  return appendAndRecord(paths, commitTime, nullptr, QString(), 0, none);
}

// One statement with the commit's held writes and the record of its trigger run, the paths in their
// order taking rising sequences.
qint64 PgStoreEngine::appendAndRecord(const QStringList &paths, kit::Timestamp commitTime, const QByteArray *triggerRun,
                                      const QString &owner, int leaseMs, qint64 &runId) {
  if (paths.isEmpty()) {
    if (triggerRun) runId = addTriggerRun(*triggerRun, commitTime, owner, leaseMs);
    return 0;
  }
  Held writes = std::exchange(held, {});
  std::vector<pg::Param> &params = writes.params;
  params.emplace_back(timestampNs(commitTime));
  const QByteArray at = "$" + QByteArray::number(params.size()) + "::bigint";
  QByteArray rows;
  for (const QString &path : paths) {
    params.emplace_back(path);
    rows += (rows.isEmpty() ? "($" : ",($") + QByteArray::number(params.size()) + "::text, " + at + ")";
  }
  params.emplace_back(channel);
  const QByteArray notify = "$" + QByteArray::number(params.size());
  QByteArray recorded, recordedId = "0";
  if (triggerRun) {
    params.insert(params.end(), {pg::Param(owner), pg::Param(leaseMs), pg::Param::bytes(*triggerRun)});
    const auto n = [&](size_t back) { return "$" + QByteArray::number(params.size() - back); };
    recorded = ", t AS (INSERT INTO store_trigger_runs(owner, lease_until, commit_ns, run) VALUES(" + n(2) +
               "::text, clock_timestamp() + " + n(1) + "::integer * interval '1 millisecond', " + at + ", " + n(0) +
               "::bytea) RETURNING id)";
    recordedId = "(SELECT id FROM t)";
  }
  const pg::Result r =
      run(("WITH " + writes.sql + (writes.count ? ", " : "") + "added AS (INSERT INTO store_changes(path, commit_ns) VALUES " +
           rows + " RETURNING seq)" + recorded + " SELECT last, pg_notify(" + notify + ", last::text), " + recordedId +
           " FROM (SELECT max(seq) AS last FROM added) s")
              .constData(),
          params);
  if (triggerRun) runId = r.integer(0, 2);
  return r.integer(0, 0);
}

// One round trip: the log's first entry comes with the rows.
void PgStoreEngine::changesAfter(qint64 &seq, QStringList &paths, bool &everything) {
  readChanges(run((QByteArray(changesAfterSql) + "$1 ORDER BY seq").constData(), {seq}), seq, paths, everything);
}

void PgStoreEngine::readChanges(const pg::Result &r, qint64 &seq, QStringList &paths, bool &everything) {
  if (r.rows() && r.integer(0, 2) > seq + 1) everything = true;
  QSet<QString> seen(paths.cbegin(), paths.cend());
  for (int i = 0; i < r.rows(); ++i) {
    seq = r.integer(i, 0);
    QString p = r.text(i, 1);
    if (!seen.contains(p)) {
      seen.insert(p);
      paths << p;
    }
  }
}

qint64 PgStoreEngine::lastSequence() { return run("SELECT coalesce(max(seq), 0) FROM store_changes").integer(0, 0); }

void PgStoreEngine::prune(qint64 seq) { run("DELETE FROM store_changes WHERE seq <= $1", {seq}); }

qint64 PgStoreEngine::addTriggerRun(const QByteArray &triggerRun, kit::Timestamp commitTime, const QString &owner, int leaseMs) {
  return run("INSERT INTO store_trigger_runs(owner, lease_until, commit_ns, run)"
             " VALUES($1, clock_timestamp() + $2 * interval '1 millisecond', $3, $4) RETURNING id",
             {owner, leaseMs, timestampNs(commitTime), pg::Param::bytes(triggerRun)})
      .integer(0, 0);
}

// The row lock taken here keeps a node that takes the run over off it until this transaction ends; one
// that took it over first has changed the owner.
std::optional<StoreEngine::TriggerRun> PgStoreEngine::takeTriggerRun(qint64 id, const QString &owner, int leaseMs) {
  const pg::Result r = run("UPDATE store_trigger_runs SET lease_until = clock_timestamp() + $3 * interval '1 millisecond'"
                           " WHERE id = $1 AND owner = $2 RETURNING commit_ns, run",
                           {id, owner, leaseMs});
  if (!r.rows()) return std::nullopt;
  return TriggerRun{r.bytes(0, 1), timestampOfNs(r.integer(0, 0))};
}

// Sent with the transaction's next statement, usually its COMMIT (the id is the database's own number).
void PgStoreEngine::finishTriggerRun(qint64 id) {
  sendHeld();
  due += "DELETE FROM store_trigger_runs WHERE id = " + QByteArray::number(id) + ";";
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
