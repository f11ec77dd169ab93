#pragma once
// Whether the program was opened on a partner-application path; decided once per process.

#include <QString>
#include <QUrl>

class PartnerApplyRoute {
 public:
  PartnerApplyRoute() = delete;
  static bool matches();
  static bool isPartnerPath(const QString &path);
  // The address the program was launched for; the desktop build is launched for none.
  static void setLaunchUrl(const QUrl &url);
};
