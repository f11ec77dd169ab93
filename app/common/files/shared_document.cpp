/*
 * Fetches a received document, writes it under a cleaned name in a private folder, and then opens
 * it or shows it in its folder. The file store is asked first and the web address serves as the
 * fallback for a failed or empty answer. The choice between opening and showing depends on a fixed
 * list of extensions, tested on the path that was actually written.
 */
#include "app/common/files/shared_document.h"

#include <QFile>
#include <QSet>
#include <QUrl>

#include "app/common/app_cloud.h"
#include "app/common/files/storage_service.h"
#include "app/common/files/http_get.h"
#include "app/common/files/unique_file.h"

using namespace std::chrono_literals;

namespace {

constexpr qint64 kMaxDocumentBytes = 62914560;

kit::Task<QByteArray> downloadFallbackBytes(QString address) {
  // Strict parsing rejects a malformed address instead of repairing it, and one without a scheme,
  // such as "files/a.pdf", also counts as missing.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) throw kit::UserError(QStringLiteral("Missing document."));
  auto getting = httpGet(url, 30s);
  const HttpGetResult reply = co_await getting;
  if (reply.status < 200 || reply.status > 299) throw kit::UserError(QStringLiteral("Could not download document."));
  co_return reply.body;
}

kit::Task<QByteArray> documentBytes(QString storagePath, QString address) {
  if (!storagePath.isEmpty()) {
    std::optional<QByteArray> stored;
    try {
      StorageService storage(AppCloud::storage());
      auto downloading = storage.downloadBytes(storagePath, kMaxDocumentBytes);
      stored = co_await downloading;
    } catch (...) {
      // A store failure is passed on only when there is no address to try; otherwise it is dropped
      // and the download below decides the outcome.
      if (address.trimmed().isEmpty()) throw;
    }
    // An empty stored file is treated like no file. With a blank address as well, the caller then
    // sees "Missing document."
    if (stored && !stored->isEmpty()) co_return *stored;
  }
  auto fallback = downloadFallbackBytes(address);
  co_return co_await fallback;
}

}  // namespace

bool opensWithDefaultApplication(const QString &fileName) {
  // Documents, pictures, sound and video that viewers show without running anything they contain.
  static const QSet<QString> allowed = {
      QStringLiteral("pdf"),  QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("csv"),
      QStringLiteral("rtf"),  QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("pptx"),
      QStringLiteral("odt"),  QStringLiteral("ods"),  QStringLiteral("odp"),  QStringLiteral("png"),
      QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),  QStringLiteral("webp"),
      QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("mp3"),
      QStringLiteral("m4a"),  QStringLiteral("aac"),  QStringLiteral("wav"),  QStringLiteral("ogg"),
      QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("flac"), QStringLiteral("mp4"),
      QStringLiteral("m4v"),  QStringLiteral("mov"),  QStringLiteral("webm"), QStringLiteral("mkv")};
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  // Only the last extension counts: "photo.jpg.exe" is looked up as "exe" and refused, while
  // "Photo.JPG" is found as "jpg". For a full path whose only dot is in a folder name, the piece
  // looked up contains a slash and matches nothing.
  return allowed.contains(fileName.mid(dot + 1).trimmed().toLower());
}

kit::Task<void> openSharedDocument(QString address, QString fileName, QString storagePath) {
  auto fetching = documentBytes(storagePath.trimmed(), address);
  const QByteArray bytes = co_await fetching;
  // Not the machine's shared temporary folder: other users there could read what was sent to this one.
  const QString folder = privateFolder(QStringLiteral("talvik-documents"));
  const QString name = safeFileName(fileName, QStringLiteral("talvik-document"));
  const QString path = createUniqueFile(folder, name, kPrivateFile, [&](QFile &file) { writeAll(file, bytes); });

  const auto &launcher = AppCloud::platform().urlLauncher;
  // Without a launcher this is false, so the caller gets the same error as when the desktop
  // refuses, though the file has already been written.
  const bool opened = launcher && (opensWithDefaultApplication(path) ? launcher->openUrl(QUrl::fromLocalFile(path))
                                                                     : launcher->showInFolder(path));
  if (!opened) throw kit::UserError(QStringLiteral("Could not open document."));
}
