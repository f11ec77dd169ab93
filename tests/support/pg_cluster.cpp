/*
 * Finds or starts a PostgreSQL server and creates databases on it through libpq. The server is the
 * one named in the environment or a cluster that a script starts in a temporary folder.
 * Function-local statics keep at most one fast and one durable cluster for the life of the
 * process, and their destructors stop them.
 */
#include "support/pg_cluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <libpq-fe.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace pg_cluster {
namespace {

// A cluster this process started itself; stopped when the process ends.
struct OwnCluster {
  std::unique_ptr<QTemporaryDir> dir;
  QString address;
  // The body runs before `dir` is destroyed, so the server is stopped while its files still exist.
  // A null `dir` means none was started.
  ~OwnCluster() {
    if (dir) QProcess::execute(script(), {u"stop"_s, dir->path()});
  }
  static QString script() { return QStringLiteral(TALVIK_SOURCE_DIR "/scripts/pg_cluster"); }
};

QString startOwn(bool durable) {
  static OwnCluster fast, slow;
  OwnCluster &own = durable ? slow : fast;
  // The address is set only on success, so a failed start is tried again on the next call.
  if (!own.address.isEmpty()) return own.address;
  // Under /tmp, not the test's own temporary folder: as root the cluster runs as another user, who must
  // reach it.
  auto dir = std::make_unique<QTemporaryDir>(u"/tmp/talvik-pg-XXXXXX"_s);
  if (!dir->isValid()) return {};
  QProcess p;
  QStringList arguments{u"start"_s, dir->path()};
  if (durable) arguments << u"durable"_s;
  p.start(OwnCluster::script(), arguments);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    qWarning("pg_cluster: %s", p.readAllStandardError().constData());
    return {};
  }
  own.address = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  // Handed over only now: after a failed start the local pointer removes the folder, and the
  // destructor has nothing to stop.
  own.dir = std::move(dir);
  return own.address;
}

// The address with its database name replaced.
QString withDatabase(const QString &address, const QString &name) {
  const qsizetype scheme = address.indexOf(u"://"_s);
  const qsizetype pathStart = address.indexOf(u'/', scheme < 0 ? 0 : scheme + 3);
  if (pathStart < 0) return address + u'/' + name;
  qsizetype pathEnd = address.indexOf(u'?', pathStart);
  if (pathEnd < 0) pathEnd = address.size();
  return address.left(pathStart + 1) + name + address.mid(pathEnd);
}

}  // namespace

QString serverAddress() {
  const QString given = qEnvironmentVariable("TALVIK_TEST_DATABASE");
  return given.isEmpty() ? startOwn(false) : given;
}

QString durableServerAddress() { return startOwn(true); }

QString freshDatabase(const QString &on) {
  const QString server = on.isEmpty() ? serverAddress() : on;
  if (server.isEmpty()) {
    QTest::qFail("no PostgreSQL server for the tests (scripts/setup installs it)", __FILE__, __LINE__);
    return {};
  }
  // Id128 gives 32 hexadecimal digits without braces or hyphens; with the letter in front, the
  // name needs no quoting in the SQL below.
  const QString name = u"t_"_s + QUuid::createUuid().toString(QUuid::Id128);
  PGconn *conn = PQconnectdb(server.toUtf8().constData());
  // libpq wants PQfinish even after a failed connection, and the guard covers each return below.
  const auto close = qScopeGuard([conn] { PQfinish(conn); });
  if (PQstatus(conn) != CONNECTION_OK) {
    QTest::qFail(PQerrorMessage(conn), __FILE__, __LINE__);
    return {};
  }
  PGresult *made = PQexec(conn, ("CREATE DATABASE " + name.toUtf8()).constData());
  const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is read before PQclear frees it.
  if (!ok) QTest::qFail(PQresultErrorMessage(made), __FILE__, __LINE__);
  PQclear(made);
  return ok ? withDatabase(server, name) : QString();
}

}  // namespace pg_cluster
