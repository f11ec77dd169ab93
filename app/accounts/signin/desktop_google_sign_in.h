#pragma once
// Google sign-in in the person's own browser: the product's sign-in page hands the Google ID token
// back to a one-off HTTP server on 127.0.0.1, and the backend trades it for a custom token.

#include <QString>

#include <chrono>

#include "kit/task.h"

class DesktopGoogleSignIn {
 public:
  DesktopGoogleSignIn() = delete;

  // Fails with a sentence to show; a slow exchange fails with the time-out error.
  static kit::Task<QString> customToken();

  static QString signInPageUrl();  // the backend's /desktop-signin.html
  static std::chrono::milliseconds browserWaitLimit();
  static void setBrowserWaitLimitForTests(std::chrono::milliseconds limit);
  // The answer page for /done.
  static QByteArray answerPage(bool signedIn);
};
