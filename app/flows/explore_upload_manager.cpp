/*
 * Runs a Flow upload as one coroutine: the video is posted first, then its title picture, then an
 * optional feed post, with the status rewritten and listeners notified along the way. The busy
 * flag is the gate: it drops a second start and holds off both dismissing and the timed clearing.
 * The cancel token is reachable only during the first step, so cancelling has no effect once the
 * video has its id. Success, failure and cancelling all end by opening the gate and starting the
 * timer that empties the banner.
 */
#include "app/flows/explore_upload_manager.h"

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/feed_service.h"
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/video_compressor.h"

using namespace Qt::StringLiterals;

ExploreUploadManager &ExploreUploadManager::instance() {
  // Never destroyed: an upload may still run while the application shuts down.
  static auto *manager = new ExploreUploadManager;
  return *manager;
}

ExploreUploadManager::ExploreUploadManager() : clearTimer(new kit::Timer(this)) {
  connect(clearTimer, &kit::Timer::timeout, this, [this] {
    // startUpload() stops this timer but setBusy() does not, so it can still fire during work
    // reported that way; the text of that work must survive.
    if (isBusy) return;
    statusText.clear();
    errorText.reset();
    notifyListeners();
  });
}

// Nothing is awaited between the busy test and setting the flag, so a second call cannot slip in
// between. The request is taken by value because the coroutine outlives its caller.
kit::Task<void> ExploreUploadManager::startUpload(ExploreUploadRequest request) {
  if (isBusy) co_return;
  // A clearing still pending belongs to the previous upload.
  clearTimer->stop();
  isBusy = true;
  statusText = u"Starting…"_s;
  fraction.reset();
  errorText.reset();
  notifyListeners();
  const auto token = std::make_shared<kit::CancelToken>();
  // cancel() reaches the token through this member; the local copy outlasts the reset below, so
  // the catch can still ask whether the run was cancelled.
  running = token;
  try {
    auto creating = service.createExploreVideo(
        request.video,
        [this](const QString &status, std::optional<double> f) {
          statusText = status;
          fraction = f;
          notifyListeners();
        },
        token);
    const QString videoId = co_await creating;
    running.reset();  // the video is posted: what follows is not stopped halfway
    if (!request.video.title.trimmed().isEmpty()) {
      // The title's picture, which downloads and shares carry; the title written at creation stays
      // whatever happens here.
      try {
        auto reading = service.watchVideoDoc(videoId).first();
        const std::optional<ExploreVideoRecord> record = co_await reading;
        if (record) {
          auto titling = service.setVideoTitle(*record, request.video.titleColor, request.video.title);
          co_await titling;
        }
      } catch (...) {
        // Caught here so that a failed picture does not reach the outer catch, which would show a
        // posted video as failed and skip the feed post.
        ErrorHandler::recordError(std::current_exception(), QString(), u"ExploreUpload.titleImage"_s);
      }
    }
    if (request.feedText) {
      statusText = u"Posting to the feed…"_s;
      notifyListeners();
      auto naming = service.verifiedBusinessName(request.video.businessId, request.video.businessName);
      const QString businessName = co_await naming;
      FeedPostDraft post;
      post.text = *request.feedText;
      post.businessId = request.video.businessId;
      post.businessName = businessName;
      post.priceKobo = request.video.priceKobo;
      post.videoId = videoId;
      const cloud::ApiClient *api = AppCloud::api();
      post.videoPosterUrl = (api ? api->baseUrl() : QString()) + u"/flow/"_s + videoId + u"/poster"_s;
      post.videoDurationMs = request.durationMs;
      FeedService feed;
      auto posting = feed.createPost(post);
      const FeedWrite write = co_await posting;
      // The success text waits for this second task too; if it throws, the error is shown instead.
      auto committing = write.done();
      co_await committing;
      statusText = u"Posted to Flow and the feed"_s;
    } else {
      statusText = u"Posted to Flow"_s;
    }
    fraction = 1.0;
  } catch (...) {
    // The progress stays where the upload stopped.
    statusText.clear();
    // A cancelled run leaves both texts empty, so visible() turns false as soon as the busy flag
    // drops.
    if (!token->isCancelled()) errorText = ErrorHandler::describe(std::current_exception()).message();
  }
  running.reset();
  isBusy = false;
  notifyListeners();
  clearAfter(errorText ? failedShownMs : doneShownMs);
}

void ExploreUploadManager::clearAfter(int ms) { clearTimer->start(std::chrono::milliseconds(ms)); }

void ExploreUploadManager::dismiss() {
  if (isBusy) return;
  statusText.clear();
  errorText.reset();
  fraction.reset();
  notifyListeners();
}

void ExploreUploadManager::cancel() {
  // Only signals the token; startUpload() resets the state itself once the cancelled step throws.
  if (isBusy && running) running->cancel();
}

void ExploreUploadManager::setBusy(bool on, const QString &status, std::optional<double> progress) {
  isBusy = on;
  statusText = status;
  fraction = progress;
  if (on) errorText.reset();
  notifyListeners();
}

void ExploreUploadManager::setProgress(std::optional<double> progress, const QString &status) {
  fraction = progress;
  statusText = status;
  notifyListeners();
}

// Starts no clearing timer, unlike the end of startUpload(); the same holds for fail().
void ExploreUploadManager::finish(const QString &status) {
  isBusy = false;
  statusText = status;
  fraction.reset();
  errorText.reset();
  notifyListeners();
}

void ExploreUploadManager::fail(const QString &error) {
  isBusy = false;
  statusText.clear();
  fraction.reset();
  errorText = error;
  notifyListeners();
}
