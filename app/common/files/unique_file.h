#pragma once
// File names taken from elsewhere (a received document, a caller's suggestion) made safe to write, and
// new files created under a name nobody has taken, so that nothing existing is ever overwritten.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

class QFile;

// The name trimmed, each of \ / : * ? " < > | and every control character replaced by "_"; `fallback`
// when that leaves nothing or only dots (which would name the folder itself or its parent).
QString safeFileName(const QString &name, const QString &fallback);

// `name` in `folder`, else "base (1).ext", "base (2).ext" ... up to 999: the first that does not exist
// (a dangling link counts as existing). Throws FileSystemError "Cannot check existence of file" when
// the folder cannot be looked into, and when every candidate is taken.
QString freeFileName(const QString &folder, const QString &name);

// Creates the file under freeFileName with `permissions`, never opening one that exists, lets `fill`
// write it, and flushes it to disk. Returns the path; a failure leaves no partial file behind.
QString createUniqueFile(const QString &folder, const QString &name, QFileDevice::Permissions permissions,
                         const std::function<void(QFile &)> &fill);

// Private to the user: the form every file this program writes for itself takes (never executable).
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// What the person keeps in the downloads folder: readable by others as any download, never executable.
inline constexpr QFileDevice::Permissions kSharedFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// `name` under the user's runtime folder (their cache folder when there is none), made and kept with
// rights for the user alone (0700); throws FileSystemError when it is a link or someone else's.
QString privateFolder(const QString &name);

// Writes `bytes` into `file` and throws FileSystemError when that fails.
void writeAll(QFile &file, const QByteArray &bytes);
