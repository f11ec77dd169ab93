/*
 * Runs a local cloud, in memory or on a folder, and the signed-in clients that tests use against
 * it. One main client serves the bed itself, client() adds one for each further person, and
 * admin() gives document access with server rights; all of them share the same local cloud.
 * Accounts are made on demand with an e-mail and password derived from the name, so a name is all
 * a test needs to sign someone in.
 */
#include "support/cloud_testbed.h"

#include <sodium.h>

#include "kit/task.h"

namespace talvik::test {

namespace {
cloud::local::LocalCloud::Options lightOptions(const QString &database = {}) {
  cloud::local::LocalCloud::Options o;
  o.database = database;
  // Test accounts need no real hashing cost.
  o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}
}  // namespace

// ---- CloudClient ----

CloudClient::CloudClient(cloud::local::LocalCloud &cloud) : localCloud(cloud) {
  signIn = std::make_unique<cloud::Auth>(localCloud.accountsBackend(), secrets);
  // Auth has to be ready before wire() hands its providers to the other clients.
  kit::test::await(signIn->ready());
  db = std::make_unique<cloud::Firestore>(localCloud.documentBackend());
  apiClient = std::make_unique<cloud::ApiClient>(localCloud.apiBaseUrl());
  wire();
}

CloudClient::~CloudClient() {
  // The API client, Storage and Firestore were given providers that come from Auth, so Auth goes
  // last.
  apiClient.reset();
  files.reset();
  db.reset();
  signIn.reset();
}

QString CloudClient::uid() const {
  const auto user = signIn->currentUser();
  return user ? user->uid : QString();
}

void CloudClient::wire() {
  // Everything here is tied to the present Auth object, so this has to run again whenever that
  // object is replaced. Storage takes its provider in the constructor and is therefore built anew,
  // while the Firestore and API clients stay the same objects.
  db->setCurrentUid(signIn->uidProvider());
  files = std::make_unique<cloud::Storage>(localCloud.filesBackend(), signIn->uidProvider());
  apiClient->setTokenProvider(signIn->idTokenProvider());
}

void CloudClient::restartAuth() {
  // The new Auth gets the same `secrets` as the old one, which is destroyed only after the new one
  // is built.
  signIn = std::make_unique<cloud::Auth>(localCloud.accountsBackend(), secrets);
  kit::test::await(signIn->ready());
  wire();
}

// ---- CloudTestbed ----

CloudTestbed::CloudTestbed(bool fakeClock) : CloudTestbed(CloudTestbedOptions{fakeClock, false, {}}) {}

CloudTestbed::CloudTestbed(CloudTestbedOptions options) {
  // The fake clock comes before the cloud and its clients, so it is in place while they are built,
  // and it outlives them in the destructor.
  if (options.fakeClock) fake = std::make_unique<kit::FakeClock>();
  // Any one of the three options leads to a folder. A database or `fileBacked` without a folder
  // gets a temporary one, which is removed with the bed; a folder the test named is left in place.
  if (options.fileBacked || !options.folder.isEmpty() || !options.database.isEmpty()) {
    cloudFolder = options.folder;
    if (cloudFolder.isEmpty()) {
      ownFolder = std::make_unique<QTemporaryDir>();
      cloudFolder = ownFolder->path();
    }
    localCloud = cloud::local::LocalCloud::openFolder(cloudFolder, lightOptions(options.database));
    localCloud->store().setPollInterval(100);
  } else {
    localCloud = cloud::local::LocalCloud::openInMemory(lightOptions());
  }
  main = std::make_unique<CloudClient>(*localCloud);
}

CloudTestbed::~CloudTestbed() {
  // Clients before the cloud they use; the fake clock last.
  main.reset();
  people.clear();
  server.reset();
  script.reset();
  localCloud.reset();
  ownFolder.reset();
  fake.reset();
}

ScriptedHttpServer &CloudTestbed::scripted() {
  if (!script) script = std::make_unique<ScriptedHttpServer>();
  return *script;
}

CloudClient &CloudTestbed::client(const QString &name) {
  auto &slot = people[name];
  // Only the first call for a name builds a client and signs it in; later calls return the same
  // client in whatever state the test left it.
  if (!slot) {
    slot = std::make_unique<CloudClient>(*localCloud);
    ensureAccount(name);
    kit::test::await(slot->auth().signInWithEmailAndPassword(emailOf(name), passwordOf(name)));
  }
  return *slot;
}

cloud::Firestore &CloudTestbed::admin() {
  // This is a Firestore object of its own, so the server rights do not reach the main client's.
  if (!server) {
    server = std::make_unique<cloud::Firestore>(localCloud->documentBackend());
    server->setServerRights(true);
  }
  return *server;
}

// Lower case makes "Ann" and "ann" the same account.
QString CloudTestbed::emailOf(const QString &name) { return name.toLower() + QStringLiteral("@test.talvik"); }

QString CloudTestbed::passwordOf(const QString &name) { return QStringLiteral("pw-%1-test").arg(name.toLower()); }

QString CloudTestbed::ensureAccount(const QString &name) {
  // The map is keyed by the name as written. After "Ann", a call with "ann" misses here, but the
  // look-up by e-mail finds the account and stores the same uid under the second spelling.
  if (!uids.contains(name)) {
    // A shared folder may hold the account already, made by another bed or process.
    if (const auto known = localCloud->accounts().findByEmail(emailOf(name))) {
      uids.insert(name, known->uid);
    } else {
      cloud::local::NewUser u;
      u.email = emailOf(name);
      u.password = passwordOf(name);
      // The display name is the name with a capital first letter: "maya" becomes "Maya".
      u.displayName = name.left(1).toUpper() + name.mid(1);
      const auto rec = localCloud->accounts().createUser(cloud::local::Accounts::newUid(), u);
      uids.insert(name, rec.uid);
    }
  }
  return uids.value(name);
}

QString CloudTestbed::signInAs(const QString &name) {
  ensureAccount(name);
  kit::test::await(auth().signInWithEmailAndPassword(emailOf(name), passwordOf(name)));
  return uids.value(name);
}

void CloudTestbed::signOut() { kit::test::await(auth().signOut()); }

void CloudTestbed::restartAuth() { main->restartAuth(); }

void CloudTestbed::drain() {
  // The rule is added to the store once per bed, at the first drain, however often drain() is
  // called.
  if (!drainRuleAdded) {
    // A marker document each signed-in person may write for themselves, and nothing else.
    localCloud->store().rules().allow(QStringLiteral("testbedDrain/{uid}"), [](const cloud::local::AccessRequest &r) {
      // The document's name has to be the writer's own uid. Signed out, the marker is named "-"
      // and the uid is empty, so this rule does not grant the write.
      return !r.uid.isEmpty() && r.params.value(QStringLiteral("uid")) == r.uid;
    });
    drainRuleAdded = true;
  }
  const QString uid = auth().currentUser() ? auth().currentUser()->uid : QString();
  auto marker = firestore().collection(QStringLiteral("testbedDrain")).doc(uid.isEmpty() ? QStringLiteral("-") : uid);
  const kit::Map fields{{QStringLiteral("n"), 1}};
  // drain() returns only when the main client's marker write has finished.
  kit::test::await(marker.set(fields));
}

}  // namespace talvik::test
