#pragma once

#include "kit/task.h"

#include <QString>

// The build number of the installed program, as its package information states it. Empty until
// load() has finished, and for good when the package information cannot be read; readers leave an
// empty build out of what they write.
class AppBuild {
 public:
  static kit::Task<void> load();  // never fails
  static QString buildNumber();
  static void setBuildNumber(const QString &build);  // what load() found; tests set it directly

  // Where the package information lives: version.json beside the application module, in data/.
  static QString packageInfoPath();
  static void setPackageInfoPath(const QString &path);  // tests and unusual installs

 private:
  static QString &stored();
};
