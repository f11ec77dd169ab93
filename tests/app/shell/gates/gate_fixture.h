#pragma once
// The shared app-screen fixture signed in as Ada, with a first page holds the view under test, the user
// document written as each case needs it, and the payment PIN kept by the local cloud's own PIN routes.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_screen.h"
#include "support/wait.h"

namespace gatetest {

struct GateFixture : talvik::test::AppScreenFixture {
  QString uid;
  QString rightPin = QStringLiteral("2468");

  // Signed in as "ada"; with `withPin`, her payment PIN is set on the local cloud's real PIN routes.
  explicit GateFixture(bool withPin = true) : AppScreenFixture({}, QSize(480, 720)) {
    uid = bed.signInAs(QStringLiteral("ada"));
    if (withPin) setServerPin(rightPin);
  }

  void setServerPin(const QString &pin) {
    auto setting = bed.api().post(QStringLiteral("/wallet/pin/set"), kit::Value(kit::Map{{"pin", pin}}));
    const cloud::ApiReply reply = kit::test::await(std::move(setting));
    QVERIFY2(reply.status == 200, reply.raw.constData());
  }
  // The server's own PIN record (read with server rights; no client may read it).
  kit::Map pinRecord() {
    auto doc = bed.cloud().store().get(QStringLiteral("paymentPins/") + uid, cloud::local::Caller::serverRights());
    return doc ? doc->data : kit::Map{};
  }
  // Puts the account into (or out of) the server's lock-out after too many wrong PINs.
  void lockPin(bool locked) {
    kit::Map record = pinRecord();
    record.insert(QStringLiteral("lockedUntilMs"), locked ? kit::Clock::nowMs() + 60000 : 0);
    record.insert(QStringLiteral("wrongAttempts"), locked ? 5 : 0);
    bed.cloud().store().commit({cloud::local::Write::set(QStringLiteral("paymentPins/") + uid, record)},
                               cloud::local::Caller::serverRights());
  }

  // Stands for the backend or another device: written with server rights, as the access rules keep
  // fields such as accountStatus from the app.
  void writeUser(const kit::Map &fields, bool merge = false) {
    bed.cloud().store().commit({cloud::local::Write::set(QStringLiteral("users/") + uid, fields, merge)},
                               cloud::local::Caller::serverRights());
    talvik::test::runQueuedWork();
  }
  kit::Map readUser() {
    auto reading = bed.firestore().collection(QStringLiteral("users")).doc(uid).get();
    return kit::test::await(std::move(reading)).data();
  }
};

inline QPushButton *anyButtonWithText(QWidget *root, const QString &text) {
  if (!root) return nullptr;
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

inline QStringList anyLabelTexts(QWidget *root) {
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
