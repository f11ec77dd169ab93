#pragma once
// The single background uploader of Flow videos: one upload at a time, going on after whoever started
// it has closed, and what the upload banner shows while a video posts (cleared a while after the end).

#include <QString>

#include <memory>
#include <optional>

#include "app/flows/explore_service.h"
#include "kit/notifier.h"
#include "kit/task.h"

namespace kit {
class CancelToken;
class Timer;
}

struct ExploreUploadRequest {
  ExploreVideoDraft video;
  qint64 durationMs = 0;
  // Also post to the feed with this text (even an empty one); none: Flow only.
  std::optional<QString> feedText;
};

class ExploreUploadManager : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static ExploreUploadManager &instance();
  static constexpr int doneShownMs = 4000;
  static constexpr int failedShownMs = 12000;

  bool busy() const { return isBusy; }
  const QString &status() const { return statusText; }
  std::optional<double> progress() const { return fraction; }  // 0..1 when known
  std::optional<QString> error() const { return errorText; }
  bool visible() const { return isBusy || !statusText.isEmpty() || errorText.has_value(); }

  // Runs one upload to its end; while another runs the request is dropped. Callers need not wait.
  kit::Task<void> startUpload(ExploreUploadRequest request);
  // Clears the status and the error unless an upload runs.
  void dismiss();
  // Stops the upload that runs, if any: nothing is posted and no error is shown.
  void cancel();

  // What the uploader reports as it works.
  void setBusy(bool on, const QString &status = {}, std::optional<double> progress = std::nullopt);
  void setProgress(std::optional<double> progress, const QString &status);
  void finish(const QString &status);
  void fail(const QString &error);

 private:
  ExploreUploadManager();
  // Clears what the banner shows after `ms`, unless a newer upload has begun by then.
  void clearAfter(int ms);

  ExploreService service;
  bool isBusy = false;
  QString statusText;
  std::optional<double> fraction;
  std::optional<QString> errorText;
  kit::Timer *clearTimer = nullptr;
  std::shared_ptr<kit::CancelToken> running;  // of the upload under way
};
