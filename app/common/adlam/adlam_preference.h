#pragma once
// Whether the signed-in user has turned Adlam on: `adlamEnabled` of their own user document, followed
// live across sign-ins and sign-outs. One instance for the process.

#include "kit/notifier.h"
#include "kit/stream.h"

class AdlamPreference {
 public:
  static AdlamPreference &instance();

  // False until ensureStarted() and a first snapshot say otherwise.
  kit::ValueNotifier<bool> &enabled() { return flag; }

  // Starts following the user once; later calls return at once. Never fails.
  void ensureStarted();
  bool started() const { return isStarted; }
  // Stops following and forgets that it started, for a new set of cloud clients (tests).
  void reset();

 private:
  AdlamPreference() = default;
  void follow(const QString &uid);

  kit::ValueNotifier<bool> flag{false};
  bool isStarted = false;
  kit::Subscription signIns;
  kit::Subscription userDocument;
};
