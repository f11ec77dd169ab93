/*
 * Builds and recognises the download URLs kept in documents, and maps them onto a file server.
 * What storageLocation writes, isStorageLocation accepts and resolveStorageUrl rebuilds under the
 * given origin. The path stays percent-encoded all the way, so the slashes of an object's name
 * never split it into segments.
 */
#include "cloud/storage/storage_location.h"

#include "cloud/storage/storage_error.h"

namespace cloud {

namespace {
const QString filesPrefix = QStringLiteral("/v0/b/");

bool isLoopbackDownload(const QUrl &url) {
  return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
         url.path(QUrl::FullyEncoded).startsWith(filesPrefix);
}
}  // namespace

QString storageLocation(const QString &bucket, const QString &path, const QString &token) {
  // One arg() call fills every marker in a single pass; chained calls would take the "%2" of an
  // encoded "%2F" for a marker.
  return QStringLiteral("%1://%2/o/%3?alt=media&token=%4")
      .arg(QLatin1String(storageLocationScheme), bucket, QString::fromLatin1(QUrl::toPercentEncoding(path)),
           QString::fromLatin1(QUrl::toPercentEncoding(token)));
}

bool isStorageLocation(const QUrl &url) {
  return url.scheme() == QLatin1String(storageLocationScheme) && !url.host().isEmpty() &&
         url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/o/"));
}

bool isCloudDownload(const QUrl &url) { return isStorageLocation(url) || isLoopbackDownload(url); }

// Bucket "pics" with path "/o/a%2Fb" becomes "/v0/b/pics/o/a%2Fb" under the origin. Without a
// usable origin the URL comes back unresolved.
QUrl resolveStorageUrl(const QUrl &url, const QUrl &origin) {
  if (!origin.isValid() || origin.host().isEmpty()) return url;
  QString path;
  if (isStorageLocation(url))
    path = filesPrefix + url.host(QUrl::FullyEncoded) + url.path(QUrl::FullyEncoded);
  else if (isLoopbackDownload(url))
    path = url.path(QUrl::FullyEncoded);
  else
    return url;
  // Encoded text throughout: a "%2F" inside the object's name must stay encoded.
  QString target = origin.scheme() + QStringLiteral("://") + origin.authority(QUrl::FullyEncoded) + path;
  if (url.hasQuery()) target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
  return QUrl::fromEncoded(target.toLatin1(), QUrl::StrictMode);
}

QUrl originOf(const QString &baseUrl) {
  return QUrl(baseUrl).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString normaliseStoragePath(const QString &path) {
  QString p = path;
  while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
  while (p.endsWith(QLatin1Char('/'))) p.chop(1);
  // Tested after the slashes are stripped, so "//" counts as empty too.
  if (p.isEmpty()) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("A file path cannot be empty."));
  // The limit is in UTF-8 bytes, not characters: 400 characters of three bytes each make 1200 and
  // are refused.
  if (p.toUtf8().size() > 1024) throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("The file path is too long."));
  for (QChar c : p)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("The file path holds a control character."));
  return p;
}

}  // namespace cloud
