/*
 * Holds the registered collectors in one process-wide list and runs them afresh on each query,
 * caching no entries.
 */
#include "kit/licenses.h"

#include <vector>

namespace kit {

namespace {
// Built on first use, so registration during another file's static initialisation already finds
// it.
std::vector<LicenseRegistry::Collector> &collectors() {
  static std::vector<LicenseRegistry::Collector> all;
  return all;
}
}  // namespace

void LicenseRegistry::addLicense(Collector collector) { collectors().push_back(std::move(collector)); }

QList<LicenseEntry> LicenseRegistry::licenses() {
  QList<LicenseEntry> out;
  for (const auto &c : collectors()) out += c();
  return out;
}

int LicenseRegistry::collectorCount() { return int(collectors().size()); }

void LicenseRegistry::reset() { collectors().clear(); }

}  // namespace kit
