#pragma once
// The home shell's current tab and the paths of its five tabs, for the whole process.

#include <QString>

#include <optional>

#include "kit/notifier.h"

class HomeTabs {
 public:
  HomeTabs() = delete;

  static constexpr int count = 5;

  static kit::ValueNotifier<int> &index();       // 0..4, kept across sign-outs
  static kit::ValueNotifier<bool> &lastIsRide();  // the fifth tab is Ride instead of You

  // Ignores anything outside 0..4.
  static void select(int tab);
  static QString pathOf(int tab);
  static std::optional<int> indexForPath(const QString &path);
};
