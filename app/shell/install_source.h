#pragma once
// Where the installation came from. Desktop installs come from a downloaded package, which carries
// no referrer.

#include <QString>

class InstallSource {
 public:
  InstallSource() = delete;
  static QString referrer() { return QString(); }
};
