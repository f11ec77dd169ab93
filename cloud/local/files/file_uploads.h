#pragma once
// Objects written in pieces: each session belongs to the caller that began it and names one path; its
// bytes wait in a part file (Files::partFolder()), or in the database of the PostgreSQL engine (where
// any node takes the next piece), and become the object only when all have come. Sessions left unused
// for `idleLimitMs` are dropped with their pieces, and part files that an ended process left behind go
// when the files are opened. Failures throw cloud::StorageError.

#include <QString>

#include <memory>

#include "cloud/backend/caller.h"
#include "cloud/local/files/files.h"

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

  FileUploads() = default;
  virtual ~FileUploads() = default;
  FileUploads(const FileUploads &) = delete;
  FileUploads &operator=(const FileUploads &) = delete;

  virtual QString begin(const QString &path, qint64 totalBytes, const FileMetadata &metadata, const Caller &owner) = 0;
  // The session as `caller` may see it: "object-not-found" for an unknown one or another caller's.
  virtual Session session(const QString &id, const Caller &caller) = 0;
  // Writes the piece at `offset` (which must be the count received) and returns the new count.
  virtual qint64 append(const QString &id, qint64 offset, const QByteArray &piece, const Caller &caller) = 0;
  // Stores the object once every byte has come; the session ends either way but for a short count.
  virtual FileObject finish(const QString &id, const Caller &caller) = 0;
  virtual void abort(const QString &id, const Caller &caller) = 0;
  // Drops sessions unused for longer than the idle limit.
  virtual void sweep() = 0;
  virtual int openSessions() = 0;

  // What both kinds check alike.
  static QString newSessionId();
  static StorageError noSession();
  static bool sameCaller(const Caller &a, const Caller &b) { return a.server == b.server && a.uid == b.uid; }
  static void checkBegin(qint64 totalBytes, const Caller &owner, int held);
  static void checkPiece(const Session &s, qint64 offset, qint64 pieceBytes);
  static void checkComplete(const Session &s);
};

// Sessions of this process, their pieces in part files under files.partFolder().
std::unique_ptr<FileUploads> folderUploads(Files &files);

}  // namespace cloud::local
