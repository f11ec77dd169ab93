#pragma once
// Anonymous counts of the way into an account, each step at most once per installation and never
// again once an account is ready. Every step starts its report and returns at once; none fails.

#include <QSet>
#include <QString>

#include <exception>

#include "kit/task.h"

class SignupFunnel {
 public:
  SignupFunnel() = delete;

  static void opened();
  static void introSeen();
  static void introDone();
  static void introSkipped();
  static void signInForm();
  static void signUpForm();
  static void tryGoogle();
  static void tryPassword(bool isSignUp);
  static void failed(const std::exception_ptr &error);
  static void accountReady(bool isNewUser);

  // The short code of a failure: the auth or platform error code, "timeout", else the kind's name.
  static QString codeOf(const std::exception_ptr &error);

  // The report of one step; the task ends when the backend answered or the report was given up.
  static kit::Task<void> send(QString step, QString code = {}, bool last = false);
  static void resetForTests();  // forgets the steps started in this process

  static inline const QString installIdKey = QStringLiteral("funnel_install_id");
  static inline const QString doneKey = QStringLiteral("funnel_done");
  static inline const QString sentPrefix = QStringLiteral("funnel_sent_");
};
