#pragma once
// Exceptions shared by every layer.

#include <QString>

#include <stdexcept>
#include <string>

namespace kit {

// An error whose message is the sentence the user reads.
class UserError : public std::runtime_error {
 public:
  explicit UserError(const QString &sentence) : std::runtime_error(sentence.toStdString()), text(sentence) {}
  const QString &sentence() const { return text; }

 private:
  QString text;
};

// A wait that ran out of time. Its text always contains "timeout".
class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(const QString &what = QStringLiteral("Operation timeout"))
      : std::runtime_error(what.contains(QLatin1String("timeout"), Qt::CaseInsensitive)
                               ? what.toStdString()
                               : (what + QStringLiteral(" (timeout)")).toStdString()) {}
};

// Input that could not be read as the expected format. `offset` is where reading stopped (-1 if unknown).
class FormatError : public std::runtime_error {
 public:
  FormatError(const QString &message, qint64 offset = -1)
      : std::runtime_error((offset >= 0 ? QStringLiteral("%1 (at offset %2)").arg(message).arg(offset) : message)
                               .toStdString()),
        where(offset) {}
  qint64 offset() const { return where; }

 private:
  qint64 where;
};

// The message of any exception, as text.
inline QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

}  // namespace kit
