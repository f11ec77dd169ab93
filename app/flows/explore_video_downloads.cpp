/*
 * Fetches a Flow video from the server into a temporary file, then either saves it to the Talvik
 * folder or hands it to the platform's share sheet. Both routes clear stale temporary files first
 * and go through the same fetch, which needs a signed-in user and removes its partial file when it
 * fails. After a successful fetch the file belongs to the caller: saving deletes it, sharing
 * leaves it in place.
 */
#include "app/flows/explore_video_downloads.h"

#include <QFile>
#include <QUrl>

#include "app/chat/media/media_downloader.h"
#include "app/common/app_cloud.h"
#include "app/common/files/talvik_downloads.h"
#include "cloud/api_client.h"
#include "cloud/storage/storage_location.h"
#include "kit/errors.h"
#include "kit/platform.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QString exploreSignInAgain = u"Sign in again to download this video."_s;

void dropTemporaryVideo(const QString &path) {
  if (QFile::exists(path)) QFile::remove(path);
}

// The video into the temporary folder under `safeName`; the file's path.
kit::Task<QString> fetchExploreVideo(QString videoId, QString safeName, ExploreTransferProgress onProgress) {
  cloud::ApiClient *api = AppCloud::api();
  if (!api || AppCloud::currentUid().isEmpty()) throw kit::UserError(exploreSignInAgain);
  // No fraction is known until the first chunk arrives with a total.
  if (onProgress) onProgress(std::nullopt);
  const QString target = MediaDownloader::temporaryFolder() + u'/' + safeName;
  // Beside the API, not under it: the host's own path.
  QUrl url = cloud::originOf(api->baseUrl());
  url.setPath(u"/exploreDownload"_s);
  // Encoding keeps a special character in the id from splitting the query: "a&b" is sent as
  // videoId=a%26b.
  url.setQuery(u"videoId="_s + QString::fromLatin1(QUrl::toPercentEncoding(videoId)), QUrl::StrictMode);
  cloud::ApiDownloadOptions options;
  options.withToken = true;
  options.timeout = 300s;
  options.timeoutBetweenChunks = true;
  const cloud::ApiClient::Progress progress = [onProgress](qint64 received, qint64 total) {
    // Without a positive total there is nothing to divide by, so the report is skipped; 5 of 20
    // bytes gives 0.25.
    if (onProgress && total > 0) onProgress(double(received) / double(total));
  };
  cloud::ApiReply reply;
  try {
    auto downloading = api->download(url.toString(QUrl::FullyEncoded), target, progress, options);
    reply = co_await downloading;
  } catch (const cloud::ApiError &e) {
    dropTemporaryVideo(target);
    // The session can also be refused by the server after the local check passed; both cases give
    // the user the same sentence.
    if (e.code() == u"unauthenticated"_s) throw kit::UserError(exploreSignInAgain);
    throw;
  } catch (...) {
    dropTemporaryVideo(target);
    throw;
  }
  // A reply can come back without throwing and still not be 200; what was stored then is not kept
  // as a video.
  if (reply.status != 200) {
    dropTemporaryVideo(target);
    throw kit::UserError(u"Talvik could not prepare this video to share (the server answered %1)."_s.arg(reply.status));
  }
  co_return target;
}

}  // namespace

kit::Task<QString> downloadExploreVideo(QString fileName, ExploreTransferProgress onProgress, QString videoId) {
  MediaDownloader::cleanupStaleTempFiles();
  const QString name = MediaDownloader::safeName(fileName);
  auto fetching = fetchExploreVideo(videoId, name, std::move(onProgress));
  const QString temporary = co_await fetching;
  const QString saved = saveToTalvikFolder(name, {.source = temporary});
  // Reached only when saving did not throw. The existence test inside makes this harmless if
  // saving already moved the file away.
  dropTemporaryVideo(temporary);
  co_return saved;
}

kit::Task<bool> shareExploreVideo(QString fileName, QString text, ExploreTransferProgress onProgress, QString videoId) {
  MediaDownloader::cleanupStaleTempFiles();
  auto fetching = fetchExploreVideo(videoId, MediaDownloader::safeName(fileName), std::move(onProgress));
  const QString temporary = co_await fetching;
  const QString opening = u"Your phone would not open the share sheet. "_s;
  const auto &sheet = AppCloud::platform().share;
  if (!sheet) throw kit::UserError(opening + u"Sharing is not available on this computer."_s);
  try {
    // The file is not removed afterwards, since the app that receives it may still be reading it
    // when this call returns.
    sheet->share({.files = {temporary}, .text = text, .anchor = MediaDownloader::sharePopoverOrigin()});
  } catch (const std::exception &e) {
    throw kit::UserError(opening + QString::fromUtf8(e.what()));
  }
  // Trouble is reported by throwing, so this value does not signal a failure.
  co_return false;
}
