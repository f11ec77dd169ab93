/*
 * Holds the process-wide cloud clients and platform facilities that the accessors hand out. use()
 * publishes a set of clients and passes it on to the error log and the verified tick. initialize()
 * builds a set on top of the local cloud and publishes it through use() as its last step.
 */
#include "app/services/app_cloud.h"

#include <memory>

#include "app/services/client_error_log.h"
#include "app/widgets/verified_tick.h"
#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/local_cloud.h"
#include "cloud/storage/storage.h"
#include "kit/secure_store.h"

namespace {

AppCloud::Clients current;
// Fallback that lets platform() return a valid reference when no platform was supplied.
kit::Platform emptyPlatform;
kit::Platform *facilities = nullptr;

// What initialize() made; kept for the life of the process.
struct Owned {
  // Declared first so it is destroyed last, after the clients built on its backends.
  std::unique_ptr<cloud::local::LocalCloud> local;
  std::shared_ptr<kit::SecureStore> secrets;
  std::unique_ptr<cloud::Auth> auth;
  std::unique_ptr<cloud::Firestore> firestore;
  std::unique_ptr<cloud::Storage> storage;
  std::unique_ptr<cloud::ApiClient> api;
};
Owned *owned = nullptr;

}  // namespace

cloud::Firestore *AppCloud::firestore() { return current.firestore; }
cloud::Auth *AppCloud::auth() { return current.auth; }
cloud::Storage *AppCloud::storage() { return current.storage; }
cloud::ApiClient *AppCloud::api() { return current.api; }
kit::Platform &AppCloud::platform() { return facilities ? *facilities : emptyPlatform; }

// Empty both when there is no auth client and when nobody is signed in.
QString AppCloud::currentUid() {
  if (!current.auth) return {};
  const auto user = current.auth->currentUser();
  return user ? user->uid : QString();
}

void AppCloud::use(const Clients &clients) {
  current = clients;
  ClientErrorLog::attach(clients.firestore, clients.auth);
  VerifiedTick::setFirestore(clients.firestore);
}

void AppCloud::usePlatform(kit::Platform *platform) { facilities = platform; }

// Withdraws the published pointers but does not delete what initialize() made.
void AppCloud::clear() {
  use({});
  facilities = nullptr;
}

kit::Task<void> AppCloud::initialize() {
  if (owned) co_return;
  auto made = std::make_unique<Owned>();
  const QString folder = platform().cloudFolder;
  made->local = folder.isEmpty() ? cloud::local::LocalCloud::openDefault()
                                 : cloud::local::LocalCloud::openFolder(folder);
  // A store supplied by the platform takes precedence over the default one.
  made->secrets = platform().secureStore;
  if (!made->secrets) made->secrets = kit::SecureStore::createDefault();
  made->auth = std::make_unique<cloud::Auth>(made->local->accountsBackend(), *made->secrets);
  const cloud::Auth &signIn = *made->auth;
  // Waits for auth to be ready before the other clients are built and published.
  auto restored = signIn.ready();
  co_await restored;
  made->firestore = std::make_unique<cloud::Firestore>(made->local->documentBackend());
  made->firestore->setCurrentUid(signIn.uidProvider());
  made->storage = std::make_unique<cloud::Storage>(made->local->filesBackend(), signIn.uidProvider());
  made->api = std::make_unique<cloud::ApiClient>(made->local->apiBaseUrl());
  made->api->setTokenProvider(signIn.idTokenProvider());
  // Set after every step has succeeded; an earlier exception destroys the partial set and leaves
  // owned null, so a later call can try again.
  owned = made.release();
  use({owned->firestore.get(), owned->auth.get(), owned->storage.get(), owned->api.get()});
}
