/*
 * Writes given bytes, copied files and pictures fetched over HTTP to new files. Both picture
 * functions start with fetch, which throws unless it got a usable body, so nothing is created for
 * a failed download. Saving goes through saveToTalvikFolder, which has createUniqueFile write the
 * file and then records it in SavedLocation; sharing writes a temporary file and hands its path to
 * shareFile.
 */
#include "app/common/files/talvik_downloads.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/common/app_cloud.h"
#include "app/common/files/saved_location.h"
#include "app/common/files/desktop_share.h"
#include "app/common/files/file_system_error.h"
#include "app/common/files/http_get.h"
#include "app/common/files/unique_file.h"
#include "kit/clock.h"

using namespace std::chrono_literals;

namespace {

void reveal(const QString &path) {
  if (const auto &launcher = AppCloud::platform().urlLauncher) launcher->showInFolder(path);
}

QString nameFor(const QString &address) {
  // Looks for ".png" anywhere in the address, so "photo.PNG?size=2" counts; anything else is named
  // ".jpg", whatever the bytes are.
  const bool png = address.toLower().contains(QLatin1String(".png"));
  return QStringLiteral("talvik-%1%2").arg(kit::Clock::nowMs()).arg(png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

kit::Task<QByteArray> fetch(QString address) {
  auto getting = httpGet(QUrl(address), 40s);
  const HttpGetResult reply = co_await getting;
  if (reply.status != 200 || reply.body.isEmpty()) throw kit::UserError(QStringLiteral("Could not download the picture."));
  co_return reply.body;
}

}  // namespace

QString talvikDownloadsFolder() {
  QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Without a known downloads location this falls back to $HOME/Downloads, then to ./Downloads
  // under the working directory.
  if (downloads.isEmpty()) {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) home = QStringLiteral(".");
    downloads = home + QStringLiteral("/Downloads");
  }
  const QString folder = downloads + QStringLiteral("/Talvik");
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Cannot create folder"), folder);
  return folder;
}

QString saveToTalvikFolder(const QString &fileName, const SaveToTalvikFolderOptions &options) {
  const QString folder = talvikDownloadsFolder();
  const QString name = safeFileName(fileName, QStringLiteral("talvik-download"));
  QFile source(options.source);
  // The source is opened before the target is created, so an unreadable one leaves no new file.
  if (!options.source.isEmpty() && !source.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Cannot read file: %1").arg(source.errorString()), options.source);
  const QString target = createUniqueFile(folder, name, kSharedFile, [&](QFile &file) {
    if (options.source.isEmpty()) {
      writeAll(file, options.bytes);
      return;
    }
    while (!source.atEnd()) {
      // Copies at most 1 MiB at a time, so a large file is not held in memory. An error thrown
      // here passes through createUniqueFile, which deletes the partial copy.
      const QByteArray chunk = source.read(1 << 20);
      if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
        throw FileSystemError(QStringLiteral("Cannot read file: %1").arg(source.errorString()), options.source);
      writeAll(file, chunk);
    }
  });
  // Set only when no action is there yet, so one installed elsewhere stays.
  if (!SavedLocation::revealAction()) SavedLocation::setRevealAction(reveal);
  SavedLocation::record(target);
  return target;
}

kit::Task<void> savePhotoFromUrl(QString address) {
  auto fetching = fetch(address);
  const QByteArray bytes = co_await fetching;
  saveToTalvikFolder(nameFor(address), {.bytes = bytes});
}

kit::Task<void> sharePhotoFromUrl(QString address, QString text) {
  auto fetching = fetch(address);
  const QByteArray bytes = co_await fetching;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  // The temporary folder may be shared with other users, hence the owner-only permissions.
  const QString path = createUniqueFile(folder, nameFor(address), kPrivateFile, [&](QFile &file) { writeAll(file, bytes); });
  // The desktop's share is a save of the file, which has no place for an accompanying text.
  Q_UNUSED(text)
  shareFile(path);
}
