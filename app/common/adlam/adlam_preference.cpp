/*
 * Chains two subscriptions: the sign-in state picks the user, and that user's document sets the
 * flag. Errors on either stream are swallowed, leaving the flag at its last value.
 */
#include "app/common/adlam/adlam_preference.h"

#include "app/common/app_cloud.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"

AdlamPreference &AdlamPreference::instance() {
  // Never deleted, so no destructor runs at process exit.
  static AdlamPreference *preference = new AdlamPreference;
  return *preference;
}

void AdlamPreference::ensureStarted() {
  if (isStarted) return;
  isStarted = true;
  try {
    cloud::Auth *auth = AppCloud::auth();
    if (!auth) return;
    signIns = auth->authStateChanges().listen(
        nullptr,
        [this](const std::optional<cloud::User> &user) {
          // Cancelled before anything else, so the previous user's document cannot set the flag
          // for the next one.
          userDocument.cancel();
          if (!user) {
            flag.setValue(false);
            return;
          }
          follow(user->uid);
        },
        [](std::exception_ptr) {});
  } catch (...) {
  }
}

void AdlamPreference::follow(const QString &uid) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  try {
    userDocument = db->collection(QStringLiteral("users")).doc(uid).snapshots().listen(
        nullptr,
        [this](const cloud::DocumentSnapshot &snap) {
          // A missing or non-boolean field reads as false.
          flag.setValue(snap.get(QStringLiteral("adlamEnabled")).optBool().value_or(false));
        },
        [](std::exception_ptr) {});
  } catch (...) {
  }
}

void AdlamPreference::reset() {
  userDocument.cancel();
  signIns.cancel();
  isStarted = false;
  flag.setValue(false);
}
