/*
 * Keeps one child widget in step with the sign-in state. rebuild() works out a page name from the
 * partner flag, the auth service and the stored onboarding flag, and build() turns that name into
 * a widget. The constructor calls rebuild() once and connects it to the auth service; the
 * coroutines that load and store the onboarding flag set their fields first and then call it too.
 */
#include "app/shell/gates/auth_gate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

#include "app/app_scope.h"
#include "app/shell/gates/account_status_gate.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/accounts/signin/login_screen.h"
#include "app/shell/gates/onboarding_completion_gate.h"
#include "app/accounts/signin/onboarding_screen.h"
#include "app/business/partner_apply_screen.h"
#include "app/shell/gates/splash_screen.h"
#include "app/shell/gates/two_step_gate.h"
#include "app/accounts/auth_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "kit/ui/navigator.h"

namespace {
const QString onboardingKey = QStringLiteral("onboardingComplete");

// Gives the introduction's finish callback a task to await when the gate is already gone.
kit::Task<void> nothingLeft() { co_return; }

kit::Task<kit::Preferences *> processPreferences() { co_return &kit::Preferences::instance(); }

AuthGate::PreferenceSource &preferenceSource() {
  // Built on first use, so it is ready however early usePreferences() is called.
  static AuthGate::PreferenceSource source;
  return source;
}

kit::Task<kit::Preferences *> obtainPreferences() {
  if (const auto &source = preferenceSource()) return source();
  return processPreferences();
}
}  // namespace

void AuthGate::usePreferences(PreferenceSource source) { preferenceSource() = std::move(source); }

AuthGate::AuthGate(QWidget *parent) : QWidget(parent) {
  box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  partnerPage = PartnerApplyRoute::matches();
  auth = AppScope::authService(this);
  if (auth) connect(auth, &AuthService::changed, this, &AuthGate::rebuild);
  rebuild();
  kit::detach(loadOnboardingComplete(), "AuthGate.loadOnboardingComplete");
}

kit::Task<void> AuthGate::loadOnboardingComplete() {
  // The gate may be deleted while an await is pending, so self is tested before a member is
  // touched again.
  QPointer<AuthGate> self(this);
  try {
    auto obtaining = obtainPreferences();
    auto limited = kit::withTimeout(std::move(obtaining), std::chrono::milliseconds(preferenceWaitMs));
    kit::Preferences *prefs = co_await limited;
    if (!self) co_return;
    onboardingComplete = prefs->getBool(onboardingKey, false);
    // completeOnboarding() leaves this flag alone, so a first-time user who finishes the
    // introduction still gets the login page with signUpFirst true.
    signUpFirst = !*onboardingComplete;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("AuthGate.loadOnboardingComplete"));
    if (!self) co_return;
    // A failed load counts as completed: left unset, the value would keep a signed-out user on the
    // splash.
    onboardingComplete = true;
  }
  rebuild();
}

kit::Task<void> AuthGate::completeOnboarding() {
  QPointer<AuthGate> self(this);
  auto obtaining = obtainPreferences();
  kit::Preferences *prefs = co_await obtaining;
  auto writing = prefs->setBool(onboardingKey, true);
  const bool stored = co_await writing;
  // Thrown before the field changes, so the introduction stays up and whoever awaits this task
  // gets the message.
  if (!stored) throw kit::UserError(QStringLiteral("Could not save your progress. Try again."));
  if (!self) co_return;
  onboardingComplete = true;
  rebuild();
}

void AuthGate::rebuild() {
  QString next;
  QString uid;
  if (partnerPage) {
    next = QStringLiteral("partner");
  } else if (!auth || auth->isLoading()) {
    next = QStringLiteral("splash");
  } else if (const auto user = auth->user()) {
    next = QStringLiteral("home");
    uid = user->uid;
  } else if (!onboardingComplete) {
    // This asks whether the optional holds a value at all; unset means the preference is still
    // loading. The branch below reads the value itself.
    next = QStringLiteral("splash");
  } else {
    next = *onboardingComplete ? QStringLiteral("login") : QStringLiteral("onboarding");
  }
  // The same page for the same user is left standing, so a repeated auth notification does not
  // reset it. A new uid alone is enough to replace the home.
  if (next == kind && uid == shownUid) return;
  if (kind == QLatin1String("home") && next != QLatin1String("home")) {
    // Signed out: the signed-in pages pushed over the gate go with the account, and the one who just
    // left comes back to sign in, not to create an account.
    signUpFirst = false;
    if (auto *nav = kit::Navigator::of(this)) nav->popToFirst();
  }
  if (child) {
    // The signed-in chain stops its work now, not when the widget goes.
    QEvent retiring(AccountGate::retiredEvent());
    // sendEvent runs the child's handler before it returns, while deleteLater acts only once
    // control is back in the event loop.
    QCoreApplication::sendEvent(child, &retiring);
    child->hide();
    child->deleteLater();
  }
  child = build(next, uid);
  box->addWidget(child);
  child->show();
  kind = next;
  shownUid = uid;
}

QWidget *AuthGate::build(const QString &which, const QString &uid) {
  if (which == QLatin1String("partner")) {
    // The callback makes rebuild() replace the very screen that calls it; deleteLater there keeps
    // that screen alive until the call has unwound.
    return new PartnerApplyScreen([self = QPointer<AuthGate>(this)] {
      if (!self) return;
      self->partnerPage = false;
      self->rebuild();
    });
  }
  if (which == QLatin1String("home")) {
    // Each gate builds what it guards only once it passes, so the home starts behind all three.
    return new OnboardingCompletionGate(uid, [](const QString &id) {
      return new AccountStatusGate(id, [](const QString &id) {
        return new TwoStepGate(id, [](const QString &id) { return new AuthenticatedHome(id); });
      });
    });
  }
  if (which == QLatin1String("login")) return new LoginScreen(signUpFirst);
  if (which == QLatin1String("onboarding")) {
    return new OnboardingScreen([self = QPointer<AuthGate>(this)]() -> kit::Task<void> {
      return self ? self->completeOnboarding() : nothingLeft();
    });
  }
  return new SplashScreen;
}
