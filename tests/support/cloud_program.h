#pragma once
// The talvik-cloud program on a folder, started by an acceptance test as a server the apps reach over
// the network: its base URL once it listens, and an outright kill. Only the test executable, which
// knows the program's path (TALVIK_CLOUD_PROGRAM), includes this.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/wait.h"

namespace talvik::test {

struct CloudProgram {
  QProcess process;
  QString url;
  // `extra`: further options (say "--test-rails" for the bank and card pages).
  bool start(const QString &folder, quint16 port, const QString &database = {}, const QStringList &extra = {}) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{"--folder", folder, "--port", QString::number(port)};
    if (!database.isEmpty()) arguments << "--database" << database;
    arguments << extra;
    process.start(QStringLiteral(TALVIK_CLOUD_PROGRAM), arguments);
    if (!process.waitForStarted(10000)) return false;
    QByteArray out;
    const bool answered = talvik::test::waitUntil([&] {
      out += process.readAllStandardOutput();
      return out.contains('\n') || process.state() == QProcess::NotRunning;
    }, 60000);
    if (!answered || !out.startsWith("listening ")) return false;
    url = QString::fromUtf8(out.mid(10).trimmed());
    return true;
  }
  quint16 port() const { return quint16(url.section(u':', -1).toUInt()); }
  void kill() {
    process.kill();  // SIGKILL: no clean close of the store
    process.waitForFinished(10000);
  }
  ~CloudProgram() {
    if (process.state() != QProcess::NotRunning) kill();
  }
};

// An app peer's environment for the server at `url`.
inline QProcessEnvironment cloudProgramEnvironment(const QString &url) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("TALVIK_CLOUD_URL"), url);
  return env;
}

}  // namespace talvik::test
