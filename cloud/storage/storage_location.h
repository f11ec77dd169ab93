#pragma once
// Download URLs as they are stored in documents: a location that names the file and its download token
// but no server, "talvik-storage://<bucket>/o/<percent-encoded path>?alt=media&token=<token>". Each
// reader resolves it against the file server of its own cloud, so a stored picture keeps working after
// the process that uploaded it has ended. The server still checks the token.

#include <QString>
#include <QUrl>

namespace cloud {

inline constexpr const char *storageLocationScheme = "talvik-storage";

QString storageLocation(const QString &bucket, const QString &path, const QString &token);
bool isStorageLocation(const QUrl &url);
// A location, or a loopback download URL of the older form: an address that the cloud's own file server
// answers, wherever it runs.
bool isCloudDownload(const QUrl &url);

// The address of `url` on the file server at `origin` ("http://127.0.0.1:<port>"). Besides locations,
// loopback download URLs of the older form, which name the writing process's port, are moved onto
// `origin`. Any other address is returned as it is.
QUrl resolveStorageUrl(const QUrl &url, const QUrl &origin);
// "http://127.0.0.1:<port>" of "http://127.0.0.1:<port>/api": the cloud's server, whose file routes
// answer downloads.
QUrl originOf(const QString &baseUrl);

// A file path in its stored form (no leading or trailing "/"); throws StorageError "invalid-argument"
// for empty, over-long or control-character paths.
QString normaliseStoragePath(const QString &path);

}  // namespace cloud
