#pragma once
// What other programs hand this app to send into a chat. On the desktop that is files dropped on the
// app's window or named on its command line; nothing else arrives (no system share sheet sends here).

#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

#include "kit/task.h"

class QWidget;

struct IncomingShare {
  QString text;
  QStringList paths;  // the files that could be taken over, in the order given
  int offered = 0;    // how many files were offered

  bool hasFiles() const { return !paths.isEmpty(); }
  int droppedCount() const { return std::clamp(offered - int(paths.size()), 0, offered); }
  bool hasDroppedFiles() const { return droppedCount() > 0; }
};

// How a shared file is sent, by its name's extension in lower case.
struct SharedFileKind {
  enum Kind { image, video, audio, document };
  Kind kind = document;
  QString extension;    // lower case, "" without a "."
  QString contentType;  // "" for pictures: the sending service decides
  QString fileName;     // the part of the path after its last "/" or "\"

  static SharedFileKind of(const QString &path);
};

class IncomingShareService : public QObject {
  Q_OBJECT
 public:
  static IncomingShareService &instance();

  // The share waiting to be handled, taken (a second call answers none until another arrives).
  static kit::Task<std::optional<IncomingShare>> consumePending();

  // Files offered from outside: those that are readable plain files are taken over. Adds to a share
  // not yet consumed.
  void offerFiles(const QStringList &paths);
  // The command line's file arguments as a share: `arguments` without the program path, as the host
  // hands them over. Options (and the values of the toolkit's own options) and addresses are not files.
  void offerArguments(const QStringList &arguments);
  // Accepts files dropped on `window` as shares.
  void acceptDropsOn(QWidget *window);

  bool hasPending() const { return pending.has_value(); }

 signals:
  // A share arrived while the app runs: the shell asks consumePending() again.
  void arrived();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  IncomingShareService() = default;
  std::optional<IncomingShare> pending;
};
