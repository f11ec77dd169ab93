#pragma once
// Another app process on the same cloud folder, with a profile of its own (HOME and XDG folders, the
// file secure store, the offscreen platform), driven by lines on its standard input and answering on
// its standard output. By default the peer is this test executable started as a registered
// TALVIK_TEST_CHILD; `program` names another one (the built host, say).
//
// In the child, PeerCommands reads the lines and answers each with what its handler returns.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "kit/task.h"

namespace talvik::test {

class PeerProcess {
 public:
  struct Options {
    QString cloudFolder;    // TALVIK_CLOUD_DIR of the peer
    QString child;          // TALVIK_TEST_CHILD when `program` is empty
    QString program;        // empty: this executable
    QStringList arguments;
    QProcessEnvironment extra;  // added to the peer's environment
  };

  explicit PeerProcess(Options options);
  ~PeerProcess();  // ends a peer still running
  PeerProcess(const PeerProcess &) = delete;
  PeerProcess &operator=(const PeerProcess &) = delete;

  bool start(int timeoutMs = 10000);
  void send(const QString &line);
  // The peer's next answer that starts with `prefix` (other output is skipped); none when the time runs
  // out or the peer ends first.
  std::optional<QString> waitForLine(const QString &prefix = {}, int timeoutMs = 20000);
  // Sends `line` and waits for the answer.
  std::optional<QString> ask(const QString &line, const QString &prefix = {}, int timeoutMs = 20000);
  // Closes the peer's input and waits for it to end; true when it exited with code 0.
  bool finish(int timeoutMs = 10000);

  QString profileFolder() const { return profile.path(); }
  QProcess &process() { return proc; }

 private:
  Options options;
  QTemporaryDir profile;
  QProcess proc;
  QByteArray pending;
};

// The child's side: answers each line from standard input with handler(line) on standard output.
// A handler that throws answers "error <what>".
class PeerCommands {
 public:
  using Handler = std::function<kit::Task<QString>(QString line)>;
  explicit PeerCommands(Handler handler);
  ~PeerCommands();
  // Runs the event loop until the input closes or quit() is called; returns the exit code.
  int exec();
  void quit(int code = 0);
  static void reply(const QString &line);

 private:
  void readInput();
  Handler handler;
  QSocketNotifier notifier;
  QByteArray buffer;
};

}  // namespace talvik::test
