#include "cloud/local/files/files.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <sodium.h>

#include <cstdio>

#include "cloud/storage/storage_location.h"

#include "cloud/local/accounts/lite_statement.h"
#include "cloud/local/api/json_body.h"
#include "cloud/local/files/file_uploads.h"

namespace cloud::local {
namespace {

const char *kColumns =
    "path, content_type, size, cache_control, custom_metadata, md5, sha256, created_at, updated_at, tokens";

QString newToken() {
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  const QByteArray hex = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toHex();
  // Shaped like a UUID, as download tokens usually are.
  return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20));
}

FileObject readObject(const LiteStatement &s) {
  FileObject o;
  o.path = s.text(0);
  o.name = o.path.section(QLatin1Char('/'), -1);
  o.contentType = s.text(1);
  o.size = s.integer(2);
  o.cacheControl = s.text(3);
  try {
    o.customMetadata = decodeJson(s.text(4).toUtf8()).asMap();
  } catch (const std::exception &) {
  }
  o.md5Hash = s.text(5);
  o.sha256 = s.text(6);
  o.createdAt = QDateTime::fromMSecsSinceEpoch(s.integer(7), Qt::UTC);
  o.updatedAt = QDateTime::fromMSecsSinceEpoch(s.integer(8), Qt::UTC);
  o.downloadTokens = s.text(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
  return o;
}

}  // namespace

Files::Files(sqlite3 *db, const QString &folder) : db(db) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  LiteStatement::execute(db,
                         "CREATE TABLE IF NOT EXISTS files_objects (path TEXT PRIMARY KEY, blob TEXT NOT NULL,"
                         " content_type TEXT, size INTEGER, cache_control TEXT, custom_metadata TEXT, md5 TEXT,"
                         " sha256 TEXT, created_at INTEGER, updated_at INTEGER, tokens TEXT);"
                         "CREATE TABLE IF NOT EXISTS files_blobs (name TEXT PRIMARY KEY, data BLOB NOT NULL);");
  if (!folder.isEmpty()) {
    dir = QDir(folder).filePath(QStringLiteral("files"));
    if (!QDir().mkpath(dir)) throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot create %1").arg(dir));
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  pieces = std::make_unique<FileUploads>(*this);
}

Files::~Files() = default;

void Files::setServerPort(quint16 p) { port = p; }

QString Files::normalisePath(const QString &path) { return normaliseStoragePath(path); }

QString Files::blobName(const QString &path) {
  return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void Files::writeBlob(const QString &name, const QByteArray &data) {
  if (dir.isEmpty()) {
    LiteStatement(db, "INSERT OR REPLACE INTO files_blobs (name, data) VALUES (?, ?)").bind(1, name).bindBlob(2, data).exec();
    return;
  }
  QSaveFile f(QDir(dir).filePath(name));
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot write the file: %1").arg(f.errorString()));
  QFile::setPermissions(QDir(dir).filePath(name), QFile::ReadOwner | QFile::WriteOwner);
}

std::optional<QByteArray> Files::readBlob(const QString &name) const {
  if (dir.isEmpty()) {
    LiteStatement s(db, "SELECT data FROM files_blobs WHERE name = ?");
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
  }
  QFile f(QDir(dir).filePath(name));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

void Files::removeBlob(const QString &name) {
  if (dir.isEmpty())
    LiteStatement(db, "DELETE FROM files_blobs WHERE name = ?").bind(1, name).exec();
  else
    QFile::remove(QDir(dir).filePath(name));
}

FileObject Files::put(const QString &rawPath, const QByteArray &data, const FileMetadata &meta) {
  const QString path = normalisePath(rawPath);
  const QString name = blobName(path);
  const auto existing = metadata(path);
  writeBlob(name, data);
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toBase64());
  const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
  return record(path, name, data.size(), md5, sha, meta, existing);
}

FileObject Files::putFile(const QString &rawPath, const QString &localFile, const FileMetadata &meta) {
  const QString path = normalisePath(rawPath);
  const QString name = blobName(path);
  const auto existing = metadata(path);
  QFile source(localFile);
  if (!source.open(QIODevice::ReadOnly))
    throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot read the upload: %1").arg(source.errorString()));
  QCryptographicHash md5(QCryptographicHash::Md5);
  QCryptographicHash sha(QCryptographicHash::Sha256);
  md5.addData(&source);
  source.seek(0);
  sha.addData(&source);
  const qint64 size = source.size();
  if (dir.isEmpty()) {
    source.seek(0);
    writeBlob(name, source.readAll());
    source.close();
    QFile::remove(localFile);
  } else {
    source.close();
    // A rename within the folder: readers see the old bytes or the new ones, never a part.
    const QString target = QDir(dir).filePath(name);
    if (std::rename(QFile::encodeName(localFile).constData(), QFile::encodeName(target).constData()) != 0)
      throw StorageError(QStringLiteral("unknown"), QStringLiteral("Cannot move the upload into place"));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  }
  return record(path, name, size, QString::fromLatin1(md5.result().toBase64()), QString::fromLatin1(sha.result().toHex()),
                meta, existing);
}

FileObject Files::record(const QString &path, const QString &name, qint64 size, const QString &md5, const QString &sha,
                         const FileMetadata &meta, const std::optional<FileObject> &existing) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QStringList tokens = existing && !existing->downloadTokens.isEmpty() ? existing->downloadTokens : QStringList{newToken()};
  LiteStatement(db,
                "INSERT OR REPLACE INTO files_objects (path, blob, content_type, size, cache_control, custom_metadata,"
                " md5, sha256, created_at, updated_at, tokens) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, path)
      .bind(2, name)
      .bind(3, meta.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : meta.contentType)
      .bind(4, size)
      .bind(5, meta.cacheControl)
      .bind(6, QString::fromUtf8(encodeJson(meta.customMetadata)))
      .bind(7, md5)
      .bind(8, sha)
      .bind(9, existing ? existing->createdAt.toMSecsSinceEpoch() : now)
      .bind(10, now)
      .bind(11, tokens.join(QLatin1Char(',')))
      .exec();
  return *metadata(path);
}

QString Files::partFolder() const {
  return dir.isEmpty() ? QDir::tempPath() : QDir(dir).filePath(QStringLiteral("uploads"));
}

std::optional<FileObject> Files::metadata(const QString &rawPath) const {
  const QString path = normalisePath(rawPath);
  LiteStatement s(db, (QByteArray("SELECT ") + kColumns + " FROM files_objects WHERE path = ?").constData());
  s.bind(1, path);
  if (!s.step()) return std::nullopt;
  return readObject(s);
}

std::optional<QByteArray> Files::read(const QString &rawPath) const {
  const QString path = normalisePath(rawPath);
  if (!metadata(path)) return std::nullopt;
  return readBlob(blobName(path));
}

std::unique_ptr<QIODevice> Files::openRead(const QString &rawPath) const {
  const QString path = normalisePath(rawPath);
  if (!metadata(path)) return nullptr;
  if (dir.isEmpty()) {
    auto bytes = readBlob(blobName(path));
    if (!bytes) return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(*bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  auto file = std::make_unique<QFile>(QDir(dir).filePath(blobName(path)));
  if (!file->open(QIODevice::ReadOnly)) return nullptr;
  return file;
}

bool Files::remove(const QString &rawPath) {
  const QString path = normalisePath(rawPath);
  LiteStatement s(db, "DELETE FROM files_objects WHERE path = ?");
  s.bind(1, path).exec();
  if (sqlite3_changes(db) == 0) return false;
  removeBlob(blobName(path));
  return true;
}

std::vector<FileObject> Files::list(const QString &rawPrefix) const {
  QString prefix = rawPrefix;
  while (prefix.startsWith(QLatin1Char('/'))) prefix.remove(0, 1);
  LiteStatement s(db, (QByteArray("SELECT ") + kColumns +
                       " FROM files_objects WHERE substr(path, 1, length(?1)) = ?1 ORDER BY path").constData());
  s.bind(1, prefix);
  std::vector<FileObject> out;
  while (s.step()) out.push_back(readObject(s));
  return out;
}

QString Files::downloadUrl(const QString &rawPath) {
  const auto o = metadata(rawPath);
  if (!o) throw StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object at %1.").arg(rawPath));
  QString token = o->downloadTokens.value(0);
  if (token.isEmpty()) {
    token = newToken();
    LiteStatement(db, "UPDATE files_objects SET tokens = ? WHERE path = ?").bind(1, token).bind(2, o->path).exec();
  }
  return storageLocation(bucket, o->path, token);
}

QUrl Files::resolveUrl(const QUrl &url) const {
  return resolveStorageUrl(url, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
}

bool Files::checkToken(const QString &path, const QString &token) const {
  if (token.isEmpty()) return false;
  const auto o = metadata(path);
  if (!o) return false;
  const QByteArray t = token.toUtf8();
  for (const QString &known : o->downloadTokens) {
    const QByteArray k = known.toUtf8();
    if (k.size() == t.size() && sodium_memcmp(k.constData(), t.constData(), size_t(k.size())) == 0) return true;
  }
  return false;
}

}  // namespace cloud::local
