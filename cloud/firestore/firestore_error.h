#pragma once
// The typed error of the document database, on both sides of the store.

#include <QString>

#include <stdexcept>

namespace cloud {

// code(): "not-found", "permission-denied", "unavailable", "deadline-exceeded", "failed-precondition",
// "aborted", "already-exists", "invalid-argument", "cancelled", "internal".
class FirestoreError : public std::runtime_error {
 public:
  FirestoreError(const QString &code, const QString &message)
      : std::runtime_error(QStringLiteral("[%1] %2").arg(code, message).toStdString()), errorCode(code),
        text(message) {}
  const QString &code() const { return errorCode; }
  const QString &message() const { return text; }

 private:
  QString errorCode;
  QString text;
};

}  // namespace cloud
