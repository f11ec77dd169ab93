/*
 * Finds where the cloud lives, from environment variables or command-line arguments, with a folder
 * under the user's data location as the fallback for storage.
 */
#include "kit/platform.h"

#include <QStandardPaths>

namespace kit {

QString defaultCloudFolder() {
  const QString folder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  if (!folder.isEmpty()) return folder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Talvik/cloud");
}

QString configuredCloudUrl() { return qEnvironmentVariable("TALVIK_CLOUD_URL").trimmed(); }

namespace {

QStringList cloudUrlsOf(const QString &list) {
  QStringList out;
  for (const QString &part : list.split(u',')) {
    const QString url = part.trimmed();
    if (!url.isEmpty()) out << url;
  }
  return out;
}

}  // namespace

QString takeCloudUrlArgument(QStringList &arguments) {
  static const QString option = QStringLiteral("--cloud-url");
  QStringList urls;
  // The index moves on only past arguments that stay, since a removal brings the next one to `i`.
  // {"app", "--cloud-url", "a, b", "--cloud-url=c"} becomes {"app"} and gives "a,b,c".
  for (qsizetype i = 0; i < arguments.size();) {
    if (arguments[i] == option) {
      if (i + 1 < arguments.size()) urls << cloudUrlsOf(arguments[i + 1]);
      // An option at the very end has no value, so just one entry is removed.
      arguments.remove(i, std::min<qsizetype>(2, arguments.size() - i));
    } else if (arguments[i].startsWith(option + u'=')) {
      urls << cloudUrlsOf(arguments[i].mid(option.size() + 1));
      arguments.remove(i);
    } else {
      ++i;
    }
  }
  return urls.join(u',');
}

}  // namespace kit
