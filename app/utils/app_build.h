#pragma once
// The build number of the installed program, as text; empty while unknown.

#include <QString>

class AppBuild {
 public:
  AppBuild() = delete;
  static QString buildNumber();
  static void setBuildNumber(const QString &build);
};
