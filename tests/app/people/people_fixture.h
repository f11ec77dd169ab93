/*
 * Sets up the signed-in state that the people screen tests start from and gives them short calls
 * to write and read documents. Each helper goes through the bed's admin handle and waits for the
 * result, so a write has finished before the test's next line runs. The constructor's ids, ada and
 * bola, are the keys the tests build their paths from.
 */
#pragma once
// An app screen fixture signed in as Ada with her AuthService started, Bola known, and the backend's
// writes made with server rights.

#include <QTest>

#include "app/app_scope.h"
#include "app/accounts/auth_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "support/app_screen.h"
#include "support/wait.h"

namespace peopletest {

struct PeopleFixture : talvik::test::AppScreenFixture {
  QString ada, bola;

  explicit PeopleFixture(talvik::test::CloudTestbedOptions options = {}) : talvik::test::AppScreenFixture(options) {
    // Preferences are one shared instance, so values left by an earlier test would otherwise carry
    // into this one.
    kit::test::await(kit::Preferences::instance().clear());
    // Put in place before anyone signs in, so that sign-in already finds the in-memory store.
    bed.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    bola = bed.ensureAccount(QStringLiteral("bola"));
    ada = bed.signInAs(QStringLiteral("ada"));
    scope().auth();
    talvik::test::runQueuedWork();
    merge("users/" + bola, {{"uid", bola}, {"displayName", "Bola"}});
  }
  void merge(const QString &path, const kit::Map &fields) {
    kit::test::await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll()));
  }
  // A missing document reads as an empty map, just like a document without fields; exists() tells
  // the two apart.
  kit::Map stored(const QString &path) {
    const auto snap = kit::test::await(bed.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  bool exists(const QString &path) { return kit::test::await(bed.admin().doc(path).get()).exists(); }
  // A follow edge pair as the follower's app writes it.
  void follow(const QString &follower, const QString &followed, const QString &createdAt = QStringLiteral("2026-01-15T10:00:00.5")) {
    const kit::Map edge{{"followerId", follower}, {"followedId", followed}, {"notify", false}, {"createdAt", createdAt}};
    kit::test::await(bed.admin().doc("users/" + followed + "/followers/" + follower).set(edge));
    kit::test::await(bed.admin().doc("users/" + follower + "/following/" + followed).set(edge));
  }
};

}  // namespace peopletest
