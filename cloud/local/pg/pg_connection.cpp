/*
 * Runs SQL over one libpq connection, a statement at a time or in pipelined batches, and hands
 * rows back as owned results. send() writes a batch and records its items; receive() reads the
 * answers and matches them to that record by position. Batches sent ahead wait in `ahead`, and
 * exec(), script(), execAll() and pipeline() collect them before their own results, so an earlier
 * error surfaces there. `inTransaction`, taken from libpq's transaction status, decides whether a
 * broken connection may be replaced before a statement.
 */
#include "cloud/local/pg/pg_connection.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <optional>

#include "cloud/firestore/firestore_error.h"

namespace cloud::local::pg {

Result::Result(pg_result *result) : res(result) {}
Result::~Result() { PQclear(res); }
Result &Result::operator=(Result &&other) noexcept {
  // Without this check a self-move would clear the rows and leave the object empty.
  if (this != &other) {
    PQclear(res);
    res = std::exchange(other.res, nullptr);
  }
  return *this;
}
int Result::rows() const { return PQntuples(res); }
bool Result::isNull(int row, int column) const { return PQgetisnull(res, row, column) != 0; }
// A null column reads as an empty string here and as 0 in integer(); only isNull() tells them
// apart.
QString Result::text(int row, int column) const {
  return QString::fromUtf8(PQgetvalue(res, row, column), PQgetlength(res, row, column));
}
qint64 Result::integer(int row, int column) const { return QByteArray(PQgetvalue(res, row, column)).toLongLong(); }
QByteArray Result::bytes(int row, int column) const {
  const char *value = PQgetvalue(res, row, column);
  const int length = PQgetlength(res, row, column);
  // Statements here ask for text results, where bytea arrives escaped and has to be decoded; a
  // binary column is copied as it is.
  if (PQfformat(res, column) == 1) return QByteArray(value, length);
  size_t size = 0;
  unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
  QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(size));
  PQfreemem(raw);
  return out;
}
namespace {

// Most significant byte first: 258 in 4 bytes gives 00 00 01 02.
void putBigEndian(QByteArray &out, quint64 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
}

// array_recv's form: dimensions, a has-nulls flag, the element type, then each element's length and bytes.
template <class T, class Put>
Param binaryArray(const T &values, quint32 elementType, Put put) {
  QByteArray out;
  // An empty array has zero dimensions and no size or lower bound, so it ends after these 12
  // bytes. bigints({5, 7}) takes 12 bytes here, 8 for size 2 and lower bound 1, and 2 x (4 + 8)
  // for the elements: 44 in all.
  putBigEndian(out, values.empty() ? 0 : 1, 4);
  // The has-nulls flag stays 0, so an element cannot be null: a null QString goes out as an empty
  // text.
  putBigEndian(out, 0, 4);
  putBigEndian(out, elementType, 4);
  if (!values.empty()) {
    putBigEndian(out, quint64(values.size()), 4);
    putBigEndian(out, 1, 4);
  }
  for (const auto &v : values) put(out, v);
  return Param::bytes(std::move(out));
}

void putElement(QByteArray &out, const QByteArray &bytes) {
  putBigEndian(out, quint64(bytes.size()), 4);
  out += bytes;
}

constexpr quint32 byteaOid = 17, int8Oid = 20, int4Oid = 23, textOid = 25;

}  // namespace

Param Param::texts(const QStringList &values) {
  return binaryArray(values, textOid, [](QByteArray &out, const QString &v) { putElement(out, v.toUtf8()); });
}
Param Param::byteArrays(const QList<QByteArray> &values) {
  return binaryArray(values, byteaOid, [](QByteArray &out, const QByteArray &v) { putElement(out, v); });
}
Param Param::bigints(const std::vector<qint64> &values) {
  return binaryArray(values, int8Oid, [](QByteArray &out, qint64 v) {
    putBigEndian(out, 8, 4);
    putBigEndian(out, quint64(v), 8);
  });
}
Param Param::integers(const std::vector<int> &values) {
  return binaryArray(values, int4Oid, [](QByteArray &out, int v) {
    putBigEndian(out, 4, 4);
    // Through quint32 first, so that -1 becomes ff ff ff ff without sign extension to 64 bits.
    putBigEndian(out, quint64(quint32(v)), 4);
  });
}

// libpq gives an empty string for a command that has no row count, which reads as 0.
qint64 Result::affected() const { return QByteArray(PQcmdTuples(res)).toLongLong(); }
QByteArray Result::command() const { return QByteArray(PQcmdStatus(res)); }

std::unique_ptr<Connection> Connection::open(const QString &address) {
  // A database that went silent is given up on in seconds, not hours; the address may say otherwise
  // (its own settings come after these).
  const QByteArray where = address.toUtf8();
  const char *keys[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count", "dbname", nullptr};
  // An idle connection is probed after 10 s, then every 5 s, and dropped after 3 unanswered
  // probes: about 25 s.
  const char *values[] = {"5", "10", "5", "3", where.constData(), nullptr};
  // The last argument lets `dbname` hold a whole connection string or URI, which is expanded in
  // place.
  PGconn *conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish(), which is needed
    // even after a failed connect.
    const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached: %1").arg(why));
  }
  // Notices (an index that exists already, say) are not for the log.
  PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
  auto out = std::unique_ptr<Connection>(new Connection(conn, address));
  // A session setting, lost with the session; reopen() therefore repeats it.
  out->exec("SET TIME ZONE 'UTC'");
  return out;
}

Connection::~Connection() { PQfinish(conn); }

bool Connection::ok() const { return PQstatus(conn) == CONNECTION_OK; }

bool Connection::reopen() {
  if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF) dropAhead();
  ahead.clear();
  PQreset(conn);
  // Prepared statements live in the server's session. A name kept here would make send() skip the
  // preparing and run a statement the new session does not have.
  prepared.clear();
  preparing.clear();
  if (!ok()) return false;
  try {
    exec("SET TIME ZONE 'UTC'");
  } catch (const Error &) {
    return false;
  }
  return true;
}

Result Connection::exec(const char *sql, std::initializer_list<Param> params) { return exec(sql, std::vector<Param>(params)); }

void Connection::reopenIfBroken() {
  // Inside a transaction the statement has to fail instead: on a new connection it would run
  // without the work done before it.
  if (!reopens || ok() || inTransaction) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - lastReopenMs < 1000) return;
  // Set before the attempt, so failed ones count too: after a try at 5000 ms, a statement at 5600
  // fails on the broken connection and one at 6000 tries again. It also keeps the exec() inside
  // reopen() from starting another round.
  lastReopenMs = now;
  reopen();
}

Result Connection::exec(const char *sql, const std::vector<Param> &params) {
  // libpq refuses synchronous calls in pipeline mode, so this must come first. If something sent
  // ahead had failed, its error is thrown here and this statement does not run.
  settleAhead();
  reopenIfBroken();
  std::vector<const char *> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  values.reserve(params.size());
  for (const Param &p : params) {
    // These pointers borrow from `params`, which has to outlive the call; a null pointer is SQL
    // NULL.
    values.push_back(p.present ? p.value.constData() : nullptr);
    lengths.push_back(int(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  PGresult *res = PQexecParams(conn, sql, int(params.size()), nullptr, values.data(), lengths.data(), formats.data(), 0);
  // Takes ownership before failed() can throw, so the result is freed on that path as well.
  Result out(res);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  // A broken connection tells nothing: what was open stays open until it is rolled back.
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
  failed(res);
}

// Unlike execAll(), does not reconnect first and leaves `inTransaction` as it was.
void Connection::script(const char *sql) {
  settleAhead();
  PGresult *res = PQexec(conn, sql);
  Result kept(res);
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  failed(res);
}

Result Connection::execAll(const char *sql) {
  settleAhead();
  reopenIfBroken();
  PGresult *res = PQexec(conn, sql);
  Result out(res);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
  failed(res);
}

// Only writes; no answer is read here. Two statements sharing the new name "a" record the items
// "a", "", "": one preparing and two runs. False means that libpq refused a step, possibly with
// part of the batch already queued.
bool Connection::send(const std::vector<Statement> &statements, std::vector<QByteArray> &items) {
  if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF && !PQenterPipelineMode(conn)) return false;
  for (const Statement &s : statements) {
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    for (const Param &p : s.params) {
      values.push_back(p.present ? p.value.constData() : nullptr);
      lengths.push_back(int(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    const int n = int(s.params.size());
    if (s.name) {
      const QByteArray name(s.name);
      // Only the name is looked up, so one name must stand for one SQL text on a connection: a
      // different text under a known name would be ignored. `preparing` covers names sent in a
      // batch whose answer has not been read yet.
      if (!prepared.contains(name) && !preparing.contains(name)) {
        if (!PQsendPrepare(conn, s.name, s.sql.constData(), n, nullptr)) return false;
        preparing.insert(name);
        items.push_back(name);
      }
      if (!PQsendQueryPrepared(conn, s.name, n, values.data(), lengths.data(), formats.data(), 0)) return false;
    } else if (!PQsendQueryParams(conn, s.sql.constData(), n, nullptr, values.data(), lengths.data(), formats.data(), 0)) {
      return false;
    }
    items.emplace_back();
  }
  return PQpipelineSync(conn) == 1;
}

// Each item's result ends with a null one; the sync's result ends it all. A connection that broke
// gives nulls (and no sync).
void Connection::receive(const std::vector<QByteArray> &items, std::vector<Result> *out, std::optional<Error> &error) {
  const auto keepError = [&](pg_result *res) {
    // The first error is the cause. Once a transaction has failed, later batches in it fail merely
    // because it is aborted, and must not replace it.
    if (error) return;
    try {
      failed(res);
    } catch (const Error &e) {
      error = e;
    }
  };
  int nulls = 0;
  size_t item = 0;
  size_t runs = 0;
  for (;;) {
    PGresult *res = PQgetResult(conn);
    if (!res) {
      ++item;
      // A second null in a row means that nothing more is coming although no sync was seen; the
      // loop then ends in the connection error below.
      if (++nulls > 1 || !ok()) break;
      continue;
    }
    nulls = 0;
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(res);
      // Skipped statements still answer, as aborted, so fewer runs than were sent means that
      // answers were lost.
      if (runs != size_t(std::count(items.begin(), items.end(), QByteArray()))) keepError(nullptr);
      return;
    }
    // An aborted result only says that an earlier statement in the batch failed, and that error is
    // already kept.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED) keepError(res);
    if (item < items.size() && !items[item].isEmpty()) {
      // The name leaves `preparing` whatever the outcome; if its preparing failed or was skipped,
      // the next use prepares it again.
      preparing.remove(items[item]);
      if (status == PGRES_COMMAND_OK) prepared.insert(items[item]);
      PQclear(res);
      continue;
    }
    ++runs;
    if (out) out->emplace_back(res);
    else PQclear(res);
  }
  keepError(nullptr);
}

std::vector<Result> Connection::pipeline(const std::vector<Statement> &statements) {
  // With batches outstanding, reopening would throw away their results and errors.
  if (ahead.empty()) reopenIfBroken();
  std::vector<QByteArray> items;
  const bool sent = send(statements, items);
  std::vector<Result> out;
  std::optional<Error> error;
  if (sent) {
    // What went ahead comes back first, and its first error is this call's.
    for (const auto &earlier : std::exchange(ahead, {})) receive(earlier, nullptr, error);
    receive(items, &out, error);
  } else {
    ahead.clear();
    try {
      // Reads the connection's message now, before later libpq calls can change it.
      failed(nullptr);
    } catch (const Error &e) {
      error = e;
    }
  }
  // Leaving pipeline mode works only once the results are drained, and comes before the throw so
  // that the caller's rollback can use plain PQexec().
  PQexitPipelineMode(conn);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  if (error) throw *error;
  return out;
}

void Connection::sendAhead(const std::vector<Statement> &statements) {
  if (statements.empty()) return;
  std::vector<QByteArray> items;
  const bool sent = send(statements, items);
  ahead.push_back(std::move(items));
  // Their results wait in the socket's buffers meanwhile: a bounded number of them.
  constexpr size_t aheadAtMost = 64;
  // Counts batches, not statements: the 64th call in a row waits for all of them and may itself
  // throw an error from an earlier one.
  if (!sent || ahead.size() >= aheadAtMost) settleAhead();
}

void Connection::settleAhead() {
  if (ahead.empty()) return;
  std::optional<Error> error;
  // `ahead` is emptied before reading, so a throw below leaves nothing to be collected twice.
  for (const auto &earlier : std::exchange(ahead, {})) receive(earlier, nullptr, error);
  PQexitPipelineMode(conn);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  if (error) throw *error;
}

void Connection::dropAhead() noexcept {
  try {
    settleAhead();
  } catch (...) {
  }
}

// With a null `res` the message comes from the connection. The fallback code makes
// connectionLost() true and retryable() false, so transaction() does not run its body again after
// a lost connection.
void Connection::failed(pg_result *res) const {
  const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
  // A connection that broke has no state code: reported as the class of connection failures.
  throw Error(state ? QByteArray(state) : QByteArray("08006"), message);
}

void Connection::rollback() noexcept {
  dropAhead();
  // Calls PQexec() directly because exec() may throw or reconnect, and this runs while another
  // error is being handled.
  PGresult *res = PQexec(conn, "ROLLBACK");
  PQclear(res);
  inTransaction = false;  // rolled back, or gone with the connection
}

void Connection::backOff(int attempt) {
  // Transactions that collided would collide again if retried in step.
  const int ceiling = std::min(50, 1 << std::min(attempt, 5));
  QThread::msleep(QRandomGenerator::global()->bounded(1, ceiling + 1));
}

// Ask again after a reopen, as the new connection may have another descriptor.
int Connection::socket() const { return PQsocket(conn); }

std::vector<Connection::Notification> Connection::notifications() {
  std::vector<Notification> out;
  // PQnotifies() only hands out what has already been read from the socket. Notifications that
  // arrived while a statement ran are returned too, and the socket may not turn readable for
  // those.
  PQconsumeInput(conn);
  while (PGnotify *n = PQnotifies(conn)) {
    out.push_back({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra)});
    PQfreemem(n);
  }
  return out;
}

}  // namespace cloud::local::pg
