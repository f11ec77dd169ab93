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

RemoteCloud::RemoteCloud(const QUrl &base, const QString &cacheFile) {
  if (!acceptable(base))
    throw FirestoreError(QStringLiteral("invalid-argument"),
                         QStringLiteral("Not a cloud server address: %1").arg(base.toString(QUrl::RemoveUserInfo)));
  line = std::make_shared<RemoteConnection>(base);
  documents = std::make_shared<RemoteDocumentBackend>(line, std::make_unique<RemoteCache>(cacheFile));
  accounts = std::make_unique<RemoteAccountsBackend>(line);
  files = std::make_shared<RemoteFilesBackend>(line);
}

RemoteCloud::~RemoteCloud() = default;

QString RemoteCloud::apiBaseUrl() const { return line->base().toString() + QStringLiteral("/api"); }

}  // namespace cloud::remote
