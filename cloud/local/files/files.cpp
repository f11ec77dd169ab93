/*
 * Puts the path rules, hashes, timestamps and download tokens of the file store in front of an
 * engine that does the actual keeping. Paths are normalised here before they reach the engine,
 * which relies on it. A write hashes the bytes, builds the full row with newRow(), hands both to
 * the engine and returns the row as read back. Downloads work by token: downloadUrl() puts one in
 * the location and checkToken() later compares it with those stored.
 */
#include "cloud/local/files/files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <sodium.h>

#include "cloud/storage/storage_location.h"

#include "cloud/local/files/file_uploads.h"
#include "cloud/local/files/files_engine.h"
#include "cloud/local/pg/pg_connection.h"

namespace cloud::local {
namespace {

// 16 random bytes give 32 hex digits, cut 8-4-4-4-12 into 36 characters.
QString newToken() {
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  const QByteArray hex = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
  // Shaped like a UUID, as download tokens usually are.
  return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20));
}

}  // namespace

Files::Files(sqlite3 *db, const QString &folder) : Files(liteFilesEngine(db, folder)) {}

Files::Files(std::unique_ptr<FilesEngine> filesEngine) : engine(std::move(filesEngine)) {
  // Comes before any random token or session id is made. sodium_init() returns 1 when it has
  // already run, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  // Must follow the engine: the uploads may call back into this object, as the folder kind does
  // for partFolder().
  pieces = engine->uploads(*this);
}

std::unique_ptr<Files> Files::openDatabase(const QString &address) {
  return std::make_unique<Files>(pgFilesEngine(pg::Connection::openStandalone(address)));
}

Files::~Files() = default;

void Files::setServerPort(quint16 p) { port = p; }

QString Files::normalisePath(const QString &path) { return normaliseStoragePath(path); }

// Builds the row without storing it. Whatever is already at the path supplies the creation time
// and tokens, so links handed out before a replacement keep working; a new object gets one fresh
// token.
FileObject Files::newRow(const QString &path, qint64 size, const QString &md5, const QString &sha, const FileMetadata &meta) {
  const auto existing = engine->object(path);
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch(), Qt::UTC);
  FileObject o;
  o.path = path;
  o.name = path.section(QLatin1Char('/'), -1);
  o.contentType = meta.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : meta.contentType;
  o.size = size;
  o.cacheControl = meta.cacheControl;
  o.customMetadata = meta.customMetadata;
  o.md5Hash = md5;
  o.sha256 = sha;
  o.createdAt = existing ? existing->createdAt : now;
  o.updatedAt = now;
  o.downloadTokens = existing && !existing->downloadTokens.isEmpty() ? existing->downloadTokens : QStringList{newToken()};
  return o;
}

FileObject Files::put(const QString &rawPath, const QByteArray &data, const FileMetadata &meta) {
  const QString path = normalisePath(rawPath);
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64());
  const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
  engine->store(newRow(path, data.size(), md5, sha, meta), data);
  return *metadata(path);
}

// Both digests are computed by reading the file through, so a large upload is not loaded whole
// here. Failing to open it throws before the engine is involved.
FileObject Files::putFile(const QString &rawPath, const QString &localFile, const FileMetadata &meta) {
  const QString path = normalisePath(rawPath);
  QFile source(localFile);
  if (!source.open(QIODevice::ReadOnly))
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot read the upload: %1").arg(source.errorString()));
  QCryptographicHash md5(QCryptographicHash::Md5);
  QCryptographicHash sha(QCryptographicHash::Sha256);
  md5.addData(&source);
  // The first digest read to the end; without rewinding, the second would be that of no bytes at
  // all.
  source.seek(0);
  sha.addData(&source);
  const qint64 size = source.size();
  // Closed before the engine moves or removes the file.
  source.close();
  engine->storeFile(newRow(path, size, QString::fromLatin1(md5.result().toBase64()), QString::fromLatin1(sha.result().toHex()), meta),
                    localFile);
  return *metadata(path);
}

QString Files::partFolder() const { return engine->partFolder(); }

std::optional<FileObject> Files::metadata(const QString &rawPath) const { return engine->object(normalisePath(rawPath)); }

std::optional<QByteArray> Files::read(const QString &rawPath) const { return engine->bytes(normalisePath(rawPath)); }

std::unique_ptr<QIODevice> Files::openRead(const QString &rawPath) const { return engine->openBytes(normalisePath(rawPath)); }

bool Files::remove(const QString &rawPath) { return engine->remove(normalisePath(rawPath)); }

std::vector<FileObject> Files::list(const QString &rawPrefix) const {
  // Not normalisePath(), which refuses an empty path and drops a trailing "/". Here an empty
  // prefix lists everything, and "/chats/" becomes "chats/", which does not match "chats2/a".
  QString prefix = rawPrefix;
  while (prefix.startsWith(QLatin1Char('/'))) prefix.remove(0, 1);
  return engine->objects(prefix);
}

QString Files::downloadUrl(const QString &rawPath) {
  const QString path = normalisePath(rawPath);
  // The new token is used only if the object has none; an empty answer means there is no object.
  const QString token = engine->firstToken(path, newToken());
  if (token.isEmpty()) throw StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object at %1.").arg(rawPath));
  return storageLocation(bucket, path, token);
}

QUrl Files::resolveUrl(const QUrl &url) const {
  // The port is 0 until setServerPort() is called.
  return resolveStorageUrl(url, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
}

// An unknown object and a wrong token both give false, so the caller cannot tell them apart by the
// result.
bool Files::checkToken(const QString &path, const QString &token) const {
  if (token.isEmpty()) return false;
  const auto o = metadata(path);
  if (!o) return false;
  const QByteArray t = token.toUtf8();
  for (const QString &known : o->downloadTokens) {
    const QByteArray k = known.toUtf8();
    // sodium_memcmp() reads the same count from both sides, so the lengths must agree first. Its
    // time does not depend on where the bytes differ, unlike a plain comparison.
    if (k.size() == t.size() && sodium_memcmp(k.constData(), t.constData(), size_t(k.size())) == 0) return true;
  }
  return false;
}

}  // namespace cloud::local
