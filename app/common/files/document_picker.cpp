/*
 * Turns the paths chosen in one shared open dialog into document records, either with their bytes
 * or with only a path to read from later. Eager records carry no path and lazy ones no bytes, and
 * readPickedBytes uses that difference to decide whether the disk must be read. A cancelled or
 * absent dialog ends as an empty list in both forms.
 */
#include "app/common/files/document_picker.h"

#include <QFile>
#include <QFileInfo>

#include "app/common/app_cloud.h"
#include "app/common/files/file_system_error.h"
#include "kit/errors.h"

namespace {

QStringList openDialog(const QStringList &extensions) {
  const auto &dialogs = AppCloud::platform().fileDialogs;
  if (!dialogs) return {};
  kit::OpenFileOptions options;
  options.multiple = true;
  options.filters = {{QStringLiteral("Documents"), extensions}};
  return dialogs->openFiles(options);
}

}  // namespace

QString documentExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // "Report.PDF" has its dot at 6 and gives "pdf"; "notes." ends with its dot and gives "bin", as
  // does "notes".
  if (dot < 0 || dot == name.size() - 1) return QStringLiteral("bin");
  return name.mid(dot + 1).trimmed().toLower();
}

QList<PickedDocument> pickDocuments(const QStringList &extensions) {
  QList<PickedDocument> picked;
  for (const QString &path : openDialog(extensions)) {
    const QFileInfo info(path);
    QFile file(path);
    // One unreadable file fails the whole pick: the documents gathered before it are dropped with
    // the exception.
    if (!file.open(QIODevice::ReadOnly)) throw kit::UserError(QStringLiteral("Could not read %1.").arg(info.fileName()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
      throw kit::UserError(QStringLiteral("Could not read %1.").arg(info.fileName()));
    picked << PickedDocument{info.fileName(), documentExtension(info.fileName()), std::move(bytes), info.size(), {}};
  }
  return picked;
}

QList<PickedDocument> pickDocumentsLazy() {
  static const QStringList types = {
      QStringLiteral("pdf"), QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("txt"),
      QStringLiteral("md"),  QStringLiteral("csv"),  QStringLiteral("png"),  QStringLiteral("jpg"),
      QStringLiteral("jpeg"), QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif")};
  QList<PickedDocument> picked;
  for (const QString &path : openDialog(types)) {
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    // Size is taken at picking time, so a file changed before readPickedBytes runs may yield a
    // different number of bytes.
    picked << PickedDocument{info.fileName(), documentExtension(info.fileName()), {}, info.size(), info.absoluteFilePath()};
  }
  return picked;
}

QByteArray readPickedBytes(const PickedDocument &document) {
  // An empty file picked with its bytes has no path either, so it returns here as empty instead of
  // trying to open a blank path.
  if (!document.bytes.isEmpty() || document.path.isEmpty()) return document.bytes;
  QFile file(document.path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemError(QStringLiteral("Cannot read file: %1").arg(file.errorString()), document.path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileSystemError(QStringLiteral("Cannot read file: %1").arg(file.errorString()), document.path);
  return bytes;
}
