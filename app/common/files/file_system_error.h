#pragma once
// A failure of the local file system: its message says what could not be done, `path()` where.

#include <QString>

#include <stdexcept>

class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(const QString &message, const QString &path)
      : std::runtime_error(message.toStdString()), filePath(path) {}
  const QString &path() const { return filePath; }

 private:
  QString filePath;
};
