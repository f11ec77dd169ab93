/*
 * Takes bytes the program produced and either shares them through a temporary export file or saves
 * them directly in the downloads folder. Sharing first sweeps old exports, then creates the folder
 * and a uniquely named file, and hands that path on. The new export stays on disk after the call,
 * and a later share removes it once it is old enough.
 */
#include "app/common/files/generated_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/common/files/desktop_share.h"
#include "app/common/files/file_system_error.h"
#include "app/common/files/talvik_downloads.h"
#include "app/common/files/unique_file.h"

namespace {
constexpr qint64 kStaleSeconds = 600;
}

QString talvikExportFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/talvik_exports");
}

void cleanupStaleExportFiles() {
  try {
    const QDir folder(talvikExportFolder());
    if (!folder.exists()) return;
    // File times are the system's, so the system's clock is the one to compare with.
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
      if (!entry.isFile()) continue;
      // The comparison is strict: a file changed 600 seconds ago stays and one changed 601 seconds
      // ago goes. A time in the future gives a negative difference, so that file stays too.
      if (entry.lastModified().secsTo(now) > kStaleSeconds) QFile::remove(entry.absoluteFilePath());
    }
  } catch (...) {
    // A clean-up that cannot finish is tried again at the next share.
  }
}

void shareGeneratedFileBytes(const QByteArray &bytes, const QString &fileName) {
  cleanupStaleExportFiles();
  const QString folder = talvikExportFolder();
  if (!QDir().mkpath(folder)) throw FileSystemError(QStringLiteral("Cannot create folder"), folder);
  const QString name = safeFileName(fileName, QStringLiteral("talvik-file"));
  const QString path = createUniqueFile(folder, name, kPrivateFile, [&](QFile &file) { writeAll(file, bytes); });
  // The file is not deleted after this returns, because without a dialog the clipboard holds only
  // its path and a later paste still has to find it.
  shareFile(path);
}

void saveGeneratedFileBytes(const QByteArray &bytes, const QString &fileName) {
  saveToTalvikFolder(safeFileName(fileName, QStringLiteral("talvik-file")), {.bytes = bytes});
}

bool openPdfPreview(const QByteArray &bytes, const QString &fileName) {
  Q_UNUSED(bytes)
  Q_UNUSED(fileName)
  return false;
}
