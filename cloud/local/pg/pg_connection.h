#pragma once
// One connection to a PostgreSQL database through libpq, shared by the PostgreSQL engines of the document
// store, the accounts and the files. Statements take their values as parameters ($1, $2, ...), never
// spliced into the SQL.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace cloud::local::pg {

// A value for a statement's parameter: text, an integer, bytes (sent as binary), or null.
class Param {
 public:
  Param(std::nullptr_t) {}
  Param(const QString &text) : value(text.toUtf8()), present(true) {}
  Param(const char *text) : value(text), present(true) {}
  Param(qint64 n) : value(QByteArray::number(n)), present(true) {}
  Param(int n) : value(QByteArray::number(n)), present(true) {}
  Param(bool b) : value(b ? "t" : "f"), present(true) {}
  static Param bytes(QByteArray data) {
    Param p(nullptr);
    p.value = std::move(data);
    p.present = true;
    p.binary = true;
    return p;
  }
  // One-dimensional arrays (text[], bytea[], bigint[], integer[]) in the binary form, so that a
  // statement of one shape takes any number of rows.
  static Param texts(const QStringList &values);
  static Param byteArrays(const QList<QByteArray> &values);
  static Param bigints(const std::vector<qint64> &values);
  static Param integers(const std::vector<int> &values);

 private:
  friend class Connection;
  QByteArray value;
  bool present = false;
  bool binary = false;
};

// The rows of one statement. Columns of type bytea come back as their bytes.
class Result {
 public:
  explicit Result(pg_result *result);
  ~Result();
  Result(Result &&other) noexcept : res(std::exchange(other.res, nullptr)) {}
  Result() : res(nullptr) {}
  Result &operator=(Result &&other) noexcept;
  Result(const Result &) = delete;
  Result &operator=(const Result &) = delete;

  int rows() const;
  bool isNull(int row, int column) const;
  QString text(int row, int column) const;
  qint64 integer(int row, int column) const;
  QByteArray bytes(int row, int column) const;
  // Rows a statement without results changed (UPDATE, DELETE, INSERT).
  qint64 affected() const;
  // The statement's command tag ("COMMIT"; "ROLLBACK" for a COMMIT of a failed transaction).
  QByteArray command() const;

 private:
  pg_result *res;
};

// A statement that failed, with its SQLSTATE code.
class Error : public std::runtime_error {
 public:
  Error(QByteArray state, const QString &message) : std::runtime_error(message.toStdString()), sqlState(std::move(state)) {}
  const QByteArray &state() const { return sqlState; }
  // A serializable transaction that lost to another, or a deadlock: running it again may succeed.
  bool retryable() const { return sqlState == "40001" || sqlState == "40P01"; }
  bool uniqueViolation() const { return sqlState == "23505"; }
  // The server or the connection went away.
  bool connectionLost() const { return sqlState.startsWith("08") || sqlState.startsWith("57P"); }

 private:
  QByteArray sqlState;
};

class Connection {
 public:
  // Throws FirestoreError "unavailable" when the database cannot be reached.
  static std::unique_ptr<Connection> open(const QString &address);
  // The same, connecting again as reopenWhenBroken() says.
  static std::unique_ptr<Connection> openStandalone(const QString &address) {
    auto c = open(address);
    c->reopenWhenBroken();
    return c;
  }
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  pg_conn *handle() const { return conn; }
  const QString &address() const { return where; }
  bool ok() const;
  // Connects again with the same settings (after the server or the connection went away); false when
  // it still cannot be reached. Whatever the connection held (a transaction, LISTENs) is gone.
  bool reopen();

  // From now on a statement that finds the connection broken, with no transaction open on it, connects
  // again first (at most once a second): for connections whose statements stand alone. Not for a
  // connection that holds LISTENs or locks, which a new one would not.
  void reopenWhenBroken() { reopens = true; }

  // Runs one statement; throws Error.
  Result exec(const char *sql, std::initializer_list<Param> params = {});
  Result exec(const char *sql, const std::vector<Param> &params);
  // Several statements without parameters (a schema).
  void script(const char *sql);
  // Several statements without parameters in one round trip; the rows of the last. Throws Error for
  // the first that fails (those after it do not run).
  Result execAll(const char *sql);

  // Statements with their parameters sent together (libpq's pipeline mode), in one round trip; the
  // rows of each. Throws Error for the first that fails (those after it do not run). Inside a
  // transaction only: outside one they would share an implicit transaction.
  // A statement with a `name` is prepared once per connection (on its first use, in the same round
  // trip) and then only executed: its text is parsed and planned once.
  struct Statement {
    QByteArray sql;
    std::vector<Param> params;
    const char *name = nullptr;
  };
  std::vector<Result> pipeline(const std::vector<Statement> &statements);
  // Statements sent in a transaction without waiting for them: the database runs them while the caller
  // goes on. Their results are not kept; the first error among them is thrown by the connection's next
  // statement (pipeline(), exec()), which waits for them first.
  void sendAhead(const std::vector<Statement> &statements);
  // Waits for what was sent ahead and forgets how it went (before a rollback).
  void dropAhead() noexcept;

  // Runs `body` in a read-committed transaction that holds the advisory lock (`lockClass`, `key`): an
  // integer key, or a text one by its hash. A throw from `body` rolls it back and leaves.
  template <class Key, class F>
  auto lockedTransaction(int lockClass, const Key &key, F &&body) -> decltype(body()) {
    exec("BEGIN");
    try {
      if constexpr (std::is_same_v<Key, int>)
        exec("SELECT pg_advisory_xact_lock($1::integer, $2::integer)", {lockClass, key});
      else
        exec("SELECT pg_advisory_xact_lock($1::integer, hashtext($2))", {lockClass, key});
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        exec("COMMIT");
      } else {
        auto out = body();
        exec("COMMIT");
        return out;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  // Runs `body` in a serializable transaction, again from the start while it loses to another one
  // (up to `attempts` times); a throw from `body` rolls it back and leaves.
  template <class F>
  auto transaction(F &&body, int attempts = 20) -> decltype(body()) {
    for (int attempt = 1;; ++attempt) {
      exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
      try {
        if constexpr (std::is_void_v<decltype(body())>) {
          body();
          exec("COMMIT");
          return;
        } else {
          auto out = body();
          exec("COMMIT");
          return out;
        }
      } catch (const Error &e) {
        rollback();
        if (!e.retryable() || attempt >= attempts) throw;
        backOff(attempt);
      } catch (...) {
        rollback();
        throw;
      }
    }
  }

  // LISTEN/NOTIFY: the socket to watch for readability, and the notifications that arrived.
  int socket() const;
  struct Notification {
    QString channel;
    QString payload;
  };
  std::vector<Notification> notifications();

 private:
  Connection(pg_conn *conn, QString address) : conn(conn), where(std::move(address)) {}
  void rollback() noexcept;
  [[noreturn]] void failed(pg_result *res) const;
  static void backOff(int attempt);
  void reopenIfBroken();
  // Sends `statements` and a sync in pipeline mode (entered if need be); each item's preparing name,
  // or an empty one for a run, goes to `items`.
  bool send(const std::vector<Statement> &statements, std::vector<QByteArray> &items);
  // The results up to the next sync, `items` telling which are preparings; the runs' go to `out`
  // when given, the first error to `error`.
  void receive(const std::vector<QByteArray> &items, std::vector<Result> *out, std::optional<Error> &error);
  // What was sent ahead, waited for; its first error thrown, out of pipeline mode.
  void settleAhead();
  pg_conn *conn;
  QString where;
  bool reopens = false;
  bool inTransaction = false;  // as the last statement left it
  QSet<QByteArray> prepared;  // the named statements this connection has (none after a reopen)
  QSet<QByteArray> preparing;  // sent ahead to be prepared, not yet known to be
  std::vector<std::vector<QByteArray>> ahead;  // the items of each sync sent ahead, not yet received
  qint64 lastReopenMs = 0;
};

}  // namespace cloud::local::pg
