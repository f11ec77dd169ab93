#pragma once
// The server's log on stderr: a line per start, per refused request class, per error and per notice. Lines name
// classes, routes and addresses, never tokens, passwords or codes. A flood of one refusal class is
// folded into one line per interval with the number left out. Any thread may write to it.

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace cloud::server {

class ServerLog {
 public:
  static constexpr qint64 foldMs = 10000;
  // Lines go to `sink` (stderr when empty), for tests.
  explicit ServerLog(std::function<void(const QString &)> sink = {});

  void started(const QString &what);
  void refused(const QString &kind, const QString &address, const QString &route);
  void error(const QString &what);
  // Something an operator should see each time (money the test rails made), never folded.
  void notice(const QString &what);

 private:
  struct Fold {
    QElapsedTimer since;
    int skipped = 0;
  };
  std::function<void(const QString &)> sink;
  std::mutex lock;  // the I/O threads log too
  QHash<QString, Fold> folds;
  void write(const QString &line);
};

}  // namespace cloud::server
