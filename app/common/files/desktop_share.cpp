/*
 * Saves a copy through the platform's dialog, or puts the file itself on the clipboard when there
 * is no dialog, streaming the copy into a QSaveFile so that an existing target is replaced only at
 * commit.
 */
#include "app/common/files/desktop_share.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/common/app_cloud.h"
#include "app/common/files/file_system_error.h"

void shareFile(const QString &path) {
  kit::Platform &platform = AppCloud::platform();
  const QFileInfo info(path);
  if (!platform.fileDialogs) {
    if (platform.clipboard) platform.clipboard->setFiles({info.absoluteFilePath()});
    return;
  }
  kit::SaveFileOptions options;
  options.title = QStringLiteral("Share");
  options.suggestedName = info.fileName();
  // "report.pdf" gives one filter, labelled PDF, for "pdf"; a name without a suffix leaves the
  // filters unset.
  if (!info.suffix().isEmpty()) options.filters = {{info.suffix().toUpper(), {info.suffix()}}};
  const std::optional<QString> target = platform.fileDialogs->saveFile(options);
  if (!target || target->isEmpty()) return;

  QFile source(path);
  if (!source.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Cannot read file: %1").arg(source.errorString()), path);
  // The dialog has already asked before replacing a file of that name.
  QSaveFile copy(*target);
  if (!copy.open(QIODevice::WriteOnly))
    throw FileSystemError(QStringLiteral("Could not share the file: %1").arg(copy.errorString()), *target);
  while (!source.atEnd()) {
    const QByteArray chunk = source.read(1 << 20);
    // A failed write is remembered by QSaveFile, so leaving the loop here makes commit() return
    // false and the error is thrown below.
    if (copy.write(chunk) != chunk.size()) break;
  }
  if (source.error() != QFileDevice::NoError || !copy.commit())
    throw FileSystemError(QStringLiteral("Could not share the file: %1").arg(copy.errorString()), *target);
}
