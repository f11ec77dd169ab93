#pragma once
// A business's marketing pictures and short videos, made from Talvik's own templates with its name,
// trade, brand colour and logo, within the monthly allowance of its plan, which the cloud counts per
// business (`aiMediaUsage`, closed to clients). Only the owner and managers make them. A video is a
// job (`aiVideoJobs`, closed to clients) queued on the cloud and filmed one at a time by ffmpeg from
// the template pictures; it goes from "rendering" to "ready" with the address of its file, or to
// "failed" with a sentence, and the month's video is given back. Jobs a stopped cloud left behind are
// filmed when it starts again.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "cloud/backend/query.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud::local {

class Files;
class Store;

namespace assistant {

struct MarketingBrand;

// What a plan gives each month.
struct MediaPlanAllowance {
  QString plan;
  int images = 0;
  int videos = 0;
};

class Media : public std::enable_shared_from_this<Media> {
 public:
  // free: none; bronze: pictures; silver and above: pictures and videos.
  static MediaPlanAllowance ofPlan(const QString &plan);

  Media(Store &store, Files &files);

  // Queues the jobs a stopped cloud left rendering. Call once, after the Media is owned by a shared_ptr.
  void resume();

  // The business a request is for: the id given, else the caller's own (a business is its owner's id).
  // Throws HttpError 403 unless `uid` is its owner or an active manager.
  QString businessFor(const QString &uid, const QString &businessId);

  // {"plan", "images": {...}, "videos": {...}} for the business this month.
  kit::Map allowance(const QString &businessId);
  // Throws HttpError when the plan has no pictures, the month's are used up or the picture cannot be
  // made; the reply's "data".
  kit::Task<kit::Map> generateImage(QString businessId, QString prompt, QString purpose);
  // The job id; the video is filmed after the reply.
  QString startVideo(const QString &uid, const QString &businessId, const QString &prompt, const QString &purpose);
  // {"state", "videoUrl", "message"}: for whoever started it and the business's owner and managers;
  // throws HttpError 404 for anyone else.
  kit::Map video(const QString &uid, const QString &jobId);

  // The business's plan running now ("free" without one).
  QString planOf(const QString &businessId);
  // The business's name, trade, colour and logo as the cloud keeps them.
  MarketingBrand brandOf(const QString &businessId);

 private:
  Store &store;
  Files &files;
  QStringList waiting;  // job ids, oldest first
  bool filming = false;

  // Takes one of this month's `kind` ("images", "videos"); false when none is left.
  bool take(const QString &businessId, const QString &kind, int limit);
  void giveBack(const QString &businessId, const QString &kind);
  int used(const QString &businessId, const QString &kind);
  // Marks the job as filmed here; false when another process has it.
  bool claim(const Document &job);
  void enqueue(const QString &jobId);
  void next();
  static kit::Task<void> film(std::weak_ptr<Media> self, QString jobId);
};

}  // namespace assistant
}  // namespace cloud::local
