#pragma once
// A fresh in-memory local cloud per test with the clients wired to it as the app wires them: Firestore
// and Storage see the Auth's verified user, the ApiClient sends its ID token to the cloud's API server.
//
// With the fake clock: it is installed before the cloud opens and drives kit::Clock and kit::Timer, so
// token ages, sign-in times, stream timers and ApiClient time-outs follow advance(). It does not drive
// the store's change poll (a Qt timer, needed only for other processes' writes), the HTTP server's
// request time-outs, scripted reply delays, nor upload chunks (queued on the event loop).

#include <QHash>
#include <QString>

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

class CloudTestbed {
 public:
  explicit CloudTestbed(bool fakeClock = false);
  ~CloudTestbed();
  CloudTestbed(const CloudTestbed &) = delete;
  CloudTestbed &operator=(const CloudTestbed &) = delete;

  cloud::local::LocalCloud &cloud() { return *localCloud; }
  cloud::Firestore &firestore() { return *db; }
  cloud::Auth &auth() { return *signIn; }
  cloud::Storage &storage() { return *files; }
  cloud::ApiClient &api() { return *apiClient; }
  kit::MemorySecureStore &secureStore() { return secrets; }
  ScriptedHttpServer &scripted();  // started on first use
  kit::FakeClock *clock() { return fake.get(); }  // nullptr without the fake clock

  // Signs in as the named person ("ada": ada@test.talvik, display name "Ada"), creating the account on
  // first use; returns the uid.
  QString signInAs(const QString &name);
  QString uidOf(const QString &name) const { return uids.value(name); }
  static QString emailOf(const QString &name);
  static QString passwordOf(const QString &name);
  void signOut();

  // A new Auth over the same cloud and secure store, as after a restart of the app, awaited until it
  // has restored its session. The other clients follow the new one.
  void restartAuth();

 private:
  void wire();

  std::unique_ptr<kit::FakeClock> fake;
  std::unique_ptr<cloud::local::LocalCloud> localCloud;
  kit::MemorySecureStore secrets;
  std::unique_ptr<cloud::Auth> signIn;
  std::unique_ptr<cloud::Firestore> db;
  std::unique_ptr<cloud::Storage> files;
  std::unique_ptr<cloud::ApiClient> apiClient;
  std::unique_ptr<ScriptedHttpServer> script;
  QHash<QString, QString> uids;
};

}  // namespace talvik::test
