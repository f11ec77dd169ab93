#pragma once
// Whether the program was opened on a partner-application path; decided once per process.

#include <QString>

class PartnerApplyRoute {
 public:
  PartnerApplyRoute() = delete;
  static bool matches();
  static bool isPartnerPath(const QString &path);
  // Forgets the kept answer, so that the next question reads the launch address again (tests).
  static void reset();
};
