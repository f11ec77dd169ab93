#pragma once
// The assistant's reading jobs: files a person uploaded to their own folder (kesu_uploads/{uid}/) read
// for real (PDF text by pdftotext, Word documents from their XML, pictures by tesseract, CSV tables by
// their columns, plain text as it is) and answered with an extractive summary: the sentences that carry
// most of each file, the statistics of each column. A job is a document of `aiFileJobs` (closed to
// clients) that the route polls; the work runs after the request, one job at a time from a queue, and
// says what it is doing as it goes. The cloud that runs a job holds it while it keeps saying so; a job
// whose cloud closed (the app that served it was closed) or stopped is taken up by the next cloud its
// owner polls: at once after a close, after the lease after a stop.

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>

#include "kit/clock.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud::local {

class Files;
class Store;

namespace assistant {

// A refusal with a code the app reads ("AI_INSUFFICIENT_BALANCE").
struct ReadingRefusal {
  int status;
  QString message;
  QString code;
};

class ReadingJobs : public std::enable_shared_from_this<ReadingJobs> {
 public:
  static constexpr int maxFiles = 20;
  static constexpr qint64 maxFileBytes = 500LL * 1024 * 1024;
  // A running job's cloud says it still holds the job this often; after leaseMs of silence another
  // cloud may take it up, at most maxRuns times in all.
  static constexpr qint64 heartbeatMs = 5000;
  static constexpr qint64 leaseMs = 20000;
  static constexpr int maxRuns = 3;

  ReadingJobs(Store &store, Files &files);
  ~ReadingJobs();  // hands its jobs on, as it does when the application quits

  // Checks and queues a job for `uid` from the body {"prompt", "history", "files": [{"path", "name"}]};
  // returns its id. Throws HttpError with the sentence of what is wrong, ReadingRefusal when the
  // person's token allowance is used up. What a job reads and writes is debited when it is done.
  QString create(const QString &uid, const kit::Map &body);
  // The job as its owner sees it: {"state", "progress", "answer", "documents", "error", "code"}. Throws
  // HttpError 404 for a job that is not the caller's (or not there).
  kit::Map poll(const QString &uid, const QString &jobId);

  // The path in its stored form when it lies in `uid`'s own upload folder; none otherwise.
  static std::optional<QString> ownedPath(const QString &uid, const QString &path);

 private:
  Store &store;
  Files &files;
  const QString runner;  // this cloud's mark on the jobs it holds
  std::deque<QString> waiting;
  QString current;
  std::unique_ptr<kit::Timer> heartbeat;

  void pump();
  // Hands the jobs this cloud holds on to whichever cloud their owner polls next.
  void release();
  // Takes up a job whose cloud went silent; true when this cloud now holds it.
  bool takeUp(const QString &jobId);
  // Writes `fields` into the job while this cloud holds it; false when another cloud took it up.
  bool update(const QString &jobId, kit::Map fields);
  static kit::Task<void> work(std::weak_ptr<ReadingJobs> self, QString jobId);
  static kit::Task<void> readAll(std::weak_ptr<ReadingJobs> self, QString jobId);
};

}  // namespace assistant
}  // namespace cloud::local
