/*
 * Downloads a message's attachment through the backend into a private temporary folder, then
 * either saves it to the downloads folder or passes it to the share sheet. Both public routes
 * first sweep out old temporary files, clean the file name and await fetchToFileViaBackend, which
 * removes its partial file when it turns a failure into an error. Saving deletes the temporary
 * copy afterwards, while sharing leaves it for a later sweep. Timeouts, sign-in problems and
 * refusals become sentences fit to show the user.
 */
#include "app/chat/media/media_downloader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QUrl>
#include <QWindow>

#include <unistd.h>

#include "app/common/app_cloud.h"
#include "app/common/invite_service.h"
#include "app/common/files/talvik_downloads.h"
#include "app/common/files/unique_file.h"
#include "cloud/api_client.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 staleAfterMs = 600'000;

const QString signInAgain = u"Sign in again to download this file."_s;
const QString connectionStopped = u"The connection stopped while downloading. Try again on a stronger network."_s;

void deleteQuietly(const QString &path) {
  if (QFile::exists(path)) QFile::remove(path);
}

// The first "message": "..." of a refusal's body, read as text whether or not it is JSON.
QString refusalMessage(const QByteArray &body) {
  // For a body such as {"error":{"message":"Too large"}} this yields Too large. No match, or an
  // empty message, gives an empty string and the caller falls back to its own sentence.
  static const QRegularExpression pattern(u"\"message\"\\s*:\\s*\"([^\"]*)\""_s);
  const auto match = pattern.match(QString::fromUtf8(body));
  return match.hasMatch() ? match.captured(1) : QString();
}

// Keeps separators inside a value from splitting the query: a&b.jpg becomes a%26b.jpg.
QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

QString MediaDownloader::temporaryFolder() {
  // The user's own folder, not the machine's shared temporary one: what another person sent stays theirs.
  try {
    return privateFolder(u"talvik_downloads"_s);
  } catch (const std::exception &) {
    throw kit::UserError(u"Talvik could not prepare a place for this download."_s);
  }
}

QString MediaDownloader::safeName(const QString &fileName) { return safeFileName(fileName, u"talvik-file"_s); }

void MediaDownloader::cleanupStaleTempFiles() {
  QString folder;
  try {
    folder = privateFolder(u"talvik_downloads"_s);
  } catch (const std::exception &) {
    // A sweep is only housekeeping, so a folder that cannot be prepared must not stop the download
    // that asked for it.
    return;
  }
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(kit::Clock::nowMs());
  // Looks only at the folder's own entries, not into subfolders; hidden files are included so they
  // do not pile up.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    if (info.isSymLink() || !info.isFile()) continue;
    // An age of exactly 600,000 ms is kept and 600,001 ms is removed. A file dated in the future
    // has a negative age and stays.
    if (info.lastModified().msecsTo(now) > staleAfterMs) QFile::remove(info.filePath());
  }
}

QRect MediaDownloader::sharePopoverOrigin() {
  const QWindowList windows = QGuiApplication::topLevelWindows();
  if (windows.isEmpty()) return {};
  const QWindow *first = windows.first();
  // For a window of 800 by 600 this is its local point (400, 300), moved into screen coordinates.
  const QPoint centre = first->mapToGlobal(QPoint(first->width() / 2, first->height() / 2));
  return {centre, QSize(1, 1)};
}

kit::Task<QString> MediaDownloader::fetchToFileViaBackend(QString chatId, QString safeName, QString messageId) {
  cloud::ApiClient *api = AppCloud::api();
  // Checked before a folder or request is made, so a signed-out user gets the sign-in hint without
  // any network traffic.
  if (!api || AppCloud::currentUid().isEmpty()) throw kit::UserError(signInAgain);
  const QString target = temporaryFolder() + u'/' + safeName;
  QUrl url(api->baseUrl() + u"/media/download"_s);
  // The values are percent-encoded already, so strict parsing takes the query as it stands.
  url.setQuery(u"chatId=%1&messageId=%2&fileName=%3"_s.arg(encoded(chatId), encoded(messageId), encoded(safeName)),
               QUrl::StrictMode);
  cloud::ApiDownloadOptions options;
  options.withToken = true;
  options.timeout = 60s;
  // The 60 seconds count the silence between chunks, not the whole transfer, so a large file that
  // keeps arriving is not cut off.
  options.timeoutBetweenChunks = true;
  cloud::ApiReply reply;
  try {
    auto downloading = api->download(url.toString(QUrl::FullyEncoded), target, {}, options);
    reply = co_await downloading;
  } catch (const kit::TimeoutError &) {
    deleteQuietly(target);
    throw kit::UserError(connectionStopped);
  } catch (const cloud::ApiError &e) {
    deleteQuietly(target);
    if (e.code() == u"unauthenticated"_s) throw kit::UserError(signInAgain);
    // Other API errors go on unchanged, keeping their code for the caller.
    throw;
  }
  // A refusal arrives here as an ordinary reply, so whatever was written to the target is not the
  // attachment and is removed.
  if (reply.status != 200) {
    deleteQuietly(target);
    const QString message = refusalMessage(reply.raw);
    throw kit::UserError(message.isEmpty() ? u"Talvik could not download this file (the server answered %1)."_s.arg(reply.status)
                                           : message);
  }
  // What another person sent is data: readable, never executable, whatever the download made of it.
  QFile::setPermissions(target, kPrivateFile);
  co_return target;
}

kit::Task<QString> MediaDownloader::downloadSharedMedia(QString chatId, QString fileName, QString messageId) {
  cleanupStaleTempFiles();
  const QString name = safeName(fileName);
  auto fetching = fetchToFileViaBackend(chatId, name, messageId);
  const QString temporary = co_await fetching;
  const QString saved = saveToTalvikFolder(name, {.source = temporary});
  // Reached only after the save succeeded; if saving throws, the temporary copy waits for a later
  // sweep.
  deleteQuietly(temporary);
  co_return saved;
}

kit::Task<void> MediaDownloader::shareMediaExternally(QString chatId, QString fileName, QString messageId) {
  cleanupStaleTempFiles();
  auto fetching = fetchToFileViaBackend(chatId, safeName(fileName), messageId);
  const QString temporary = co_await fetching;
  const auto &sheet = AppCloud::platform().share;
  if (!sheet) throw kit::UserError(u"Sharing is not available on this computer."_s);
  sheet->share({.files = {temporary}, .text = InviteService::mediaShareCaption(), .anchor = sharePopoverOrigin()});
}
