/*
 * Decides, from the live user document, whether an account sees the app or a notice that sign-up
 * is unfinished. Each decision reads signupCompletedAt first; when it is set, the child is shown
 * and a missing welcome stamp is written in the background.
 */
#include "app/screens/onboarding_completion_gate.h"

#include <QDateTime>
#include <QPointer>

#include "app/app_scope.h"
#include "app/services/app_cloud.h"
#include "app/services/auth_service.h"
#include "app/widgets/app_loading_states.h"
#include "cloud/firestore/firestore.h"

OnboardingCompletionGate::OnboardingCompletionGate(QString uid, QWidget *child, QWidget *parent)
    : AccountGate(std::move(uid), child, parent) {
  start();
}

// With no completion stamp, a cached document still shows the child, while a server document leads
// to a step: no usernameLower gives "chooseUsername", otherwise "completeProfile".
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
    // The step is built only when its kind changes, so repeated snapshots do not replace a widget
    // already on show.
    if (shownKind() != stepKind) showOwn(signupStep(chosen), stepKind);
    return;
  }
  // Tests for the key itself, so any stored value counts as seen. Cached data may simply be
  // behind, so nothing is written on its word.
  if (!data.contains(QStringLiteral("welcomePackSeenAt")) && !doc.fromCache())
    kit::detach(markWelcomeSeen(uid()), "OnboardingCompletionGate._markWelcomeSeen");
  showChild();
}

// The sign-up steps' own screens take this place; until then the user is told what is missing.
QWidget *OnboardingCompletionGate::signupStep(bool usernameChosen) {
  AppEmptyStateOptions options;
  options.title = usernameChosen ? QStringLiteral("Complete your profile") : QStringLiteral("Choose a username");
  options.message = QStringLiteral("Finish signing up to start using Talvik.");
  options.actionLabel = QStringLiteral("Sign out");
  // The QPointer covers a click that arrives after the gate has been destroyed.
  options.onAction = [self = QPointer<OnboardingCompletionGate>(this)] {
    if (AuthService *auth = self ? AppScope::authService(self) : nullptr)
      kit::detach(auth->signOut(), "OnboardingCompletionGate.signOut");
  };
  return new AppEmptyState(options);
}

kit::Task<void> OnboardingCompletionGate::markWelcomeSeen(QString uid) {
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db || uid.isEmpty()) co_return;
    kit::Map fields;
    fields.insert(QStringLiteral("welcomePackSeenAt"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    // Merging leaves the other fields of the user document alone; a plain set would replace them.
    auto writing = db->collection(QStringLiteral("users")).doc(uid).set(fields, cloud::SetOptions::mergeAll());
    co_await writing;
  } catch (...) {
    // Tried again on a later server snapshot that still lacks the stamp.
  }
}
