/*
 * Runs an external program as a coroutine and gathers its standard output up to a byte bound. A
 * readyRead handler fills a shared buffer while the coroutine awaits first the start, then the
 * end, and the result is settled from that buffer and the exit state. Failures come back as flags
 * in the result.
 */
#include "cloud/local/programs.h"

#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include <qcoro/qcoroprocess.h>

namespace cloud::local {

namespace {

struct Collected {
  QByteArray output;
  qint64 bound = 0;
  bool tooLarge = false;
};

}  // namespace

kit::Task<ProgramResult> runProgram(QString program, QStringList arguments, int timeoutMs, qint64 maxOutputBytes,
                                    QString workingDir, QStringList environment) {
  ProgramResult result;
  if (!programInstalled(program)) co_return result;
  auto process = std::make_unique<QProcess>();
  auto collected = std::make_shared<Collected>();
  collected->bound = maxOutputBytes;
  process->setStandardErrorFile(QProcess::nullDevice());
  process->setStandardInputFile(QProcess::nullDevice());
  if (!workingDir.isEmpty()) process->setWorkingDirectory(workingDir);
  if (!environment.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Splits at the first '=' only, so "OPTS=a=b" sets OPTS to "a=b".
    for (const QString &pair : environment) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    process->setProcessEnvironment(env);
  }
  QProcess *raw = process.get();
  QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, collected] {
    // Output still arriving after the kill is drained and dropped, so the buffer stays empty.
    if (collected->tooLarge) {
      raw->readAllStandardOutput();
      return;
    }
    collected->output += raw->readAllStandardOutput();
    if (collected->output.size() > collected->bound) {
      collected->tooLarge = true;
      collected->output.clear();
      // The kill ends the wait below early, so this case reports tooLarge, not timedOut.
      raw->kill();
    }
  });
  process->start(program, arguments);
  auto wrapped = qCoro(raw);
  auto starting = wrapped.waitForStarted(10000);
  const bool started = co_await starting;
  if (!started) co_return result;
  result.started = true;
  auto ending = wrapped.waitForFinished(timeoutMs);
  const bool ended = co_await ending;
  if (!ended) {
    result.timedOut = true;
    raw->kill();
    // Gives the killed process up to five seconds to end before the QProcess is destroyed.
    raw->waitForFinished(5000);
    co_return result;
  }
  if (!collected->tooLarge) {
    // Picks up what no readyRead signal delivered, hence the second bound check.
    collected->output += raw->readAllStandardOutput();
    if (collected->output.size() > collected->bound) collected->tooLarge = true;
  }
  result.tooLarge = collected->tooLarge;
  if (!result.tooLarge) result.output = std::move(collected->output);
  result.ok = !result.tooLarge && raw->exitStatus() == QProcess::NormalExit && raw->exitCode() == 0;
  co_return result;
}

bool programInstalled(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

}  // namespace cloud::local
