/*
 * Takes an object in pieces: a session is opened, pieces are appended strictly in order to a part
 * file, and the finished file is handed to Files::putFile, which makes it an object. The checks at
 * the top hold no state, while FolderUploads keeps the sessions in a hash of this process, so they
 * end with it. Calls that name a session go through owned(), which first clears idle sessions and
 * then compares the caller with the one that began it.
 */
#include "cloud/local/files/file_uploads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sodium.h>

#include "kit/clock.h"

namespace cloud::local {

// 24 random bytes make exactly 32 base64 characters. The URL alphabet has no "/", so begin() can
// put the id straight into a file name.
QString FileUploads::newSessionId() {
  unsigned char raw[24];
  randombytes_buf(raw, sizeof raw);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toBase64(
      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

StorageError FileUploads::noSession() {
  return StorageError(QStringLiteral("object-not-found"), QStringLiteral("No such upload session."));
}

// `held` counts the sessions before the new one, so a client with 7 open may begin an eighth and
// one with 8 is refused. Server callers have no such limit.
void FileUploads::checkBegin(qint64 totalBytes, const Caller &owner, int held) {
  if (totalBytes < 0) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("An upload's size cannot be negative."));
  if (!owner.server && held >= maxOpenPerCaller)
    throw StorageError(QStringLiteral("resource-exhausted"), QStringLiteral("Too many uploads are open; finish or cancel one."));
}

// With 6 of 10 bytes received, only offset 6 is taken, and at most 4 bytes. Comparing with the
// remainder instead of adding to the offset cannot overflow, and it keeps `received` from ever
// passing `totalBytes`.
void FileUploads::checkPiece(const Session &s, qint64 offset, qint64 pieceBytes) {
  if (offset != s.received)
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The piece starts at %1; %2 bytes have come.").arg(offset).arg(s.received));
  if (pieceBytes > s.totalBytes - s.received)
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The piece passes the %1 bytes the upload began with.").arg(s.totalBytes));
}

void FileUploads::checkComplete(const Session &s) {
  if (s.received != s.totalBytes)
    throw StorageError(QStringLiteral("invalid-argument"),
                       QStringLiteral("The upload has %1 of its %2 bytes.").arg(s.received).arg(s.totalBytes));
}

namespace {

const QString partPrefix = QStringLiteral("talvik-upload-");

class FolderUploads final : public FileUploads {
 public:
  // Runs while Files is still being constructed, and already asks it for partFolder(), so the
  // engine must be in place by then.
  explicit FolderUploads(Files &files) : files(files) { sweepLeftovers(); }
  ~FolderUploads() override;
  QString begin(const QString &path, qint64 totalBytes, const FileMetadata &metadata, const Caller &owner) override;
  Session session(const QString &id, const Caller &caller) override;
  qint64 append(const QString &id, qint64 offset, const QByteArray &piece, const Caller &caller) override;
  FileObject finish(const QString &id, const Caller &caller) override;
  void abort(const QString &id, const Caller &caller) override;
  void sweep() override;
  int openSessions() override { return int(sessions.size()); }

 private:
  // Held by shared_ptr so that finish() can take the session out of the hash and still use its
  // path and metadata.
  struct Open {
    Session info;
    Caller owner;
    QString partPath;
    std::unique_ptr<QFile> part;
    qint64 touchedMs = 0;
  };
  Files &files;
  QHash<QString, std::shared_ptr<Open>> sessions;

  std::shared_ptr<Open> owned(const QString &id, const Caller &caller);
  void drop(const QString &id);
  void sweepLeftovers();
};

FolderUploads::~FolderUploads() {
  for (const auto &open : std::as_const(sessions)) {
    // Closes the file before it is removed by name.
    open->part.reset();
    QFile::remove(open->partPath);
  }
}

QString FolderUploads::begin(const QString &rawPath, qint64 totalBytes, const FileMetadata &metadata, const Caller &owner) {
  // Idle sessions go first, so that they do not count against the caller's limit.
  sweep();
  const QString path = Files::normalisePath(rawPath);
  int held = 0;
  for (const auto &open : std::as_const(sessions))
    if (sameCaller(open->owner, owner)) ++held;
  checkBegin(totalBytes, owner, held);
  QDir().mkpath(files.partFolder());
  auto open = std::make_shared<Open>();
  const QString id = newSessionId();
  open->info = Session{path, totalBytes, 0, metadata};
  open->owner = owner;
  open->partPath = QDir(files.partFolder()).filePath(partPrefix + id + QStringLiteral(".part"));
  open->part = std::make_unique<QFile>(open->partPath);
  // The session enters the hash further down, so a file that cannot be opened leaves no session
  // behind.
  if (!open->part->open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot start the upload: %1").arg(open->part->errorString()));
  QFile::setPermissions(open->partPath, QFile::ReadOwner | QFile::WriteOwner);
  open->touchedMs = kit::Clock::nowMs();
  sessions.insert(id, open);
  return id;
}

// Because it sweeps first, a session past the idle limit is unknown even to its owner.
std::shared_ptr<FolderUploads::Open> FolderUploads::owned(const QString &id, const Caller &caller) {
  sweep();
  const auto found = sessions.constFind(id);
  // Someone else's session is as unknown as one that never was.
  if (found == sessions.constEnd() || !sameCaller((*found)->owner, caller)) throw noSession();
  return *found;
}

// Leaves `touchedMs` alone: asking about a session does not keep it alive, appending does.
FileUploads::Session FolderUploads::session(const QString &id, const Caller &caller) { return owned(id, caller)->info; }

qint64 FolderUploads::append(const QString &id, qint64 offset, const QByteArray &piece, const Caller &caller) {
  const auto open = owned(id, caller);
  Session &s = open->info;
  checkPiece(s, offset, piece.size());
  // Flushing hands the bytes to the system before they are counted. After a failed write the
  // file's length may no longer agree with `received`, so the whole session is dropped rather than
  // resumed.
  if (open->part->write(piece) != piece.size() || !open->part->flush()) {
    drop(id);
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot write the upload."));
  }
  s.received += piece.size();
  open->touchedMs = kit::Clock::nowMs();
  return s.received;
}

FileObject FolderUploads::finish(const QString &id, const Caller &caller) {
  const auto open = owned(id, caller);
  // A short count throws before anything has changed, so the caller can send the rest and finish
  // again.
  checkComplete(open->info);
  open->part->close();
  // From here the session is over whatever putFile() does; on failure the part file is removed and
  // the error passed on.
  sessions.remove(id);
  try {
    return files.putFile(open->info.path, open->partPath, open->info.metadata);
  } catch (...) {
    QFile::remove(open->partPath);
    throw;
  }
}

void FolderUploads::abort(const QString &id, const Caller &caller) {
  // Called for its check alone: it throws unless the session is the caller's.
  owned(id, caller);
  drop(id);
}

void FolderUploads::drop(const QString &id) {
  const auto open = sessions.take(id);
  if (!open) return;
  open->part.reset();
  QFile::remove(open->partPath);
}

void FolderUploads::sweep() {
  const qint64 now = kit::Clock::nowMs();
  // Ids are collected first because drop() changes the hash being walked.
  QStringList idle;
  for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it)
    if (now - it.value()->touchedMs > idleLimitMs) idle << it.key();
  for (const QString &id : idle) drop(id);
}

// Part files of processes that ended mid-upload; a process still writing touches its own more often.
void FolderUploads::sweepLeftovers() {
  const QDir folder(files.partFolder());
  const QDateTime stale = QDateTime::currentDateTimeUtc().addMSecs(-idleLimitMs);
  // The part folder can be the system's temporary folder, so the name pattern keeps other
  // programs' files out of this.
  const auto parts = folder.entryInfoList({partPrefix + QStringLiteral("*.part")}, QDir::Files);
  for (const QFileInfo &part : parts)
    if (part.lastModified().toUTC() < stale) QFile::remove(part.absoluteFilePath());
}

}  // namespace

std::unique_ptr<FileUploads> folderUploads(Files &files) { return std::make_unique<FolderUploads>(files); }

}  // namespace cloud::local
