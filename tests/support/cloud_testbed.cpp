#include "support/cloud_testbed.h"

#include <sodium.h>

#include "kit/task.h"

namespace talvik::test {

namespace {
cloud::local::LocalCloud::Options lightOptions() {
  cloud::local::LocalCloud::Options o;
  // Test accounts need no real hashing cost.
  o.accounts.opsLimit = crypto_pwhash_OPSLIMIT_MIN;
  o.accounts.memLimit = crypto_pwhash_MEMLIMIT_MIN;
  return o;
}
}  // namespace

CloudTestbed::CloudTestbed(bool fakeClock) {
  if (fakeClock) fake = std::make_unique<kit::FakeClock>();
  localCloud = cloud::local::LocalCloud::openInMemory(lightOptions());
  signIn = std::make_unique<cloud::Auth>(localCloud->accounts(), secrets);
  kit::test::await(signIn->ready());
  db = std::make_unique<cloud::Firestore>(localCloud->store());
  apiClient = std::make_unique<cloud::ApiClient>(localCloud->apiBaseUrl());
  wire();
}

CloudTestbed::~CloudTestbed() {
  // Clients before the cloud they use; the fake clock last.
  apiClient.reset();
  files.reset();
  db.reset();
  signIn.reset();
  script.reset();
  localCloud.reset();
  fake.reset();
}

void CloudTestbed::wire() {
  db->setCurrentUid(signIn->uidProvider());
  files = std::make_unique<cloud::Storage>(localCloud->files(), signIn->uidProvider());
  apiClient->setTokenProvider(signIn->idTokenProvider());
}

ScriptedHttpServer &CloudTestbed::scripted() {
  if (!script) script = std::make_unique<ScriptedHttpServer>();
  return *script;
}

QString CloudTestbed::emailOf(const QString &name) { return name.toLower() + QStringLiteral("@test.talvik"); }

QString CloudTestbed::passwordOf(const QString &name) { return QStringLiteral("pw-%1-test").arg(name.toLower()); }

QString CloudTestbed::signInAs(const QString &name) {
  if (!uids.contains(name)) {
    cloud::local::NewUser u;
    u.email = emailOf(name);
    u.password = passwordOf(name);
    u.displayName = name.left(1).toUpper() + name.mid(1);
    const auto rec = localCloud->accounts().createUser(cloud::local::Accounts::newUid(), u);
    uids.insert(name, rec.uid);
  }
  kit::test::await(signIn->signInWithEmailAndPassword(emailOf(name), passwordOf(name)));
  return uids.value(name);
}

void CloudTestbed::signOut() { kit::test::await(signIn->signOut()); }

void CloudTestbed::restartAuth() {
  signIn = std::make_unique<cloud::Auth>(localCloud->accounts(), secrets);
  kit::test::await(signIn->ready());
  wire();
}

}  // namespace talvik::test
