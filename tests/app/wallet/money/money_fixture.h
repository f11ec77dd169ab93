/*
 * Gives money tests a signed-in person and blocking helpers that read and write documents through
 * bed.admin(), so a write has finished before the test's next line runs.
 */
#pragma once
// Money screens under test: signed in as Ada, preferences cleared, the backend's writes made with
// server rights.

#include <QTest>

#include <memory>

#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace moneytest {

struct Fixture : talvik::test::AppScreenFixture {
  QString uid;

  explicit Fixture(talvik::test::CloudTestbedOptions options = {}) : AppScreenFixture(options) {
    // Preferences are cleared before the sign-in, so nothing an earlier test stored is there when
    // the person arrives.
    kit::Motion::setEnabled(false);
    kit::test::await(kit::Preferences::instance().clear());
    uid = bed.signInAs(QStringLiteral("ada"));
  }

  void serverSet(const QString &path, const kit::Map &fields) { kit::test::await(bed.admin().doc(path).set(fields)); }
  void serverMerge(const QString &path, const kit::Map &fields) {
    kit::test::await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll()));
  }
  // A missing document reads as an empty map, so a caller cannot tell it from an empty one.
  kit::Map serverGet(const QString &path) {
    const auto snap = kit::test::await(bed.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  QStringList serverIds(const QString &collection) {
    const auto snap = kit::test::await(bed.admin().collection(collection).get());
    QStringList ids;
    for (const auto &d : snap.docs()) ids << d.id();
    // Sorted, so comparisons do not hang on the order of the query.
    ids.sort();
    return ids;
  }
};

}  // namespace moneytest
