#pragma once
// A fresh local cloud installed into the app with a signed-in person, and the writes that stand for the
// backend and the administration console.

#include <QTest>

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/task.h"
#include "support/app_testbed.h"
#include "support/wait.h"

namespace verifytest {

struct VerifyBed {
  talvik::test::AppTestbed cloud;

  explicit VerifyBed(bool fakeClock = false) : cloud(fakeClock) { kit::test::await(kit::Preferences::instance().clear()); }

  // With server rights, as the backend writes.
  void write(const QString &path, const kit::Map &fields) {
    kit::test::await(cloud.admin().doc(path).set(fields));
  }
  std::optional<kit::Map> read(const QString &path) {
    const auto snap = kit::test::await(cloud.admin().doc(path).get());
    if (!snap.exists()) return std::nullopt;
    return snap.data();
  }
};

}  // namespace verifytest
