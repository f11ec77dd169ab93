/*
 * Checks the server addresses and then wires the three backends to one shared connection. The
 * connection and backends are created after the whole list has passed, so a bad entry anywhere in
 * it ends construction with an exception. nodesOf just splits text and leaves checking its results
 * to the constructor.
 */
#include "cloud/remote/remote_cloud.h"

#include <QHostAddress>

#include "cloud/firestore/firestore_error.h"

namespace cloud::remote {

bool RemoteCloud::acceptable(const QUrl &base) {
  if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
    return false;
  if (base.scheme() == QLatin1String("https")) return true;
  // Passwords and tokens cross in the clear over plain HTTP: only to this machine.
  return base.scheme() == QLatin1String("http") &&
         (QHostAddress(base.host()).isLoopback() || base.host() == QLatin1String("localhost"));
}

QList<QUrl> RemoteCloud::nodesOf(const QString &addresses) {
  QList<QUrl> out;
  for (const QString &part : addresses.split(u',')) {
    const QString url = part.trimmed();
    if (!url.isEmpty()) out.append(QUrl(url));
  }
  return out;
}

RemoteCloud::RemoteCloud(const QUrl &base, const QString &cacheFile) : RemoteCloud(QList<QUrl>{base}, cacheFile) {}

RemoteCloud::RemoteCloud(const QList<QUrl> &bases, const QString &cacheFile) {
  if (bases.isEmpty())
    throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("No cloud server address"));
  for (const QUrl &base : bases)
    if (!acceptable(base))
      throw FirestoreError(QStringLiteral("invalid-argument"),
                           QStringLiteral("Not a cloud server address: %1").arg(base.toString(QUrl::RemoveUserInfo)));
  // The connection comes first because each backend takes a share of it.
  line = std::make_shared<RemoteConnection>(bases);
  documents = std::make_shared<RemoteDocumentBackend>(line, std::make_unique<RemoteCache>(cacheFile));
  accounts = std::make_unique<RemoteAccountsBackend>(line);
  files = std::make_shared<RemoteFilesBackend>(line);
}

RemoteCloud::~RemoteCloud() = default;

// The base follows the connection's current node, so the result can differ after a failover; ask
// again rather than keep it.
QString RemoteCloud::apiBaseUrl() const { return line->base().toString() + QStringLiteral("/api"); }

}  // namespace cloud::remote
