#include "kit/platform.h"

#include <QStandardPaths>

namespace kit {

QString defaultCloudFolder() {
  const QString folder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  if (!folder.isEmpty()) return folder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvik/cloud");
}

}  // namespace kit
