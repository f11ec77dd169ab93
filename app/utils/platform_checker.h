#pragma once
// The platform name that records sent to the backend carry.

#include <QString>

class PlatformChecker {
 public:
  PlatformChecker() = delete;
  static QString currentPlatformName() { return QStringLiteral("windows"); }
};
