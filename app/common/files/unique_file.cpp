/*
 * Turns suggested names into usable ones and creates files without overwriting. freeFileName looks
 * for an unused name, but only the exclusive open in createUniqueFile settles who gets it, so the
 * two work as a loop. Failures are thrown as FileSystemError, and a file whose filling fails is
 * deleted first. privateFolder separately prepares a folder for the user alone.
 */
#include "app/common/files/unique_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/common/files/file_system_error.h"

namespace {

constexpr int kMaxNumbered = 999;

bool isForbidden(QChar c) {
  static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
  return forbidden.contains(c) || c.category() == QChar::Other_Control;
}

// Whether something exists at `path`, without following a final link.
bool exists(const QString &path) {
  struct stat info;
  if (::lstat(QFile::encodeName(path).constData(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  // With any other error, such as a folder that may not be searched, it is unknown whether the
  // name is taken, so neither answer is given.
  throw FileSystemError(QStringLiteral("Cannot check existence of file"), path);
}

QString candidate(const QString &folder, const QString &base, const QString &extension, int counter) {
  // "report" and ".pdf" give "report.pdf" for counter 0 and "report (2).pdf" for 2.
  const QString name = counter == 0 ? base + extension : QStringLiteral("%1 (%2)%3").arg(base).arg(counter).arg(extension);
  return folder + QLatin1Char('/') + name;
}

}  // namespace

QString safeFileName(const QString &name, const QString &fallback) {
  QString out = name.trimmed();
  for (QChar &c : out)
    if (isForbidden(c)) c = QLatin1Char('_');
  // Starts true, so an empty name also takes the fallback. "a/b:c.pdf" becomes "a_b_c.pdf", while
  // ".." is replaced whole.
  bool onlyDots = true;
  for (QChar c : out) onlyDots = onlyDots && c == QLatin1Char('.');
  return onlyDots ? fallback : out;
}

QString freeFileName(const QString &folder, const QString &name) {
  // Only the last dot splits: "a.tar.gz" is numbered "a.tar (1).gz". A leading dot does not count,
  // so ".profile" becomes ".profile (1)".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  for (int counter = 0; counter <= kMaxNumbered; ++counter) {
    const QString path = candidate(folder, base, extension, counter);
    if (!exists(path)) return path;
  }
  throw FileSystemError(QStringLiteral("Every name for %1 is taken").arg(name), folder + QLatin1Char('/') + name);
}

QString createUniqueFile(const QString &folder, const QString &name, QFileDevice::Permissions permissions,
                         const std::function<void(QFile &)> &fill) {
  // Another writer may take the free name first; the exclusive open notices and the next name is tried.
  for (int attempt = 0; attempt <= kMaxNumbered; ++attempt) {
    const QString path = freeFileName(folder, name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) {
      // If the path exists now, another writer won the race and the search starts over; otherwise
      // the open failed for a reason another name would not cure.
      if (exists(path)) continue;
      throw FileSystemError(QStringLiteral("Cannot create file: %1").arg(file.errorString()), path);
    }
    try {
      fill(file);
      // flush() hands Qt's buffer to the system and fsync() then forces it to disk, so the order
      // matters.
      if (!file.flush() || ::fsync(file.handle()) != 0)
        throw FileSystemError(QStringLiteral("Cannot write file: %1").arg(file.errorString()), path);
    } catch (...) {
      file.close();
      QFile::remove(path);
      throw;
    }
    file.close();
    return path;
  }
  throw FileSystemError(QStringLiteral("Every name for %1 is taken").arg(name), folder + QLatin1Char('/') + name);
}

void writeAll(QFile &file, const QByteArray &bytes) {
  // A short write counts as a failure too.
  if (file.write(bytes) != bytes.size())
    throw FileSystemError(QStringLiteral("Cannot write file: %1").arg(file.errorString()), file.fileName());
}

QString privateFolder(const QString &name) {
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const QString folder = base + QLatin1Char('/') + name;
  // Made with no rights for anyone else from the start, so no one can open it between mkdir and chmod.
  if (::mkdir(QFile::encodeName(base).constData(), 0700) != 0 && errno != EEXIST) QDir().mkpath(base);
  // An existing folder is accepted here and judged by the lstat below.
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
    throw FileSystemError(QStringLiteral("Cannot create folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno))), folder);
  struct stat st {};
  // A link, or a folder someone else made, is not used for what this person opens.
  if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw FileSystemError(QStringLiteral("Cannot use folder"), folder);
  // Reached only for the user's own folder, so looser rights left from before can be tightened.
  if ((st.st_mode & 0777) != 0700) ::chmod(QFile::encodeName(folder).constData(), 0700);
  return folder;
}
