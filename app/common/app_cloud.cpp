/*
 * Builds the cloud clients once and hands them to the rest of the app through static accessors.
 * initialize() picks a remote cloud when the platform names a URL, otherwise a local one, waits
 * for sign-in to be ready and then publishes all clients together through use(). The accessors
 * return plain pointers that are null until clients are set, so callers must check them. Ownership
 * lies apart from the published pointers, in one object that is not freed again once it is
 * complete.
 */
#include "app/common/app_cloud.h"

#include <memory>

#include "app/common/errors/client_error_log.h"
#include "app/common/verified_tick.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_cloud.h"
#include "cloud/remote/remote_cloud.h"
#include "cloud/storage/storage.h"
#include "kit/secure_store.h"
#include "kit/stream.h"

#include <QCryptographicHash>
#include <QStandardPaths>

namespace {

// Non-owning: use() copies pointers whose objects must be kept alive by whoever supplied them.
AppCloud::Clients current;
// Returned by platform() while none is set, so callers get a valid reference without a null check.
kit::Platform emptyPlatform;
kit::Platform *facilities = nullptr;

// What initialize() made; kept for the life of the process.
struct Owned {
  // The order matters if setup throws and this is destroyed half built: members go in reverse, so
  // the clients at the end go before the sign-in, the secrets and the clouds they were built from.
  std::unique_ptr<cloud::local::LocalCloud> local;
  std::unique_ptr<cloud::remote::RemoteCloud> remote;
  kit::Subscription signIns;  // tells the remote cloud's socket who is signed in
  std::shared_ptr<kit::SecureStore> secrets;
  std::unique_ptr<cloud::Auth> auth;
  std::unique_ptr<cloud::Firestore> firestore;
  std::unique_ptr<cloud::Storage> storage;
  std::unique_ptr<cloud::ApiClient> api;
};
// Set when initialize() has succeeded; until then it is null.
Owned *owned = nullptr;

}  // namespace

cloud::Firestore *AppCloud::firestore() { return current.firestore; }
cloud::Auth *AppCloud::auth() { return current.auth; }
cloud::Storage *AppCloud::storage() { return current.storage; }
cloud::ApiClient *AppCloud::api() { return current.api; }
kit::Platform &AppCloud::platform() { return facilities ? *facilities : emptyPlatform; }

// An empty string means nobody is signed in, or there is no sign-in client yet.
QString AppCloud::currentUid() {
  if (!current.auth) return {};
  const auto user = current.auth->currentUser();
  return user ? user->uid : QString();
}

// The error log and the verified tick are given the same clients here, so that they do not stay on
// earlier ones after a switch.
void AppCloud::use(const Clients &clients) {
  current = clients;
  ClientErrorLog::attach(clients.firestore, clients.auth);
  VerifiedTick::setFirestore(clients.firestore);
}

void AppCloud::usePlatform(kit::Platform *platform) { facilities = platform; }

// Drops the published pointers but frees nothing that initialize() made.
void AppCloud::clear() {
  use({});
  facilities = nullptr;
}

namespace {

// The remote cloud's document cache: in the profile, one file per server.
QString remoteCachePath(const QString &url) {
  // A URL holds characters unfit for a file name, so the first 16 hex digits of its hash stand for
  // it; the same URL leads to the same file on each start.
  const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvik/cloud-cache/") +
         QString::fromLatin1(key) + QStringLiteral(".db");
}

kit::Task<void> initializeRemote(Owned &made, const QString &url) {
  made.remote = std::make_unique<cloud::remote::RemoteCloud>(cloud::remote::RemoteCloud::nodesOf(url), remoteCachePath(url));
  made.secrets = AppCloud::platform().secureStore;
  if (!made.secrets) made.secrets = kit::SecureStore::createDefault();
  made.auth = std::make_unique<cloud::Auth>(made.remote->accountsBackend(), *made.secrets);
  const cloud::Auth &signIn = *made.auth;
  made.remote->connection().setTokenProvider(signIn.idTokenProvider());
  auto restored = signIn.ready();
  // The clients below draw their user id and token from the sign-in, so it has to be ready before
  // they are built and published.
  co_await restored;
  std::shared_ptr<cloud::remote::RemoteDocumentBackend> documents = made.remote->documentBackend();
  // The captured shared pointer keeps the document backend alive as long as this listener. Signing
  // out is passed on as an empty user id.
  made.signIns = signIn.authStateChanges().listen(documents.get(), [documents](const std::optional<cloud::User> &user) {
    documents->credentialsChanged(user ? user->uid : QString());
  });
  made.firestore = std::make_unique<cloud::Firestore>(documents);
  made.firestore->setCurrentUid(signIn.uidProvider());
  made.storage = std::make_unique<cloud::Storage>(made.remote->filesBackend(), signIn.uidProvider());
  made.api = std::make_unique<cloud::ApiClient>(made.remote->apiBaseUrl());
  made.api->setTokenProvider(signIn.idTokenProvider());
  // The feature routes follow the documents to whichever node serves now.
  made.remote->connection().onAddressChanged([api = made.api.get(), remote = made.remote.get()] {
    api->setBaseUrl(remote->apiBaseUrl());
  });
}

}  // namespace

kit::Task<void> AppCloud::initialize() {
  // Once setup has succeeded, further calls do nothing. A setup that throws leaves `owned` null,
  // so it can be tried again.
  if (owned) co_return;
  auto made = std::make_unique<Owned>();
  // A URL wins over a folder: `cloudFolder` is read just when `cloudUrl` is empty.
  if (const QString url = platform().cloudUrl; !url.isEmpty()) {
    auto remote = initializeRemote(*made, url);
    co_await remote;
    // Ownership is released after the last step that can wait, so the accessors never hand out
    // half-built clients.
    owned = made.release();
    use({owned->firestore.get(), owned->auth.get(), owned->storage.get(), owned->api.get()});
    co_return;
  }
  const QString folder = platform().cloudFolder;
  // From here the steps mirror the remote path, without the socket, the sign-in listener and the
  // address changes.
  made->local = folder.isEmpty() ? cloud::local::LocalCloud::openDefault()
                                 : cloud::local::LocalCloud::openFolder(folder);
  made->secrets = platform().secureStore;
  if (!made->secrets) made->secrets = kit::SecureStore::createDefault();
  made->auth = std::make_unique<cloud::Auth>(made->local->accountsBackend(), *made->secrets);
  const cloud::Auth &signIn = *made->auth;
  auto restored = signIn.ready();
  co_await restored;
  made->firestore = std::make_unique<cloud::Firestore>(made->local->documentBackend());
  made->firestore->setCurrentUid(signIn.uidProvider());
  made->storage = std::make_unique<cloud::Storage>(made->local->filesBackend(), signIn.uidProvider());
  made->api = std::make_unique<cloud::ApiClient>(made->local->apiBaseUrl());
  made->api->setTokenProvider(signIn.idTokenProvider());
  owned = made.release();
  use({owned->firestore.get(), owned->auth.get(), owned->storage.get(), owned->api.get()});
}
