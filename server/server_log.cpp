/*
 * Stamps each log line with the UTC time and passes it to the sink or stderr under one mutex.
 * Refusals go through a fold per kind first; other entries go straight to write().
 */
#include "server/server_log.h"

#include <QDateTime>

#include <cstdio>

namespace cloud::server {

ServerLog::ServerLog(std::function<void(const QString &)> s) : sink(std::move(s)) {}

void ServerLog::write(const QString &line) {
  std::lock_guard<std::mutex> hold(lock);
  const QString stamped = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + line;
  if (sink) {
    sink(stamped);
    return;
  }
  std::fprintf(stderr, "%s\n", stamped.toLocal8Bit().constData());
  std::fflush(stderr);
}

void ServerLog::started(const QString &what) { write(QStringLiteral("started ") + what); }

void ServerLog::refused(const QString &kind, const QString &address, const QString &route) {
  QString line = QStringLiteral("refused %1 from %2 %3").arg(kind, address.isEmpty() ? QStringLiteral("-") : address, route);
  {
    std::lock_guard<std::mutex> hold(lock);
    Fold &f = folds[kind];
    // Refusals at 0, 1, 2 and 12 s give two lines, the second with "(and 2 more since the last
    // line)".
    if (f.since.isValid() && f.since.elapsed() < foldMs) {
      ++f.skipped;
      return;
    }
    if (f.skipped > 0) line += QStringLiteral(" (and %1 more since the last line)").arg(f.skipped);
    f.since.start();
    f.skipped = 0;
  }
  // write() locks the same non-recursive mutex, so the block above must have released it.
  write(line);
}

void ServerLog::error(const QString &what) { write(QStringLiteral("error ") + what); }

void ServerLog::notice(const QString &what) { write(QStringLiteral("notice ") + what); }

}  // namespace cloud::server
