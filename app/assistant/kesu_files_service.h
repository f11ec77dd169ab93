#pragma once
// Reading jobs for attachments the assistant reads on the backend: the files go to the person's own
// upload folder, a job starts over them, and its state is polled until it ends.

#include <QList>
#include <QString>

#include <functional>

#include "app/assistant/kesu_document.h"
#include "app/common/files/document_picker.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud {
class Storage;
}

struct KesuFileJob {
  QString state = QStringLiteral("running");
  QString progress;
  QString answer;
  QList<KesuDocument> documents;
  QString error;
  QString code;

  bool insufficientBalance() const { return code == QLatin1String("AI_INSUFFICIENT_BALANCE"); }
  bool operator==(const KesuFileJob &) const = default;

  // Throws KesuTypeError when "shortfallKobo" is there and not a number.
  static KesuFileJob fromJson(const kit::Map &map);
  // What following ends with when twenty polls in a row failed.
  static KesuFileJob lostContact();
};

class KesuFileLimits {
 public:
  KesuFileLimits() = delete;
  // Whether the files go through a reading job rather than inline with the prompt.
  static bool needsJob(const QList<PickedDocument> &files);
  // "3.3 MB", "25 MB".
  static QString sizeLabel(qint64 bytes);
  // A reading job reads at most this many files; a larger set is refused before anything is uploaded.
  static constexpr int maxJobFiles = 20;
  // The sentence for a set of more than maxJobFiles files; empty when the set is within it.
  static QString tooManyFiles(const QList<PickedDocument> &files);
};

class KesuFilesService {
 public:
  using Progress = std::function<void(int index, double fraction)>;

  explicit KesuFilesService(cloud::Storage *storage);

  // The storage paths of the uploaded files, in order.
  kit::Task<QStringList> upload(QList<PickedDocument> files, Progress onProgress) const;
  // The job id.
  kit::Task<QString> start(QList<PickedDocument> files, kit::List history, QStringList paths, QString prompt) const;
  // Each polled state, every 4 seconds; ends after the first that is not "running", or with the
  // lost-contact job after twenty failed polls in a row.
  kit::Stream<KesuFileJob> follow(QString jobId) const;

  // "kesu_uploads/{uid}/{stamp}-{index}-{safe name}".
  static QString objectPath(const QString &uid, qint64 stamp, int index, const QString &name);
  static QString safeName(const QString &name);
  static QString mimeOf(const QString &name);

 private:
  cloud::Storage *storage;
};
