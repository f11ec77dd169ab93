#pragma once

#include <QString>

// Names the platform in records sent to the backend.
class PlatformChecker {
 public:
  static QString currentPlatformName();
};
