#include "cloud/local/pg/pg_connection.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>

#include <optional>

#include "cloud/firestore/firestore_error.h"

namespace cloud::local::pg {

Result::Result(pg_result *result) : res(result) {}
Result::~Result() { PQclear(res); }
Result &Result::operator=(Result &&other) noexcept {
  if (this != &other) {
    PQclear(res);
    res = std::exchange(other.res, nullptr);
  }
  return *this;
}
int Result::rows() const { return PQntuples(res); }
bool Result::isNull(int row, int column) const { return PQgetisnull(res, row, column) != 0; }
QString Result::text(int row, int column) const {
  return QString::fromUtf8(PQgetvalue(res, row, column), PQgetlength(res, row, column));
}
qint64 Result::integer(int row, int column) const { return QByteArray(PQgetvalue(res, row, column)).toLongLong(); }
QByteArray Result::bytes(int row, int column) const {
  const char *value = PQgetvalue(res, row, column);
  const int length = PQgetlength(res, row, column);
  if (PQfformat(res, column) == 1) return QByteArray(value, length);
  size_t size = 0;
  unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(value), &size);
  QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(size));
  PQfreemem(raw);
  return out;
}
qint64 Result::affected() const { return QByteArray(PQcmdTuples(res)).toLongLong(); }

std::unique_ptr<Connection> Connection::open(const QString &address) {
  // A database that went silent is given up on in seconds, not hours; the address may say otherwise
  // (its own settings come after these).
  const QByteArray where = address.toUtf8();
  const char *keys[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count", "dbname", nullptr};
  const char *values[] = {"5", "10", "5", "3", where.constData(), nullptr};
  PGconn *conn = PQconnectdbParams(keys, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQfinish(conn);
    throw FirestoreError(QStringLiteral("unavailable"), QStringLiteral("The database cannot be reached: %1").arg(why));
  }
  // Notices (an index that exists already, say) are not for the log.
  PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
  auto out = std::unique_ptr<Connection>(new Connection(conn, address));
  out->exec("SET TIME ZONE 'UTC'");
  return out;
}

Connection::~Connection() { PQfinish(conn); }

bool Connection::ok() const { return PQstatus(conn) == CONNECTION_OK; }

bool Connection::reopen() {
  PQreset(conn);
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
  if (!reopens || ok() || inTransaction) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (now - lastReopenMs < 1000) return;
  lastReopenMs = now;
  reopen();
}

Result Connection::exec(const char *sql, const std::vector<Param> &params) {
  reopenIfBroken();
  std::vector<const char *> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  values.reserve(params.size());
  for (const Param &p : params) {
    values.push_back(p.present ? p.value.constData() : nullptr);
    lengths.push_back(int(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  PGresult *res = PQexecParams(conn, sql, int(params.size()), nullptr, values.data(), lengths.data(), formats.data(), 0);
  Result out(res);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  // A broken connection tells nothing: what was open stays open until it is rolled back.
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
  failed(res);
}

void Connection::script(const char *sql) {
  PGresult *res = PQexec(conn, sql);
  Result kept(res);
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  failed(res);
}

Result Connection::execAll(const char *sql) {
  reopenIfBroken();
  PGresult *res = PQexec(conn, sql);
  Result out(res);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  const ExecStatusType status = PQresultStatus(res);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return out;
  failed(res);
}

std::vector<Result> Connection::pipeline(const std::vector<Statement> &statements) {
  reopenIfBroken();
  if (!PQenterPipelineMode(conn)) failed(nullptr);
  bool sent = true;
  for (const Statement &s : statements) {
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    for (const Param &p : s.params) {
      values.push_back(p.present ? p.value.constData() : nullptr);
      lengths.push_back(int(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    if (!PQsendQueryParams(conn, s.sql.constData(), int(s.params.size()), nullptr, values.data(), lengths.data(), formats.data(), 0)) {
      sent = false;
      break;
    }
  }
  sent = sent && PQpipelineSync(conn);
  std::vector<Result> out;
  std::optional<Error> error;
  const auto keepError = [&](pg_result *res) {
    if (error) return;
    try {
      failed(res);
    } catch (const Error &e) {
      error = e;
    }
  };
  // Each statement's result ends with a null one; the sync's result ends it all. A connection that
  // broke gives nulls (and no sync).
  int nulls = 0;
  while (sent) {
    PGresult *res = PQgetResult(conn);
    if (!res) {
      if (++nulls > 1 || !ok()) break;
      continue;
    }
    nulls = 0;
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(res);
      break;
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED) keepError(res);
    out.emplace_back(res);
  }
  if (!sent || (!error && out.size() != statements.size())) keepError(nullptr);
  PQexitPipelineMode(conn);
  const PGTransactionStatusType txn = PQtransactionStatus(conn);
  if (txn != PQTRANS_UNKNOWN) inTransaction = txn == PQTRANS_INTRANS || txn == PQTRANS_INERROR;
  if (error) throw *error;
  return out;
}

void Connection::failed(pg_result *res) const {
  const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
  // A connection that broke has no state code: reported as the class of connection failures.
  throw Error(state ? QByteArray(state) : QByteArray("08006"), message);
}

void Connection::rollback() noexcept {
  PGresult *res = PQexec(conn, "ROLLBACK");
  PQclear(res);
  inTransaction = false;  // rolled back, or gone with the connection
}

void Connection::backOff(int attempt) {
  // Transactions that collided would collide again if retried in step.
  const int ceiling = std::min(50, 1 << std::min(attempt, 5));
  QThread::msleep(QRandomGenerator::global()->bounded(1, ceiling + 1));
}

int Connection::socket() const { return PQsocket(conn); }

std::vector<Connection::Notification> Connection::notifications() {
  std::vector<Notification> out;
  PQconsumeInput(conn);
  while (PGnotify *n = PQnotifies(conn)) {
    out.push_back({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra)});
    PQfreemem(n);
  }
  return out;
}

}  // namespace cloud::local::pg
