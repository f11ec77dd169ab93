#pragma once
// The navigator's first page: on every change of the sign-in state it decides what the window shows
// (partner page, splash, introduction, login, or the signed-in home) by replacing its own content.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/task.h"

class AuthService;
class QVBoxLayout;
namespace kit {
class Preferences;
}

class AuthGate : public QWidget {
  Q_OBJECT
 public:
  explicit AuthGate(QWidget *parent = nullptr);

  // What the gate shows now: "partner", "splash", "onboarding", "login", "home".
  QString shownKind() const { return kind; }
  QWidget *content() const { return child; }

  static constexpr int preferenceWaitMs = 2000;

  // Where the gate gets its preference store; the process's own store unless a test gives another
  // (an empty function restores it).
  using PreferenceSource = std::function<kit::Task<kit::Preferences *>()>;
  static void usePreferences(PreferenceSource source);

 private:
  void rebuild();
  kit::Task<void> loadOnboardingComplete();
  kit::Task<void> completeOnboarding();
  QWidget *build(const QString &kind, const QString &uid);

  QPointer<AuthService> auth;
  QVBoxLayout *box = nullptr;
  QPointer<QWidget> child;
  QString kind;
  QString shownUid;
  std::optional<bool> onboardingComplete;
  bool signUpFirst = false;
  bool partnerPage = false;
};
