#pragma once
// The typed error of file-store operations ("object-not-found", "unauthorized", "canceled",
// "retry-limit-exceeded", "invalid-argument", and "download-size-exceeded" when getData finds the object
// larger than allowed).

#include <QString>

#include <stdexcept>

namespace cloud {

class StorageError : public std::runtime_error {
 public:
  explicit StorageError(const QString &code, const QString &message = {})
      : std::runtime_error((message.isEmpty() ? code : message).toStdString()), errorCode(code) {}
  const QString &code() const { return errorCode; }

 private:
  QString errorCode;
};

}  // namespace cloud
