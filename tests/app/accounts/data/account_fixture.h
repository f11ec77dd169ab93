#pragma once
// The shared app-screen fixture signed in as Ada (or a phone account), its AuthService started; the
// backend's writes go in with server rights.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/accounts/auth_service.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/accounts/accounts.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/wait.h"

namespace accounttest {

struct AccountFixture : talvik::test::AppScreenFixture {
  QString uid;

  // With `phoneAccount`, the user signs in with a phone number's synthetic address.
  explicit AccountFixture(bool phoneAccount = false) {
    kit::test::await(kit::Preferences::instance().clear());
    bed.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    if (phoneAccount) {
      cloud::local::NewUser u;
      u.email = syntheticPhoneAddress();
      u.password = QStringLiteral("secret-pass-1");
      uid = bed.cloud().accounts().createUser(cloud::local::Accounts::newUid(), u).uid;
      kit::test::await(bed.auth().signInWithEmailAndPassword(u.email, u.password));
    } else {
      uid = bed.signInAs(QStringLiteral("ada"));
    }
    scope().auth();
    talvik::test::runQueuedWork();  // the service's own first writes of the user document
  }

  static QString syntheticPhoneAddress() { return syntheticPhoneEmail(QStringLiteral("+2348012345678")); }

  AuthService &auth() { return scope().auth(); }

  // Writes as the backend does, past the owner's access rules.
  void serverSet(const QString &path, const kit::Map &fields) {
    kit::test::await(bed.admin().doc(path).set(fields));
  }
  kit::Map serverGet(const QString &path) {
    const auto snap = kit::test::await(bed.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  bool serverExists(const QString &path) {
    const bool there = kit::test::await(bed.admin().doc(path).get()).exists();
    return there;
  }
};

using talvik::test::buttonWithText;

}  // namespace accounttest
