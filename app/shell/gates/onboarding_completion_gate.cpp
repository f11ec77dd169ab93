/*
 * Chooses between a sign-up step and the guarded child by reading the user's live document. The
 * step screens get no callback: a finished step shows up here only as changed data, which decide()
 * judges afresh. Once sign-up is complete, the same pass may start a background write of the
 * welcome stamp.
 */
#include "app/shell/gates/onboarding_completion_gate.h"

#include <QDateTime>
#include <QPointer>

#include "app/app_scope.h"
#include "app/common/app_cloud.h"
#include "app/accounts/signin/choose_username_screen.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/accounts/auth_service.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"

OnboardingCompletionGate::OnboardingCompletionGate(QString uid, ChildFactory makeChild, QWidget *parent)
    : AccountGate(std::move(uid), std::move(makeChild), parent) {
  // Started from this constructor because a virtual call made during the base constructor would
  // not reach this class's decide().
  start();
}

void OnboardingCompletionGate::decide() {
  if (showWaitingOrError()) return;
  const LiveUserDocument &doc = document();
  const kit::Map data = doc.data();
  const kit::Value completed = data.value(QStringLiteral("signupCompletedAt"));
  if (completed.isNull()) {
    // No redirect is taken on cached data: a returning user offline keeps the home.
    if (doc.fromCache()) return showChild();
    const QString usernameLower = data.value(QStringLiteral("usernameLower")).optString().value_or(QString());
    const bool chosen = !usernameLower.isEmpty();
    const QString stepKind = chosen ? QStringLiteral("completeProfile") : QStringLiteral("chooseUsername");
    // A step already on screen is kept, so a document change does not wipe what the user has
    // typed. A usernameLower of "ana" selects completeProfile, an empty one chooseUsername.
    if (shownKind() != stepKind) showOwn(signupStep(chosen), stepKind);
    return;
  }
  // A cached copy may lack a stamp the server already has, so only server data leads to a write.
  if (!data.contains(QStringLiteral("welcomePackSeenAt")) && !doc.fromCache())
    kit::detach(markWelcomeSeen(uid()), "OnboardingCompletionGate._markWelcomeSeen");
  showChild();
}

QWidget *OnboardingCompletionGate::signupStep(bool usernameChosen) {
  if (usernameChosen) return new CompleteProfileScreen;
  return new ChooseUsernameScreen;
}

// Static and given its own copy of the uid, so the write can outlast the gate.
kit::Task<void> OnboardingCompletionGate::markWelcomeSeen(QString uid) {
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db || uid.isEmpty()) co_return;
    kit::Map fields;
    fields.insert(QStringLiteral("welcomePackSeenAt"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    // Merging sets this one field and keeps the rest of the user document.
    auto writing = db->collection(QStringLiteral("users")).doc(uid).set(fields, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    // Tried again on a later server snapshot that still lacks the stamp.
  }
}
