#include "kit/platform.h"

#include <QStandardPaths>

namespace kit {

QString defaultCloudFolder() {
  const QString folder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  if (!folder.isEmpty()) return folder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvik/cloud");
}

QString configuredCloudUrl() { return qEnvironmentVariable("TALVIK_CLOUD_URL").trimmed(); }

QString takeCloudUrlArgument(QStringList &arguments) {
  static const QString option = QStringLiteral("--cloud-url");
  QString url;
  for (qsizetype i = 0; i < arguments.size();) {
    if (arguments[i] == option) {
      url = i + 1 < arguments.size() ? arguments[i + 1].trimmed() : QString();
      arguments.remove(i, std::min<qsizetype>(2, arguments.size() - i));
    } else if (arguments[i].startsWith(option + u'=')) {
      url = arguments[i].mid(option.size() + 1).trimmed();
      arguments.remove(i);
    } else {
      ++i;
    }
  }
  return url;
}

}  // namespace kit
