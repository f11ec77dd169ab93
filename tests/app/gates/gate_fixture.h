/*
 * Constructing the Fixture signs in and registers the PIN route; a test then writes the user
 * document, calls open() with a builder for its view, and reads the outcome through the snack bar,
 * button and label helpers. The counters and scripted answers are plain fields that the route
 * reads on each request, so a test may change them between two checks.
 */
#pragma once
// A signed-in test bed with a navigator whose first page holds the view under test, the user
// document written as each case needs it, and the PIN check answered by a scripted server route.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "cloud/local/api/router.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_testbed.h"

namespace gatetest {

struct Fixture {
  talvik::test::AppTestbed bed;
  QString uid;
  std::unique_ptr<kit::Navigator> nav;
  // Goes null by itself once the view is deleted, so a test can tell that its page has gone.
  QPointer<QWidget> page;
  int pinChecks = 0;
  QString rightPin = QStringLiteral("2468");
  int pinStatus = 0;  // a status to answer with instead of checking

  Fixture() {
    kit::Motion::setEnabled(false);
    uid = bed.signInAs(QStringLiteral("ada"));
    nav = std::make_unique<kit::Navigator>();
    nav->resize(480, 720);
    // The handler captures this, so the Fixture must stay at one address while requests can
    // arrive. Each request is counted first, even one answered with pinStatus. A wrong PIN is
    // still an ordinary reply, with valid false and no pinToken.
    bed.cloud().router().add("POST", QStringLiteral("/api/wallet/pin/verify"), cloud::local::Access::SignedIn,
                             [this](cloud::local::Request r) {
                               ++pinChecks;
                               if (pinStatus) return cloud::local::Response::error(pinStatus, QStringLiteral("Too many tries. Wait a minute."));
                               const bool ok = r.json.asMap().value(QStringLiteral("pin")).asString() == rightPin;
                               kit::Map body;
                               body.insert(QStringLiteral("valid"), ok);
                               if (ok) body.insert(QStringLiteral("pinToken"), QStringLiteral("tok"));
                               return cloud::local::Response::ofJson(kit::Value(body));
                             });
  }

  // The backend's fields too, so the write goes with the server's rights.
  void writeUser(const kit::Map &fields, bool merge = false) {
    // The rights cover just this write: it is awaited before they are dropped again, so what the
    // view does later runs with the user's own.
    bed.firestore().setServerRights(true);
    auto writing = bed.firestore().collection(QStringLiteral("users")).doc(uid).set(
        fields, merge ? cloud::SetOptions::mergeAll() : cloud::SetOptions{});
    kit::test::await(std::move(writing));
    bed.firestore().setServerRights(false);
  }
  kit::Map readUser() {
    auto reading = bed.firestore().collection(QStringLiteral("users")).doc(uid).get();
    return kit::test::await(std::move(reading)).data();
  }

  template <class W>
  W *open(std::function<W *()> build) {
    W *made = nullptr;
    // The builder fills the local made by reference, so it has to run before open() returns.
    auto pushed = nav->push(std::make_unique<kit::PageRoute>([&made, build] {
      made = build();
      return made;
    }));
    nav->show();
    QCoreApplication::processEvents();
    page = made;
    return made;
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

// The text must match exactly, and hidden buttons count too. A null root gives null, so a page
// that has gone can be passed in.
inline QPushButton *buttonWithText(QWidget *root, const QString &text) {
  if (!root) return nullptr;
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

inline QStringList labelTexts(QWidget *root) {
  QStringList texts;
  if (!root) return texts;
  for (auto *l : root->findChildren<QLabel *>())
    if (!l->text().isEmpty()) texts << l->text();
  return texts;
}

inline kit::Map fieldsOf(std::initializer_list<std::pair<QString, kit::Value>> entries) {
  kit::Map m;
  for (const auto &[k, v] : entries) m.insert(k, v);
  return m;
}

}  // namespace gatetest
