#pragma once
// The licences of what the app ships (fonts, libraries), produced only when a licence page asks.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kit {

struct LicenseEntry {
  QStringList packages;
  QString text;
};

class LicenseRegistry {
 public:
  LicenseRegistry() = delete;
  using Collector = std::function<QList<LicenseEntry>()>;
  static void addLicense(Collector collector);
  // Runs every collector, in the order they were added.
  static QList<LicenseEntry> licenses();
  static int collectorCount();
  static void reset();  // tests
};

}  // namespace kit
