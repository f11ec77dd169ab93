#pragma once
// Objects written in pieces: each session belongs to the caller that began it and names one path; its
// bytes wait in a part file (Files::partFolder()) and become the object only when all have come.
// Sessions left unused for `idleLimitMs` are dropped with their part files, and part files that an
// ended process left behind go when the files are opened. Failures throw cloud::StorageError.

#include <QHash>
#include <QString>

#include <memory>

#include "cloud/backend/caller.h"
#include "cloud/local/files/files.h"

class QFile;

namespace cloud::local {

class FileUploads {
 public:
  static constexpr qint64 idleLimitMs = 60LL * 60 * 1000;
  // Open sessions one caller may hold: each may claim a part file as large as its folder allows.
  static constexpr int maxOpenPerCaller = 8;

  struct Session {
    QString path;  // normalised
    qint64 totalBytes = 0;
    qint64 received = 0;
    FileMetadata metadata;
  };

  explicit FileUploads(Files &files);
  ~FileUploads();
  FileUploads(const FileUploads &) = delete;
  FileUploads &operator=(const FileUploads &) = delete;

  QString begin(const QString &path, qint64 totalBytes, const FileMetadata &metadata, const Caller &owner);
  // The session as `caller` may see it: "object-not-found" for an unknown one or another caller's.
  Session session(const QString &id, const Caller &caller);
  // Writes the piece at `offset` (which must be the count received) and returns the new count.
  qint64 append(const QString &id, qint64 offset, const QByteArray &piece, const Caller &caller);
  // Stores the object once every byte has come; the session ends either way but for a short count.
  FileObject finish(const QString &id, const Caller &caller);
  void abort(const QString &id, const Caller &caller);
  // Drops sessions unused for longer than the idle limit.
  void sweep();
  int openSessions() const { return int(sessions.size()); }

 private:
  struct Open;
  Files &files;
  QHash<QString, std::shared_ptr<Open>> sessions;

  std::shared_ptr<Open> owned(const QString &id, const Caller &caller);
  void drop(const QString &id);
  void sweepLeftovers();
};

}  // namespace cloud::local
