#pragma once
// A fresh local cloud per test (in memory, or in a folder on disk for tests with other processes) with
// clients wired to it as the app wires them: Firestore and Storage see the Auth's verified user, the
// ApiClient sends its ID token to the cloud's API server.
//
// The bed's own clients (firestore(), auth(), ...) are the ones a test installs as the app's. Other
// people get clients of their own (client("bola")), and the backend's view is admin(): a client with
// server rights that is never the app's, so the access rules still judge everything the app does.
//
// With the fake clock: it is installed before the cloud opens and drives kit::Clock and kit::Timer, so
// token ages, sign-in times, stream timers and ApiClient time-outs follow advance(). It does not drive
// the store's change poll (a Qt timer, needed only for other processes' writes), the HTTP server's
// request time-outs, scripted reply delays, nor upload chunks (queued on the event loop).

#include <QHash>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "cloud/api_client.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/local_cloud.h"
#include "cloud/storage/storage.h"
#include "kit/clock.h"
#include "kit/secure_store.h"
#include "support/scripted_http_server.h"

namespace talvik::test {

struct CloudTestbedOptions {
  bool fakeClock = false;
  // A cloud folder on disk: `folder` when given (shared with other beds or processes), else a temporary
  // one of the bed's own. Its store notices other processes' writes within about 100 ms.
  bool fileBacked = false;
  QString folder{};
  // A PostgreSQL database (postgresql://...) holding the documents, accounts and files, as server
  // nodes on it share them; the bed then has a folder (as with fileBacked) for nothing else.
  QString database{};
};

// One person's clients over a cloud, as one app process holds them, with a secure store of its own.
class CloudClient {
 public:
  explicit CloudClient(cloud::local::LocalCloud &cloud);
  ~CloudClient();
  CloudClient(const CloudClient &) = delete;
  CloudClient &operator=(const CloudClient &) = delete;

  cloud::Firestore &firestore() { return *db; }
  cloud::Auth &auth() { return *signIn; }
  cloud::Storage &storage() { return *files; }
  cloud::ApiClient &api() { return *apiClient; }
  kit::MemorySecureStore &secureStore() { return secrets; }
  QString uid() const;  // empty when signed out

  // A new Auth over the same cloud and secure store, as after a restart, awaited until it has restored
  // its session. The other clients follow the new one.
  void restartAuth();

 private:
  void wire();

  cloud::local::LocalCloud &localCloud;
  kit::MemorySecureStore secrets;
  std::unique_ptr<cloud::Auth> signIn;
  std::unique_ptr<cloud::Firestore> db;
  std::unique_ptr<cloud::Storage> files;
  std::unique_ptr<cloud::ApiClient> apiClient;
};

class CloudTestbed {
 public:
  explicit CloudTestbed(bool fakeClock = false);
  explicit CloudTestbed(CloudTestbedOptions options);
  ~CloudTestbed();
  CloudTestbed(const CloudTestbed &) = delete;
  CloudTestbed &operator=(const CloudTestbed &) = delete;

  cloud::local::LocalCloud &cloud() { return *localCloud; }
  QString folder() const { return cloudFolder; }  // empty for an in-memory cloud
  cloud::Firestore &firestore() { return main->firestore(); }
  cloud::Auth &auth() { return main->auth(); }
  cloud::Storage &storage() { return main->storage(); }
  cloud::ApiClient &api() { return main->api(); }
  kit::MemorySecureStore &secureStore() { return main->secureStore(); }
  ScriptedHttpServer &scripted();  // started on first use
  kit::FakeClock *clock() { return fake.get(); }  // nullptr without the fake clock

  // The named person's own clients, signed in as them on first use (creating the account); the same
  // clients on later calls. Independent of the bed's clients and of every other person's.
  CloudClient &client(const QString &name);
  // Server rights, as the backend has them: for seeding and checking what no client may touch.
  cloud::Firestore &admin();

  // Signs the bed's clients in as the named person ("ada": ada@test.talvik, display name "Ada"),
  // creating the account on first use; returns the uid.
  QString signInAs(const QString &name);
  // The named person's account, made on first use; returns the uid.
  QString ensureAccount(const QString &name);
  QString uidOf(const QString &name) const { return uids.value(name); }
  static QString emailOf(const QString &name);
  static QString passwordOf(const QString &name);
  void signOut();

  // As CloudClient::restartAuth for the bed's clients.
  void restartAuth();

  // Returns once every write the bed's client queued before the call is committed (they commit in order).
  void drain();

 private:
  bool drainRuleAdded = false;
  std::unique_ptr<kit::FakeClock> fake;
  std::unique_ptr<QTemporaryDir> ownFolder;
  QString cloudFolder;
  std::unique_ptr<cloud::local::LocalCloud> localCloud;
  std::unique_ptr<CloudClient> main;
  std::map<QString, std::unique_ptr<CloudClient>> people;
  std::unique_ptr<cloud::Firestore> server;
  std::unique_ptr<ScriptedHttpServer> script;
  QHash<QString, QString> uids;
};

}  // namespace talvik::test
