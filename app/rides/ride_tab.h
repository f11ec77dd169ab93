#pragma once
// Whether the home shell's fifth tab is the rider screen: decided once per run.

#include "kit/task.h"

class RideTab {
 public:
  RideTab() = delete;
  // Once per process, from the home shell's start: restores the last decision into HomeTabs.
  static void start();
  static bool started();
};
