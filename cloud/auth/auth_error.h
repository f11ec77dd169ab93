#pragma once
// The typed error of sign-in and account operations. `code()` is the short code the features test
// ("wrong-password", "user-disabled", ...); `what()` is a readable sentence for logs.

#include <QString>

#include <stdexcept>

namespace cloud {

class AuthError : public std::runtime_error {
 public:
  explicit AuthError(const QString &code, const QString &message = {})
      : std::runtime_error((message.isEmpty() ? code : message).toStdString()), errorCode(code) {}
  const QString &code() const { return errorCode; }

 private:
  QString errorCode;
};

}  // namespace cloud
