#pragma once
// Marketing pictures and short videos made from Talvik's templates (the prompt's words laid on a
// branded card, labelled as made from a template; a video of such cards by ffmpeg), within a monthly
// allowance the cloud keeps per account. A video is a job (`aiVideoJobs`, closed to clients) that goes
// from "rendering" to "ready" with the address of its file, or to "failed" with a sentence.

#include <QByteArray>
#include <QString>

#include <memory>

#include "kit/task.h"
#include "kit/value.h"

namespace cloud::local {

class Files;
class Store;

namespace assistant {

class Media : public std::enable_shared_from_this<Media> {
 public:
  static constexpr int imagesPerMonth = 10;
  static constexpr int videosPerMonth = 3;

  Media(Store &store, Files &files);

  // {"plan", "images": {...}, "videos": {...}} for `uid` this month.
  kit::Map allowance(const QString &uid);
  // Throws HttpError when the allowance is used up or the picture cannot be made; the reply's "data".
  kit::Task<kit::Map> generateImage(QString uid, QString prompt, QString purpose);
  // The job id; the video renders after the reply.
  QString startVideo(const QString &uid, const QString &prompt, const QString &purpose);
  // {"state", "videoUrl", "message"}; throws HttpError 404 for a job that is not the caller's.
  kit::Map video(const QString &uid, const QString &jobId);

  // The prompt broken between words into at most `lines` lines of about `perLine` characters.
  static QString wrapped(const QString &text, int perLine, int lines);

 private:
  Store &store;
  Files &files;

  // Takes one of this month's `kind` ("images", "videos"); false when none is left.
  bool take(const QString &uid, const QString &kind, int limit);
  void giveBack(const QString &uid, const QString &kind);
  int used(const QString &uid, const QString &kind);
  static kit::Task<void> render(std::weak_ptr<Media> self, QString uid, QString jobId, QString prompt, QString purpose);
};

}  // namespace assistant
}  // namespace cloud::local
