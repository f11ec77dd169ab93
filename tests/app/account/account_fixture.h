#pragma once
// A signed-in test bed whose app scope is attached to a navigator, so the account screens find the
// AuthService and the snack bars as in the app; the backend's writes go in with server rights.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/app_scope.h"
#include "app/models/user_model.h"
#include "app/services/auth_service.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/accounts/accounts.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_testbed.h"

namespace accounttest {

struct Fixture {
  talvik::test::AppTestbed bed;
  std::unique_ptr<AppScope> scope;
  std::unique_ptr<kit::Navigator> nav;
  QString uid;

  // With `phoneAccount`, the user signs in with a phone number's synthetic address.
  explicit Fixture(bool phoneAccount = false) {
    kit::Motion::setEnabled(false);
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
    nav = std::make_unique<kit::Navigator>();
    nav->resize(520, 900);
    kit::Navigator::setRoot(nav.get());
    scope = std::make_unique<AppScope>();
    scope->attach(nav.get());
    scope->auth();
    QTest::qWait(80);  // the service's own first writes of the user document
  }
  ~Fixture() {
    nav.reset();
    scope.reset();
    QTest::qWait(20);
  }

  static QString syntheticPhoneAddress() { return syntheticPhoneEmail(QStringLiteral("+2348012345678")); }

  AuthService &auth() { return scope->auth(); }

  template <class W>
  W *open() {
    W *made = nullptr;
    auto pushed = nav->push(std::make_unique<kit::PageRoute>([&made] {
      made = new W;
      return made;
    }));
    nav->show();
    QCoreApplication::processEvents();
    return made;
  }

  // Writes as the backend does, past the owner's access rules.
  void serverSet(const QString &path, const kit::Map &fields) {
    bed.firestore().setServerRights(true);
    kit::test::await(bed.firestore().doc(path).set(fields));
    bed.firestore().setServerRights(false);
  }
  kit::Map serverGet(const QString &path) {
    bed.firestore().setServerRights(true);
    const auto snap = kit::test::await(bed.firestore().doc(path).get());
    bed.firestore().setServerRights(false);
    return snap.exists() ? snap.data() : kit::Map{};
  }
  bool serverExists(const QString &path) {
    bed.firestore().setServerRights(true);
    const bool there = kit::test::await(bed.firestore().doc(path).get()).exists();
    bed.firestore().setServerRights(false);
    return there;
  }

  QString snackText() const {
    QWidget *bar = nav->snackBars()->currentWidget();
    if (!bar) return {};
    QStringList texts;
    for (QLabel *l : bar->findChildren<QLabel *>())
      if (!l->text().isEmpty()) texts << l->text();
    return texts.join(QLatin1Char('\n'));
  }
  void clearSnacks() { nav->snackBars()->removeAll(); }
};

inline QPushButton *buttonWithText(QWidget *root, const QString &text) {
  if (!root) return nullptr;
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

}  // namespace accounttest
