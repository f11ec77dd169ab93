/*
 * Keeps one process-wide string that the setter replaces and the getter copies.
 */
#include "app/utils/app_build.h"

namespace {
QString &stored() {
  static QString value;
  return value;
}
}  // namespace

QString AppBuild::buildNumber() { return stored(); }
void AppBuild::setBuildNumber(const QString &build) { stored() = build; }
