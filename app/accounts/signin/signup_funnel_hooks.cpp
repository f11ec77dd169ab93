/*
 * Binds each hook to the SignupFunnel call of the same name, so screens given this set report to
 * the real funnel; accountReady has no hook here.
 */
#include "app/accounts/signin/signup_funnel_hooks.h"

#include "app/accounts/signin/signup_funnel.h"

SignupFunnelHooks SignupFunnelHooks::standard() {
  SignupFunnelHooks h;
  h.opened = &SignupFunnel::opened;
  h.introSeen = &SignupFunnel::introSeen;
  h.introDone = &SignupFunnel::introDone;
  h.introSkipped = &SignupFunnel::introSkipped;
  h.signInForm = &SignupFunnel::signInForm;
  h.signUpForm = &SignupFunnel::signUpForm;
  h.tryGoogle = &SignupFunnel::tryGoogle;
  h.tryPassword = &SignupFunnel::tryPassword;
  h.failed = [](std::exception_ptr error) { SignupFunnel::failed(error); };
  return h;
}
