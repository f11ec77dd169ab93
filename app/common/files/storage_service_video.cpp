// The short-video ladder: a lean MP4 goes up as it is; anything else is re-encoded at 1280x720, then
// 960x540, then 640x480, until it fits under 190 MiB.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

#include "app/common/errors/client_error_log.h"
#include "app/common/files/storage_service.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/video_compressor.h"

using namespace Qt::StringLiterals;

namespace {

// rungPresets and rungIds are read with the same rung index, 0 to 2, so both must keep the same
// order and length, and the loop in uploadExploreVideoFile must end with them.
constexpr kit::VideoPreset rungPresets[] = {kit::VideoPreset::hd1280x720, kit::VideoPreset::sd960x540,
                                            kit::VideoPreset::sd640x480};
const QString rungIds[] = {u"hd_1280x720"_s, u"sd_960x540"_s, u"sd_640x480"_s};
const QString immutableVideoCache = u"public, max-age=31536000, immutable"_s;

cloud::StorageError canceledUpload() { return cloud::StorageError(u"canceled"_s, u"The upload was canceled."_s); }

// A null token means the caller gave no way to cancel, so the check passes.
void requireNotCanceled(const std::shared_ptr<kit::CancelToken> &cancel) {
  if (cancel && cancel->isCancelled()) throw canceledUpload();
}

// While it lives, cancelling `token` runs `fn`.
struct OnCancel {
  std::shared_ptr<kit::CancelToken> token;
  // The token has one callback slot, so two of these must not overlap on the same token: the
  // second would replace the first one's callback, and whichever ended first would clear it.
  // compressAtPath and putFileOnce take turns with the caller's token.
  OnCancel(std::shared_ptr<kit::CancelToken> t, std::function<void()> fn) : token(std::move(t)) {
    if (token) token->onCancel = std::move(fn);
  }
  ~OnCancel() {
    if (token) token->onCancel = nullptr;
  }
  // A copy going out of scope would clear the callback while the original still relied on it.
  OnCancel(const OnCancel &) = delete;
  OnCancel &operator=(const OnCancel &) = delete;
};

// Only makes up a path. The random id keeps rungs and simultaneous uploads from writing to the
// same file.
QString scratchOutput() {
  return QDir::temp().filePath(u"talvik-flow-%1.mp4"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
}

// Ends the wait for a compression after its budget.
kit::Task<void> cancelAfter(int seconds, std::weak_ptr<kit::CancelToken> token) {
  // The weak pointer lets this wait outlast a compression that finished early: lock() then gives
  // null and nothing is canceled.
  auto waiting = kit::delay(std::chrono::seconds(seconds));
  co_await waiting;
  if (auto t = token.lock()) t->cancel();
}

}  // namespace

int StorageService::compressBudgetSeconds(qint64 sourceBytes) {
  // 100 MiB gives 400 s; 50 MiB gives 200, raised to 300; 1000 MiB gives 4000, lowered to 3600.
  const auto seconds = qint64(std::llround(double(sourceBytes) / 1'048'576.0 * 4.0));
  return int(std::clamp<qint64>(seconds, 300, 3600));
}

bool StorageService::mayUploadUnchanged(qint64 sourceBytes, qint64 durationMs, const QString &cleanedExtension) {
  // A duration that could not be measured arrives as 0. It is refused here, which also keeps the
  // division below from dividing by zero.
  if (durationMs < 1 || sourceBytes > maxShortVideoBytes) return false;
  const QString ext = cleanedExtension.isEmpty() ? u"mp4"_s : cleanedExtension.toLower();
  if (ext != u"mp4"_s) return false;
  // Average megabits per second: 31,457,280 bytes over 60 s is about 4.19 and goes up unchanged,
  // while the same size over 40 s is about 6.29 and is re-encoded.
  const double mbps = double(sourceBytes) * 8.0 / (double(durationMs) / 1000.0) / 1'000'000.0;
  return mbps <= 5.5;
}

kit::Task<std::optional<QString>> StorageService::compressAtPath(QString source, std::function<void(double)> onFraction,
                                                                 int rung, int budgetSeconds,
                                                                 std::shared_ptr<kit::CancelToken> cancel) {
  const QString output = scratchOutput();
  // Each rung has a token of its own, so running out of budget ends this rung alone and the ladder
  // can go on. The caller's cancel is passed on to it through `stop`.
  auto token = std::make_shared<kit::CancelToken>();
  kit::detach(cancelAfter(budgetSeconds, token), u"StorageService.compressAtPath"_s);
  const OnCancel stop(cancel, [weak = std::weak_ptr<kit::CancelToken>(token)] {
    if (auto t = weak.lock()) t->cancel();
  });
  bool ok = false;
  try {
    auto compressing = kit::videoCompressor().compress(
        source, rungPresets[rung], output,
        [onFraction](double percent) { onFraction(std::clamp(percent / 100.0, 0.0, 1.0)); }, token);
    ok = co_await compressing;
  } catch (...) {
    ok = false;
  }
  // Also true when the caller canceled; uploadExploreVideoFile tells the two apart by checking its
  // own token afterwards. Must be read before the reset below.
  const bool timedOut = token->isCancelled();
  token.reset();  // the budget's wait lets go of it
  // A missing file has size 0 too. Whatever was partly written is removed here, because the caller
  // never learns its path.
  if (!ok || timedOut || QFileInfo(output).size() <= 0) {
    QFile::remove(output);
    co_return std::nullopt;
  }
  co_return output;
}

void StorageService::setFileOpener(FileOpener opener) { openFile = std::move(opener); }

kit::Task<QString> StorageService::putFileOnce(cloud::StorageReference ref, FileOpener open, QString localPath,
                                               QString contentType, UploadProgress onProgress,
                                               std::shared_ptr<kit::CancelToken> cancel) {
  // Runs again for each attempt, so a cancel during the pause between retries is noticed before
  // the file is reopened.
  requireNotCanceled(cancel);
  std::unique_ptr<QIODevice> source;
  if (open) {
    source = open(localPath);
  } else {
    auto file = std::make_unique<QFile>(localPath);
    if (file->open(QIODevice::ReadOnly)) source = std::move(file);
  }
  if (!source || !source->isReadable()) throw kit::UserError(u"Could not read this video."_s);
  // Taken before the device is moved into putStream, since `source` is null after that.
  const qint64 size = source->size();
  cloud::SettableMetadata metadata;
  metadata.contentType = contentType;
  metadata.cacheControl = immutableVideoCache;
  cloud::UploadTask task = ref.putStream(std::move(source), size, metadata);
  // Stays in the coroutine until the upload has finished, so a cancel at any point of the wait
  // reaches the task.
  const OnCancel stop(cancel, [task]() mutable { task.cancel(); });
  auto finishing = finishUpload(ref, task, std::move(onProgress));
  QString url = co_await finishing;
  co_return url;
}

kit::Task<QString> StorageService::putFileWithRetries(cloud::StorageReference ref, FileOpener open, QString localPath,
                                                      QString contentType, UploadProgress onProgress,
                                                      std::shared_ptr<kit::CancelToken> cancel) {
  // Everything is captured by copy because attempts may run after this function has returned. Each
  // one opens the file anew, as the earlier stream was given away.
  return withUploadRetries([=] { return putFileOnce(ref, open, localPath, contentType, onProgress, cancel); });
}

kit::Task<StoryImageUpload> StorageService::uploadExploreVideoFile(
    QString uid, QString sourcePath, QString contentType, QString extension,
    std::function<void(const QString &, std::optional<double>)> onProgress, std::shared_ptr<kit::CancelToken> cancel) {
  requireNotCanceled(cancel);
  const qint64 sourceBytes = QFileInfo(sourcePath).size();
  // The empty fallback keeps "no usable extension" recognizable, for mayUploadUnchanged and for
  // the choice of the stored extension below.
  const QString cleaned = cleanExtension(extension, QString());
  QElapsedTimer stopwatch;
  stopwatch.start();

  qint64 durationMs = 0;
  try {
    auto measuring = kit::videoCompressor().durationMs(sourcePath);
    const std::optional<qint64> measured = co_await measuring;
    durationMs = measured.value_or(0);
  } catch (...) {
    // Failing to measure is not fatal: 0 makes mayUploadUnchanged refuse, so the video is
    // re-encoded.
    durationMs = 0;
  }
  const double mbps = durationMs >= 1 ? double(sourceBytes) * 8.0 / (double(durationMs) / 1000.0) / 1'000'000.0 : 0.0;
  const bool skipped = mayUploadUnchanged(sourceBytes, durationMs, cleaned);

  std::optional<QString> rungFile;
  qint64 rungBytes = 0;
  QString quality = u"original"_s;
  kit::List failedRungs;
  // The rung's file goes whatever happens next.
  struct Cleanup {
    // Points at the variable instead of copying its value, so the file held at the time of leaving
    // is the one removed. rungFile only ever names encoder output, so the person's source is not
    // touched.
    std::optional<QString> *file;
    ~Cleanup() {
      if (*file) QFile::remove(**file);
    }
  } cleanup{&rungFile};

  if (!skipped) {
    const int budget = compressBudgetSeconds(sourceBytes);
    for (int rung = 0; rung < 3; ++rung) {
      const QString label = rung == 0 ? u"Compressing video…"_s : u"Reducing quality to fit…"_s;
      onProgress(label, std::nullopt);
      auto compressing =
          compressAtPath(sourcePath, [onProgress, label](double f) { onProgress(label, f); }, rung, budget, cancel);
      const std::optional<QString> out = co_await compressing;
      if (out) {
        // The earlier rung came out too large. It must go before rungFile is overwritten, or
        // nothing would remember its path.
        if (rungFile) QFile::remove(*rungFile);
        rungFile = out;  // removed by the cleanup from here on, canceled or not
      }
      // A canceled compression looks like a failed one, so without this check the ladder would
      // start the next preset.
      requireNotCanceled(cancel);
      if (!out) {
        failedRungs.push_back(rungIds[rung]);
        // When the source itself fits, one failed encode is enough and the original goes up
        // instead. A 300 MiB source has no such way out, so the smaller presets are still tried.
        if (sourceBytes <= maxShortVideoBytes && !rungFile) break;
        continue;
      }
      rungBytes = QFileInfo(*out).size();
      quality = rungIds[rung];
      if (rungBytes <= maxShortVideoBytes) break;
    }
  }
  const qint64 compressMs = stopwatch.elapsed();

  const QString uploadPath = rungFile ? *rungFile : sourcePath;
  const qint64 uploadBytes = rungFile ? rungBytes : sourceBytes;
  // Reached with a rung file when, say, 720p gave 200 MiB and both smaller presets failed; without
  // one when every preset failed on an oversized source.
  if (uploadBytes > maxShortVideoBytes) {
    if (!rungFile)
      throw kit::UserError(u"Could not compress this video and the original is too large to post. Try a shorter clip, or record at a lower quality."_s);
    throw kit::UserError(u"This video is still too large to post after compressing it. Try a shorter clip, or record at a lower quality."_s);
  }
  // Encoder output is MP4 whatever came in; an original keeps the caller's type and its cleaned
  // extension, such as "mov".
  const QString type = rungFile ? u"video/mp4"_s : contentType;
  const QString ext = !rungFile && !cleaned.isEmpty() ? cleaned : u"mp4"_s;

  requireNotCanceled(cancel);
  onProgress(u"Uploading…"_s, 0.0);
  StoryImageUpload out;
  out.mediaPath = u"explore_media/%1/%2.%3"_s.arg(uid).arg(kit::Clock::nowMs()).arg(ext);
  out.mediaContentType = type;
  out.mediaSize = uploadBytes;
  auto putting = putFileWithRetries(refOf(out.mediaPath), openFile, uploadPath, type,
                                    UploadProgress([onProgress](double f) { onProgress(u"Uploading…"_s, f); }), cancel);
  out.mediaUrl = co_await putting;

  // Recorded only after the upload succeeded. uploadMs is the rest of the stopwatch, so it
  // includes retries and their pauses.
  kit::Map stats{{u"compressMs"_s, compressMs},
                 {u"uploadMs"_s, stopwatch.elapsed() - compressMs},
                 {u"sourceBytes"_s, sourceBytes},
                 {u"uploadBytes"_s, uploadBytes},
                 {u"durationMs"_s, durationMs},
                 {u"sourceMbps"_s, std::round(mbps * 100.0) / 100.0},
                 {u"quality"_s, quality},
                 {u"skippedEncode"_s, skipped}};
  if (!failedRungs.empty()) stats.insert(u"failedRungs"_s, failedRungs);
  ClientErrorLog::record(u"flow_upload_timing"_s, u"stats"_s, stats);

  // The video is already stored, so a failed preview leaves the field empty instead of failing the
  // post. The frame comes from uploadPath, which `cleanup` deletes only when this coroutine ends.
  try {
    auto grabbing = kit::videoCompressor().thumbnail(uploadPath, 60);
    const QByteArray thumb = co_await grabbing;
    if (!thumb.isEmpty()) {
      auto shrinking = compressImageBytes(thumb, 480, 65);
      const QByteArray small = co_await shrinking;
      out.mediaPreviewBase64 = QString::fromLatin1(small.toBase64());
    }
  } catch (...) {
    out.mediaPreviewBase64.clear();
  }
  co_return out;
}
