#pragma once
// The sign-up funnel steps that the signed-out screens report. Each hook starts its report and returns
// at once; an empty hook reports nothing.

#include <exception>
#include <functional>

struct SignupFunnelHooks {
  std::function<void()> opened;
  std::function<void()> introSeen;
  std::function<void()> introDone;
  std::function<void()> introSkipped;
  std::function<void()> signInForm;
  std::function<void()> signUpForm;
  std::function<void()> tryGoogle;
  std::function<void(bool isSignUp)> tryPassword;
  std::function<void(std::exception_ptr error)> failed;

  // The app's own funnel.
  static SignupFunnelHooks standard();

  static void call(const std::function<void()> &hook) {
    if (hook) hook();
  }
};
