#pragma once
// Keeps a new account on the sign-up steps (user name, then profile) until the backend has marked the
// sign-up complete; stamps welcomePackSeenAt once it is.

#include "app/shell/gates/account_gate.h"
#include "kit/task.h"

class OnboardingCompletionGate : public AccountGate {
  Q_OBJECT
 public:
  OnboardingCompletionGate(QString uid, ChildFactory makeChild, QWidget *parent = nullptr);

 protected:
  void decide() override;

 private:
  static kit::Task<void> markWelcomeSeen(QString uid);
  QWidget *signupStep(bool usernameChosen);
};
